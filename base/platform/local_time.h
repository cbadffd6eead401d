// The wall clock: the local calendar time now and the zone's offset from UTC at that instant.
#pragma once

#include <cstdint>

namespace platform {

struct C_local_time {
    int year = 0;                   // full year
    int month = 0;                  // 1-12
    int day = 0;                    // 1-31
    int hour = 0;                   // 0-23
    int minute = 0;                 // 0-59
    int second = 0;                 // 0-60
    int32_t utc_offset_seconds = 0; // local time minus UTC
};

// Reads the clock once; the zone follows TZ as it is at the call.
void GetLocalTimeNow(C_local_time& t);

} // namespace platform
