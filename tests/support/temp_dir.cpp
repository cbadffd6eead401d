// A temporary folder for one test.
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "base/platform/host_path.h"

namespace test {

// Creates a uniquely named folder on disk and, on top of it, swaps three environment variables for
// the life of an object. ScopedProgramDir owns its TempDir as a member, so the folder exists
// before its constructor body runs and is removed after its destructor body has put the variables
// back. The variables belong to the whole process, so nested objects must end in reverse order of
// creation.
TempDir::TempDir() {
    std::string base = std::filesystem::temp_directory_path() / "tuneloft-test-XXXXXX";
    if (const char* b = std::getenv("TUNELOFT_TEST_BUILD_DIR")) {
        std::filesystem::create_directories(std::filesystem::path(b) / "tmp");
        base = (std::filesystem::path(b) / "tmp" / "t-XXXXXX").string();
    }
    // mkdtemp overwrites the six X in place, so it needs a writable copy.
    std::string templ = base;
    if (!mkdtemp(templ.data()))
        std::abort();
    path_ = std::filesystem::canonical(templ);
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure instead of throwing out of a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::path p = path_ / name;
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the path is returned.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}

std::string TempDir::Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The result tells an unset variable from an empty one; out is left alone when unset. The value is
// copied because a later setenv may invalidate the pointer.
static bool SaveEnv(const char* name, std::string& out) {
    const char* v = std::getenv(name);
    if (v)
        out = v;
    return v != nullptr;
}

ScopedProgramDir::ScopedProgramDir(bool fs_root) : fs_root_(fs_root) {
    program_ = root_.Path() / "program";
    home_ = root_.Path() / "home";
    std::filesystem::create_directories(program_);
    std::filesystem::create_directories(home_);
    had_program_ = SaveEnv("TUNELOFT_PROGRAM_DIR", old_program_);
    had_home_ = SaveEnv("HOME", old_home_);
    setenv("TUNELOFT_PROGRAM_DIR", program_.c_str(), 1);
    setenv("HOME", home_.c_str(), 1);
    had_root_ = SaveEnv("TUNELOFT_FS_ROOT", old_root_);
    if (fs_root_)
        setenv("TUNELOFT_FS_ROOT", root_.Path().c_str(), 1);
    else
        unsetenv("TUNELOFT_FS_ROOT");
}

std::u16string ScopedProgramDir::Device(const std::filesystem::path& host) const {
    std::string s = host.string();
    // Cuts by length without comparing, so host must lie under Root(): "<root>/home/x" becomes
    // "/home/x", then "\home\x".
    if (fs_root_)
        s = s.substr(root_.Path().string().size());
    std::u16string out;
    for (char16_t c : platform::HostTextToDevice(s))
        out += c == u'/' ? u'\\' : c;
    return out;
}

ScopedProgramDir::~ScopedProgramDir() {
    if (had_program_)
        setenv("TUNELOFT_PROGRAM_DIR", old_program_.c_str(), 1);
    else
        unsetenv("TUNELOFT_PROGRAM_DIR");
    if (had_home_)
        setenv("HOME", old_home_.c_str(), 1);
    else
        unsetenv("HOME");
    if (had_root_)
        setenv("TUNELOFT_FS_ROOT", old_root_.c_str(), 1);
    else
        unsetenv("TUNELOFT_FS_ROOT");
}

} // namespace test
