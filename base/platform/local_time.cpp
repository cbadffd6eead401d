// The wall clock through the C library's local time.
#include "base/platform/local_time.h"

#include <ctime>

namespace platform {

void GetLocalTimeNow(C_local_time& t) {
    tzset();
    time_t now = time(nullptr);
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
