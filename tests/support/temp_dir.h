// A temporary folder for one test, removed with its contents when the test ends.
#pragma once

#include <filesystem>
#include <string>

namespace test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Writes bytes to a file below the folder (parents made) and returns its path.
    std::filesystem::path Write(const std::string& name, const std::string& bytes) const;
    // Reads a whole file; empty when it cannot be read.
    static std::string Read(const std::filesystem::path& p);

private:
    std::filesystem::path path_;
};

// Points TUNELOFT_PROGRAM_DIR and HOME at folders of their own below a temporary folder for the
// life of the object, so no test touches the real program folder or home.
// With fs_root, TUNELOFT_FS_ROOT points at the temporary folder too, so the device root "\" is that
// folder and no path can reach the real file system; Device gives a host path's device form.
class ScopedProgramDir {
public:
    ScopedProgramDir() : ScopedProgramDir(false) {}
    explicit ScopedProgramDir(bool fs_root);
    ~ScopedProgramDir();
    const std::filesystem::path& ProgramDir() const { return program_; }
    const std::filesystem::path& Home() const { return home_; }
    const std::filesystem::path& Root() const { return root_.Path(); }
    // The device path ('\' separators, below the root when it is set) of a path under Root().
    std::u16string Device(const std::filesystem::path& host) const;

private:
    TempDir root_;
    std::filesystem::path program_, home_;
    std::string old_program_, old_home_, old_root_;
    bool had_program_ = false, had_home_ = false, had_root_ = false, fs_root_ = false;
};

} // namespace test
