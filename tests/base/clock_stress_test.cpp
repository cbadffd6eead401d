// The fake tick moved by one thread while others read it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/platform/clock.h"

namespace {

// Advances a fake tick in 100000 single steps while three readers check that it never falls behind
// their previous read.
TEST(ClockStress, ReadersSeeTheFakeTickOnlyGrow) {
    C_fake_tick_scope clock(0);
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    std::atomic<int> backwards{0};
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            uint32_t last = 0;
            while (!done.load()) {
                uint32_t now = GetTickMs();
                // Unlike now < last, the signed difference also holds across the 32-bit wrap.
                if (int32_t(now - last) < 0)
                    ++backwards;
                last = now;
            }
        });
    for (int i = 0; i < 100000; ++i)
        clock.Advance(1);
    done = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(backwards.load(), 0);
    EXPECT_EQ(GetTickMs(), 100000u);
}

} // namespace
