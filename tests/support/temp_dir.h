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
class ScopedProgramDir {
public:
    ScopedProgramDir();
    ~ScopedProgramDir();
    const std::filesystem::path& ProgramDir() const { return program_; }
    const std::filesystem::path& Home() const { return home_; }

private:
    TempDir root_;
    std::filesystem::path program_, home_;
    std::string old_program_, old_home_;
    bool had_program_ = false, had_home_ = false;
};

} // namespace test
