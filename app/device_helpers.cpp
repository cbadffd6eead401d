// Folder listings, extension lists, moves, folders, disk space and the desktop opener.
#include "app/device_helpers.h"

#include <string_view>
#include <vector>

#include "base/file/file.h"
#include "base/platform/host_files.h"

// The last \0 together with the literal's own terminator forms the empty string that ends the
// list; a new extension needs its own \0 after it.
const char kAudioExtensions[] = "mp3\0ogg\0mod\0it\0s3m\0xm\0";

namespace {

// The view borrows the string's buffer, so the string must outlive it. That is why callers keep
// the full path in a local variable.
std::u16string_view View(const Cstr_w& s) {
    return std::u16string_view(s.Text(), s.Length());
}

// An empty result means that no full path could be made; the callers test Length before they touch
// the file system.
Cstr_w FullPath(const Cstr_w& path) {
    Cstr_w full;
    MakeFullPath(path, full);
    return full;
}

// Text beyond MAX_LENGTH is cut off without notice.
Cstr_w ToCstr(std::u16string_view text) {
    Cstr_w s;
    s.AssignBuffer(text.data(),
                   unsigned(text.size() > Cstr_w::MAX_LENGTH ? Cstr_w::MAX_LENGTH : text.size()));
    return s;
}

bool EndsWithNoCase(std::u16string_view name, std::u16string_view suffix) {
    if (name.size() < suffix.size())
        return false;
    name = name.substr(name.size() - suffix.size());
    for (size_t i = 0; i < suffix.size(); i++)
        if (ToLower(name[i]) != ToLower(suffix[i]))
            return false;
    return true;
}

} // namespace

// Only the part after the last dot counts, so "a.ogg.mp3" is tested as "mp3". A name without a
// dot, or ending in one, never matches. The list is compared as it stands, so an upper-case letter
// in it would match nothing.
bool MatchExtensionList(const char16_t* name, const char* extensions) {
    std::u16string_view n(name);
    size_t dot = n.rfind(u'.');
    if (dot == std::u16string_view::npos)
        return false;
    std::u16string_view ext = n.substr(dot + 1);
    // Each step skips one extension and its terminator: in "mp3\0ogg\0" the entries start at
    // offsets 0 and 4, and the empty string at 8 ends the loop.
    for (const char* e = extensions; *e; e += std::char_traits<char>::length(e) + 1) {
        size_t len = std::char_traits<char>::length(e);
        if (len != ext.size())
            continue;
        bool same = true;
        for (size_t i = len; same && i-- > 0;)
            same = ToLower(ext[i]) == char16_t(uint8_t(e[i]));
        if (same)
            return true;
    }
    return false;
}

bool ListDirectory(const Cstr_w& folder, C_vector<C_browser_entry>& out, uint32_t flags,
                   const char* extensions) {
    // An empty folder name stands for the root and bypasses FullPath, so that an empty path
    // afterwards can only mean failure.
    Cstr_w path = folder.Length() ? FullPath(folder) : Cstr_w(u"\\");
    std::vector<platform::C_folder_entry> found;
    if (!path.Length() || !platform::ListFolder(View(path), found))
        return false;
    for (const platform::C_folder_entry& f : found) {
        bool hidden = !f.name.empty() && f.name[0] == u'.';
        if (hidden && !(flags & LIST_HIDDEN))
            continue;
        C_browser_entry e;
        if (f.is_folder) {
            if (!(flags & LIST_FOLDERS))
                continue;
            e.kind = C_browser_entry::KIND_FOLDER;
        } else if (f.is_file) {
            if (!(flags & LIST_FILES))
                continue;
            // The extension list filters files only; folders pass whatever their names are.
            Cstr_w name = ToCstr(f.name);
            if (extensions && !MatchExtensionList(name.Text(), extensions))
                continue;
            e.kind = C_browser_entry::KIND_FILE;
            e.size = f.size;
        } else {
            continue; // FIFOs, sockets, devices, dangling links
        }
        // Placed after all the filters and before the rest of the entry is filled in: the first
        // match settles the answer.
        if (flags & LIST_TEST_ONLY)
            return true;
        e.name = ToCstr(f.name);
        e.flags = (hidden ? uint32_t(C_browser_entry::FLAG_HIDDEN) : 0u) |
                  (f.read_only ? uint32_t(C_browser_entry::FLAG_READ_ONLY) : 0u) |
                  (f.is_link ? uint32_t(C_browser_entry::FLAG_LINK) : 0u);
        LocalDateFromUnixSeconds(f.modified, e.modified);
        out.PushBack(e);
    }
    return false;
}

bool MoveFileOrFolder(const Cstr_w& old_path, const Cstr_w& new_path) {
    Cstr_w from = FullPath(old_path), to = FullPath(new_path);
    return from.Length() && to.Length() && platform::MovePath(View(from), View(to));
}

bool CreateFolder(const Cstr_w& path) {
    Cstr_w full = FullPath(path);
    if (!full.Length())
        return false;
    // MakeFolder reports through exists that the name was already taken. Only then is the path
    // looked up, and the call succeeds if it is a folder.
    bool exists = false;
    if (platform::MakeFolder(View(full), &exists))
        return true;
    // A file of that name is no folder.
    platform::C_path_info info;
    return exists && platform::GetPathInfo(View(full), info) && info.is_folder;
}

bool RemoveFolder(const Cstr_w& path) {
    Cstr_w full = FullPath(path);
    return full.Length() && platform::RemoveFolder(View(full));
}

// An empty path asks about the root. The outputs are written only on success: 5 GiB, 0x140000000
// bytes, comes back as low 0x40000000 and high 1.
bool GetDiskSpace(const Cstr_w& path, uint32_t& free_low, uint32_t& free_high, uint32_t& total_low,
                  uint32_t& total_high) {
    Cstr_w full = path.Length() ? FullPath(path) : Cstr_w(u"\\");
    uint64_t free_bytes, total_bytes;
    if (!full.Length() || !platform::GetFreeSpace(View(full), free_bytes, total_bytes))
        return false;
    free_low = uint32_t(free_bytes);
    free_high = uint32_t(free_bytes >> 32);
    total_low = uint32_t(total_bytes);
    total_high = uint32_t(total_bytes >> 32);
    return true;
}

bool ShellOpen(const Cstr_w& path) {
    Cstr_w full = FullPath(path);
    if (!full.Length())
        return false;
    // Downloads and browsed files come from outside: nothing that would run as a program.
    std::u16string_view v = View(full);
    if (EndsWithNoCase(v, u".desktop") || EndsWithNoCase(v, u".appimage"))
        return false;
    C_file f;
    if (f.Open(full, C_file::FILE_READ)) {
        char head[4] = {};
        // Short files are read only as far as they go, and an empty one skips Read. A two-byte
        // "#!" is still recognised, while the ELF test needs all four bytes. A failed read refuses
        // the file.
        uint32_t n = f.GetSize() < 4 ? f.GetSize() : 4;
        if (n && !f.Read(head, n))
            return false;
        if ((n >= 2 && head[0] == '#' && head[1] == '!') ||
            (n == 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F'))
            return false;
    }
    return platform::LaunchDesktopOpen(v);
}

void ListRootFolders(C_vector<C_browser_entry>& out) {
    // The list may already hold entries, so only those added from here on get the leading
    // backslash. The result of ListDirectory is no use as a check, since a full listing returns
    // false even when it succeeds.
    int first = out.Count();
    ListDirectory(Cstr_w(), out, LIST_FOLDERS | LIST_FILES, nullptr);
    for (int i = first; i < out.Count(); i++) {
        out[i].depth = 0;
        Cstr_w name = out[i].name;
        out[i].name = ToCstr(std::u16string(u"\\") + std::u16string(View(name)));
    }
}

void ListFilesOfFolder(const Cstr_w& folder, C_vector<Cstr_w>& out) {
    Cstr_w full = FullPath(folder);
    if (!full.Length())
        return;
    // The separator is added only if it is missing, as the root already ends in one. Calling
    // back() is valid because an empty path has returned above.
    std::u16string base(View(full));
    if (base.back() != u'\\')
        base += u'\\';
    std::vector<platform::C_folder_entry> found;
    if (!platform::ListFolder(base, found))
        return;
    for (const platform::C_folder_entry& f : found) {
        if (f.is_folder)
            continue;
        // Only the file name is lower-cased; the folder part keeps its spelling, so "Song.MP3" is
        // added as the folder's path followed by "song.mp3".
        std::u16string name = f.name;
        for (char16_t& c : name)
            c = ToLower(c);
        out.PushBack(ToCstr(base + name));
    }
}
