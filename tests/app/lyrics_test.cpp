// LRC lyrics: the time-tag grammar, lines to rows, encodings, splitting, the sort and the spreads,
// the row look-up, the lyrics file name, and damaged files.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/lyrics.h"
#include "app/playlist.h"
#include "app_test_support.h"
#include "base/file/file.h"
#include "support/mutation.h"
#include "support/temp_dir.h"

using app_test::U;
using app_test::W;

namespace {

// One row as the tests compare it: a time in milliseconds and an index into the loaded lines.
// Several rows may name the same line, as a refrain with two tags does. The defaulted comparison
// lets EXPECT_EQ match whole vectors of rows.
struct S_row {
    int32_t time;
    int32_t line;
    bool operator==(const S_row&) const = default;
};

// gtest finds this operator through the argument's namespace and prints a failed comparison as
// {1000,0} instead of raw bytes, so it has to stay in the same namespace as S_row.
std::ostream& operator<<(std::ostream& os, const S_row& r) {
    return os << '{' << r.time << ',' << r.line << '}';
}

// A copy of one load in standard types. It holds no reference to the C_lyrics it came from, which
// is local to Read and gone by the time a test looks at the result.
struct S_loaded {
    bool timed = false;
    std::vector<std::u16string> lines;
    std::vector<S_row> rows;
    int32_t start_row = 0;
};

// Four pixels per character.
int32_t FourPerChar(const Cstr_w& text, void*) {
    return int32_t(text.Length()) * 4;
}

// Fixture for the tests that go through a real file. Load writes bytes and hands the name to Read,
// while a test that needs its own file name or a missing file calls Read directly.
class LyricsFile : public ::testing::Test {
protected:
    // gtest constructs the fixture anew for each TEST_F, so this directory object is rebuilt too.
    // The cases inside one test share it and overwrite the same a.lrc.
    test::ScopedProgramDir dir_{true};

    Cstr_w Device(const std::string& name) { return W(dir_.Device(dir_.Root() / name)); }

    // Without a measuring function no line is split, so only the tests that pass FourPerChar see
    // halves.
    S_loaded Load(const std::string& bytes, const C_lyrics_input& input = {},
                  T_lyrics_text_width measure = nullptr) {
        // Binary mode keeps CR, LF and the UTF-16 bytes exactly as given. The stream is a
        // temporary that is destroyed at the end of this statement, so the file is flushed and
        // closed before Read opens it.
        std::ofstream(dir_.Root() / "a.lrc", std::ios::binary) << bytes;
        return Read(Device("a.lrc"), input, measure);
    }

    // Runs the reader on a fresh C_lyrics and copies out the flag, the lines and the rows. The
    // return value of ReadLyricsFile is the row to start on, with -1 standing for a time before
    // the first row.
    static S_loaded Read(const Cstr_w& name, const C_lyrics_input& input, T_lyrics_text_width measure) {
        C_lyrics lyrics;
        S_loaded out;
        out.start_row = ReadLyricsFile(name, input, measure, nullptr, lyrics);
        out.timed = lyrics.timed;
        for (const Cstr_w& l : lyrics.lines)
            out.lines.push_back(U(l));
        for (const C_lyrics_row& r : lyrics.rows) {
            // Every load checks here that each row points at an existing line, which also covers
            // the damaged files. These must be EXPECT checks, because the ASSERT forms return void
            // and would not compile in a function that returns a value.
            EXPECT_GE(r.line, 0);
            EXPECT_LT(r.line, lyrics.lines.Count());
            out.rows.push_back({r.time, r.line});
        }
        return out;
    }
};

// Builds the bytes of a UTF-16 little-endian file: the mark FF FE, then each unit with its low
// byte first. A character beyond 16 bits is already two units in the source string, so U+1D11E
// goes out as a surrogate pair of four bytes.
std::string Utf16Le(const std::u16string& text) {
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
        out += char(c & 0xFF);
        out += char(c >> 8);
    }
    return out;
}

// Tests the tag parser alone, without a file. On success the cursor stands just behind the closing
// bracket; on failure neither the cursor nor the time may change.
TEST(LrcTimeTag, Grammar) {
    struct S_case {
        const char16_t* text;
        bool ok;
        int32_t ms;
        int consumed;
    };
    // The number of characters in the fraction sets its unit: .5 is 500 ms, .50 is 500 ms and .005
    // is 5 ms. A sign counts as a character as well, so .-5 is minus 5 hundredths and 1000 - 50
    // gives 950. The largest time is 35791 * 60000 + 23647 = 2147483647, while 35792 minutes would
    // be 2147520000 and no longer fit.
    const S_case cases[] = {
        {u"[01:02]", true, 62000, 7},
        {u"[01:02.5]", true, 62500, 9},
        {u"[01:02.50]", true, 62500, 10},
        {u"[01:02.500]", true, 62500, 11},
        {u"[00:05.005]", true, 5005, 11},
        {u"[00:05.1234]x", true, 6234, 12}, // four digits are milliseconds unchanged
        {u"[ 1: 2.5]", true, 62500, 9},
        {u"[00:05. 5]", true, 5050, 10}, // the blank counts as a character of the fraction
        {u"[\t1:00]", true, 60000, 7},
        {u"[-1:00]", true, -60000, 7},
        {u"[00:01.-5]", true, 950, 10},
        {u"[35791:23.647]", true, INT32_MAX, 14},
        {u"[35792:00]", false, 0, 0}, // beyond 32 bits
        {u"[999999999999:00]", false, 0, 0},
        {u"[-35792:00]", false, 0, 0},
        {u"[00:12:34]", false, 0, 0},
        {u"[ar:x]", false, 0, 0},
        {u"[offset:+500]", false, 0, 0},
        {u"<00:01.00>", false, 0, 0},
        {u"[00:01", false, 0, 0},
        {u"[00:01.]", false, 0, 0},
        {u"[:01]", false, 0, 0},
        {u"[00:]", false, 0, 0},
        {u"", false, 0, 0},
    };
    for (const S_case& c : cases) {
        const char16_t* cursor = c.text;
        // 777 is a value that no case expects, so a parser that writes the time before it rejects
        // the tag is caught two lines below.
        int32_t ms = 777;
        EXPECT_EQ(ParseLrcTimeTag(cursor, ms), c.ok) << Cstr_c(c.text).Text();
        EXPECT_EQ(ms, c.ok ? c.ms : 777) << Cstr_c(c.text).Text();
        EXPECT_EQ(cursor - c.text, c.consumed) << Cstr_c(c.text).Text();
    }
}

TEST_F(LyricsFile, LinesToRows) {
    struct S_case {
        const char* file;
        bool timed;
        std::vector<std::u16string> lines;
        std::vector<S_row> rows;
    };
    const S_case cases[] = {
        {"[00:10][01:20]Refrain\n", true, {u"Refrain"}, {{10000, 0}, {80000, 0}}},
        // Metadata lines go; the offset moves no time.
        {"[ar:x]\n[offset:+500]\n[00:01]a\n", true, {u"a"}, {{1000, 0}}},
        {"[00:01]a [b] c\n", true, {u"a [b] c"}, {{1000, 0}}},
        {"[00:01][b] c\n", true, {u"[b] c"}, {{1000, 0}}},
        {"[00:01]  two  blanks \n", true, {u"two  blanks "}, {{1000, 0}}},
        // An hour:minute:second tag is no tag, so its line is dropped.
        {"[00:12:34]x\n[00:01]y\n", true, {u"y"}, {{1000, 0}}},
        {"[00:01]<00:01.00>one <00:02.00>two\n", true, {u"<00:01.00>one <00:02.00>two"}, {{1000, 0}}},
        {"[999999999999:00]x\n[00:01]y\n", true, {u"y"}, {{1000, 0}}},
        // A tag-only line is an empty row; blank lines are skipped.
        {"[00:01]\n   \n\n[00:02]b\n", true, {u"", u"b"}, {{1000, 0}, {2000, 1}}},
        // Sorted by time, ties by line; a line without a tag after the first tag has no row.
        {"[00:02]b\n[00:01]a\nno tag\n[00:01]c\n",
         true,
         {u"b", u"a", u"no tag", u"c"},
         {{1000, 1}, {1500, 3}, {2000, 0}}},
        {"[00:01]x\n[-1:00]neg\n", true, {u"x", u"neg"}, {{-60000, 1}, {1000, 0}}},
        // Text before the first tag: untimed, file order, each line before the first tag a row.
        {"first\n[00:05]second\nthird\n[00:01]fourth\n",
         false,
         {u"first", u"second", u"third", u"fourth"},
         {{0, 0}, {5000, 1}, {1000, 3}}},
        {"[ar:x]\n[ti:y]\n", true, {}, {}},
        {"", true, {}, {}},
    };
    for (const S_case& c : cases) {
        S_loaded got = Load(c.file);
        EXPECT_EQ(got.timed, c.timed) << c.file;
        EXPECT_EQ(got.lines, c.lines) << c.file;
        EXPECT_EQ(got.rows, c.rows) << c.file;
    }
}

TEST_F(LyricsFile, Encodings) {
    struct S_case {
        const char* name;
        std::string file;
        std::vector<std::u16string> lines;
    };
    // The literal is cut before the e because a hex escape takes every hex digit that follows it;
    // joined, \x9Fe would be one escape too large for a char.
    const std::string gruesse = "Gr\xC3\xBC\xC3\x9F"
                                "e";
    const S_case cases[] = {
        {"UTF-8 LF", "[00:01]" + gruesse + "\n[00:02]\xE2\x88\x9A\n", {u"Grüße", u"√"}},
        {"UTF-8 CRLF", "[00:01]" + gruesse + "\r\n[00:02]\xE2\x88\x9A\r\n", {u"Grüße", u"√"}},
        {"UTF-8 BOM", "\xEF\xBB\xBF[00:01]" + gruesse + "\r\n[00:02]b\r\n", {u"Grüße", u"b"}},
        {"UTF-16LE BOM", Utf16Le(u"[00:01]Grüße\r\n[00:02]√\U0001D11E\n"), {u"Grüße", u"√\U0001D11E"}},
        // One Latin-1 line among UTF-8 lines; control characters become '?', a TAB a blank.
        {"Latin-1", "[00:01]" + gruesse + "\n[00:02]\tT\x01\xE9t\xE9\n", {u"Grüße", u" T?été"}},
        {"UTF-16 controls",
         Utf16Le(u"[00:01]a\tb\x01"
                 "c\n"),
         {u"a b?c"}},
        // A lone byte after the last unit ends the file (it once made the reader loop for ever).
        {"UTF-16 odd length", Utf16Le(u"[00:01]a\n[00:02]b") + "x", {u"a", u"b"}},
        {"CR only", "[00:01]ab\r[00:02]cd\r", {u"ab", u"cd"}},
    };
    for (const S_case& c : cases) {
        S_loaded got = Load(c.file);
        EXPECT_TRUE(got.timed) << c.name;
        EXPECT_EQ(got.lines, c.lines) << c.name;
        std::vector<S_row> rows;
        for (int32_t i = 0; i < int32_t(c.lines.size()); i++)
            rows.push_back({1000 * (i + 1), i});
        EXPECT_EQ(got.rows, rows) << c.name;
    }
}

TEST_F(LyricsFile, LongLinesComeInPieces) {
    // The 1024-unit line buffer cuts the line; the rest is a line of its own, stored without a row.
    for (bool wide : {false, true}) {
        std::u16string line = u"[00:01]" + std::u16string(1100, u'x');
        // Copying each 16-bit unit into a char is right only because the line is plain ASCII.
        std::string bytes = wide ? Utf16Le(line + u"\n") : std::string(line.begin(), line.end()) + "\n";
        S_loaded got = Load(bytes);
        ASSERT_EQ(got.lines.size(), 2u) << wide;
        // A buffer of 1024 units leaves 1023 for text beside the terminator. The tag takes 7 of
        // them, so 1016 of the x characters stay in the first piece and the other 84 come in the
        // second.
        EXPECT_EQ(got.lines[0].size(), 1023u - 7) << wide;
        EXPECT_EQ(got.lines[1].size(), 1100u - (1023 - 7)) << wide;
        EXPECT_EQ(got.rows, (std::vector<S_row>{{1000, 0}})) << wide;
    }
}

TEST_F(LyricsFile, PlayerRules) {
    C_lyrics_input player;
    player.has_player = true;
    player.duration = 9000;
    player.position = 1500;
    // Copies has_player from the first input and then sets duration and position to the largest
    // 32-bit value. The case shows that neither value reaches the row times or the start row of a
    // live stream.
    C_lyrics_input live = player;
    live.live_stream = true;
    live.duration = 0xFFFFFFFF;
    live.position = 0xFFFFFFFF;
    const std::string untimed = "first\n[00:05]second\n";
    const std::string timed = "[00:02]b\n[00:01]a\n[00:03]c\n";
    struct S_case {
        const char* name;
        // A reference, so the strings it names must outlive the table; both are locals declared
        // before it.
        const std::string& file;
        C_lyrics_input input;
        bool timed;
        std::vector<S_row> rows;
        int32_t start_row;
    };
    // Untimed rows share out the duration: 9000 / 2 puts the second at 4500, and its own tag of 5
    // s is dropped. Without a player there is no duration and the tag stays. For timed lyrics the
    // position 1500 lies between 1000 and 2000 and gives row 0, while no player means time 0,
    // before the first row, hence -1.
    const S_case cases[] = {
        {"untimed, spread over the duration", untimed, player, false, {{0, 0}, {4500, 1}}, 0},
        {"untimed, no player", untimed, {}, false, {{0, 0}, {5000, 1}}, 0},
        {"timed, start at the position", timed, player, true, {{1000, 1}, {2000, 0}, {3000, 2}}, 0},
        {"timed, no player: the row at 0", timed, {}, true, {{1000, 1}, {2000, 0}, {3000, 2}}, -1},
        {"live stream: never timed, file order", timed, live, false, {{2000, 0}, {1000, 1}, {3000, 2}}, 0},
    };
    for (const S_case& c : cases) {
        S_loaded got = Load(c.file, c.input);
        EXPECT_EQ(got.timed, c.timed) << c.name;
        EXPECT_EQ(got.rows, c.rows) << c.name;
        EXPECT_EQ(got.start_row, c.start_row) << c.name;
    }
    C_lyrics_input late = player;
    late.position = 2999;
    // One millisecond before the row at 3000 the row at 2000 is still current.
    EXPECT_EQ(Load(timed, late).start_row, 1);
}

TEST_F(LyricsFile, SplitAtTheBlankNearestTheMiddle) {
    struct S_case {
        const char* file;
        int32_t area_width; // the cell width is 4, one character
        std::vector<std::u16string> lines;
        std::vector<S_row> rows;
    };
    // The blank at the cut belongs to neither half. Eleven characters with blanks at 3 and 7 are
    // cut at 7. Both halves begin with the time of their line, and the spread then moves the
    // second one by up to 2000 ms, so 1000 is followed by 3000. Untimed halves without a duration
    // both stay at 0.
    const S_case cases[] = {
        // 11 characters are 44 pixels, which fit in 48 - 4 but not in 47 - 4.
        {"[00:01]aaa bbb ccc", 48, {u"aaa bbb ccc"}, {{1000, 0}}},
        {"[00:01]aaa bbb ccc", 47, {u"aaa bbb", u"ccc"}, {{1000, 0}, {3000, 1}}},
        // Blanks at 2 and 4 around the middle 3: the left one wins.
        {"[00:01]ab c d", 10, {u"ab", u"c d"}, {{1000, 0}, {3000, 1}}},
        // One long word stays whole.
        {"[00:01]abcdefghij", 10, {u"abcdefghij"}, {{1000, 0}}},
        // The second half is not measured again.
        {"[00:01]a b c d e f g h", 8, {u"a b c d", u"e f g h"}, {{1000, 0}, {3000, 1}}},
        // Both halves at every time of the line, then sorted and spread.
        {"[00:10][01:20]aaa bbb ccc",
         20,
         {u"aaa bbb", u"ccc"},
         {{10000, 0}, {12000, 1}, {80000, 0}, {82000, 1}}},
        // Untimed rows follow the split too.
        {"aaa bbb ccc", 20, {u"aaa bbb", u"ccc"}, {{0, 0}, {0, 1}}},
    };
    for (const S_case& c : cases) {
        C_lyrics_input input;
        input.area_width = c.area_width;
        input.cell_width = 4;
        S_loaded got = Load(c.file, input, FourPerChar);
        EXPECT_EQ(got.lines, c.lines) << c.file << " in " << c.area_width;
        EXPECT_EQ(got.rows, c.rows) << c.file << " in " << c.area_width;
    }
}

// Tests how rows with equal times are moved apart, and how untimed rows are laid over a duration.
// Only the times are compared, not the line indexes.
TEST_F(LyricsFile, Spreads) {
    struct S_case {
        const char* name;
        std::string file;
        C_lyrics_input input;
        std::vector<int32_t> times;
    };
    C_lyrics_input hour;
    hour.has_player = true;
    hour.duration = 3600000;
    C_lyrics_input long_track = hour;
    // This fits in 32 unsigned bits but not in signed ones, so the row times have to be capped.
    long_track.duration = 4000000000u;
    std::string six_hundred;
    for (int i = 0; i < 600; i++)
        six_hundred += "line\n";
    std::vector<int32_t> every_six_seconds;
    for (int i = 0; i < 600; i++)
        every_six_seconds.push_back(i * 6000);
    // The last of a group of equal rows lands at half the gap to the next time, but at most 2000
    // ms on. Three rows at 10000 before 11000 spread over 500, a step of 250; at the end of the
    // file they spread over 2000, a step of 1000. Times that would pass INT32_MAX stop there. Over
    // 4000000000 ms, three untimed rows step by 1333333333, and the third would be 2666666666.
    const S_case cases[] = {
        {"three equal, one later",
         "[00:10]a\n[00:10]b\n[00:10]c\n[00:11]d\n",
         {},
         {10000, 10250, 10500, 11000}},
        {"three equal at the end", "[00:10]a\n[00:10]b\n[00:10]c\n", {}, {10000, 11000, 12000}},
        {"far apart", "[00:10]a\n[00:10]b\n[01:00]c\n", {}, {10000, 12000, 60000}},
        {"at the top of the range", "[35791:22]a\n[35791:22]b\n", {}, {2147482000, INT32_MAX}},
        {"at the very top", "[35791:23.647]a\n[35791:23.647]b\n", {}, {INT32_MAX, INT32_MAX}},
        {"600 rows over an hour", six_hundred, hour, every_six_seconds},
        {"beyond 32 signed bits", "a\nb\nc\n", long_track, {0, 1333333333, INT32_MAX}},
    };
    for (const S_case& c : cases) {
        S_loaded got = Load(c.file, c.input);
        std::vector<int32_t> times;
        for (const S_row& r : got.rows)
            times.push_back(r.time);
        EXPECT_EQ(times, c.times) << c.name;
    }
}

// The look-up gives the last time reached, but the first row of a run that shares this time. An
// empty list gives -1.
TEST(FindLyricsLine, Table) {
    C_lyrics lyrics;
    EXPECT_EQ(FindLyricsLine(lyrics, 0), -1);
    for (int32_t t : {1000, 1000, 2000, 5000, 5000})
        lyrics.rows.PushBack({t, 0});
    // Rows 0 and 1 share 1000 and rows 3 and 4 share 5000, so the answers are 0 and 3 rather than
    // 1 and 4. The two 64-bit limits show that the time is compared without being narrowed to 32
    // bits.
    const std::pair<int64_t, int32_t> cases[] = {
        {INT64_MIN, -1}, {999, -1}, {1000, 0}, {1500, 0}, {1999, 0},
        {2000, 2},       {4999, 2}, {5000, 3}, {6000, 3}, {INT64_MAX, 3},
    };
    for (auto [time, row] : cases)
        EXPECT_EQ(FindLyricsLine(lyrics, time), row) << time;

    // Untimed rows without a duration all lie at 0.
    C_lyrics flat;
    for (int i = 0; i < 3; i++)
        flat.rows.PushBack({0, i});
    EXPECT_EQ(FindLyricsLine(flat, 0), 0);
    EXPECT_EQ(FindLyricsLine(flat, 100000), 0);

    // Untimed rows in file order keep their tags' times: the walk stops at the first later row.
    C_lyrics unsorted;
    for (int32_t t : {0, 5000, 1000, 7000})
        unsorted.rows.PushBack({t, 0});
    // At 4000 the row at 5000 ends the walk, although the row at 1000 behind it has been reached.
    // At 6000 the walk passes 5000 and 1000 and stops at 7000, which leaves row 2. A binary search
    // would not keep this result, since the rows are unsorted.
    EXPECT_EQ(FindLyricsLine(unsorted, 4000), 0);
    EXPECT_EQ(FindLyricsLine(unsorted, 6000), 2);
    EXPECT_EQ(FindLyricsLine(unsorted, 7000), 3);
}

// Checks which lyrics file belongs to the current playlist entry. A file path swaps its extension
// for .lrc, and a URL with a title maps to a fixed name in the temporary folder. Where there is no
// answer the name stays empty.
TEST(LyricsFileName, Rule) {
    const Cstr_w temp = u"Melodeck\\tmp\\";
    struct S_case {
        const char* name;
        std::vector<C_playlist_entry> entries;
        int32_t current;
        std::vector<uint32_t> order;
        bool ok;
        std::u16string file;
    };
    auto file = [](const char16_t* path, const char16_t* title = u"") {
        C_playlist_entry e;
        e.path = path;
        e.title = title;
        return e;
    };
    // Only a dot after the last backslash starts an extension, so my.music\track gains .lrc and
    // keeps its folder. A position equal to the count gives no name, yet one further beyond it
    // falls back to the last entry; keep this difference when touching the range check. With the
    // order {1, 0}, position 0 means entry 1.
    const S_case cases[] = {
        {"extension", {file(u"\\m\\Song.mp3")}, 0, {}, true, u"\\m\\Song.lrc"},
        {"two dots", {file(u"\\m\\a.b.mp3")}, 0, {}, true, u"\\m\\a.b.lrc"},
        {"folder with a dot", {file(u"\\m\\my.music\\track")}, 0, {}, true, u"\\m\\my.music\\track.lrc"},
        {"no extension", {file(u"\\m\\track")}, 0, {}, true, u"\\m\\track.lrc"},
        {"final dot", {file(u"\\m\\track.")}, 0, {}, true, u"\\m\\track.lrc"},
        {"relative", {file(u"music.x")}, 0, {}, true, u"music.lrc"},
        {"URL with a title",
         {file(u"http://radio/x.mp3", u"Now")},
         0,
         {},
         true,
         u"Melodeck\\tmp\\net_radio.lrc"},
        {"URL without a title", {file(u"http://radio/x.mp3")}, 0, {}, false, u""},
        {"empty list", {}, 0, {}, false, u""},
        {"position = count", {file(u"\\a.mp3"), file(u"\\b.mp3")}, 2, {}, false, u""},
        {"negative position", {file(u"\\a.mp3")}, -1, {}, false, u""},
        {"beyond the end clamps", {file(u"\\a.mp3"), file(u"\\b.mp3")}, 5, {}, true, u"\\b.lrc"},
        {"through the play order", {file(u"\\a.mp3"), file(u"\\b.mp3")}, 0, {1, 0}, true, u"\\b.lrc"},
        {"registry name", {file(u":HKCU\\Software\\x.mp3")}, 0, {}, false, u""},
    };
    for (const S_case& c : cases) {
        C_playlist list;
        for (const C_playlist_entry& e : c.entries)
            list.entries.PushBack(e);
        list.current = c.current;
        // An empty order leaves play_order as constructed, and the position then counts entries
        // directly.
        if (!c.order.empty()) {
            list.play_order.Resize(int(c.order.size()));
            for (size_t i = 0; i < c.order.size(); i++)
                list.play_order[int(i)] = c.order[i];
        }
        Cstr_w name;
        EXPECT_EQ(LyricsFileNameFor(list, temp, name), c.ok) << c.name;
        EXPECT_EQ(U(name), c.file) << c.name;
    }
}

// The file on disk ends in .LRC while the name asked for ends in .lrc. Reading must succeed all
// the same, and deleting needs the spelling found on disk, which FindLyricsFileOnDisk returns.
TEST_F(LyricsFile, CaseFallbackFindsTheFileToDelete) {
    std::filesystem::create_directories(dir_.Root() / "music");
    std::ofstream(dir_.Root() / "music/Song.LRC", std::ios::binary) << "[00:01]a\n";
    const Cstr_w asked = Device("music/Song.lrc");
    S_loaded got = Read(asked, {}, nullptr);
    EXPECT_EQ(got.lines, (std::vector<std::u16string>{u"a"}));

    Cstr_w on_disk;
    ASSERT_TRUE(FindLyricsFileOnDisk(asked, on_disk));
    EXPECT_EQ(U(on_disk), U(Device("music/Song.LRC")));
    EXPECT_TRUE(DeleteFileOrValue(on_disk));
    EXPECT_FALSE(std::filesystem::exists(dir_.Root() / "music/Song.LRC"));
    // With the file deleted, the same question must fail. The next two checks use a registry name
    // and an empty name, neither of which can be a lyrics file on disk.
    EXPECT_FALSE(FindLyricsFileOnDisk(asked, on_disk));
    EXPECT_FALSE(FindLyricsFileOnDisk(u":HKCU\\x", on_disk));
    EXPECT_FALSE(FindLyricsFileOnDisk(Cstr_w(), on_disk));
    // A missing file gives empty lyrics.
    got = Read(asked, {}, nullptr);
    // A missing file is untimed, unlike an existing empty file, which LinesToRows expects to be
    // timed.
    EXPECT_FALSE(got.timed);
    EXPECT_TRUE(got.lines.empty() && got.rows.empty());
}

// Feeds altered copies of three seed files through the whole reader and checks only rules that
// hold for any input: valid line indexes in Read, times in order when timed, and a start row
// within range.
TEST_F(LyricsFile, DamagedFiles) {
    const std::string seeds[] = {
        "\xEF\xBB\xBF[ar:x]\n[00:10][01:20]Refrain one two three four\r\n[00:10]x\n\n[00:12.5]\tb\n",
        Utf16Le(u"[00:01.25]Grüße aus der Ferne\r\n[00:01.25][00:02]b c\nuntimed\n"),
        "text first\n[00:05]Gr\xC3\xBC\xC3\x9F"
        "e\n\xE9\xFF\n",
    };
    // The fixed seed gives the same sequence of random numbers on each run, so a failing round
    // number can be repeated.
    std::mt19937 random(29);
    C_lyrics_input inputs[3];
    inputs[1].has_player = true;
    inputs[1].duration = 200000;
    inputs[1].position = 1500;
    inputs[2] = inputs[1];
    inputs[2].live_stream = true;
    for (int round = 0; round < 1500; round++) {
        const std::string bytes = test::Mutated(seeds[round % 3], random);
        // The seed file changes every round and the input every three rounds, so nine rounds in a
        // row cover all nine pairs. Round 4, for example, takes seed 1 with input 1.
        C_lyrics_input input = inputs[(round / 3) % 3];
        input.area_width = 40;
        input.cell_width = 4;
        S_loaded got = Load(bytes, input, FourPerChar);
        // Untimed rows may keep their tags' times in file order, so the order is checked for timed
        // lyrics only.
        if (got.timed) {
            for (size_t i = 1; i < got.rows.size(); i++)
                ASSERT_LE(got.rows[i - 1].time, got.rows[i].time) << "round " << round;
        }
        ASSERT_GE(got.start_row, -1);
        // With no rows the start row may still be 0, so the upper limit is at least 1.
        ASSERT_LT(got.start_row, std::max<int32_t>(1, int32_t(got.rows.size())));
    }
}

} // namespace
