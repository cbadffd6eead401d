// The wall clock through the C library's local time.
#include "base/platform/local_time.h"

#include <ctime>

#include "base/platform/clock.h"

namespace platform {

void GetLocalTimeNow(C_local_time& t) {
    tzset();
    // Through the wall clock, so tests that fix it fix the local time too.
    const C_system_time utc = GetSystemTimeUtc();
    struct tm u = {};
    u.tm_year = utc.year - 1900;
    u.tm_mon = utc.month - 1;
    u.tm_mday = utc.day;
    u.tm_hour = utc.hour;
    u.tm_min = utc.minute;
    u.tm_sec = utc.second;
    time_t now = timegm(&u);
    struct tm tm;
    if (!localtime_r(&now, &tm)) {
        t = C_local_time();
        return;
    }
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.utc_offset_seconds = int32_t(tm.tm_gmtoff);
}

} // namespace platform
