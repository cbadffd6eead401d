// Tests of C_date_time against Python's calendar, the zone offset, and the text log.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>

#include <sys/stat.h>

#include "base/core/date_time.h"
#include "base/core/text_log.h"
#include "base/platform/host_path.h"
#include "support/host_tools.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Sets TZ for the life of the object.
class ScopedTimeZone {
public:
    // The old value is copied, because the pointer from getenv may not survive the setenv below.
    // The variable belongs to the whole process, so no other thread should read it meanwhile.
    explicit ScopedTimeZone(const char* tz) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        setenv("TZ", tz, 1);
    }
    ~ScopedTimeZone() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
    }

private:
    // Tells an unset TZ from an empty one, so that the destructor restores the right one of the
    // two.
    bool had_;
    std::string old_;
};

Cstr_w Dev(const fs::path& p) {
    return Cstr_w(platform::HostPathToDevice(p.string()).c_str());
}

} // namespace

TEST(DateTime, ConvertsLikePythonFrom1980To2099) {
    // Python lists the edge dates and random ones as: year month day hour minute second seconds.
    const char* script =
        "import datetime, random\n"
        "r = random.Random(5)\n"
        "base = datetime.datetime(1980, 1, 1)\n"
        "end = datetime.datetime(2099, 12, 31, 23, 59, 59)\n"
        "dates = [base, datetime.datetime(1980, 12, 31, 23, 59, 59), datetime.datetime(1981, 1, 1),\n"
        "         datetime.datetime(1984, 2, 29, 12), datetime.datetime(2000, 2, 29), "
        "datetime.datetime(2000, 3, 1),\n"
        "         datetime.datetime(2038, 1, 19, 3, 14, 8), end]\n"
        "span = int((end - base).total_seconds())\n"
        "dates += [base + datetime.timedelta(seconds=r.randrange(span)) for _ in range(3000)]\n"
        "for d in dates:\n"
        "    print(d.year, d.month, d.day, d.hour, d.minute, d.second, int((d - base).total_seconds()))\n";
    test::TempDir dir;
    fs::path py = dir.Write("dates.py", script);
    std::istringstream lines(test::CommandOutput("/usr/bin/python3 '" + py.string() + "'"));
    int count = 0;
    // The last date is 3786911999 seconds after 1980, which fits 32 bits only without a sign.
    unsigned y, mo, d, h, mi, s, secs;
    while (lines >> y >> mo >> d >> h >> mi >> s >> secs) {
        C_date_time t;
        // Month and day count from 0 in C_date_time but from 1 in Python.
        t.year = uint16_t(y), t.month = uint16_t(mo - 1), t.day = uint16_t(d - 1);
        t.hour = uint16_t(h), t.minute = uint16_t(mi), t.second = uint16_t(s);
        std::ostringstream what;
        what << y << "-" << mo << "-" << d << " " << h << ":" << mi << ":" << s;
        ASSERT_EQ(t.ToSeconds(), secs) << what.str();
        C_date_time back;
        back.FromSeconds(secs);
        ASSERT_EQ(back.year, t.year) << what.str();
        ASSERT_EQ(back.month, t.month) << what.str();
        ASSERT_EQ(back.day, t.day) << what.str();
        ASSERT_EQ(back.hour, t.hour) << what.str();
        ASSERT_EQ(back.minute, t.minute) << what.str();
        ASSERT_EQ(back.second, t.second) << what.str();
        EXPECT_EQ(back.seconds, 0u); // FromSeconds leaves the seconds field alone
        count++;
    }
    // Eight listed dates and 3000 random ones. If the script failed, the loop would not run and
    // only this check would notice.
    EXPECT_EQ(count, 3008);
}

TEST(DateTime, OddFieldsCountAsTheRulesSay) {
    C_date_time t;
    // A year before 1980 counts as 1980's start: only month, day and time count, with 1975's
    // February of 28 days.
    t.year = 1975, t.month = 2, t.day = 1, t.hour = 1;
    // Month 2 is March and day 1 its second day: January's 31 days, February's 28 and one more,
    // then the hour.
    EXPECT_EQ(t.ToSeconds(), (31u + 28u + 1u) * 86400u + 3600u);
    t.Clear();
    EXPECT_EQ(t.ToSeconds(), 0u);
    // A month beyond December (a damaged header) counts as December.
    t.year = 1990, t.month = 11, t.day = 3;
    uint32_t december = t.ToSeconds();
    t.month = 12;
    EXPECT_EQ(t.ToSeconds(), december);
    t.month = 0xFFFF;
    EXPECT_EQ(t.ToSeconds(), december);

    C_date_time a, b;
    // Only the seconds fields are set, so they decide the comparison. 0x80000000 would be negative
    // as a signed number and sort before 5.
    a.seconds = 5, b.seconds = 0x80000000u;
    EXPECT_EQ(a.Compare(b), -1);
    EXPECT_EQ(b.Compare(a), 1);
    EXPECT_EQ(a.Compare(a), 0);
}

TEST(DateTime, TimeZoneHoursComeFromTheZoneOffset) {
    // In a TZ string the sign is that of the hours west of Greenwich, so "CET-1" is one hour ahead
    // of UTC. "NST3:30" is -210 minutes, which gives -3 and not -4.
    struct Case {
        const char* tz;
        int hours;
    } cases[] = {
        {"UTC0", 0},      {"CET-1", 1},     {"EST5", -5},
        {"<+14>-14", 14},                                    // a whole day wrong if taken from hours alone
        {"<-12>12", -12}, {"<+13>-13", 13}, {"IST-5:30", 5}, // whole hours, toward zero
        {"NST3:30", -3},
    };
    for (const Case& c : cases) {
        ScopedTimeZone tz(c.tz);
        EXPECT_EQ(GetTimeZoneHours(), c.hours) << c.tz;
    }
}

TEST(DateTime, SetNowReadsTheLocalClock) {
    ScopedTimeZone tz("<+03>-3");
    C_date_time t;
    uint32_t secs = t.SetNow();
    EXPECT_EQ(secs, t.seconds);
    EXPECT_EQ(secs, t.ToSeconds());
    // Local seconds since 1980 are the Unix time plus three hours, less the 10 years to 1980.
    int64_t expected = int64_t(std::time(nullptr)) + 3 * 3600 - 315532800;
    // The clock is read twice, so the two values may differ a little.
    EXPECT_NEAR(double(secs), double(expected), 60.0);
    // Both fields count from 0, so 11 and 30 are their highest values.
    EXPECT_LT(t.month, 12);
    EXPECT_LT(t.day, 31);
}

TEST(TextLog, AppendsOrStartsEmpty) {
    test::TempDir dir;
    fs::path file = dir.Path() / "logs/net/Tuneloft.txt";
    {
        // The inner block destroys the log, which must have everything in the file before it is
        // read below.
        C_text_log log;
        ASSERT_TRUE(log.Open(Dev(file), false)); // the folders are made
        log.Write("abc", true);
        log.Write("con").Write("nect", false);
        log.WriteWithNumbers(" st: ", 5, -3, true);
        // The lowest int is written as a difference because 2147483648 by itself does not fit an
        // int.
        log.WriteWithNumber("n=", -2147483647 - 1);
    }
    EXPECT_EQ(test::TempDir::Read(file), "abc\r\nconnect st: 5, -3\r\nn=-2147483648");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // the log holds network traffic

    C_text_log log;
    // With false the text goes after what is there; the later Open with true empties the file
    // first.
    ASSERT_TRUE(log.Open(Dev(file), false));
    log.Write("more", false);
    log.Close();
    EXPECT_EQ(test::TempDir::Read(file), "abc\r\nconnect st: 5, -3\r\nn=-2147483648more");
    ASSERT_TRUE(log.Open(Dev(file), true));
    log.WriteNumber(42);
    log.Close();
    EXPECT_EQ(test::TempDir::Read(file), "42");
}

TEST(TextLog, AFailedOpenSwallowsWrites) {
    test::TempDir dir;
    // A plain file stands where the log's folder would have to be, so the open must fail.
    dir.Write("plain", "x");
    C_text_log log;
    EXPECT_FALSE(log.Open(Dev(dir.Path() / "plain/log.txt"), true));
    // The log counts as open even after the failure, and the writes that follow are dropped until
    // Close.
    EXPECT_TRUE(log.IsOpen());
    log.Write("lost", true);
    log.WriteNumber(1);
    log.Close();
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(test::TempDir::Read(dir.Path() / "plain"), "x");
}
