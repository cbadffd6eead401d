// The LRC reader: time tags, untimed files, line splitting, row sort and spread, and the look-up of
// the row at a play time.
#include "app/lyrics.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "app/playlist.h"
#include "base/core/sort.h"
#include "base/file/file.h"
#include "base/platform/host_path.h"
#include "net/text/text_cursor.h"
#include "net/text/utf8.h"

namespace {

constexpr uint32_t kLineBufferUnits = 1024;
// The most a spread moves a row past its equal neighbour.
constexpr int64_t kSpreadStepMs = 2000;

int32_t ClampToInt32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// One file line as 16-bit text: UTF-8, or Latin-1 when the bytes are no valid UTF-8.
void DecodeLine(const char* bytes, C_vector<char16_t>& out) {
    out.Clear();
    if (Utf8ToWide(bytes, out))
        return;
    out.Clear();
    for (const char* p = bytes; *p; ++p)
        out.PushBack(char16_t(uint8_t(*p)));
}

const char16_t* SkipSpaces(const char16_t* p) {
    while (*p == ' ')
        ++p;
    return p;
}

// Appends the line's text and rows (step 6 b-h of a load for one line).
void AddLine(const char16_t* text, int32_t available_width, T_lyrics_text_width measure, void* context,
             bool& seen_tag, C_lyrics& lyrics) {
    const char16_t* p = SkipSpaces(text);
    if (!*p)
        return;
    const int32_t n = lyrics.lines.Count();
    if (*p == '[') {
        bool first = true;
        for (;;) {
            int32_t ms;
            if (!ParseLrcTimeTag(p, ms)) {
                // A line that opens with something else in brackets is a metadata tag
                // ("[ar:...]", "[offset:+500]"); such lines are dropped, the offset is not applied.
                if (first)
                    return;
                break;
            }
            first = false;
            seen_tag = true;
            lyrics.rows.PushBack({ms, n});
            if (*p != '[')
                break;
        }
    } else if (!seen_tag) {
        lyrics.timed = false;
        lyrics.rows.PushBack({0, n});
    }
    p = SkipSpaces(p);
    std::u16string rest(p);
    for (char16_t& c : rest)
        if (c < 32)
            c = c == '\t' ? u' ' : u'?';

    Cstr_w line;
    line.AssignBuffer(rest.data(), unsigned(rest.size()));
    if (measure && measure(line, context) > available_width) {
        const int len = int(rest.size());
        const int half = (len + 1) / 2;
        int best = half, split = -1;
        for (int i = 0; i < len; i++)
            if (rest[i] == ' ' && std::abs(i - half) < best) {
                best = std::abs(i - half);
                split = i;
            }
        if (split >= 0) {
            Cstr_w first_part;
            first_part.AssignBuffer(rest.data(), unsigned(split));
            lyrics.lines.PushBack(first_part);
            // The second half is shown at every time of the first.
            for (int k = lyrics.rows.Count(); k > 0 && lyrics.rows[k - 1].line == n; k--) {
                C_lyrics_row copy = lyrics.rows[k - 1];
                copy.line = n + 1;
                lyrics.rows.PushBack(copy);
            }
            line.AssignBuffer(rest.data() + split + 1, unsigned(len - split - 1));
        }
    }
    lyrics.lines.PushBack(line);
}

// Rows of equal time move apart, each at most 2 s and at most half way to the row after it.
void SpreadEqualTimes(C_vector<C_lyrics_row>& rows) {
    const int count = rows.Count();
    for (int m = count - 1; m >= 1; m--) {
        const int64_t t = rows[m - 1].time;
        if (rows[m].time != t)
            continue;
        int64_t moved = t + kSpreadStepMs;
        if (m != count - 1)
            moved = std::min(moved, (t + rows[m + 1].time) / 2);
        rows[m].time = ClampToInt32(moved);
    }
}

} // namespace

void C_lyrics::Clear() {
    timed = false;
    lines.Clear();
    rows.Clear();
}

bool ParseLrcTimeTag(const char16_t*& cursor, int32_t& ms) {
    const char16_t* p = cursor;
    int minutes, seconds, fraction = 0;
    if (*p != '[')
        return false;
    ++p;
    if (!ParseInt(p, minutes) || *p != ':')
        return false;
    ++p;
    if (!ParseInt(p, seconds))
        return false;
    if (*p == '.') {
        ++p;
        const char16_t* start = p;
        if (!ParseInt(p, fraction))
            return false;
        const auto width = p - start;
        if (width == 1)
            fraction *= 100;
        else if (width == 2)
            fraction *= 10;
    }
    if (*p != ']')
        return false;
    // 64-bit: a long minute count such as [35791:23] would wrap a 32-bit value into another time.
    const int64_t value = (int64_t(minutes) * 60 + seconds) * 1000 + fraction;
    if (value < INT32_MIN || value > INT32_MAX)
        return false;
    ms = int32_t(value);
    cursor = p + 1;
    return true;
}

int CompareLyricsRows(const void* a, const void* b, void*) {
    const auto& x = *static_cast<const C_lyrics_row*>(a);
    const auto& y = *static_cast<const C_lyrics_row*>(b);
    if (x.time != y.time)
        return x.time < y.time ? -1 : 1;
    if (x.line != y.line)
        return x.line < y.line ? -1 : 1;
    return 0;
}

int32_t FindLyricsLine(const C_lyrics& lyrics, int64_t time) {
    // A forward walk rather than a binary search: untimed rows without a duration keep the times of
    // their tags in file order.
    const int32_t count = lyrics.rows.Count();
    int32_t i = 0;
    while (i < count && lyrics.rows[i].time <= time)
        i++;
    if (i == 0)
        return -1;
    i--;
    while (i > 0 && lyrics.rows[i - 1].time == lyrics.rows[i].time)
        i--;
    return i;
}

int32_t ReadLyricsFile(const Cstr_w& file_name, const C_lyrics_input& input, T_lyrics_text_width measure,
                       void* measure_context, C_lyrics& lyrics) {
    lyrics.Clear();
    C_file file;
    if (!file_name.Length() || !file.Open(file_name))
        return 0;
    uint16_t mark = 0;
    const bool wide = file.ReadWord(mark) && mark == 0xFEFF;
    if (!wide)
        file.Seek(0);

    const int32_t available_width = input.area_width - input.cell_width;
    lyrics.timed = true;
    bool seen_tag = false;
    bool first_line = true;
    C_vector<char16_t> decoded(256);
    char line[kLineBufferUnits];
    char16_t line_w[kLineBufferUnits];
    while (!file.IsEof()) {
        const uint32_t line_start = file.GetCurrPos();
        const char16_t* text;
        if (wide) {
            file.ReadLineW(line_w, kLineBufferUnits);
            text = line_w;
        } else {
            file.ReadLine(line, kLineBufferUnits);
            const char* bytes = line;
            // A UTF-8 byte-order mark, as many editors write it; left in, the first tag line
            // would start with U+FEFF and make a timed file untimed.
            if (first_line && uint8_t(bytes[0]) == 0xEF && uint8_t(bytes[1]) == 0xBB &&
                uint8_t(bytes[2]) == 0xBF)
                bytes += 3;
            DecodeLine(bytes, decoded);
            decoded.PushBack(0);
            text = decoded.Begin();
        }
        // A lone byte after the last 16-bit unit of a UTF-16 file is no line, and reading
        // stops there instead of going round for ever.
        if (file.GetCurrPos() == line_start)
            break;
        first_line = false;
        AddLine(text, available_width, measure, measure_context, seen_tag, lyrics);
    }
    file.Close();

    if (input.has_player && input.live_stream)
        lyrics.timed = false;
    if (lyrics.timed) {
        QuickSort(lyrics.rows.Begin(), lyrics.rows.Count(), int(sizeof(C_lyrics_row)), CompareLyricsRows,
                  nullptr);
        SpreadEqualTimes(lyrics.rows);
        return FindLyricsLine(lyrics, input.has_player ? int64_t(input.position) : 0);
    }
    const int count = lyrics.rows.Count();
    if (input.has_player && !input.live_stream && input.duration != 0)
        for (int i = 0; i < count; i++)
            lyrics.rows[i].time = ClampToInt32(int64_t(i) * input.duration / count);
    return 0;
}

bool LyricsFileNameFor(C_playlist& playlist, const Cstr_w& temp_folder, Cstr_w& file_name) {
    file_name.Clear();
    const int32_t count = playlist.entries.Count();
    if (count == 0 || playlist.current < 0 || playlist.current == count)
        return false;
    const C_playlist_entry& entry = playlist.GetCurrentEntry();
    const Cstr_w& path = entry.path;
    std::u16string name;
    if (IsUrl(path.Text())) {
        if (!entry.title.Length())
            return false;
        name.assign(temp_folder.Text(), temp_folder.Length());
        name += u"net_radio.lrc";
    } else {
        // A name from a playlist file never reaches the registry store.
        if (!path.Length() || path.Text()[0] == ':')
            return false;
        // The extension of the last component only: "\m\my.music\track" must not give "\m\my.lrc".
        name.assign(path.Text(), path.Length());
        const size_t slash = name.rfind(u'\\');
        const size_t dot = name.rfind(u'.');
        if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash))
            name.resize(dot);
        name += u".lrc";
    }
    file_name.AssignBuffer(name.data(), unsigned(name.size()));
    return true;
}

bool FindLyricsFileOnDisk(const Cstr_w& file_name, Cstr_w& on_disk) {
    on_disk.Clear();
    if (!file_name.Length() || file_name.Text()[0] == ':')
        return false;
    Cstr_w full;
    MakeFullPath(file_name, full);
    if (!full.Length())
        return false;
    std::string found;
    if (!platform::FindPathIgnoringCase(
            platform::DevicePathToHost(std::u16string_view(full.Text(), full.Length())), found))
        return false;
    const std::u16string device = platform::HostPathToDevice(found);
    if (device.empty())
        return false;
    on_disk.AssignBuffer(device.data(), unsigned(device.size()));
    return true;
}
