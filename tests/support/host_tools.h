// The outside programs that tests run: their output, and a clear failure when one is missing.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

namespace test {

// Runs a command through the shell and answers its standard output.
std::string CommandOutput(const std::string& cmd);

// A program the tests need and the Debian package that brings it.
struct S_host_program {
    const char* program;
    const char* package;
};
// Empty when every program is on PATH; else one line per missing one, naming its package, which
// tools/deps.sh installs. Tests assert on it, so a run without the tools fails instead of skipping.
std::string MissingPrograms(std::initializer_list<S_host_program> programs);

} // namespace test
