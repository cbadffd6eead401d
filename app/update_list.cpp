/*
 * Turns the text of a version list into records and derives from them the version comparison, the
 * menu commands and the download addresses. ReadUpdateListFile loads a size-limited file and hands
 * its bytes to ParseUpdateListText, which fills the S_update_list that BuildUpdateMenu later
 * decides by. Nothing is remembered between calls: results go into the caller's objects or are
 * returned.
 */
#include "app/update_list.h"

#include <algorithm>

#include "app/version.h"
#include "base/file/file.h"
#include "net/text/text_cursor.h"

namespace {

constexpr uint32_t kMaxLineLength = 511;

// "major.minor" at the cursor; the cursor ends after the minor.
bool ParseVersion(const char*& cursor, S_version& version) {
    // Reads through a copy, so a refused line leaves the caller's cursor where it was; version may
    // already hold a major number by then.
    const char* p = cursor;
    if (!ParseInt(p, version.major) || *p != '.')
        return false;
    ++p;
    if (!ParseInt(p, version.minor))
        return false;
    // A '-' makes ParseInt's number negative: "2.-1" is no version.
    if (version.major < 0 || version.minor < 0)
        return false;
    cursor = p;
    return true;
}

} // namespace

S_version OwnVersion() {
    return {VERSION_MAJOR, VERSION_MINOR};
}

bool IsVersionNewer(const S_version& a, const S_version& b) {
    // The minor counts only when the majors are equal: 2.11 is newer than 2.5, and 3.0 is newer
    // than 2.99. Equal versions are not newer.
    return a.major != b.major ? a.major > b.major : a.minor > b.minor;
}

void FormatVersion(const S_version& version, Cstr_c& out) {
    out.Format("%.#02%") << version.major << version.minor;
}

void ParseUpdateListText(const char* data, uint32_t size, S_update_list& list) {
    list = S_update_list();
    uint32_t pos = 0;
    char line[kMaxLineLength + 1];
    while (pos < size) {
        uint32_t end = pos;
        while (end < size && data[end] != '\n')
            ++end;
        uint32_t length = end - pos;
        // The length test comes first because an empty line at the start of the data has no
        // character before it.
        if (length && data[end - 1] == '\r')
            --length;
        // Cuts the copy to leave room for the closing zero. The rest of a long line is skipped,
        // since pos moves on from end.
        length = std::min(length, kMaxLineLength);
        std::copy_n(data + pos, length, line);
        line[length] = 0;
        pos = end + 1;

        const char* cursor = line;
        S_version version;
        if (!*line || *line == ';' || !ParseVersion(cursor, version))
            continue;
        SkipBlanks(cursor);
        list.has_newest = true;
        // The order of the lines decides, not the comparison: 2.12 followed by 2.11 leaves 2.11
        // here.
        list.newest = version;
        list.changes.PushBack({version, Cstr_c(cursor)});
    }
}

bool ReadUpdateListFile(const Cstr_w& file_name, S_update_list& list) {
    C_buffer<char> data;
    list = S_update_list();
    if (!ReadWholeFile(file_name, data, kUpdateListLimit))
        return false;
    // The count includes one element beyond the text, so 11 elements mean 10 bytes to parse.
    ParseUpdateListText(data.Data(), uint32_t(data.Count() - 1), list);
    return true;
}

bool ShowsChanges(const S_version& version, bool show_all) {
    return show_all || IsVersionNewer(version, OwnVersion());
}

void BuildUpdateMenu(const S_update_list& list, bool show_all, C_vector<int>& items) {
    items.Clear();
    // A known version that is not shown as newer adds neither command, which leaves only the
    // reminder and close entries.
    if (!list.has_newest) {
        items.PushBack(UPDATE_MENU_CHECK_AGAIN);
        items.PushBack(UPDATE_MENU_SEPARATOR);
    } else if (ShowsChanges(list.newest, show_all)) {
        items.PushBack(UPDATE_MENU_DOWNLOAD);
        items.PushBack(UPDATE_MENU_SEPARATOR);
    }
    items.PushBack(UPDATE_MENU_NO_REMINDER);
    items.PushBack(UPDATE_MENU_SEPARATOR);
    items.PushBack(UPDATE_MENU_CLOSE);
}

Cstr_c MakeUpdateListUrl(const Cstr_c& server) {
    Cstr_c url;
    url.Format("http://%") << server << kUpdateListPath;
    return url;
}

Cstr_c MakePackageUrl(const Cstr_c& server, const S_version& version) {
    Cstr_c url;
    // The minor is padded to two digits: 2.5 gives "tuneloft_ppc_2_05.cab".
    url.Format("http://%/download/tuneloft/tuneloft_ppc_%_#02%.cab") << server << version.major
                                                                     << version.minor;
    return url;
}

Cstr_c MakeSignatureUrl(const Cstr_c& package_url) {
    Cstr_c url;
    url.Format("%.sig") << package_url;
    return url;
}
