// C_date_time: a date as calendar fields and as seconds since 1980-01-01 00:00, and the local zone.
#pragma once

#include <cstdint>

// The calendar is exact for 1980-2099: every year divisible by 4 is a leap year. A year before
// 1980 counts as 1980; from 2116 on the seconds wrap.
struct C_date_time {
    uint16_t year = 0;    // full year, for example 2007
    uint16_t month = 0;   // 0-11
    uint16_t day = 0;     // 0-30 (day of the month minus 1)
    uint16_t hour = 0;    // 0-23
    uint16_t minute = 0;  // 0-59
    uint16_t second = 0;  // 0-59
    uint32_t seconds = 0; // since 1980-01-01 00:00 of the same clock as the fields

    void Clear() { *this = C_date_time(); }
    // Fills the fields from the local clock and sets and returns the seconds.
    uint32_t SetNow();
    // The seconds of the fields (not stored).
    uint32_t ToSeconds() const;
    // Sets the fields (not the seconds field) from seconds.
    void FromSeconds(uint32_t secs);
    // -1, 0, 1 by the seconds fields.
    int Compare(const C_date_time& other) const;
};
static_assert(sizeof(C_date_time) == 16);

// The local zone's offset from UTC in whole hours (truncated toward zero), -12..+14.
int GetTimeZoneHours();
