// The karaoke merge: timing items, the matching window, the interpolation, the LRC tags and the
// timed save's atomic write.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/karaoke_lrc.h"
#include "base/platform/host_files.h"
#include "support/mutation.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::C_fault_scope;

// One timing item whose time is units x 200 ms, for the line key of the two letters.
std::string Item(int units, const char* key) {
    // The remainder goes in as a raw byte, so it can be 0; the braced list keeps such a byte where
    // a C string would end at it. Item(300, "Yo") gives 'E' (300 / 64 = 4), then byte 44, and
    // stands for 60000 ms.
    return {char('A' + units / 64), char(units % 64), key[0], key[1]};
}

// The times the merge gives the lines of the text.
std::vector<int> Times(const std::string& timing, const std::string& text) {
    S_karaoke_timing t;
    EXPECT_TRUE(ParseKaraokeTiming(timing.data(), uint32_t(timing.size()), t));
    C_vector<S_lyrics_item> lines;
    SplitLyricsLines(text.data(), uint32_t(text.size()), lines);
    // Matching must come before interpolation: it sets the times of the lines it finds, and the
    // interpolation fills those still at -1 from their timed neighbours and the total.
    MatchTimingItems(t, lines);
    InterpolateLineTimes(lines, t.total);
    std::vector<int> times;
    for (const S_lyrics_item& l : lines)
        times.push_back(l.time);
    return times;
}

TEST(KaraokeLrcTest, TimingItems) {
    S_karaoke_timing t;
    const std::string first = "KaRaOkE:A\x05He;215";
    ASSERT_TRUE(ParseKaraokeTiming(first.data(), uint32_t(first.size()), t));
    ASSERT_EQ(t.items.Count(), 1);
    // 'A' counts as 0 and the next byte as 5, so the item is 5 units of 200 ms. The number after
    // the semicolon is in seconds, while the parsed total is in milliseconds.
    EXPECT_EQ(t.items[0].time, 1000);
    // The key holds the first letter in the low byte and the second in the high byte, the same
    // layout LyricsLineKey returns, so the two can be compared as numbers.
    EXPECT_EQ(t.items[0].key, 'H' | 'e' << 8);
    EXPECT_EQ(t.total, 215000);

    // Items may hold 0, LF and CR; 4n + 2 bytes leave the last two unread; a byte below 'A' gives a
    // negative time, which counts as 0; a huge total is capped.
    const std::string odd = std::string("karaoke:") + std::string("A\0\n\r", 4) + "@\x01" "Ab" + "B\x7F" "ab" + "zz";
    ASSERT_TRUE(ParseKaraokeTiming(odd.data(), uint32_t(odd.size()), t));
    ASSERT_EQ(t.items.Count(), 3);
    EXPECT_EQ(t.items[0].time, 0);
    EXPECT_EQ(t.items[0].key, '\n' | '\r' << 8);
    // '@' is one below 'A', which makes -64 + 1 = -63 units, or -12600 ms before it is raised to
    // 0.
    EXPECT_EQ(t.items[1].time, 0);
    EXPECT_EQ(t.items[2].time, (64 + 127) * 200);
    EXPECT_EQ(t.total, 0);
    const std::string big = "karaoke:;99999999";
    ASSERT_TRUE(ParseKaraokeTiming(big.data(), uint32_t(big.size()), t));
    // 99999999 seconds in milliseconds does not fit an int, so the result stays at the largest int
    // instead of wrapping to a negative total.
    EXPECT_EQ(t.total, 0x7FFFFFFF);

    // The prefix has to start at the first byte and include its colon; a space in front or a
    // missing letter makes the whole answer unusable, whatever items follow.
    for (const std::string bad : {"karaoke", "karaok:A\x05He", " karaoke:A\x05He", "err: none", ""})
        EXPECT_FALSE(ParseKaraokeTiming(bad.data(), uint32_t(bad.size()), t)) << bad;
}

TEST(KaraokeLrcTest, LineKeysAndLines) {
    EXPECT_EQ(LyricsLineKey("He said"), 'H' | 'e' << 8);
    // Digits, blanks and punctuation are passed over until two letters are found, so the key joins
    // 'o' and 'x' from different words. Bytes above 0x7F are passed over too, as the next case
    // shows.
    EXPECT_EQ(LyricsLineKey("  1. (o) x"), 'o' | 'x' << 8);
    EXPECT_EQ(LyricsLineKey("\xE9t\xE9 a"), 't' | 'a' << 8);
    // With one letter the high byte stays 0, and with none the whole key is 0.
    EXPECT_EQ(LyricsLineKey("I 2"), 'I');
    EXPECT_EQ(LyricsLineKey("123"), 0);

    C_vector<S_lyrics_item> lines;
    const std::string text = "one\r\n\ntwo\tx\nthree";
    SplitLyricsLines(text.data(), uint32_t(text.size()), lines);
    // The CR goes with its LF, the empty line counts as a line of its own, the tab ends the text
    // of its line, and the last line needs no LF.
    ASSERT_EQ(lines.Count(), 4);
    EXPECT_STREQ(lines[0].text.Text(), "one");
    EXPECT_STREQ(lines[1].text.Text(), "");
    EXPECT_STREQ(lines[2].text.Text(), "two");
    EXPECT_STREQ(lines[3].text.Text(), "three");
    EXPECT_EQ(lines[3].time, -1);
    // The vector still holds the four lines from before: a split replaces them. A closing LF does
    // not open another, empty line.
    SplitLyricsLines("a\n", 2, lines);
    EXPECT_EQ(lines.Count(), 1);
}

TEST(KaraokeLrcTest, Merge) {
    const std::string k = "karaoke:";
    struct S_case {
        const char* what;
        std::string timing, text;
        std::vector<int> times;
    };
    const S_case cases[] = {
        {"untimed first line, text line between", k + Item(50, "Ab") + Item(100, "Cd"), "x\nAb\nx\nCd",
         {0, 10000, 15000, 20000}},
        {"empty line before a timed one", k + Item(50, "Ab") + Item(100, "Cd"), "Ab\n\nCd", {10000, 18750, 20000}},
        {"two untimed lines", k + Item(50, "Ab") + Item(95, "Cd"), "Ab\nx\ny\nCd", {10000, 13000, 16000, 19000}},
        {"no total: the end keeps the last time", k + Item(50, "Ab"), "Ab\nx\n\ny", {10000, 10000, 10000, 10000}},
        {"the total spreads the end", k + Item(50, "Ab") + ";40", "Ab\nx\ny", {10000, 20000, 30000}},
        {"an empty last line shares the span", k + Item(50, "Ab") + ";40", "Ab\n\n", {10000, 25000}},
        {"forward window of five", k + Item(5, "Ab") + Item(10, "Cd"), "Ab\n1\n2\n3\n4\nCd\nx",
         {1000, 1200, 1400, 1600, 1800, 2000, 2000}},
        {"beyond the window is ignored", k + Item(5, "Ab") + Item(10, "Cd"), "Ab\n1\n2\n3\n4\n5\nCd",
         {1000, 1000, 1000, 1000, 1000, 1000, 1000}},
        {"back window of three", k + Item(0, "Ab") + Item(25, "Gh") + Item(10, "Cd"), "Ab\nCd\n1\n2\nGh",
         {0, 2000, 3000, 4000, 5000}},
        {"back beyond three is ignored", k + Item(0, "Ab") + Item(25, "Gh") + Item(10, "Cd"),
         "Ab\nCd\n1\n2\n3\nGh", {0, 1000, 2000, 3000, 4000, 5000}},
        {"back never to line 0", k + Item(25, "Gh") + Item(10, "Ab"), "Ab\nGh", {0, 5000}},
        {"back stops at a timed line", k + Item(5, "Ab") + Item(25, "Gh") + Item(15, "Ab"), "x\nAb\nCd\nGh",
         {0, 1000, 3000, 5000}},
        {"no lines", k + Item(5, "Ab"), "", {}},
        {"times going back", k + Item(50, "Ab") + Item(10, "Cd"), "Ab\nx\nCd", {10000, 10000, 2000}},
    };
    for (const S_case& c : cases)
        EXPECT_EQ(Times(c.timing, c.text), c.times) << c.what;
}

TEST(KaraokeLrcTest, FormatLrcTime) {
    // Minutes are not carried into hours and may take more than two digits. The largest int is
    // 35791 minutes (2147460000 ms) and a rest of 23647 ms.
    const std::pair<int, const char*> cases[] = {
        {187250, "[03:07.250]"}, {0, "[00:00.000]"}, {59999, "[00:59.999]"}, {6000000, "[100:00.000]"},
        {0x7FFFFFFF, "[35791:23.647]"},
    };
    Cstr_c out;
    for (const auto& [ms, text] : cases) {
        FormatLrcTime(ms, out);
        EXPECT_STREQ(out.Text(), text) << ms;
    }
}

class TimedSave : public ::testing::Test {
protected:
    // Declared first because the paths below are built from its root, and members are initialised
    // in the order of their declaration.
    test::ScopedProgramDir dirs_{true};
    fs::path timing_ = dirs_.Root() / "karaoke.txt", text_ = dirs_.Root() / "tmp/lyrics.lrc",
             target_ = dirs_.Root() / "Music/song.lrc";

    // An ofstream does not create folders, so without these two calls the tests' files would
    // silently not be written.
    void SetUp() override {
        fs::create_directories(target_.parent_path());
        fs::create_directories(text_.parent_path());
    }
    bool Save() {
        return SaveTimedLyrics(W(timing_), W(text_), W(target_));
    }
    Cstr_w W(const fs::path& p) const {
        return Cstr_w(dirs_.Device(p).c_str());
    }
};

TEST_F(TimedSave, WritesTheLrcAndDeletesTheText) {
    // Each stream is a temporary that closes at the end of its statement, so the bytes are on disk
    // before Save reads them.
    std::ofstream(timing_, std::ios::binary) << "karaoke:" + Item(5, "He") + Item(10, "Yo") + ";3";
    std::ofstream(text_, std::ios::binary) << "Hello\nYou\n\nend";
    std::ofstream(target_, std::ios::binary) << "old";
    ASSERT_TRUE(Save());
    // The items give 1000 and 2000 ms and the total 3000. The last 1000 ms are shared by three
    // lines, rounded down: 2333 and 2666. The empty line keeps its tag, and "end" gains the LF it
    // lacked.
    EXPECT_EQ(test::TempDir::Read(target_), "[00:01.000]Hello\n[00:02.000]You\n[00:02.333]\n[00:02.666]end\n");
    EXPECT_FALSE(fs::exists(text_));
}

TEST_F(TimedSave, WithoutUsableTimingNothingIsWritten) {
    struct S_case {
        const char* what;
        const char* timing; // null: no file
        bool text;
    };
    const S_case cases[] = {
        {"no timing file", nullptr, true},
        {"no prefix", "err: not found", true},
        {"no text file", "karaoke:A\x05He", false},
    };
    for (const S_case& c : cases) {
        // Both files are removed first, or one written in an earlier round would stand in for the
        // file this case leaves out.
        fs::remove(timing_);
        fs::remove(text_);
        if (c.timing)
            std::ofstream(timing_, std::ios::binary) << c.timing;
        if (c.text)
            std::ofstream(text_, std::ios::binary) << "Hello\n";
        std::ofstream(target_, std::ios::binary) << "old";
        EXPECT_FALSE(Save()) << c.what;
        EXPECT_EQ(test::TempDir::Read(target_), "old") << c.what;
        // The text is deleted after a successful save alone, so here it exists exactly when the
        // case wrote it.
        EXPECT_EQ(fs::exists(text_), c.text) << c.what;
    }
}

TEST_F(TimedSave, AFailedWriteKeepsTheOldLrcAndTheText) {
    std::ofstream(timing_, std::ios::binary) << "karaoke:A\x05He";
    std::ofstream(text_, std::ios::binary) << "Hello\nthere\n";
    struct S_case {
        const char* what;
        C_fault_scope::E_operation op;
        int error;
        uint32_t pass;
    };
    // The last number is how many matching operations succeed before the fault starts: with 1 the
    // first line gets through and a later write fails, which leaves a partly written file to deal
    // with.
    const S_case cases[] = {
        {"disk full at once", C_fault_scope::FAULT_WRITE, ENOSPC, 0},
        {"disk full after a line", C_fault_scope::FAULT_WRITE, ENOSPC, 1},
        {"rename fails", C_fault_scope::FAULT_RENAME, EIO, 0},
        {"write error", C_fault_scope::FAULT_WRITE, EIO, 0},
    };
    for (const S_case& c : cases) {
        std::ofstream(target_, std::ios::binary) << "[00:00.000]old lyrics\n";
        C_fault_scope fault(c.op, dirs_.Device(target_), c.error, c.pass);
        EXPECT_FALSE(Save()) << c.what;
        // The fault has to be reached, or the round would prove nothing about a failed save.
        EXPECT_EQ(fault.Hits(), 1u) << c.what;
        EXPECT_EQ(test::TempDir::Read(target_), "[00:00.000]old lyrics\n") << c.what;
        EXPECT_TRUE(fs::exists(text_)) << c.what;
        // One entry in the folder means the target alone: a temporary file left beside it would be
        // counted as well.
        EXPECT_EQ(std::distance(fs::directory_iterator(target_.parent_path()), {}), 1) << c.what;
    }
}

TEST_F(TimedSave, MutatedFiles) {
    std::mt19937 random(64);
    const std::string timing = "karaoke:" + Item(5, "He") + Item(20, "Yo") + ";9";
    for (int round = 0; round < 200; ++round) {
        std::ofstream(timing_, std::ios::binary) << test::Mutated(timing, random);
        std::ofstream(text_, std::ios::binary) << test::Mutated("Hello\nYou\n\nend\n", random);
        if (!Save())
            continue;
        const std::string lrc = test::TempDir::Read(target_);
        // Each step lands just past an LF, so the walk visits the start of each line and ends when
        // the closing LF is the last byte. Every line must start with a time tag, however the
        // input was damaged.
        for (size_t at = 0; at < lrc.size(); at = lrc.find('\n', at) + 1)
            ASSERT_EQ(lrc[at], '[') << round;
        ASSERT_FALSE(fs::exists(text_));
    }
}

TEST(KaraokeLrcTest, MutatedTimingAndText) {
    std::mt19937 random(32);
    // The third item steps back from 60000 to 8000 ms and repeats the first key, so the backward
    // search and falling times are exercised too.
    const std::string timing = "karaoke:" + Item(5, "He") + Item(300, "Yo") + Item(40, "He") + ";215";
    const std::string text = "Hello\n\nYou\nthere\nHe\n";
    for (int round = 0; round < 3000; ++round) {
        std::string t = test::Mutated(timing, random), x = test::Mutated(text, random);
        S_karaoke_timing parsed;
        C_vector<S_lyrics_item> lines;
        SplitLyricsLines(x.data(), uint32_t(x.size()), lines);
        if (ParseKaraokeTiming(t.data(), uint32_t(t.size()), parsed)) {
            // The prefix takes 8 bytes and each item 4. A successful parse implies that the prefix
            // is there, so the subtraction cannot wrap.
            ASSERT_LE(parsed.items.Count(), int(t.size() - 8) / 4);
            MatchTimingItems(parsed, lines);
        }
        // This also runs when the parse failed and no line was matched: the lines then start out
        // at -1 and must still all end at 0 or more.
        InterpolateLineTimes(lines, parsed.total);
        Cstr_c tag;
        for (const S_lyrics_item& l : lines) {
            ASSERT_GE(l.time, 0);
            FormatLrcTime(l.time, tag);
            ASSERT_EQ(tag.Text()[0], '[');
        }
    }
}

} // namespace
