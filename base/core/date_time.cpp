// Calendar conversions of C_date_time and the local zone offset.
#include "base/core/date_time.h"

#include "base/platform/local_time.h"

namespace {

constexpr uint16_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsLeapYear(uint32_t year) {
    return year % 4 == 0;
}

uint32_t MonthLength(uint32_t month, uint32_t year) {
    return kMonthDays[month] + ((month == 1 && IsLeapYear(year)) ? 1 : 0);
}

} // namespace

uint32_t C_date_time::SetNow() {
    platform::C_local_time t;
    platform::GetLocalTimeNow(t);
    year = uint16_t(t.year);
    month = uint16_t(t.month - 1);
    day = uint16_t(t.day - 1);
    hour = uint16_t(t.hour);
    minute = uint16_t(t.minute);
    second = uint16_t(t.second > 59 ? 59 : t.second);
    seconds = ToSeconds();
    return seconds;
}

uint32_t C_date_time::ToSeconds() const {
    // 365 days per year since 1980 plus one per leap year before this one: (year - 1977) / 4 is 0
    // for 1980, 1 for 1981-1984 and so on.
    int32_t days = int32_t(year) * 365 + (int32_t(year) - 1977) / 4 - 722700;
    if (days <= 0)
        days = 0;
    // A month from a damaged header counts as December rather than reading past the table.
    uint32_t m = month < 12 ? month : 11;
    uint32_t d = uint32_t(days);
    for (uint32_t i = 0; i < m; i++)
        d += MonthLength(i, year);
    d += day;
    return d * 86400u + uint32_t(hour) * 3600u + uint32_t(minute) * 60u + second;
}

void C_date_time::FromSeconds(uint32_t secs) {
    uint32_t t = secs % 86400;
    hour = uint16_t(t / 3600);
    minute = uint16_t(t / 60 % 60);
    second = uint16_t(t % 60);
    uint32_t days = secs / 86400;
    uint32_t y = 1980;
    for (;;) {
        uint32_t len = IsLeapYear(y) ? 366 : 365;
        if (days < len)
            break;
        days -= len;
        y++;
    }
    uint32_t m = 0;
    while (m < 11 && days >= MonthLength(m, y)) {
        days -= MonthLength(m, y);
        m++;
    }
    year = uint16_t(y);
    month = uint16_t(m);
    day = uint16_t(days);
}

int C_date_time::Compare(const C_date_time& other) const {
    return seconds < other.seconds ? -1 : seconds > other.seconds ? 1 : 0;
}

int GetTimeZoneHours() {
    platform::C_local_time t;
    platform::GetLocalTimeNow(t);
    return t.utc_offset_seconds / 3600;
}
