// The millisecond tick count and the wall clock, each with a time source that tests can set.
#pragma once

#include <cstdint>

// Milliseconds since the system started (the monotonic clock), 32-bit, wrapping after about
// 49.7 days. Callers only ever use differences of these values.
uint32_t GetTickMs();

// Tests: while a fake tick is set, GetTickMs returns it instead of the system clock. All of
// these are thread-safe, so a test thread may move time while other threads read it.
void SetFakeTickMsForTest(uint32_t ms);
// Moves the fake tick on by ms (wrapping); starts the fake at ms when none was set.
void AdvanceFakeTickMsForTest(uint32_t ms);
// Tests: GetTickMs asks this routine (for example one that advances on every call); null
// removes it. The routine may be called on any thread.
using T_tick_source = uint32_t (*)();
void SetTickSourceForTest(T_tick_source source);
// Back to the system clock (clears the fake tick and the source).
void UseRealTickMs();

// Sets a fake tick for the lifetime of the object and returns to the system clock afterwards.
class C_fake_tick_scope {
public:
    explicit C_fake_tick_scope(uint32_t start_ms = 0) { SetFakeTickMsForTest(start_ms); }
    ~C_fake_tick_scope() { UseRealTickMs(); }
    C_fake_tick_scope(const C_fake_tick_scope&) = delete;
    C_fake_tick_scope& operator=(const C_fake_tick_scope&) = delete;
    void Set(uint32_t ms) { SetFakeTickMsForTest(ms); }
    void Advance(uint32_t ms) { AdvanceFakeTickMsForTest(ms); }
    uint32_t Now() const { return GetTickMs(); }
};

// A calendar time with the fields of the device's clock: month 1-12, day 1-31, day of week
// 0-6 from Sunday.
struct C_system_time {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t day_of_week = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;
};

// The current time in UTC (the local calendar time is platform::GetLocalTimeNow in local_time.h).
C_system_time GetSystemTimeUtc();

// Tests: fixes what GetSystemTimeUtc returns; null returns it to the real clock. Thread-safe.
void SetWallClockForTest(const C_system_time* utc);
