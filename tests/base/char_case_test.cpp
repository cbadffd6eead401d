// Case change of single characters and the case-blind comparison.
#include <gtest/gtest.h>

#include "base/core/char_case.h"

namespace {

// Checks the two case functions and the comparison that ignores case, with no state shared between
// the tests. Known pairs and characters without a partner come first, then a sweep over all 16-bit
// values for the round trip. The last table compares strings in both directions.
TEST(CharCase, Pairs) {
    struct S_pair {
        char16_t upper, lower;
    };
    // The distance between the cases varies: 0x20 for 0x00C0 and 0x0410, 0x50 for 0x0401, and 1
    // for 0x0104 and 0x0139, where the capital is once the even and once the odd code.
    const S_pair pairs[] = {
        {'A', 'a'},       {'Z', 'z'},       {0x00C0, 0x00E0}, {0x00D6, 0x00F6}, {0x00D8, 0x00F8},
        {0x00DE, 0x00FE}, {0x0104, 0x0105}, {0x0120, 0x0121}, {0x0150, 0x0151}, {0x0172, 0x0173},
        {0x0139, 0x013A}, {0x0147, 0x0148}, {0x0179, 0x017A}, {0x017D, 0x017E}, {0x0410, 0x0430},
        {0x042F, 0x044F}, {0x0401, 0x0451},
    };
    for (const S_pair& p : pairs) {
        EXPECT_EQ(ToUpperChar(p.lower), p.upper) << std::hex << int(p.lower);
        EXPECT_EQ(ToUpperChar(p.upper), p.upper) << std::hex << int(p.upper);
        EXPECT_EQ(ToLowerChar(p.upper), p.lower) << std::hex << int(p.upper);
        EXPECT_EQ(ToLowerChar(p.lower), p.lower) << std::hex << int(p.lower);
    }
    // Characters outside the tables stay as they are.
    for (char16_t c : {char16_t(0x00D7), char16_t(0x00F7), char16_t(0x00FF), char16_t(0x0138),
                       char16_t(0x0149), char16_t(0x0122), char16_t(0x0402), char16_t(0x0452), char16_t('1'),
                       char16_t('@'), char16_t('['), char16_t(0x20AC)}) {
        // 0x00D7 and 0x00F7 are the signs for times and divide, 0x20 apart amid the letters, so a
        // plain range check would pair them.
        EXPECT_EQ(ToUpperChar(c), c) << std::hex << int(c);
        EXPECT_EQ(ToLowerChar(c), c) << std::hex << int(c);
    }
}

// Every character that changes goes back where it came from.
TEST(CharCase, ToLowerUndoesToUpper) {
    // The counter is wider than char16_t, which would wrap after 0xFFFF and never end the loop.
    for (uint32_t c = 0; c <= 0xFFFF; ++c) {
        char16_t u = ToUpperChar(char16_t(c));
        if (u != c) {
            ASSERT_EQ(ToLowerChar(u), c) << std::hex << c;
        }
        char16_t l = ToLowerChar(char16_t(c));
        if (l != c) {
            ASSERT_EQ(ToUpperChar(l), c) << std::hex << c;
        }
    }
}

TEST(CompareNoCaseW, Table) {
    struct S_row {
        const char16_t *a, *b;
        int expected;
    };
    const S_row rows[] = {
        {u"MP3", u"mp3", 0},
        {u"\u00C9t\u00C9", u"\u00E9t\u00E9", 0},
        {u"\u0416", u"\u0436", 0},
        {u"a", u"b", -1},
        {u"b", u"A", 1},
        {u"ab", u"abc", -1},
        {u"", u"", 0},
        {nullptr, u"", 0},
        {u"\u20AC", u"z", 1}, // unsigned 16-bit comparison
        {u"[", u"a", -1},     // '[' sorts before the lower-cased letters
    };
    for (const S_row& r : rows) {
        EXPECT_EQ(CompareNoCaseW(r.a, r.b), r.expected);
        // Swapping the arguments must flip the sign exactly, which also tries the null pointer on
        // the right.
        EXPECT_EQ(CompareNoCaseW(r.b, r.a), -r.expected);
    }
}

} // namespace
