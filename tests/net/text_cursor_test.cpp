// Cursor parsers: numbers, keywords and tokens; a failed parse leaves the cursor in place.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "net/text/text_cursor.h"

namespace {

// Runs the cursor parsers over tables of short texts and checks three things for each row: the
// return value, how far the cursor moved and the output. Outputs start with a marker value, 12345
// or "old", so a failed parse that writes to its output is caught as well as one that moves the
// cursor. Integer rows go through both the 8-bit and the 16-bit reader, which must agree.
struct S_number_case {
    const char* text;
    bool ok;
    int value;
    int consumed; // characters the cursor moves on success
};

TEST(ParseInt, Table) {
    // Blanks may stand before and between minus signs, and several signs still mean one negative:
    // "- -5" is -5 after 4 characters. A '+' is refused. A number out of range is clamped, yet its
    // digits are all consumed, so the 23 nines leave the cursor at the ';'.
    const S_number_case cases[] = {
        {" -12ab", true, -12, 4},
        {"--5", true, -5, 3},
        {"- -5", true, -5, 4},
        {"\t7", true, 7, 2},
        {"0042x", true, 42, 4},
        {"x5", false, 0, 0},
        {"", false, 0, 0},
        {"-", false, 0, 0},
        {" - x", false, 0, 0},
        {"+5", false, 0, 0},
        {"2147483647", true, INT_MAX, 10},
        {"2147483648", true, INT_MAX, 10},
        {"-2147483648", true, INT_MIN, 11},
        {"-2147483649", true, INT_MIN, 11},
        {"99999999999999999999999;", true, INT_MAX, 23},
    };
    for (const S_number_case& c : cases) {
        const char* cursor = c.text;
        int value = 12345;
        EXPECT_EQ(ParseInt(cursor, value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(cursor - c.text, c.consumed) << '"' << c.text << '"';
        EXPECT_EQ(value, c.ok ? c.value : 12345) << '"' << c.text << '"';

        // The 16-bit reader follows the same rules on the same text.
        std::u16string wide(c.text, c.text + std::char_traits<char>::length(c.text));
        const char16_t* wide_cursor = wide.c_str();
        int wide_value = 12345;
        EXPECT_EQ(ParseInt(wide_cursor, wide_value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(wide_cursor - wide.c_str(), c.consumed) << '"' << c.text << '"';
        EXPECT_EQ(wide_value, c.ok ? c.value : 12345) << '"' << c.text << '"';
    }
    // Units above 0xFF are no digits or blanks, even when their low byte would be.
    for (const char16_t* text : {u"\u0131",
                                 u"\u0120"
                                 "5",
                                 u"\u0660"}) {
        // The low byte of U+0131 is 0x31, the code of '1', and that of U+0120 is 0x20, a space, so
        // a reader that narrowed units first would accept both. U+0660 is a digit in Unicode but
        // not to this parser.
        const char16_t* cursor = text;
        int value = 0;
        EXPECT_FALSE(ParseInt(cursor, value));
        EXPECT_EQ(cursor, text);
    }
    // The low byte of U+0133 is the code of '3'; narrowing it would give 123 and a move of 3.
    const char16_t* text = u"12\u0133";
    const char16_t* cursor = text;
    int value = 0;
    EXPECT_TRUE(ParseInt(cursor, value));
    EXPECT_EQ(value, 12);
    EXPECT_EQ(cursor - text, 2);
}

TEST(ParseHex, Table) {
    // Unlike ParseInt, this one takes no leading blank. Values from 80000000 up are clamped to
    // INT_MAX rather than turning negative, and the ninth digit of "100000000" is still consumed.
    const S_number_case cases[] = {
        {"1a", true, 0x1A, 2},
        {"1A;ext", true, 0x1A, 2},
        {"fF\r\n", true, 0xFF, 2},
        {"", false, 0, 0},
        {"g1", false, 0, 0},
        {" 1", false, 0, 0},
        {"7fffffff", true, INT_MAX, 8},
        {"80000000", true, INT_MAX, 8},
        {"ffffffff", true, INT_MAX, 8},
        {"100000000", true, INT_MAX, 9},
    };
    for (const S_number_case& c : cases) {
        const char* cursor = c.text;
        int value = 12345;
        EXPECT_EQ(ParseHex(cursor, value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(cursor - c.text, c.consumed) << '"' << c.text << '"';
        EXPECT_EQ(value, c.ok ? c.value : 12345) << '"' << c.text << '"';
    }
}

TEST(ByteToHex, FirstDigitInLowByte) {
    // With the high half's digit in the low byte, storing the result as a 16-bit value on a
    // little-endian machine writes "AF" in reading order.
    EXPECT_EQ(ByteToHex(0xAF, true), 'A' | 'F' << 8);
    EXPECT_EQ(ByteToHex(0xAF, false), 'a' | 'f' << 8);
    EXPECT_EQ(ByteToHex(0x05, true), '0' | '5' << 8);
}

TEST(SkipBlanks, SpacesAndTabsOnly) {
    // Space, tab and space are skipped and the CR stops the cursor at 3, so skipping blanks cannot
    // cross a line end.
    const char* text = " \t \r\nx";
    const char* cursor = text;
    SkipBlanks(cursor);
    EXPECT_EQ(cursor, text + 3);
}

TEST(MatchKeyword, CaseAndAdvance) {
    const char* text = "Content-Length: 5";
    const char* cursor = text;
    // The third argument turns on case folding and the fourth lets a match move the cursor. This
    // call fails on 'C' against 'c'; the next one matches but only peeks.
    EXPECT_FALSE(MatchKeyword(cursor, "content-length:", false, true));
    EXPECT_TRUE(MatchKeyword(cursor, "content-length:", true, false));
    EXPECT_EQ(cursor, text);
    EXPECT_TRUE(MatchKeyword(cursor, "content-length:", true, true));
    EXPECT_EQ(cursor, text + 15);
    const char* shorter = "conte";
    EXPECT_FALSE(MatchKeyword(shorter, "content", true, true)); // the text ends first
    EXPECT_EQ(*shorter, 'c');
    // Only A-Z fold: a byte above 127 is compared as it is.
    const char* high = "\xC9X";
    // 0xC9 and 0xE9 are the two cases of one letter in Latin-1, so folding beyond ASCII would
    // match here. The failed call also leaves the cursor where the next call needs it.
    EXPECT_FALSE(MatchKeyword(high, "\xE9x", true, true));
    EXPECT_TRUE(MatchKeyword(high, "\xC9x", true, true));
}

TEST(MatchKeywordList, FirstMatchWins) {
    // Names are separated by zeros, and the literal's own final zero leaves an empty name at the
    // end. "ABC" stops at "ab" with index 0 and moves 2, so a name placed after its own prefix is
    // not reached.
    const char list[] = "ab\0abc\0x\0";
    struct S_row {
        const char* text;
        int index;
        int consumed;
    };
    const S_row rows[] = {{"ABC", 0, 2}, {"xyz", 2, 1}, {"q", -1, 0}, {"", -1, 0}};
    for (const S_row& r : rows) {
        const char* cursor = r.text;
        EXPECT_EQ(MatchKeywordList(cursor, list), r.index) << r.text;
        EXPECT_EQ(cursor - r.text, r.consumed) << r.text;
    }
}

struct S_token_case {
    const char* text;
    const char* delimiters;
    bool ok;
    const char* token;
    int consumed;
};

TEST(ReadToken, Table) {
    // The delimiter set decides where a token ends: '/' belongs to it under kRfc822Specials but
    // ends it under kParamNameDelimiters, and a space ends "a" yet stays inside "x y" with
    // kPhraseDelimiters. A text that is empty or starts with a delimiter has no token, which
    // counts as failure.
    const S_token_case cases[] = {
        {"text/html;x", kRfc822Specials, true, "text/html", 9},
        {"vnd.x", kRfc822Specials, true, "vnd", 3},
        {"a b", kRfc822Specials, true, "a", 1},
        {"caf\xE9!", kRfc822Specials, true, "caf\xE9!", 5}, // bytes above 127 belong to tokens
        {"ab\x01"
         "c",
         kRfc822Specials, true, "ab", 2}, // control characters end one
        {"a\x7F", kRfc822Specials, true, "a", 1},
        {";x", kRfc822Specials, false, "", 0},
        {"", kRfc822Specials, false, "", 0},
        {"text/html", kParamNameDelimiters, true, "text", 4},
        {"utf-8; x", kParamValueDelimiters, true, "utf-8", 5},
        {"\"q\" rest", kParamValueDelimiters, true, "\"q\"", 3},
        {"host:80/x", kHostDelimiters, true, "host", 4},
        {"a=b", kEntityNameDelimiters, true, "a", 1},
        {"x y(z", kPhraseDelimiters, true, "x y", 3},
    };
    for (const S_token_case& c : cases) {
        const char* cursor = c.text;
        Cstr_c out("old");
        EXPECT_EQ(ReadToken(cursor, out, c.delimiters), c.ok) << c.text;
        EXPECT_EQ(cursor - c.text, c.consumed) << c.text;
        EXPECT_STREQ(out.Text(), c.ok ? c.token : "old") << c.text;
    }
}

TEST(ReadQuoted, Table) {
    // The count includes the quotes, so "ab" in quotes moves 4. An empty quoted text succeeds with
    // an empty result, which sets it apart from a missing opening quote. A backslash does not
    // protect the quote after it.
    const S_token_case cases[] = {
        {"\"ab\"c", nullptr, true, "ab", 4},   {"\"\"", nullptr, true, "", 2},
        {"\"open", nullptr, true, "open", 5},  // unterminated: to the end
        {"\"a\\\"b", nullptr, true, "a\\", 4}, // no escapes
        {"x\"a\"", nullptr, false, "", 0},
    };
    for (const S_token_case& c : cases) {
        const char* cursor = c.text;
        Cstr_c out("old");
        EXPECT_EQ(ReadQuoted(cursor, out, '"'), c.ok) << c.text;
        EXPECT_EQ(cursor - c.text, c.consumed) << c.text;
        EXPECT_STREQ(out.Text(), c.ok ? c.token : "old") << c.text;
    }
    const char* text = "'x'";
    const char* cursor = text;
    Cstr_c out;
    EXPECT_TRUE(ReadQuoted(cursor, out, '\''));
    EXPECT_STREQ(out.Text(), "x");
    // The space would end a plain token, so getting "a b" proves that the quoted form was chosen.
    cursor = "\"a b\";c";
    EXPECT_TRUE(ReadTokenOrQuoted(cursor, out, kRfc822Specials));
    EXPECT_STREQ(out.Text(), "a b");
    EXPECT_TRUE(ReadTokenOrQuoted(cursor = "chunked\r\n", out, kRfc822Specials));
    EXPECT_STREQ(out.Text(), "chunked");
}

} // namespace
