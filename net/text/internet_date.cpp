// Parsing of header dates.
#include "net/text/internet_date.h"

#include "net/text/text_cursor.h"

namespace {

// Reads header dates such as "Sun, 06 Nov 1994 08:49:37 GMT" into a C_date_time. The parsers match
// names from these tables or read numbers on a local cursor, and the caller's cursor moves only
// when the whole date has fitted. A name's index in its table is its value, so the order of the
// tables counts. The seconds are worked out from the written time first and then shifted by the
// zone.
const char* const kWeekdaysShort[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
const char* const kWeekdaysLong[] = {"monday", "tuesday",  "wednesday", "thursday",
                                     "friday", "saturday", "sunday"};
const char* const kMonthsShort[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                    "jul", "aug", "sep", "oct", "nov", "dec"};
const char* const kMonthsLong[] = {"january", "february", "march",     "april",   "may",      "june",
                                   "july",    "august",   "september", "october", "november", "december"};

int MatchName(const char*& cursor, const char* const* names, int count) {
    for (int i = 0; i < count; ++i)
        if (MatchKeyword(cursor, names[i], true, true))
            return i;
    return -1;
}

// Names are tried before numbers. The number loses 1 to fit the table index, so "11" and "nov"
// both give 10.
int ParseMonth(const char*& cursor, const char* const* names) {
    int m = MatchName(cursor, names, 12);
    if (m >= 0)
        return m;
    // A number of 0 or less is no month: the cursor stays.
    const char* p = cursor;
    int n;
    if (!ParseInt(p, n) || n <= 0)
        return -1;
    cursor = p;
    return n - 1;
}

void SkipOptionalSeparator(const char*& p) {
    if (*p == '.' || *p == '-')
        ++p;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The zone after the time, moving seconds to UTC. Reads nothing it does not recognise, and never
// beyond the end of the text.
void ApplyZone(const char*& p, C_date_time& date) {
    if (*p == '+' || *p == '-') {
        if (!IsDigit(p[1]) || !IsDigit(p[2]) || !IsDigit(p[3]) || !IsDigit(p[4]))
            return;
        // Hours and minutes as seconds: "+0130" gives (1 * 60 + 30) * 60 = 5400. A zone ahead of
        // UTC is subtracted, and only seconds changes, not the hour and minute fields.
        uint32_t shift =
            (uint32_t((p[1] - '0') * 10 + (p[2] - '0')) * 60 + uint32_t((p[3] - '0') * 10 + (p[4] - '0'))) *
            60;
        date.seconds = *p == '+' ? date.seconds - shift : date.seconds + shift;
        p += 5;
    } else if (MatchKeyword(p, "gmt", true, true) || MatchKeyword(p, "ut", true, true)) {
    } else if (MatchKeyword(p, "edt", true, true)) {
        date.seconds += 14400;
    } else if (MatchKeyword(p, "pm", true, true)) {
        date.hour = uint16_t(date.hour + 12);
        date.seconds += 12 * 3600;
    }
}

} // namespace

int ParseWeekdayShort(const char*& cursor) {
    return MatchName(cursor, kWeekdaysShort, 7);
}
int ParseWeekdayLong(const char*& cursor) {
    return MatchName(cursor, kWeekdaysLong, 7);
}
int ParseMonthShort(const char*& cursor) {
    return ParseMonth(cursor, kMonthsShort);
}
int ParseMonthLong(const char*& cursor) {
    return ParseMonth(cursor, kMonthsLong);
}

bool ParseRfc822Date(const char*& cursor, C_date_time& date, bool long_day_names) {
    date.Clear();
    const char* p = cursor;
    // With short names "Sunday," matches only "sun" and then fails the comma test, which is what
    // sends ParseDate on to the long names.
    int weekday = long_day_names ? ParseWeekdayLong(p) : ParseWeekdayShort(p);
    if (weekday >= 0) {
        SkipBlanks(p);
        if (*p != ',')
            return false;
        ++p;
    }
    int day;
    if (!ParseInt(p, day) || day < 1 || day > 31)
        return false;
    // Days, like months, are kept from 0.
    date.day = uint16_t(day - 1);
    SkipBlanks(p);
    SkipOptionalSeparator(p);
    SkipBlanks(p);

    // Long names go first: the short table would take "nov" from "november" and leave "ember" in
    // front of the year.
    int month = ParseMonthLong(p);
    if (month < 0)
        month = ParseMonthShort(p);
    // A numeric month outside 1-12 ("06 13 1994") fails rather than reaching past the calendar.
    if (month < 0 || month > 11)
        return false;
    date.month = uint16_t(month);
    SkipBlanks(p);
    // The dash has to go before the year is read, because ParseInt would take "-94" as a negative
    // number.
    SkipOptionalSeparator(p);

    int year;
    if (!ParseInt(p, year))
        return false;
    // 80 to 99 become 1980 to 1999 and 0 to 79 become 2000 to 2079, in keeping with seconds
    // counted from 1980.
    if (year < 100)
        year += year >= 80 ? 1900 : 2000;
    date.year = uint16_t(year);

    SkipBlanks(p);
    int hour, minute, second = 0;
    if (!ParseInt(p, hour) || *p != ':')
        return false;
    ++p;
    if (!ParseInt(p, minute))
        return false;
    if (*p == ':') {
        ++p;
        if (!ParseInt(p, second))
            return false;
    }
    date.hour = uint16_t(hour);
    date.minute = uint16_t(minute);
    date.second = uint16_t(second);
    // Must come before ApplyZone, which corrects this count.
    date.seconds = date.ToSeconds();

    SkipBlanks(p);
    if (*p && *p != '\n')
        ApplyZone(p, date);
    cursor = p;
    return true;
}

bool ParseDate(const char*& cursor, C_date_time& date) {
    return ParseRfc822Date(cursor, date, false) || ParseRfc822Date(cursor, date, true);
}
