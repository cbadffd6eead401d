// The update list: version lines, comments, the pair comparison, the menu each list gives, and the
// list and package addresses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/update_list.h"
#include "support/mutation.h"
#include "support/temp_dir.h"

namespace {

// Checks list parsing, version comparison, menu building and address making on plain values,
// without a screen or a server. Parse turns text into a list; Menu and Changes then flatten that
// list into ids and printed lines, so that one table row can state the whole outcome. Most
// expectations are relative to the program's own version, 2.10, which the first test pins down.
// The last test feeds mutated lists through the same path and checks only what must hold for
// whatever text comes in.
S_update_list Parse(const std::string& text) {
    S_update_list list;
    ParseUpdateListText(text.data(), uint32_t(text.size()), list);
    return list;
}

std::vector<int> Menu(const S_update_list& list, bool show_all) {
    C_vector<int> items;
    BuildUpdateMenu(list, show_all, items);
    return std::vector<int>(items.begin(), items.end());
}

// The changes lines as the screen lists them: "2.11 text" per line.
std::string Changes(const S_update_list& list, bool show_all) {
    std::string out;
    Cstr_c v;
    for (const S_update_change& c : list.changes) {
        if (!ShowsChanges(c.version, show_all))
            continue;
        FormatVersion(c.version, v);
        out += std::string(v.Text()) + " " + c.text.Text() + "\n";
    }
    return out;
}

TEST(UpdateListTest, VersionPairs) {
    struct S_case {
        S_version a, b;
        bool newer;
    };
    // Major decides first and minor only breaks a tie. Packing a pair as major x 256 + minor would
    // get two of these rows wrong: 1.600 would be 856 against 522 for 2.10, and 2.300 would be 812
    // against 768 for 3.0.
    const S_case cases[] = {
        {{2, 11}, {2, 10}, true}, {{2, 10}, {2, 10}, false}, {{2, 9}, {2, 10}, false},
        {{3, 0}, {2, 99}, true},  {{1, 600}, {2, 10}, false}, {{2, 300}, {3, 0}, false},
    };
    for (const S_case& c : cases)
        EXPECT_EQ(IsVersionNewer(c.a, c.b), c.newer) << c.a.major << "." << c.a.minor;
    EXPECT_EQ(OwnVersion().major, 2);
    EXPECT_EQ(OwnVersion().minor, 10);
}

TEST(UpdateListTest, ListsAndMenus) {
    const int D = UPDATE_MENU_DOWNLOAD, C = UPDATE_MENU_CHECK_AGAIN, R = UPDATE_MENU_NO_REMINDER,
              X = UPDATE_MENU_CLOSE, S = UPDATE_MENU_SEPARATOR;
    struct S_case {
        const char* what;
        std::string text;
        bool show_all;
        const char* newest; // null: none
        std::string changes;
        std::vector<int> menu;
    };
    // The newest version is that of the last valid line, not the highest one, so "2.11 x" followed
    // by "2.10 b" gives 2.10 and no download item. Blanks before a change's text are dropped and
    // those after it kept. Minors print with at least two digits, so 3.5 reads 3.05.
    const S_case cases[] = {
        {"newer last", "2.9 a\n2.10 b\n2.11 c\n", false, "2.11", "2.11 c\n", {D, S, R, S, X}},
        {"ours last", "2.11 x\n2.10 b\n", false, "2.10", "2.11 x\n", {R, S, X}},
        {"show-all lists every line", "2.9 a\n2.10 b\n", true, "2.10", "2.09 a\n2.10 b\n", {D, S, R, S, X}},
        {"comments, blanks and CR LF", "; list\r\n\r\n;2.12 no\n2.11\t  two words  \r\n", false, "2.11",
         "2.11 two words  \n", {D, S, R, S, X}},
        {"malformed lines are ignored", "v2.11 a\n2 a\n2.x a\n.5 a\n2.-1 a\n-3.1 a\n2.11 ok", false, "2.11",
         "2.11 ok\n", {D, S, R, S, X}},
        {"1.600 is older than ours", "1.600 big minor\n", false, "1.600", "", {R, S, X}},
        {"3.5 is newer", "3.5 five\n", false, "3.05", "3.05 five\n", {D, S, R, S, X}},
        {"no version line", "; nothing\nhello\n", false, nullptr, "", {C, S, R, S, X}},
        {"empty list", "", false, nullptr, "", {C, S, R, S, X}},
    };
    for (const S_case& c : cases) {
        S_update_list list = Parse(c.text);
        ASSERT_EQ(list.has_newest, c.newest != nullptr) << c.what;
        if (c.newest) {
            Cstr_c v;
            FormatVersion(list.newest, v);
            EXPECT_STREQ(v.Text(), c.newest) << c.what;
        }
        EXPECT_EQ(Changes(list, c.show_all), c.changes) << c.what;
        EXPECT_EQ(Menu(list, c.show_all), c.menu) << c.what;
    }
}

TEST(UpdateListTest, LongLinesAndReplacedLists) {
    S_update_list list = Parse("2.11 " + std::string(600, 'x') + "\n2.12 y\n");
    ASSERT_EQ(list.changes.Count(), 2);
    // A line is cut at 511 characters and "2.11 " takes 5 of them, which leaves 506 of the 600.
    // The cut-off rest must not turn into a line of its own, hence the count of 2 above.
    EXPECT_EQ(list.changes[0].text.Length(), 511u - 5u);
    EXPECT_EQ(list.newest.minor, 12);

    // A second list replaces the first one's changes and newest version.
    ParseUpdateListText("; none\n", 7, list);
    EXPECT_FALSE(list.has_newest);
    EXPECT_EQ(list.changes.Count(), 0);

    test::ScopedProgramDir dirs;
    std::filesystem::create_directories(dirs.ProgramDir() / "Melodeck/tmp");
    std::ofstream(dirs.ProgramDir() / "Melodeck/tmp/upd_ppc.txt") << "2.11 c\n";
    ASSERT_TRUE(ReadUpdateListFile(u"Melodeck\\tmp\\upd_ppc.txt", list));
    EXPECT_TRUE(list.has_newest);
    // A list that can't be read also clears the earlier result, so an old newest version is not
    // taken for a fresh one.
    EXPECT_FALSE(ReadUpdateListFile(u"Melodeck\\tmp\\none.txt", list));
    EXPECT_FALSE(list.has_newest);
}

TEST(UpdateListTest, Addresses) {
    EXPECT_STREQ(MakeUpdateListUrl("up.example:81").Text(), "http://up.example:81/download/tuneloft/upd_ppc.txt");
    // The minor is padded to two digits but never cut: 5 becomes 05, while 100 stays as it is.
    const std::pair<S_version, const char*> packages[] = {
        {{2, 11}, "http://h/download/tuneloft/tuneloft_ppc_2_11.cab"},
        {{3, 5}, "http://h/download/tuneloft/tuneloft_ppc_3_05.cab"},
        {{10, 100}, "http://h/download/tuneloft/tuneloft_ppc_10_100.cab"},
    };
    for (const auto& [version, url] : packages)
        EXPECT_STREQ(MakePackageUrl("h", version).Text(), url);
    EXPECT_STREQ(MakeSignatureUrl(MakePackageUrl("h", {2, 11})).Text(),
                 "http://h/download/tuneloft/tuneloft_ppc_2_11.cab.sig");
}

TEST(UpdateListTest, MutatedLists) {
    // The fixed seed starts the generator from the same state in each run, so a failing round can
    // be repeated.
    std::mt19937 random(21);
    const std::string seed = "; versions\n2.9 a\n\n2.10 b\r\n2.11 c d\n3.0\n";
    for (int round = 0; round < 3000; ++round) {
        std::string text = test::Mutated(seed, random);
        S_update_list list = Parse(text);
        for (const S_update_change& c : list.changes) {
            ASSERT_GE(c.version.major, 0);
            ASSERT_GE(c.version.minor, 0);
            ASSERT_LE(c.text.Length(), 511u);
        }
        // Each accepted version line adds a change, even one with no newer version to show, so a
        // newest version exists exactly when there are changes.
        ASSERT_EQ(list.has_newest, list.changes.Count() > 0);
        Menu(list, round % 2);
    }
}

} // namespace
