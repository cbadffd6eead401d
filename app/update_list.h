// The update check's pure parts: the version list "upd_ppc.txt", the version comparison, the menu
// of the update screen and the addresses of the list and the packages.
#pragma once

#include <cstdint>

#include "base/core/str.h"
#include "base/core/vector.h"

inline constexpr const char* kUpdateListPath = "/download/tuneloft/upd_ppc.txt";
inline constexpr uint32_t kUpdateListLimit = 64u << 10;
inline constexpr uint32_t kPackageSignatureLimit = 1u << 10;
inline constexpr uint32_t kPackageLimit = 64u << 20;

struct S_version {
    int major = 0;
    int minor = 0;
};

// The program's own version (app/version.h).
S_version OwnVersion();
// Compares the pair (major, minor).
bool IsVersionNewer(const S_version& a, const S_version& b);
// "%.#02%": 2.5 gives "2.05".
void FormatVersion(const S_version& version, Cstr_c& out);

// One version line of the list: its version and the text of its changes.
struct S_update_change {
    S_version version;
    Cstr_c text;
};

struct S_update_list {
    bool has_newest = false;
    S_version newest; // the version of the last version line
    C_vector<S_update_change> changes;
};

// Reads the list (size bytes): lines end at LF (a CR before it is dropped) and are read to 511
// characters; empty lines and lines starting with ';' are comments. A version line is "major.minor"
// (two numbers read with ParseInt, neither negative), blanks, then the changes text; other lines
// are ignored. The list is replaced.
void ParseUpdateListText(const char* data, uint32_t size, S_update_list& list);
// The whole file; false when it cannot be read.
bool ReadUpdateListFile(const Cstr_w& file_name, S_update_list& list);

// Whether the changes of a version are listed: newer than ours, or every one with show-all.
bool ShowsChanges(const S_version& version, bool show_all);

// The commands of the update screen's menu, separators as 0.
enum : int {
    UPDATE_MENU_SEPARATOR = 0,
    UPDATE_MENU_CLOSE = 83,
    UPDATE_MENU_NO_REMINDER = 95, // checked while reminders are on
    UPDATE_MENU_CHECK_AGAIN = 96,
    UPDATE_MENU_DOWNLOAD = 102,
};
// {96, separator} while no version is known, {102, separator} when the newest is shown as newer,
// then {95, separator, 83}.
void BuildUpdateMenu(const S_update_list& list, bool show_all, C_vector<int>& items);

// "http://" + server + the list path.
Cstr_c MakeUpdateListUrl(const Cstr_c& server);
// "http://" + server + "/download/tuneloft/tuneloft_ppc_%_#02%.cab".
Cstr_c MakePackageUrl(const Cstr_c& server, const S_version& version);
// The package URL + ".sig".
Cstr_c MakeSignatureUrl(const Cstr_c& package_url);
