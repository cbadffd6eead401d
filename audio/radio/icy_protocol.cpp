// ICY answer parsing: status lines, ice-audio-info, media types, metadata blocks and server texts.
#include "audio/radio/icy_protocol.h"

#include "base/core/vector.h"
#include "net/text/string_edit.h"
#include "net/text/text_cursor.h"

namespace {

constexpr int MAX_BITRATE_KBIT = 640;
// Three seconds of audio at an announced bitrate: kbit x 1000 / 8 x 3.
constexpr int32_t BUFFER_BYTES_PER_KBIT = 375;
constexpr int MAX_METADATA_INTERVAL = 1 << 20;

bool IsControlChar(uint32_t c) {
    return c < 32 || c == 127;
}

// A value token of ice-audio-info: up to ';' or a blank, so "a = 1 ;b=2" parses.
bool ReadInfoToken(const char*& p, const char* delimiters, Cstr_c& out) {
    const char* start;
    int length;
    if (!ScanToken(p, delimiters, start, length))
        return false;
    out.AssignBuffer(start, unsigned(length));
    // Lower case here lets ParseIceAudioInfo compare names exactly and still accept them in any
    // case.
    out.ToLower();
    return true;
}

} // namespace

E_icy_status ParseIcyStatusLine(const char* line) {
    const char* p = line;
    int code = 0;
    if (MatchKeyword(p, "icy", true, true)) {
        if (!ParseInt(p, code))
            return ICY_STATUS_IGNORED;
        // Integer division leaves the hundreds: 404 / 100 is 4. "ICY 500" is passed over and the
        // caller reads on, whereas an HTTP 500 below ends as unusable.
        switch (code / 100) {
        case 2:
            return ICY_STATUS_HEADERS;
        case 4:
            SkipBlanks(p);
            return MatchKeyword(p, "server full", true, false) ? ICY_STATUS_FULL : ICY_STATUS_ERROR;
        default:
            return ICY_STATUS_IGNORED;
        }
    }
    if (MatchKeyword(p, "http/1.", true, true)) {
        // The minor version, then the code.
        if (!*p)
            return ICY_STATUS_IGNORED;
        // Steps over a single minor-version digit, so "HTTP/1.1 200" leaves " 200" for ParseInt;
        // the test for the end before it keeps this step inside the string.
        ++p;
        if (!ParseInt(p, code))
            return ICY_STATUS_IGNORED;
        switch (code / 100) {
        case 2:
            return ICY_STATUS_HEADERS;
        case 3:
            return ICY_STATUS_REDIRECT;
        case 4:
            return ICY_STATUS_ERROR;
        default:
            return ICY_STATUS_UNUSABLE;
        }
    }
    return ICY_STATUS_IGNORED;
}

C_ice_audio_info ParseIceAudioInfo(const char* value) {
    C_ice_audio_info info;
    const char* p = value;
    // A break keeps what earlier pairs gave: "samplerate=44100;channels" still returns 44100.
    for (;;) {
        SkipBlanks(p);
        Cstr_c name, text;
        if (!ReadInfoToken(p, " =;", name))
            break;
        SkipBlanks(p);
        if (*p != '=')
            break;
        ++p;
        SkipBlanks(p);
        if (!ReadInfoToken(p, " ;", text))
            break;
        const char* number = text.Text();
        int n = 0;
        // A value that is no number, zero or negative leaves its field as it was and the list goes
        // on; a name given twice keeps its last valid value.
        if (ParseInt(number, n) && n > 0) {
            if (name.EqualsText("samplerate"))
                info.sample_rate = n;
            else if (name.EqualsText("channels") || name.EqualsText("ice-channels"))
                info.channels = n;
            else if (name.EqualsText("bitrate"))
                info.bitrate = n;
        }
        SkipBlanks(p);
        // The ';' is optional because a blank ends a value too, so "channels=2 bitrate=128" yields
        // both.
        if (*p == ';')
            ++p;
    }
    return info;
}

bool IsMediaType(const char* value, const char* type) {
    const char* p = value;
    if (!MatchKeyword(p, type, true, true))
        return false;
    // "audio/mpegurl" is a playlist, not "audio/mpeg".
    return *p == 0 || *p == ';' || *p == ' ' || *p == '\t';
}

int32_t InputBufferForBitrate(int kbit) {
    if (kbit <= 0 || kbit > MAX_BITRATE_KBIT)
        return 0;
    // 128 kbit gives 48000 bytes; 43 gives 16125 and is raised to 16384. The upper bound keeps the
    // product at 240000 or less.
    int32_t bytes = int32_t(kbit) * BUFFER_BYTES_PER_KBIT;
    return bytes < RADIO_INPUT_BUFFER_BYTES ? RADIO_INPUT_BUFFER_BYTES : bytes;
}

int32_t CheckMetadataInterval(int value) {
    return value > 0 && value <= MAX_METADATA_INTERVAL ? value : 0;
}

bool ParseIcyMetadata(const char* text, Cstr_c& title) {
    const char* p = text;
    bool found = false;
    for (;;) {
        // The result is the position in the list: 0 for streamtitle, 1 for streamurl, whose value
        // is scanned and then dropped.
        int key = MatchKeywordList(p, "streamtitle\0streamurl\0");
        if (key < 0)
            break;
        SkipBlanks(p);
        if (*p != '=')
            break;
        ++p;
        const char* start = p;
        int length = 0;
        ScanToken(p, ";", start, length);
        // The length is tested again for the opening quote, so a lone quote ends as an empty text,
        // not a negative length. A title cut at ';' has no closing quote: 'A;B' gives A, and the
        // parse stops at B.
        if (length && start[length - 1] == '\'')
            --length;
        if (length && start[0] == '\'')
            ++start, --length;
        if (key == 0) {
            title.AssignBuffer(start, unsigned(length));
            // An empty StreamTitle counts as found too, so a station can blank the shown title.
            found = true;
        }
        SkipBlanks(p);
        if (*p == ';')
            ++p;
        SkipBlanks(p);
    }
    return found;
}

Cstr_w ServerText(const char* text) {
    C_vector<char16_t> kept;
    // The cast through uint8_t matters where char is signed: byte 0xE9 must become 0x00E9, not
    // 0xFFE9.
    for (const char* p = text; *p; ++p)
        if (!IsControlChar(uint8_t(*p)))
            kept.PushBack(char16_t(uint8_t(*p)));
    Cstr_w out;
    AppendText(out, kept.Begin(), unsigned(kept.Count()));
    return out;
}

Cstr_w WithoutControlChars(const Cstr_w& text) {
    C_vector<char16_t> kept;
    // Both halves of a surrogate pair lie far above 127, so testing unit by unit keeps pairs
    // whole.
    for (const char16_t* p = text.Text(); *p; ++p)
        if (!IsControlChar(*p))
            kept.PushBack(*p);
    Cstr_w out;
    AppendText(out, kept.Begin(), unsigned(kept.Count()));
    return out;
}
