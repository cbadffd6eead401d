// Helpers over the file system and the desktop: folder listings with filters, extension lists,
// moves, folders, disk space and opening a file with the desktop's program.
#pragma once

#include <cstdint>

#include "base/core/date_time.h"
#include "base/core/str.h"
#include "base/core/vector.h"

// One row of the file browser's tree.
struct C_browser_entry {
    enum : uint32_t {
        KIND_FOLDER = 2,
        KIND_FILE = 3,
    };
    enum : uint32_t {
        FLAG_HIDDEN = 1,
        FLAG_READ_ONLY = 2,
        // A symbolic link (listed as what it points to); recursive walks must not enter it.
        FLAG_LINK = 4,
    };
    Cstr_w name; // without a path
    uint32_t kind = 0;
    int32_t depth = 0; // the browser's; ListRootFolders clears it
    int32_t state = 0; // the browser's
    uint32_t flags = 0;
    uint64_t size = 0;         // files: size in bytes; top-level folders: free bytes of their volume
    uint64_t volume_total = 0; // top-level folders: total bytes of their volume
    C_date_time modified;      // files: local time of the last write
};

// Listing flags of ListDirectory.
enum : uint32_t {
    LIST_FOLDERS = 1,
    LIST_FILES = 2,
    LIST_HIDDEN = 4,
    // Only tell whether an entry qualifies; nothing is added.
    LIST_TEST_ONLY = 8,
};

// Extension lists: lower-case extensions without the dot, each ended by a 0, the list by an empty one.
extern const char kAudioExtensions[];

// Appends the entries of the folder ("" is the root) that the flags and the extension list (null:
// any) let through, in the file system's order; names starting with '.' are hidden. FIFOs, sockets,
// devices and dangling links are left out. True only with LIST_TEST_ONLY when an entry qualifies:
// a full listing answers false.
bool ListDirectory(const Cstr_w& folder, C_vector<C_browser_entry>& out, uint32_t flags,
                   const char* extensions);
// The name's extension is one of the list (A-Z of the name taken as lower case).
bool MatchExtensionList(const char16_t* name, const char* extensions);
// Fails when the new path exists.
bool MoveFileOrFolder(const Cstr_w& old_path, const Cstr_w& new_path);
// True when the folder was made or a folder of that name exists.
bool CreateFolder(const Cstr_w& path);
// The folder must be empty.
bool RemoveFolder(const Cstr_w& path);
// Bytes free for the caller and total bytes, each as two 32-bit halves.
bool GetDiskSpace(const Cstr_w& path, uint32_t& free_low, uint32_t& free_high, uint32_t& total_low,
                  uint32_t& total_high);
// Opens the file with the desktop's program. Refuses what would run code: ".desktop" and
// ".AppImage" files and files that start with ELF or "#!".
bool ShellOpen(const Cstr_w& path);
// The folders and files of the root, each name with a leading '\'.
void ListRootFolders(C_vector<C_browser_entry>& out);
// The full paths of the files of a folder, names with A-Z lower-cased.
void ListFilesOfFolder(const Cstr_w& folder, C_vector<Cstr_w>& out);
