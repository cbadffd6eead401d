// The playlist: entries, play order, shuffle, and the m3u (with the program's own tags) and pls files.
#include "app/playlist.h"

#include <string>
#include <string_view>
#include <vector>

#include "audio/module/module.h"
#include "audio/mp3/mp3_info.h"
#include "audio/ogg/ogg_info.h"
#include "base/core/random.h"
#include "base/file/file.h"
#include "base/platform/host_path.h"
#include "net/text/file_name.h"
#include "net/text/text_cursor.h"
#include "net/text/utf8.h"

namespace {

// Longer lines are skipped whole (a string holds at most 0xFFFF characters).
constexpr size_t kMaxLineBytes = 0xFFFF;

// Cuts the text to MAX_LENGTH characters before the copy, so anything longer is stored truncated
// and not refused. The view needs no terminator, because the length is passed along with the
// pointer.
Cstr_w ToCstr(std::u16string_view text) {
    Cstr_w s;
    if (text.size() > Cstr_w::MAX_LENGTH)
        text = text.substr(0, Cstr_w::MAX_LENGTH);
    s.AssignBuffer(text.data(), unsigned(text.size()));
    return s;
}

std::u16string_view View(const Cstr_w& s) {
    return std::u16string_view(s.Text(), s.Length());
}

// UTF-8 when the bytes are valid UTF-8, else each byte widened (Latin-1).
Cstr_w TextFromBytes(std::string_view bytes) {
    C_vector<char16_t> wide;
    std::u16string out;
    // The choice is made for the whole text at once: one invalid sequence sends every byte down
    // the Latin-1 branch. There the byte 0xE9 becomes U+00E9; the cast to uint8_t matters because
    // a signed char would widen to 0xFFE9.
    if (Utf8ToWide(bytes.data(), int(bytes.size()), wide)) {
        out.assign(wide.Begin(), wide.End());
    } else {
        for (char c : bytes)
            out += char16_t(uint8_t(c));
    }
    return ToCstr(out);
}

// A text for one line of the file: CR, LF and NUL become blanks, so that no text can add lines.
std::string LineText(const Cstr_w& text) {
    Cstr_c utf8;
    WideToUtf8(text.Text(), utf8);
    std::string s(utf8.Text(), utf8.Length());
    for (char& c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    return s;
}

// Line breaks are blanked as in LineText, since the readers take one path per line and a break
// inside a name would start a second entry.
std::string HostLinePath(std::u16string_view device_path) {
    std::string s = platform::DevicePathToHost(device_path);
    for (char& c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    return s;
}

// Only the text is lowered, so the keyword must be given in lower case or it can't match.
bool StartsWithNoCase(std::string_view text, std::string_view keyword) {
    if (text.size() < keyword.size())
        return false;
    for (size_t i = 0; i < keyword.size(); i++)
        if (ToLower(text[i]) != keyword[i])
            return false;
    return true;
}

// The device path of a path line: URLs as text, "file://" URLs decoded, '/' and '\' separators,
// relative paths put after the list's folder. Empty when the line names nothing local.
Cstr_w PathFromLine(std::string_view line, const Cstr_w& folder) {
    // Tested in lower case only, the same way IsUrl does it, so what passes here as a URL is also
    // treated as one by the rest of the playlist.
    if (line.starts_with("http://"))
        return TextFromBytes(line);
    std::string bytes;
    if (StartsWithNoCase(line, "file://")) {
        std::string_view rest = line.substr(7);
        size_t slash = rest.find('/');
        if (slash == std::string_view::npos)
            return Cstr_w();
        std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost")))
            return Cstr_w();
        rest.remove_prefix(slash);
        for (size_t i = 0; i < rest.size(); i++) {
            int hi, lo;
            // Decodes a percent escape: "%20" gives 2 * 16 + 0 = 32, a blank. An incomplete or
            // non-hex escape is kept literally. Plain path lines skip this loop, so a '%' in an
            // ordinary file name survives.
            if (rest[i] == '%' && i + 2 < rest.size() && (hi = HexDigit(rest[i + 1])) >= 0 &&
                (lo = HexDigit(rest[i + 2])) >= 0) {
                bytes += char(hi * 16 + lo);
                i += 2;
            } else {
                bytes += rest[i];
            }
        }
    } else {
        bytes = line;
    }
    for (char& c : bytes)
        if (c == '\\')
            c = '/';
    std::u16string device = platform::HostPathToDevice(bytes);
    if (device.empty())
        return Cstr_w();
    // A leading backslash marks an absolute device path; anything else is taken as relative to the
    // list's folder, which already ends in its separator.
    if (device[0] == u'\\')
        return ToCstr(device);
    return ToCstr(std::u16string(View(folder)) + device);
}

bool FileOpensForReading(const Cstr_w& path) {
    C_file f;
    return f.Open(path, C_file::FILE_READ);
}

// Keeps the trailing backslash, so "\a\b.m3u" gives "\a\". Write cuts this prefix off and
// PathFromLine puts it back, and both rely on the separator being part of it.
Cstr_w FolderOf(const Cstr_w& full_path) {
    int slash = full_path.FindReverse('\\');
    return full_path.Left(unsigned(slash + 1));
}

// The lines of a file, each without its end (LF, CR LF, a lone CR or a 0); a leading UTF-8
// byte-order mark is dropped, and lines longer than kMaxLineBytes are left out.
class C_line_reader {
public:
    // Holds the file by reference and reads ahead in blocks, so the file must outlive the reader
    // and its position is no guide to the current line.
    explicit C_line_reader(C_file& file) : file_(file) {}

    // Gives false only when no byte was left to read. A last line without an end is still
    // returned, and an empty line counts as a line, so callers must skip blanks themselves.
    bool Next(std::string& line) {
        line.clear();
        bool too_long = false, any = false;
        for (;;) {
            if (pos_ == len_ && !Fill()) {
                if (!any)
                    return false;
                break;
            }
            char c = buffer_[pos_++];
            any = true;
            if (c == '\n' || c == '\r' || c == 0) {
                if (c == '\r') {
                    // The LF of a CR LF pair may be the first byte of the next block, so the
                    // buffer is refilled before looking. Without that, a pair split across blocks
                    // would yield an extra empty line.
                    if (pos_ < len_ || Fill()) {
                        if (buffer_[pos_] == '\n')
                            pos_++;
                    }
                }
                if (too_long) {
                    line.clear();
                    too_long = false;
                    continue;
                }
                return true;
            }
            // Once the limit is passed the rest of the line is still consumed but not stored, so
            // memory stays bounded and reading resumes at the next line's start.
            if (line.size() >= kMaxLineBytes)
                too_long = true;
            else if (!too_long)
                line += c;
        }
        if (too_long)
            line.clear();
        return true;
    }

private:
    // Replaces the buffer, so it may be called only when every byte in it has been used. A failed
    // read looks like the end of the file to Next.
    bool Fill() {
        uint32_t left = file_.GetBytesLeft();
        if (left == 0)
            return false;
        uint32_t n = left < sizeof(buffer_) ? left : uint32_t(sizeof(buffer_));
        if (!file_.Read(buffer_, n))
            return false;
        pos_ = 0;
        len_ = n;
        if (first_) {
            first_ = false;
            if (n >= 3 && uint8_t(buffer_[0]) == 0xEF && uint8_t(buffer_[1]) == 0xBB &&
                uint8_t(buffer_[2]) == 0xBF)
                pos_ = 3;
            // A first block holding nothing but the byte-order mark leaves no byte for Next, so
            // another block is fetched, or the end reported.
            if (pos_ == len_)
                return Fill();
        }
        return true;
    }

    C_file& file_;
    char buffer_[16384];
    uint32_t pos_ = 0, len_ = 0;
    bool first_ = true;
};

} // namespace

// A text shorter than the prefix is fine: its terminator differs from the prefix character and
// ends the loop before anything past it is read.
bool IsUrl(const char16_t* text) {
    static const char16_t prefix[] = u"http://";
    for (int i = 0; prefix[i]; i++)
        if (text[i] != prefix[i])
            return false;
    return true;
}

Cstr_c GetLowerExtension(const Cstr_w& path) {
    Cstr_c ext;
    if (const char16_t* e = GetPathExtension(path.Text()))
        ext.AssignOtherWidth(e, '?');
    ext.ToLower();
    return ext;
}

// Chooses the reader by extension alone, without looking at the content. Callers must expect null
// for URLs and for unknown extensions.
C_track_info* CreateTrackInfo(const Cstr_w& path) {
    if (IsUrl(path.Text()))
        return nullptr;
    Cstr_c ext = GetLowerExtension(path);
    if (ext.EqualsText("ogg"))
        return CreateOggInfo(path);
    if (ext.EqualsText("mp3"))
        return CreateMp3Info(path);
    if (ext.EqualsText("mod") || ext.EqualsText("s3m") || ext.EqualsText("xm") || ext.EqualsText("it"))
        return CreateModuleInfo(path);
    return nullptr;
}

// The value -1 stands for "no current track" and "no saved position"; Write leaves out the tags
// for both. An empty play_order means the tracks play in entry order.
void C_playlist::Clear() {
    file_name.Clear();
    entries.Clear();
    play_order.Resize(0);
    current = -1;
    saved_position = -1;
    needs_save = false;
}

// With a shuffled list the new entry's index goes to the end of the order, so it plays last and
// play_order stays a permutation: a fourth entry puts index 3 at position 3. Without an order
// nothing is needed.
void C_playlist::AddEntry(const C_playlist_entry& entry) {
    entries.PushBack(entry);
    if (!play_order.IsEmpty()) {
        int n = play_order.Count();
        play_order.Resize(n + 1);
        play_order[n] = uint32_t(entries.Count() - 1);
    }
}

// Turns a position in playing order into an index into entries. Positions outside the order come
// back unchanged, so the result can be out of range and callers must check it.
int32_t C_playlist::MapOrder(int32_t position) const {
    if (play_order.IsEmpty() || position < 0 || position >= play_order.Count())
        return position;
    return int32_t(play_order[position]);
}

// current is a position in the playing order, not an entry index. It is clamped first: with 3
// entries, -1 becomes 0 and 7 becomes 2. If the order then yields an index that isn't in the list,
// the position itself is used. Only an empty list gives -1.
int32_t C_playlist::GetCurrentEntryIndex() const {
    int32_t n = entries.Count();
    if (n == 0)
        return -1;
    int32_t pos = current < 0 ? 0 : current >= n ? n - 1 : current;
    int32_t index = MapOrder(pos);
    return index >= 0 && index < n ? index : pos;
}

// The list must not be empty, as the index would then be -1.
C_playlist_entry& C_playlist::GetCurrentEntry() {
    return entries[GetCurrentEntryIndex()];
}

// The inverse of MapOrder, by linear search. Without an order, position and index are the same and
// the argument is returned unchecked.
int32_t C_playlist::FindOrderPosition(int32_t entry_index) const {
    if (play_order.IsEmpty())
        return entry_index;
    if (entries.Count() == 0)
        return -1;
    for (int32_t i = play_order.Count(); i-- > 0;)
        if (play_order[i] == uint32_t(entry_index))
            return i;
    return -1;
}

// Puts each entry index into a random slot; a taken slot moves the search down to the next free
// one, then round from the end. For n = 3 and draws 1, 1, 0: index 2 goes to slot 1, index 1 to
// slot 0, and index 0 wraps to slot 2, giving {1, 2, 0}. current is left alone, so it may now name
// another track.
void C_playlist::Shuffle() {
    int32_t n = entries.Count();
    play_order.Resize(0);
    play_order.Resize(n, FREE_SLOT);
    C_random random;
    for (int32_t i = 0; i < n; i++) {
        int32_t j = int32_t(random.Get(uint32_t(n)));
        while (j >= 0 && play_order[j] != FREE_SLOT)
            j--;
        if (j < 0) {
            j = n - 1;
            // Needs no lower bound: fewer than n slots are filled at this point, and those below
            // the draw are all taken, so a free one lies above.
            while (play_order[j] != FREE_SLOT)
                j--;
        }
        play_order[j] = uint32_t(n - 1 - i);
    }
}

// Writes to the given file, or to the list's own file_name when it is null. False means nothing
// was replaced and needs_save keeps its value.
bool C_playlist::Write(const char16_t* file, bool extended) {
    Cstr_w target = file ? Cstr_w(file) : file_name;
    if (!target.Length())
        return false;
    Cstr_w full;
    MakeFullPath(target, full);
    // Only m3u lines are written; a pls file full of them would read back empty.
    if (!full.Length() || GetLowerExtension(full).EqualsText("pls"))
        return false;
    Cstr_w folder = FolderOf(full);

    std::string out;
    // The list-wide tags come before the first path. For the order {2, 0} the block reads
    // "#PLAYINDEX {", "#2", "#0 }", one number a line with the brace behind the last, which is the
    // shape Read expects.
    if (extended) {
        if (file_name.Length())
            out += "#FILENAME: " + HostLinePath(View(file_name)) + "\n";
        if (!play_order.IsEmpty()) {
            out += "#PLAYINDEX {";
            for (uint32_t index : play_order)
                out += "\n#" + std::to_string(index);
            out += " }\n";
        }
        if (current != -1)
            out += "#CURRINDEX: " + std::to_string(current) + "\n";
        if (saved_position != -1)
            out += "#CURRTIME: " + std::to_string(saved_position) + "\n";
        if (needs_save)
            out += "#NEEDSAVE\n";
    }
    std::u16string_view folder_view = View(folder);
    for (const C_playlist_entry& e : entries) {
        std::u16string_view path = View(e.path);
        bool url = IsUrl(e.path.Text());
        if (url) {
            out += LineText(e.path);
        } else if (path.size() > folder_view.size() && path.starts_with(folder_view) &&
                   path[folder_view.size()] != u'#' && path[folder_view.size()] != u' ' &&
                   path[folder_view.size()] != u'\t') {
            // A relative line starting with '#' or a blank would read back as a tag or lose its
            // start: such paths stay absolute.
            out += HostLinePath(path.substr(folder_view.size()));
        } else {
            out += HostLinePath(path);
        }
        // The tags of an entry must follow its path line, because Read applies them to the entry
        // added last.
        out += '\n';
        if (!extended)
            continue;
        if (e.duration >= 1)
            out += "#TRACKTIME: " + std::to_string(e.duration) + "\n";
        // A local file's artist, title and bitrate are written only when its duration is known; a
        // URL's are written regardless.
        if (!url && e.duration < 1)
            continue;
        if (e.artist.Length())
            out += "#TRACKARTIST: " + LineText(e.artist) + "\n";
        if (e.title.Length())
            out += "#TRACKTITLE: " + LineText(e.title) + "\n";
        if (e.bitrate)
            out += "#TRACKBITRATE: " + std::to_string(e.bitrate) + "\n";
    }
    if (out.size() > 0xFFFFFFFFu)
        return false;

    C_file f;
    if (!f.Open(full, C_file::FILE_WRITE | C_file::FILE_WRITE_ATOMIC))
        return false;
    if (f.Write(out.data(), uint32_t(out.size())) != C_file::WRITE_OK)
        return false; // closing without Commit keeps the old file
    if (f.Commit() != C_file::WRITE_OK)
        return false;
    needs_save = false;
    return true;
}

// The file is opened before Clear, so a list that can't be opened leaves the present one
// untouched. After that the old content is gone whatever the file holds.
bool C_playlist::Read(const Cstr_w& file, bool keep_name) {
    C_file f;
    if (!f.Open(file, C_file::FILE_READ))
        return false;
    Clear();
    Cstr_w full;
    MakeFullPath(file, full);
    if (keep_name)
        file_name = full;
    Cstr_w folder = FolderOf(full);
    bool pls = GetLowerExtension(full).EqualsText("pls");

    auto add = [&](std::string_view line) {
        C_playlist_entry e;
        e.path = PathFromLine(line, folder);
        if (!e.path.Length())
            return;
        // Each local file is opened once to set file_exists; a missing one still stays in the
        // list. URLs aren't probed.
        if (!IsUrl(e.path.Text()))
            e.file_exists = FileOpensForReading(e.path) ? 1 : 0;
        entries.PushBack(e);
    };

    C_line_reader reader(f);
    std::string raw;
    std::vector<int> order;
    bool order_read = false, in_order = false;
    while (reader.Next(raw)) {
        const char* p = raw.c_str();
        SkipBlanks(p);
        if (!*p)
            continue;
        int n;
        if (pls) {
            int key = MatchKeywordList(p, "file\0title\0");
            // The number is parsed for both keys but ignored for a file line: entries are added in
            // the order of the lines, not by their numbers.
            if (key < 0 || !ParseInt(p, n))
                continue;
            SkipBlanks(p);
            if (*p != '=')
                continue;
            p++;
            SkipBlanks(p);
            if (key == 0)
                add(p);
            else if (n == entries.Count() && n > 0)
                entries.Back().artist = TextFromBytes(p);
            continue;
        }
        if (in_order) {
            p++;
            // p already stands behind the first character, hence p[-1]. A line that isn't '#' and
            // a number ends the block, so a missing brace can't swallow the rest of the list.
            if (p[-1] != '#' || !ParseInt(p, n)) {
                in_order = false; // the line is consumed
                continue;
            }
            order.push_back(n);
            SkipBlanks(p);
            if (*p == '}')
                in_order = false;
            continue;
        }
        if (*p != '#') {
            add(p);
            continue;
        }
        C_playlist_entry* last = entries.Count() ? &entries.Back() : nullptr;
        auto text = [&p]() {
            // Only the one blank that Write puts behind the colon is removed; further blanks
            // belong to the text.
            if (*p == ' ')
                p++;
            return TextFromBytes(p);
        };
        switch (MatchKeywordList(p, "#playindex\0#filename:\0#currindex:\0#currtime:\0#needsave\0"
                                    "#tracktime:\0#trackartist:\0#tracktitle:\0#trackbitrate:\0")) {
        case 0:
            SkipBlanks(p);
            if (*p == '{') {
                order.clear();
                order_read = true;
                in_order = true;
            }
            break;
        case 1:
            // Only the program's own list may say where it is saved; a user's file keeps its name.
            if (!keep_name) {
                if (*p == ' ')
                    p++;
                file_name = ToCstr(platform::HostPathToDevice(p));
            }
            break;
        case 2:
            if (ParseInt(p, n))
                current = n;
            break;
        case 3:
            if (ParseInt(p, n))
                saved_position = n;
            break;
        case 4:
            needs_save = true;
            break;
        case 5:
            if (last && ParseInt(p, n))
                last->duration = n;
            break;
        case 6:
            if (last)
                last->artist = text();
            break;
        case 7:
            if (last)
                last->title = text();
            break;
        case 8:
            // The range check comes before the cast because the field has 16 bits: 70000 would
            // otherwise be stored as 4464.
            if (last && ParseInt(p, n) && n >= 0 && n <= 0xFFFF)
                last->bitrate = uint16_t(n);
            break;
        default:
            break; // "#EXTM3U", "#EXTINF:" and unknown tags
        }
    }

    int32_t count = entries.Count();
    // Clamped only now that the count is known, since the tag precedes the entries. With 5
    // entries, 9 becomes 4; an empty list gives -1.
    if (current > count - 1)
        current = count - 1;
    if (current < -1)
        current = -1;
    if (order_read) {
        // Kept only when it is a permutation of the entries.
        bool ok = int32_t(order.size()) == count;
        // Equal length, every index in range and none seen twice together prove a permutation. For
        // 3 entries {2, 0, 1} passes, while {0, 0, 1} fails at the second 0.
        std::vector<bool> seen(size_t(count), false);
        for (size_t i = 0; ok && i < order.size(); i++) {
            ok = order[i] >= 0 && order[i] < count && !seen[size_t(order[i])];
            if (ok)
                seen[size_t(order[i])] = true;
        }
        if (ok) {
            play_order.Resize(count);
            for (int32_t i = 0; i < count; i++)
                play_order[i] = uint32_t(order[size_t(i)]);
        } else {
            // current was a position in the rejected order and would point to a different track in
            // entry order, so it is dropped together with the time that belonged to it.
            current = -1;
            saved_position = 0;
        }
    }
    if (saved_position < 0)
        saved_position = -1;
    return true;
}
