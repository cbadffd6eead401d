// The millisecond tick count: the real monotonic clock and the fakes that tests drive.
#include <gtest/gtest.h>

#include <chrono>

#include "base/platform/clock.h"

namespace {

TEST(Clock, RealTickFollowsTheMonotonicClock) {
    UseRealTickMs();
    auto steady = [] {
        return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
    };
    uint32_t before = steady();
    uint32_t tick = GetTickMs();
    uint32_t after = steady();
    // Differences, so that the comparison holds across the 32-bit wrap too.
    EXPECT_LE(tick - before, after - before);
}

TEST(Clock, FakeTickWrapsAndDifferencesStayRight) {
    {
        C_fake_tick_scope clock(0xFFFFFFF0u);
        uint32_t start = GetTickMs();
        EXPECT_EQ(start, 0xFFFFFFF0u);
        clock.Advance(0x20);
        EXPECT_EQ(GetTickMs(), 0x10u);
        EXPECT_EQ(GetTickMs() - start, 0x20u);
        EXPECT_GT(int32_t(GetTickMs() - start), 0);
        clock.Set(5);
        EXPECT_EQ(clock.Now(), 5u);
    }
    // Advancing without a fake starts one at the amount.
    AdvanceFakeTickMsForTest(30);
    EXPECT_EQ(GetTickMs(), 30u);
    UseRealTickMs();
    SetFakeTickMsForTest(0);
    EXPECT_EQ(GetTickMs(), 0u); // 0 is a valid fake, not "off"
    UseRealTickMs();
}

uint32_t g_source_calls = 0;
uint32_t CountingSource() {
    return 1000 + g_source_calls++;
}

TEST(Clock, TickSourceIsAskedOnEveryRead) {
    SetFakeTickMsForTest(1);
    SetTickSourceForTest(CountingSource);
    EXPECT_EQ(GetTickMs(), 1000u);
    EXPECT_EQ(GetTickMs(), 1001u);
    SetTickSourceForTest(nullptr);
    EXPECT_EQ(GetTickMs(), 1u);
    UseRealTickMs();
}

TEST(Clock, WallClockCanBeFixed) {
    C_system_time utc;
    utc.year = 2010;
    utc.hour = 23;
    SetWallClockForTest(&utc);
    EXPECT_EQ(GetSystemTimeUtc().hour, 23);
    EXPECT_EQ(GetSystemTimeUtc().year, 2010);
    SetWallClockForTest(nullptr);
    C_system_time now = GetSystemTimeUtc();
    EXPECT_GE(now.year, 2020);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_GE(now.day, 1);
}

} // namespace
