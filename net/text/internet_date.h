// Dates of internet headers (the RFC 822 and RFC 850 forms), read through a text cursor.
#pragma once

#include "base/core/date_time.h"

// "mon".."sun" or "monday".."sunday" (ignoring case) give 0-6 and move the cursor past; else -1.
int ParseWeekdayShort(const char*& cursor);
int ParseWeekdayLong(const char*& cursor);
// "jan".."dec" or "january".."december" (ignoring case, as prefixes) give 0-11; otherwise a decimal
// number of 1 or more minus 1 (not checked against 12); otherwise -1 with the cursor in place.
int ParseMonthShort(const char*& cursor);
int ParseMonthLong(const char*& cursor);

// [weekday ","] day ["." | "-"] month ["." | "-"] year hour ":" minute [":" second] [zone].
// The seconds since 1980 are moved to UTC by a numeric zone and by "edt"; "pm" adds 12 hours.
// Only numeric months 1-12 are taken. On failure the cursor stays where it was.
bool ParseRfc822Date(const char*& cursor, C_date_time& date, bool long_day_names);
// With short day names, and when that fails with long ones (the RFC 850 form).
bool ParseDate(const char*& cursor, C_date_time& date);
