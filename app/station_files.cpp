// Reading and writing "Melodeck\Stations.txt" and "Melodeck\StationsPos.txt", the backup of a list
// that did not load whole, and the restore of the default list from the data package.
#include "app/station_files.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/file/file.h"
#include "base/file/file_zip.h"
#include "base/platform/host_files.h"
#include "net/text/text_cursor.h"
#include "net/text/utf8.h"

namespace {

// Lines the screen writes reach about 1300 bytes (a 256-character name in UTF-8, a 519-byte URL);
// longer ones are malformed.
constexpr uint32_t kMaxLine = 4096;
// A file with a higher version is refused by LoadStations; SaveStations writes this one.
constexpr int kVersion = 1;
constexpr uint32_t kPosLine = 32; // 31 bytes and the terminator

// The quoted text at the cursor, up to the next '"'; false without both quotes.
bool ReadQuotedText(const char*& p, const char*& start, int& length) {
    if (*p != '"')
        return false;
    // There is no escape for a quote inside the text, which is why names and URLs are sanitized
    // before they are written. On failure the cursor does not move.
    const char* end = std::strchr(p + 1, '"');
    if (!end)
        return false;
    start = p + 1;
    length = int(end - start);
    p = end + 1;
    return true;
}

// The name from its UTF-8 bytes; false when they were malformed (what decoded is kept).
bool DecodeName(const char* start, int length, Cstr_w& name) {
    C_vector<char16_t> wide;
    bool ok = Utf8ToWide(start, length, wide);
    name.AssignBuffer(wide.Begin(), unsigned(wide.Count()));
    return ok;
}

// A damaged row lets reading go on, a malformed one ends it; either marks the list as not whole.
enum E_line { LINE_ROW, LINE_ROW_DAMAGED, LINE_MALFORMED };

// One row of the file into the list.
E_line ParseRow(const char* line, C_station_list& list) {
    const char* p = line;
    bool in_group = false, is_group = false, expanded = false;
    // The first character tells the kind of row: a blank for a station inside a group, '+' for a
    // closed group, '-' for an expanded one, and a quote for a station at the top level.
    if (*p == ' ') {
        in_group = true;
        ++p;
    } else if (*p == '+' || *p == '-') {
        is_group = true;
        expanded = *p == '-';
        ++p;
    }
    const char* start;
    int length;
    if (!ReadQuotedText(p, start, length))
        return LINE_MALFORMED;
    C_station_entry row;
    bool clean = DecodeName(start, length, row.name);
    // A group row ends after its name; whatever follows on the line is ignored.
    if (is_group) {
        row.is_group = true;
        row.expanded = expanded;
        list.PushBack(row);
        return clean ? LINE_ROW : LINE_ROW_DAMAGED;
    }
    SkipBlanks(p);
    if (!ReadQuotedText(p, start, length))
        return LINE_MALFORMED;
    row.url.AssignBuffer(start, unsigned(length));
    SkipBlanks(p);
    int bitrate;
    if (!ParseInt(p, bitrate))
        return LINE_MALFORMED;
    row.bitrate = bitrate;
    // A blank-led station joins the last top-level row. After a group and then a top-level
    // station, that last row is no group, so a further blank-led station is dropped.
    if (!in_group)
        list.PushBack(row);
    else if (list.Count() && list.Back().is_group)
        list.Back().stations.PushBack(row);
    else
        return LINE_ROW_DAMAGED; // dropped: a station of no group
    return clean ? LINE_ROW : LINE_ROW_DAMAGED;
}

bool FileExists(const char16_t* name) {
    Cstr_w full;
    MakeFullPath(name, full);
    platform::C_path_info info;
    return full.Length() && platform::GetPathInfo(std::u16string_view(full.Text(), full.Length()), info);
}

// The whole stream; false on a read error.
bool ReadAll(C_file& f, std::vector<uint8_t>& bytes) {
    bytes.resize(f.GetSize());
    // An empty file counts as read, without asking for zero bytes.
    return bytes.empty() || f.Read(bytes.data(), uint32_t(bytes.size()));
}

// Copies the list file to the backup; true when there was nothing to copy or the copy is written.
bool BackUpStations() {
    C_file f;
    // A file that exists but cannot be opened is a failure, so the caller does not overwrite what
    // was never copied.
    if (!f.Open(kStationsFile, C_file::FILE_READ))
        return !FileExists(kStationsFile);
    std::vector<uint8_t> bytes;
    if (!ReadAll(f, bytes))
        return false;
    f.Close();
    return WriteFileAtomic(kStationsBackupFile, bytes.data(), uint32_t(bytes.size())) == C_file::WRITE_OK;
}

// Writes a state file beside the program, making the data folder when needed.
bool WriteStateFile(const char16_t* name, const void* data, uint32_t size) {
    MakeParentDirs(name);
    return WriteFileAtomic(name, data, size) == C_file::WRITE_OK;
}

void AppendStationLine(std::string& out, const C_station& s) {
    Cstr_c name;
    WideToUtf8(SanitizeStationName(s.name).Text(), name);
    Cstr_c url = SanitizeStationUrl(s.url);
    out += '"';
    out.append(name.Text(), name.Length());
    out += "\" \"";
    out.append(url.Text(), url.Length());
    out += "\" ";
    out += std::to_string(s.bitrate);
    out += "\r\n";
}

} // namespace

// Two separate results: the return value tells whether a list was read at all, not_whole whether
// the file holds something the list lacks. The second becomes the caller's backup_pending, so such
// a file is copied before it is replaced.
bool LoadStations(C_station_list& list, bool* not_whole) {
    list.Clear();
    if (not_whole)
        *not_whole = false;
    C_file f;
    if (!f.Open(kStationsFile, C_file::FILE_READ)) {
        // Tells a missing file, which needs no backup, from one that is there but cannot be
        // opened.
        if (not_whole)
            *not_whole = FileExists(kStationsFile);
        return false;
    }
    // One byte more than a line may hold tells a longer line.
    std::vector<char> line(kMaxLine + 2);
    f.ReadLine(line.data(), uint32_t(line.size()));
    const char* p = line.data();
    // Skips a UTF-8 byte order mark, which would otherwise stop the version from being parsed.
    if (std::strncmp(p, "\xEF\xBB\xBF", 3) == 0)
        p += 3;
    int version;
    if (!ParseInt(p, version) || version > kVersion) {
        if (not_whole)
            *not_whole = true;
        return false;
    }
    bool whole = true;
    while (!f.IsEof()) {
        f.ReadLine(line.data(), uint32_t(line.size()));
        if (!line[0] && f.IsEof())
            break; // an empty last line
        // An empty line between rows has no quote and is malformed too, so it ends the reading.
        E_line r = std::strlen(line.data()) > kMaxLine ? LINE_MALFORMED : ParseRow(line.data(), list);
        if (r != LINE_ROW)
            whole = false;
        // The rows read so far stay in the list.
        if (r == LINE_MALFORMED)
            break;
    }
    // The end flag is also set by a read error; a short read shows as a size not reached.
    if (f.GetCurrPos() < f.GetSize())
        whole = false;
    if (not_whole)
        *not_whole = !whole;
    return true;
}

bool SaveStations(const C_station_list& list, bool& backup_pending) {
    if (backup_pending) {
        // If the copy fails, the list file is left untouched and the backup stays pending, so the
        // next save tries again.
        if (!BackUpStations())
            return false;
        // Cleared after one copy; otherwise the next save would replace the backup with the list
        // just written.
        backup_pending = false;
    }
    std::string out = std::to_string(kVersion) + " ;version\r\n";
    for (C_station_cursor c(list); c.IsValid(); c.NextInFile()) {
        if (c.IsGroup()) {
            Cstr_c name;
            WideToUtf8(SanitizeStationName(c.Record().name).Text(), name);
            out += c.IsExpanded() ? "-\"" : "+\"";
            out.append(name.Text(), name.Length());
            out += "\"\r\n";
            continue;
        }
        if (c.InGroup())
            out += ' ';
        AppendStationLine(out, c.Record());
    }
    return WriteStateFile(kStationsFile, out.data(), uint32_t(out.size()));
}

void ReadStationsPos(int& top, int& selected) {
    top = selected = 0;
    C_file f;
    if (!f.Open(kStationsPosFile, C_file::FILE_READ))
        return;
    char line[kPosLine];
    f.ReadLine(line, kPosLine);
    const char* p = line;
    // A number that does not parse becomes 0, so a damaged file opens the list at its start.
    if (!ParseInt(p, top))
        top = 0;
    if (!ParseInt(p, selected))
        selected = 0;
}

bool WriteStationsPos(int top, int selected) {
    char text[32];
    // Two 32-bit numbers take at most 11 characters each, 23 with the blank, so the text fits here
    // and in the reader's 31 bytes.
    int n = std::snprintf(text, sizeof text, "%d %d", top, selected);
    return WriteStateFile(kStationsPosFile, text, uint32_t(n));
}

void ApplyStationsPos(const C_station_list& list, C_station_view& view, int top, int selected) {
    view.top = top < 0 ? 0 : top;
    view.selected = selected < 0 ? 0 : selected;
    view.Update(list);
}

void SaveStationFiles(const C_station_list& list, const C_station_view& view, bool modified,
                      bool& backup_pending) {
    if (modified)
        SaveStations(list, backup_pending);
    // Written even when the list is unmodified, because scrolling and selecting do not count as
    // changes to it.
    WriteStationsPos(view.top, view.selected);
}

void RestoreDefaultStations(C_zip_archive* package, C_station_list& list, C_station_view& view,
                            bool& backup_pending) {
    C_file_zip member;
    std::vector<uint8_t> bytes;
    // The default list is read completely before the present file is touched, so a failed read
    // costs nothing.
    if (package && member.Open(kDefaultStationsMember, package) && ReadAll(member, bytes)) {
        // When a needed backup cannot be made, the present file stays in place of the defaults.
        if (!backup_pending || BackUpStations()) {
            if (WriteStateFile(kStationsFile, bytes.data(), uint32_t(bytes.size())))
                DeleteFileOrValue(kStationsPosFile);
        }
    }
    bool not_whole = false;
    // Runs whether or not the restore succeeded, so list and backup_pending describe the file now
    // on disk.
    LoadStations(list, &not_whole);
    backup_pending = not_whole;
    view.top = view.selected = 0;
    view.Update(list);
}

void OpenStationFiles(C_zip_archive* package, C_station_list& list, C_station_view& view,
                      bool& backup_pending) {
    // On failure backup_pending already tells whether an unreadable or newer file must be copied
    // before the defaults replace it. A list read in part is kept, and its file is backed up by
    // the first save.
    if (!LoadStations(list, &backup_pending)) {
        RestoreDefaultStations(package, list, view, backup_pending);
        return;
    }
    int top, selected;
    ReadStationsPos(top, selected);
    ApplyStationsPos(list, view, top, selected);
}

Cstr_w SanitizeStationName(const Cstr_w& name) {
    C_vector<char16_t> out;
    for (unsigned i = 0; i < name.Length(); ++i) {
        char16_t c = name.Text()[i];
        // Control characters are dropped and double quotes become single ones, so the name stays
        // on one line and inside its quotes.
        if (c >= 32)
            out.PushBack(c == u'"' ? u'\'' : c);
    }
    Cstr_w s;
    s.AssignBuffer(out.Begin(), unsigned(out.Count()));
    return s;
}

Cstr_c SanitizeStationUrl(const Cstr_c& url) {
    std::string out;
    for (unsigned i = 0; i < url.Length(); ++i) {
        uint8_t c = uint8_t(url.Text()[i]);
        // A quote is percent-encoded rather than replaced, so the address keeps its meaning. Bytes
        // from 0x80 up pass unchanged.
        if (c == '"')
            out += "%22";
        else if (c >= 32 && c != 0x7F)
            out += char(c);
    }
    Cstr_c s;
    s.AssignBuffer(out.data(), unsigned(out.size()));
    return s;
}

Cstr_w StationUrlFieldText(const Cstr_c& url) {
    const char* text = url.Length() ? url.Text() : "";
    const char* p = text;
    // The field shows the address without its prefix, which StationUrlFromField puts back.
    if (MatchKeyword(p, "http://", true, true))
        text = p;
    Cstr_w s;
    s.AssignOtherWidth(text);
    return s;
}

Cstr_c StationUrlFromField(const Cstr_w& text) {
    Cstr_c narrow;
    if (text.Length())
        narrow.AssignOtherWidth(text.Text(), '?');
    std::string full = "http://";
    full.append(narrow.Length() ? narrow.Text() : "", narrow.Length());
    Cstr_c s;
    s.AssignBuffer(full.data(), unsigned(full.size()));
    return SanitizeStationUrl(s);
}
