/*
 * Merges a timing answer into plain lyrics text and writes the result as a timed LRC file. The
 * answer is decoded into items of time and key, the text is split into lines with keys of the same
 * form, and equal keys carry times over to the lines. A time of -1 marks a line as still unknown;
 * matching has to come before interpolation, which replaces every -1 and so leaves nothing to tell
 * matched lines from guessed ones.
 */
#include "app/karaoke_lrc.h"

#include <algorithm>

#include "app/web_search_text.h"
#include "base/file/file.h"
#include "net/text/text_cursor.h"

namespace {

constexpr int kPrefixLength = 8; // "karaoke:"
constexpr int64_t kMaxTime = 0x7FFFFFFF;
// Larger files than these are no timing answer or lyrics text of ours.
constexpr uint32_t kMaxTimingFile = 1u << 20;
constexpr uint32_t kMaxTextFile = 4u << 20;

int32_t CapTime(int64_t ms) {
    return int32_t(std::clamp<int64_t>(ms, 0, kMaxTime));
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

bool ParseKaraokeTiming(const char* data, uint32_t size, S_karaoke_timing& timing) {
    // Cleared before the prefix test, so a refused answer leaves no items or total from an earlier
    // call.
    timing.items.Clear();
    timing.total = 0;
    // The prefix test reads terminated text: a 0 inside the prefix simply fails it.
    char prefix[kPrefixLength + 1] = {};
    std::copy_n(data, std::min<uint32_t>(size, kPrefixLength), prefix);
    if (size < uint32_t(kPrefixLength) || !IsTimingAnswer(prefix))
        return false;
    uint32_t pos = kPrefixLength;
    // Items may hold any byte (0, LF and CR among them); only a ';' where an item would start ends
    // them.
    while (size - pos >= 4 && data[pos] != ';') {
        const int8_t* b = reinterpret_cast<const int8_t*>(data + pos);
        // The bytes 'B' and 10 give (1 * 64 + 10) * 200 = 14800 ms.
        int64_t units = int64_t(b[0] - 'A') * 64 + b[1];
        // 'H' and 'e' give 72 + 101 * 256 = 25928, the same key LyricsLineKey builds for "Hello".
        timing.items.PushBack({CapTime(units * 200), int32_t(b[2]) | (int32_t(b[3]) * 256)});
        pos += 4;
    }
    if (pos < size && data[pos] == ';') {
        // Zero-filled and given at most 63 bytes, so ParseInt reads terminated text even when the
        // answer ends without a 0.
        char rest[64] = {};
        std::copy_n(data + pos + 1, std::min<uint32_t>(size - pos - 1, sizeof(rest) - 1), rest);
        const char* cursor = rest;
        int seconds = 0;
        if (ParseInt(cursor, seconds))
            timing.total = CapTime(int64_t(seconds) * 1000);
    }
    return true;
}

int32_t LyricsLineKey(const char* text) {
    int32_t key = 0;
    int found = 0;
    for (const char* p = text; *p && found < 2; ++p) {
        if (IsAsciiLetter(*p))
            key |= int32_t(uint8_t(*p)) << (8 * found++);
    }
    return key;
}

void SplitLyricsLines(const char* text, uint32_t size, C_vector<S_lyrics_item>& lines) {
    lines.Clear();
    uint32_t pos = 0;
    while (pos < size) {
        uint32_t end = pos;
        // The cast keeps bytes above 127, as in UTF-8 text, from counting as negative and ending
        // the line.
        while (end < size && uint8_t(text[end]) >= 32)
            ++end;
        S_lyrics_item item;
        item.text.AssignBuffer(text + pos, end - pos);
        item.key = LyricsLineKey(item.text.Text());
        lines.PushBack(item);
        // Drops what follows the first control character, such as the CR of a CR LF pair or the
        // text after a tab.
        while (end < size && text[end] != '\n')
            ++end;
        pos = end + 1;
    }
}

void MatchTimingItems(const S_karaoke_timing& timing, C_vector<S_lyrics_item>& lines) {
    const int n = lines.Count();
    int last = -1;
    for (const S_timing_item& item : timing.items) {
        int found = -1;
        for (int k = last + 1; k <= last + 5 && k < n && found < 0; ++k) {
            if (lines[k].key == item.key)
                found = k;
        }
        for (int k = last - 1; k >= last - 3 && k >= 1 && found < 0; --k) {
            // A timed line bars the way back, so this search neither overwrites a time nor passes
            // one.
            if (lines[k].time != -1)
                break;
            if (lines[k].key == item.key)
                found = k;
        }
        if (found >= 0) {
            lines[found].time = item.time;
            last = found;
        }
    }
}

void InterpolateLineTimes(C_vector<S_lyrics_item>& lines, int32_t total) {
    const int n = lines.Count();
    for (int i = 0; i < n; ++i) {
        if (lines[i].time != -1)
            continue;
        if (i == 0) {
            lines[i].time = 0;
            continue;
        }
        int64_t c = lines[i - 1].time;
        int j = i + 1;
        while (j < n && lines[j].time == -1)
            ++j;
        // With no timed line ahead the total closes the span; a total of 0 makes it empty, and the
        // lines repeat the time before them.
        int64_t d = j < n ? lines[j].time : total;
        int64_t e = std::max<int64_t>(d - c, 0);
        bool empty_before_timed = !lines[i].text.Length() && i + 1 < n && lines[i + 1].time != -1;
        // Two untimed lines between 10000 and 16000 get 12000 (6000 / 3), then 14000 (4000 / 2),
        // as each starts from the one just filled. A single empty line between 10000 and 18000
        // gets 17000.
        lines[i].time = CapTime(empty_before_timed ? c + e * 7 / 8 : c + e / (j - i + 1));
    }
}

void FormatLrcTime(int32_t ms, Cstr_c& out) {
    // 83456 ms splits into 1 minute, 83 - 60 = 23 seconds and 456 ms.
    int minutes = ms / 60000;
    out.Format("[#02%:#02%.#03%]") << minutes << (ms / 1000 - 60 * minutes) << (ms % 1000);
}

bool SaveTimedLyrics(const Cstr_w& timing_file, const Cstr_w& text_file, const Cstr_w& lyrics_file) {
    C_buffer<char> timing_bytes, text;
    S_karaoke_timing timing;
    if (!ReadWholeFile(timing_file, timing_bytes, kMaxTimingFile) ||
        !ParseKaraokeTiming(timing_bytes.Data(), uint32_t(timing_bytes.Count() - 1), timing))
        return false;
    if (!ReadWholeFile(text_file, text, kMaxTextFile))
        return false;
    C_vector<S_lyrics_item> lines;
    SplitLyricsLines(text.Data(), uint32_t(text.Count() - 1), lines);
    MatchTimingItems(timing, lines);
    InterpolateLineTimes(lines, timing.total);

    // A full disk or any other failed write keeps the old lyrics file whole.
    C_file out;
    if (!out.Open(lyrics_file, C_file::FILE_WRITE | C_file::FILE_WRITE_ATOMIC))
        return false;
    Cstr_c tag;
    for (const S_lyrics_item& line : lines) {
        FormatLrcTime(line.time, tag);
        if (out.Write(tag.Text(), tag.Length()) != C_file::WRITE_OK ||
            out.Write(line.text.Text(), line.text.Length()) != C_file::WRITE_OK ||
            out.WriteByte('\n') != C_file::WRITE_OK)
            return false;
    }
    if (out.Commit() != C_file::WRITE_OK)
        return false;
    DeleteFileOrValue(text_file);
    return true;
}
