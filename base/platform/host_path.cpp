// Device path <-> Linux path conversion, the case-insensitive path search and the program folders.
#include "base/platform/host_path.h"

#include <cerrno>
#include <cstdlib>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/core/char_case.h"
#include "base/core/utf8_code.h"

namespace platform {

namespace {

// Translates names and paths between the two forms, and finds folders and files by them. The text
// converters work on single names or whole strings, and the path converters wrap them with the
// separator swap and the root prefix from GetFsRoot. Bytes that UTF-16 could not otherwise carry
// travel as lone low surrogates, so both directions must agree on these constants. The folder
// getters build a Linux path from the environment or the running executable and send it through
// AsDeviceFolder.
constexpr char16_t kEscapeBase = 0xDC00; // U+DC80-U+DCFF carry the bytes 0x80-0xFF, U+DC5C the '\'
constexpr char16_t kEscapedBackslash = 0xDC5C;

void AppendUtf8(std::string& out, uint32_t c) {
    char bytes[4];
    out.append(bytes, size_t(EncodeUtf8(c, bytes)));
}

void AppendUtf16(std::u16string& out, uint32_t c) {
    char16_t units[2];
    out.append(units, size_t(EncodeUtf16(c, units)));
}

bool HasFinalSlash(const std::string& s) {
    return !s.empty() && s.back() == '/';
}

// The slash goes on before the conversion, so a folder equal to the file system root still comes
// out as "\". A folder outside that root gives an empty string.
std::u16string AsDeviceFolder(std::string host) {
    if (!HasFinalSlash(host))
        host += '/';
    return HostPathToDevice(host);
}

std::string CurrentFolder() {
    std::string buf(256, '\0');
    // getcwd fails with ERANGE when the buffer is too short, so it doubles until the path fits;
    // any other failure falls back to the root.
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE)
            return "/";
        buf.resize(buf.size() * 2);
    }
    // Cuts the unused tail, since getcwd ends its text with a zero byte inside the larger buffer.
    buf.resize(buf.find('\0'));
    return buf;
}

// Names compare as the device's file system compares them: letters folded by ToLowerChar, the
// rule of CompareNoCaseW, so Latin-1, Latin Extended-A and Cyrillic capitals match too.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    std::u16string x = HostTextToDevice(a), y = HostTextToDevice(b);
    if (x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); i++)
        if (ToLowerChar(x[i]) != ToLowerChar(y[i]))
            return false;
    return true;
}

bool Exists(const std::string& p) {
    struct stat st;
    // lstat does not follow the last link, so a dangling symbolic link counts as existing.
    return lstat(p.c_str(), &st) == 0;
}

} // namespace

std::string DeviceTextToHost(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        uint32_t c = text[i];
        if (c == 0)
            break;
        // Pairs must be tested before the escapes, because the escape range lies inside the low
        // surrogates: D83D DC80 is the one character U+1F480, while a lone DC80 is the raw byte
        // 0x80.
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            c = CombineSurrogates(c, text[i + 1]);
            i++;
        } else if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) {
            out += char(c - kEscapeBase);
            continue;
        } else if (c == kEscapedBackslash) {
            out += '\\';
            continue;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::u16string HostTextToDevice(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        uint32_t c;
        size_t len = DecodeUtf8Strict(bytes.data(), bytes.size(), i, c);
        if (len == 0) {
            // Only one byte is consumed, so decoding resumes at the very next one. A lone byte
            // 0xE9 becomes U+DCE9; the cast to uint8_t keeps a signed char from going negative.
            out += char16_t(kEscapeBase + uint8_t(bytes[i]));
            i++;
            continue;
        }
        if (c == 0)
            break;
        // Escaped here because HostPathToDevice later turns '/' into '\', and a backslash inside a
        // name would then read as a separator.
        if (c == '\\')
            c = kEscapedBackslash;
        AppendUtf16(out, c);
        i += len;
    }
    return out;
}

std::string GetFsRoot() {
    const char* root = std::getenv("TUNELOFT_FS_ROOT");
    if (!root || !*root)
        return std::string();
    std::string r = root;
    // Stops at one character, so "///" shrinks to "/" and then counts as no root, while "/tmp/r/"
    // becomes "/tmp/r".
    while (r.size() > 1 && r.back() == '/')
        r.pop_back();
    return r == "/" ? std::string() : r;
}

std::string DevicePathToHost(std::u16string_view device_path) {
    // The separators turn into '/' before the text conversion, which gives a '\' byte only for
    // U+DC5C (a '\' inside a Linux name).
    std::u16string tmp(device_path.substr(0, device_path.find(u'\0')));
    for (char16_t& c : tmp)
        if (c == u'\\')
            c = u'/';
    std::string host = DeviceTextToHost(tmp);
    if (host.starts_with('/'))
        host = GetFsRoot() + host;
    return host;
}

std::u16string HostPathToDevice(std::string_view host_path) {
    if (host_path.starts_with('/')) {
        // The prefix must end at a component boundary: with the root "/tmp/r", "/tmp/r/a" gives
        // "\a", but "/tmp/r2/a" is outside.
        std::string root = GetFsRoot();
        if (!root.empty()) {
            // Only paths inside the root have a device form.
            if (!host_path.starts_with(root) ||
                (host_path.size() > root.size() && host_path[root.size()] != '/'))
                return std::u16string();
            host_path.remove_prefix(root.size());
            if (host_path.empty())
                host_path = "/";
        }
    }
    std::u16string out = HostTextToDevice(host_path);
    for (char16_t& c : out)
        if (c == u'/')
            c = u'\\';
    return out;
}

// Walks the path from the left, keeping in cur the part already found. A component that exists as
// written is taken as it is; only a missing one costs a folder scan, where the first match in
// readdir order wins.
bool FindPathIgnoringCase(const std::string& host_path, std::string& found) {
    if (Exists(host_path)) {
        found = host_path;
        return true;
    }
    std::string cur = host_path.starts_with('/') ? "/" : "";
    size_t pos = 0;
    while (pos < host_path.size()) {
        size_t end = host_path.find('/', pos);
        if (end == std::string::npos)
            end = host_path.size();
        std::string_view comp(host_path.data() + pos, end - pos);
        pos = end + 1;
        if (comp.empty())
            continue;
        std::string exact = cur + std::string(comp);
        if (comp == "." || comp == ".." || Exists(exact)) {
            cur = exact;
        } else {
            DIR* dir = opendir(cur.empty() ? "." : cur.c_str());
            if (!dir)
                return false;
            bool matched = false;
            while (dirent* e = readdir(dir)) {
                if (SameIgnoringCase(e->d_name, comp)) {
                    // Takes the spelling from the disk, and does so before closedir, which ends
                    // the life of the entry.
                    cur += e->d_name;
                    matched = true;
                    break;
                }
            }
            closedir(dir);
            if (!matched)
                return false;
        }
        // pos passes the size only when the component ran to the end without a slash. For
        // "/Home/a" (size 7), "Home" leaves pos at 6 and gets a slash, "a" leaves 8 and gets none;
        // a final slash in the input is kept.
        if (pos <= host_path.size())
            cur += '/';
    }
    found = cur;
    return true;
}

std::string GetExecutablePath() {
    // Computed once, on the first call; a failed read is kept as the empty string too.
    static const std::string path = [] {
        std::string buf(256, '\0');
        for (;;) {
            ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
            if (n < 0)
                return std::string();
            // readlink cuts a long target silently and adds no zero byte, so a completely filled
            // buffer may be incomplete and is retried at twice the size.
            if (size_t(n) < buf.size()) {
                buf.resize(size_t(n));
                return buf;
            }
            buf.resize(buf.size() * 2);
        }
    }();
    return path;
}

std::u16string GetProgramFolder() {
    const char* dir = std::getenv("TUNELOFT_PROGRAM_DIR");
    if (dir && *dir) {
        std::string p = dir;
        // A relative setting is taken from the current folder at the time of the call.
        if (p[0] != '/')
            p = CurrentFolder() + "/" + p;
        return AsDeviceFolder(p);
    }
    std::string exe = GetExecutablePath();
    // The +1 keeps the final slash, and with an empty path it turns npos into 0, so substr gets a
    // valid empty range.
    return AsDeviceFolder(exe.substr(0, exe.rfind('/') + 1));
}

std::u16string GetDeviceRootFolder() {
    const char* home = std::getenv("HOME");
    // A relative HOME is ignored just like a missing one.
    if (home && home[0] == '/')
        return AsDeviceFolder(home);
    return GetProgramFolder();
}

} // namespace platform
