// Seeded damage for the mutation loops over the readers of outside bytes, and a child process for
// readers whose damaged input may end the program through FatalError.
#pragma once

#include <cstddef>
#include <functional>
#include <random>
#include <string>

namespace test {

// A copy of bytes with 1-6 edits: a byte set, a bit flipped, a byte inserted (often 0xFF), a run
// of up to 8 removed (never below min_size bytes), or an extreme 32-bit value written
// little-endian. Half of the edits land within 64 bytes of either end, where headers, directories
// and trailers keep their counts and offsets.
std::string Mutated(std::string bytes, std::mt19937& random, size_t min_size = 0);

// Runs body in a child process that gets at most seconds. Empty when body returned or the child
// stopped by FatalError (exit code 1, nothing on stderr but "Fatal error: " lines); otherwise a
// description of what happened (a signal, a sanitizer report, a hang).
std::string RunInChild(const std::function<void()>& body, unsigned seconds = 20);

} // namespace test
