// Outside programs for the tests.
#include "support/host_tools.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace test {

// Only standard output goes through the pipe, and the exit status is dropped. A command that
// prints nothing and a failed popen both give an empty string.
std::string CommandOutput(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

namespace {

bool OnPath(const char* program) {
    // An absolute path is checked as it stands, without searching PATH.
    if (program[0] == '/')
        return std::filesystem::exists(program);
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        size_t end = rest.find(':');
        std::string_view dir = rest.substr(0, end);
        std::error_code ec;
        // The error_code overload makes a directory that can't be examined count as not holding
        // the program, instead of throwing.
        if (!dir.empty() && std::filesystem::exists(std::filesystem::path(dir) / program, ec))
            return true;
        // With "/a:/b" the first pass leaves "/b"; the second finds no colon, takes the rest whole
        // and leaves an empty view, which ends the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return false;
}

} // namespace

std::string MissingPrograms(std::initializer_list<S_host_program> programs) {
    std::string missing;
    for (const S_host_program& p : programs)
        if (!OnPath(p.program))
            missing += std::string(p.program) + " is missing: install Debian's " + p.package +
                       " package (bash tools/deps.sh installs it)\n";
    return missing;
}

} // namespace test
