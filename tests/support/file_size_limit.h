// Runs a piece of code under a small file size limit, so that writes fail part-way as they would
// on a full disk.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <functional>

#include <gtest/gtest.h>

namespace test {

inline void WithFileSizeLimit(rlim_t bytes, const std::function<void()>& run) {
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit small = old_limit;
    small.rlim_cur = bytes;
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    run();
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
}

} // namespace test
