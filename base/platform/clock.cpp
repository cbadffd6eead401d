// The monotonic millisecond tick and the UTC wall clock, with their test sources.
#include "base/platform/clock.h"

#include <atomic>
#include <mutex>
#include <time.h>

namespace {

// Bit 32 set: the fake tick in the low 32 bits is in use.
constexpr uint64_t kFakeOn = uint64_t(1) << 32;
// Flag and value share one atomic, so a reader cannot pair a new flag with an old tick, and a fake
// tick of 0 differs from none.
std::atomic<uint64_t> g_fake_tick{0};
std::atomic<T_tick_source> g_tick_source{nullptr};

// Guards g_fake_utc and g_utc together, as the time's fields cannot be stored in one step.
std::mutex g_wall_mutex;
bool g_fake_utc = false;
C_system_time g_utc;

C_system_time FromTm(const struct tm& t, long nanoseconds) {
    C_system_time s;
    // struct tm counts years from 1900 and months from 0.
    s.year = uint16_t(t.tm_year + 1900);
    s.month = uint16_t(t.tm_mon + 1);
    s.day_of_week = uint16_t(t.tm_wday);
    s.day = uint16_t(t.tm_mday);
    s.hour = uint16_t(t.tm_hour);
    s.minute = uint16_t(t.tm_min);
    // A leap second shows as 60 in struct tm; the device's clock has no such value.
    s.second = uint16_t(t.tm_sec > 59 ? 59 : t.tm_sec);
    s.milliseconds = uint16_t(nanoseconds / 1000000);
    return s;
}

C_system_time UtcNow() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm t;
    gmtime_r(&ts.tv_sec, &t);
    return FromTm(t, ts.tv_nsec);
}

} // namespace

uint32_t GetTickMs() {
    // The source outranks the fake tick, and both outrank the system clock.
    if (T_tick_source source = g_tick_source.load(std::memory_order_acquire))
        return source();
    uint64_t fake = g_fake_tick.load(std::memory_order_acquire);
    if (fake & kFakeOn)
        return uint32_t(fake);
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Computed in 64 bits and then cut, so the tick wraps at 2^32: 4294968 s make 4294968000 ms
    // and return 704.
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

void SetFakeTickMsForTest(uint32_t ms) {
    g_fake_tick.store(kFakeOn | ms, std::memory_order_release);
}

void AdvanceFakeTickMsForTest(uint32_t ms) {
    uint64_t old = g_fake_tick.load(std::memory_order_relaxed);
    uint64_t next;
    do {
        uint32_t base = (old & kFakeOn) ? uint32_t(old) : 0;
        // The sum is cut to 32 bits before the flag is added, so a carry cannot reach bit 32:
        // 0xFFFFFFFF plus 2 gives 1. A failed exchange reloads old, so advances from several
        // threads all count.
        next = kFakeOn | uint32_t(base + ms);
    } while (!g_fake_tick.compare_exchange_weak(old, next, std::memory_order_acq_rel));
}

void SetTickSourceForTest(T_tick_source source) {
    g_tick_source.store(source, std::memory_order_release);
}

void UseRealTickMs() {
    g_tick_source.store(nullptr, std::memory_order_release);
    g_fake_tick.store(0, std::memory_order_release);
}

C_system_time GetSystemTimeUtc() {
    {
        std::lock_guard<std::mutex> lock(g_wall_mutex);
        if (g_fake_utc)
            return g_utc;
    }
    return UtcNow();
}

void SetWallClockForTest(const C_system_time* utc) {
    std::lock_guard<std::mutex> lock(g_wall_mutex);
    g_fake_utc = utc != nullptr;
    if (utc)
        g_utc = *utc;
}
