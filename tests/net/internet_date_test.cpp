// Header dates: the RFC 822 and RFC 850 forms, zones, and failed parses leaving the cursor.
#include <gtest/gtest.h>

#include "net/text/internet_date.h"
#include "utc_seconds.h"

namespace {

TEST(ParseDate, Accepted) {
    struct S_row {
        const char* text;
        uint32_t seconds;
        // Distance the cursor must move from the start of the text, which shows where a caller
        // would go on reading.
        int consumed;
    };
    // Seconds count from the start of 1980 in UTC, so the row for 1 Jan 80 gives 0. A two-digit 79
    // becomes 2079, whose seconds need the full unsigned 32 bits.
    const uint32_t nov6 = Seconds1980(1994, 11, 6, 8, 49, 37);
    // Zones are taken off to reach UTC: 08:49:37 +0200 is 06:49:37, 7200 seconds less, and -0530
    // adds 19800. A consumed count of 26 means the space after the time is passed while the unused
    // zone text stays.
    const S_row rows[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", nov6, 29},
        {"Sunday, 06-Nov-94 08:49:37 GMT", nov6, 30},
        {"sun ,06 nov 1994 08:49:37 gmt\r\n", nov6, 29},
        {"06 Nov 1994 08:49:37", nov6, 20},
        {"06-Nov-94 08:49", Seconds1980(1994, 11, 6, 8, 49, 0), 15},
        {"6 November 2007 23:59:59 UT", Seconds1980(2007, 11, 6, 23, 59, 59), 27},
        {"06.11.1994 08:49:37", nov6, 19},
        {"1 Jan 79 00:00", Seconds1980(2079, 1, 1, 0, 0, 0), 14},
        {"1 Jan 80 00:00", 0, 14},
        {"29 Feb 2000 12:00:00", Seconds1980(2000, 2, 29, 12, 0, 0), 20},
        {"Sun, 06 Nov 1994 08:49:37 +0200", nov6 - 7200, 31},
        {"Sun, 06 Nov 1994 08:49:37 -0530", nov6 + 19800, 31},
        {"Sun, 06 Nov 1994 08:49:37 EDT", nov6 + 14400, 29},
        {"Sun, 06 Nov 1994 08:49:37 PM", nov6 + 43200, 28},
        {"Sun, 06 Nov 1994 08:49:37 CET", nov6, 26},    // an unknown zone changes nothing
        {"Sun, 06 Nov 1994 08:49:37 +02", nov6, 26},    // a short zone is ignored, nothing read past
        {"Sun, 06 Nov 1994 08:49:37\n+0200", nov6, 25}, // the zone must be on the same line
    };
    for (const S_row& r : rows) {
        const char* cursor = r.text;
        C_date_time date;
        ASSERT_TRUE(ParseDate(cursor, date)) << r.text;
        EXPECT_EQ(date.seconds, r.seconds) << r.text;
        EXPECT_EQ(cursor - r.text, r.consumed) << r.text;
    }
    const char* cursor = "Sun, 06 Nov 1994 08:49:37 PM";
    C_date_time date;
    ASSERT_TRUE(ParseDate(cursor, date));
    // The fields hold the adjusted time, so 08 with PM gives hour 20. Month and day count from 0:
    // 10 is November and 5 is the 6th.
    EXPECT_EQ(date.year, 1994);
    EXPECT_EQ(date.month, 10);
    EXPECT_EQ(date.day, 5);
    EXPECT_EQ(date.hour, 20);
    EXPECT_EQ(date.minute, 49);
    EXPECT_EQ(date.second, 37);
}

// The cursor must be back at the start even when parsing got as far as the minutes. Seconds may be
// left out, but a second ':' without digits after it refuses the whole date.
TEST(ParseDate, Refused) {
    for (const char* text : {
             "Sun Nov  6 08:49:37 1994",     // asctime
             "Sun 06 Nov 1994 08:49:37 GMT", // a weekday without its ','
             "06 13 1994 08:49",
             "06 0 1994 08:49",
             "00 Nov 1994 08:49",
             "32 Nov 1994 08:49",
             "06 Nox 1994 08:49",
             "06 Nov 1994",
             "06 Nov 1994 08",
             "06 Nov 1994 08:",
             "06 Nov 1994 08:49:",
             "",
         }) {
        const char* cursor = text;
        C_date_time date;
        date.year = 7;
        EXPECT_FALSE(ParseDate(cursor, date)) << text;
        EXPECT_EQ(cursor, text) << text;
    }
}

// Months count from 0, and -1 means no match with the cursor unmoved. The short parser takes three
// letters of "November" and leaves "ember"; the long one needs the full name. "13" passes here as
// 12, although ParseDate refuses a date with month 13.
TEST(ParseMonth, NamesAndNumbers) {
    struct S_row {
        const char* text;
        bool long_names;
        int month;
        int consumed;
    };
    const S_row rows[] = {
        {"Nov", false, 10, 3}, {"November", false, 10, 3}, {"November", true, 10, 8},
        {"nov", true, -1, 0},  {"MAY", true, 4, 3},        {"12", false, 11, 2},
        {"13", true, 12, 2},   {"0", false, -1, 0},        {"x", false, -1, 0},
    };
    for (const S_row& r : rows) {
        const char* cursor = r.text;
        EXPECT_EQ(r.long_names ? ParseMonthLong(cursor) : ParseMonthShort(cursor), r.month) << r.text;
        EXPECT_EQ(cursor - r.text, r.consumed) << r.text;
    }
    const char* day = "Wednesday";
    const char* cursor = day;
    // Weekdays count from Monday as 0, so Wednesday is 2.
    EXPECT_EQ(ParseWeekdayShort(cursor), 2);
    EXPECT_EQ(cursor, day + 3);
    cursor = day;
    EXPECT_EQ(ParseWeekdayLong(cursor), 2);
    EXPECT_EQ(cursor, day + 9);
    cursor = day + 1;
    EXPECT_EQ(ParseWeekdayShort(cursor), -1);
    EXPECT_EQ(cursor, day + 1);
}

} // namespace
