// The expected seconds of header dates, computed by the C library rather than by the code tested.
#pragma once

#include <cstdint>
#include <ctime>

// Seconds since 1980-01-01 00:00 of a UTC date (valid for 1980-2099).
inline uint32_t Seconds1980(int year, int month, int day, int hour, int minute, int second) {
    std::tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return uint32_t(int64_t(timegm(&t)) - 315532800);
}
