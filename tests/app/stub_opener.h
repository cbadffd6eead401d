// The stub xdg-open of tests/support/stub_bin, first on PATH while the object lives, and the
// arguments it recorded.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace app_test {

// Puts the stub directory first on PATH and names its log through an environment variable, then
// reads that log back as one argument list per call. The constructor saves the PATH it finds and
// the destructor restores it. The destructor also clears the status and sleep variables, which a
// test sets by itself. All of this is process-wide state that child processes inherit.
class C_stub_opener_scope {
public:
    explicit C_stub_opener_scope(const std::filesystem::path& log) : log_(log) {
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        const std::string stub = std::string(TUNELOFT_TEST_SOURCE_DIR) + "/support/stub_bin";
        setenv("PATH", (stub + ":" + old_path_).c_str(), 1);
        setenv("STUB_XDG_OPEN_LOG", log_.c_str(), 1);
    }
    ~C_stub_opener_scope() {
        setenv("PATH", old_path_.c_str(), 1);
        unsetenv("STUB_XDG_OPEN_LOG");
        unsetenv("STUB_XDG_OPEN_STATUS");
        unsetenv("STUB_XDG_OPEN_SLEEP");
    }
    C_stub_opener_scope(const C_stub_opener_scope&) = delete;
    C_stub_opener_scope& operator=(const C_stub_opener_scope&) = delete;

    // Each call's arguments, from a log the stub wrote.
    static std::vector<std::vector<std::string>> Calls(const std::filesystem::path& log) {
        const std::string bytes = test::TempDir::Read(log);
        std::vector<std::string> parts;
        for (size_t at = 0, end; (end = bytes.find('\0', at)) != std::string::npos; at = end + 1)
            parts.push_back(bytes.substr(at, end - at));
        std::vector<std::vector<std::string>> calls;
        // Each record is a decimal count followed by that many arguments, each piece ended by a
        // NUL: "2", "a", "b" gives one call {a, b}. Counting lets arguments be empty or hold
        // spaces.
        for (size_t i = 0; i < parts.size();) {
            const size_t n = std::stoul(parts[i++]);
            calls.emplace_back(parts.begin() + long(i), parts.begin() + long(i + n));
            i += n;
        }
        return calls;
    }
    std::vector<std::vector<std::string>> Calls() const { return Calls(log_); }

private:
    std::filesystem::path log_;
    std::string old_path_;
};

} // namespace app_test
