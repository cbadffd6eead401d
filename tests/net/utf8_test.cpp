// UTF-8 decoding and encoding: malformed input, the bounds of the text, surrogate pairs.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>

#include "net/text/utf8.h"

namespace {

std::u16string Units(const C_vector<char16_t>& v) {
    return std::u16string(v.Begin(), v.End());
}

std::string Hex(const std::string& bytes) {
    std::string s;
    char b[4];
    for (unsigned char c : bytes) {
        snprintf(b, sizeof b, "%02X ", c);
        s += b;
    }
    return s;
}

struct S_case {
    std::string bytes;
    std::u16string expected;
    bool ok;
};

const S_case kCases[] = {
    {"abc", u"abc", true},
    {"\xC3\xA9", u"\u00E9", true},
    {"\xA9", u"\u00A9", true}, // a stray continuation byte is its Latin-1 character
    {"\xE2\x82\xAC", u"\u20AC", true},
    {"\xC3\x41z", u" z", false}, // the 'A' ends the sequence and is lost
    {"a\x01\x08\x0B\x0C\x0E\x1F"
     "b",
     u"ab", true},
    {"\t\n\r", u"\t\n\r", true},
    {"\xC0\x80", u" ", false}, // overlong zero
    {"\xC0\xAF", u"/", true},  // overlong but printable
    {"\xF0\x9F\x98\x80", u"\U0001F600", true},
    {"\xF4\x8F\xBF\xBF", u"\U0010FFFF", true},
    {"\xED\xA0\xBD\xED\xB8\x80", u"\U0001F600", true}, // the 3-byte halves of older writers
    {"\xF8\x88\x80\x80\x80", u" ", false},             // 5 bytes: 0x200000 cut to 16 bits is 0, a space
    {"abc\xC3", u"abc", false},
    {"\xE2\x82", u"", false},
    {"\xF0\x9F\x98", u"", false},
};

TEST(Utf8ToWide, Table) {
    for (const S_case& c : kCases) {
        const std::u16string& expected = c.expected;
        C_vector<char16_t> out;
        bool ok = Utf8ToWide(c.bytes.c_str(), out);
        EXPECT_EQ(Units(out), expected) << Hex(c.bytes);
        EXPECT_EQ(ok, c.ok) << Hex(c.bytes);

        // The same units one per 16-bit unit, and the counted form.
        std::u16string wide(c.bytes.begin(), c.bytes.end());
        for (char16_t& u : wide)
            u &= 0xFF;
        C_vector<char16_t> out_w;
        EXPECT_EQ(Utf8ToWide(wide.c_str(), out_w), c.ok) << Hex(c.bytes);
        EXPECT_EQ(Units(out_w), expected) << Hex(c.bytes);
        C_vector<char16_t> out_n;
        EXPECT_EQ(Utf8ToWide(c.bytes.data(), int(c.bytes.size()), out_n), c.ok) << Hex(c.bytes);
        EXPECT_EQ(Units(out_n), expected) << Hex(c.bytes);
    }
}

TEST(Utf8ToWide, AppendsToWhatIsThere) {
    C_vector<char16_t> out;
    out.PushBack(u'x');
    EXPECT_TRUE(Utf8ToWide("y", out));
    EXPECT_EQ(Units(out), u"xy");
}

TEST(Utf8ToWide, NeverReadsPastTheText) {
    // Heap blocks of exactly the text, so AddressSanitizer sees any read beyond.
    for (const char* bytes : {"\xE2\x82", "\xC3", "\xF0\x9F\x98", "a\xFC\x80"}) {
        size_t n = strlen(bytes);
        char* block = new char[n + 1];
        memcpy(block, bytes, n + 1);
        C_vector<char16_t> out;
        EXPECT_FALSE(Utf8ToWide(block, out)) << Hex(bytes);
        delete[] block;

        char* counted = new char[n];
        memcpy(counted, bytes, n);
        C_vector<char16_t> out_n;
        EXPECT_FALSE(Utf8ToWide(counted, int(n), out_n)) << Hex(bytes);
        delete[] counted;

        char16_t* wide = new char16_t[n + 1];
        for (size_t i = 0; i <= n; ++i)
            wide[i] = uint8_t(bytes[i]);
        C_vector<char16_t> out_w;
        EXPECT_FALSE(Utf8ToWide(wide, out_w)) << Hex(bytes);
        delete[] wide;
    }
}

TEST(Utf8ToWide, CountedFormStopsAtZeroAndLength) {
    const char bytes[] = {'a', 'b', 0, 'c'};
    C_vector<char16_t> out;
    EXPECT_TRUE(Utf8ToWide(bytes, 4, out));
    EXPECT_EQ(Units(out), u"ab");
    C_vector<char16_t> cut;
    EXPECT_TRUE(Utf8ToWide("abc", 2, cut));
    EXPECT_EQ(Units(cut), u"ab");
}

TEST(Utf8ToWide, WideUnitsAboveByteRangeAreKept) {
    const char16_t text[] = {0x20AC, 0xC3, 0xA9, 0x0141, 0};
    C_vector<char16_t> out;
    EXPECT_TRUE(Utf8ToWide(text, out));
    EXPECT_EQ(Units(out), u"\u20AC\u00E9\u0141");
    // A unit above 0xFF is no continuation.
    const char16_t broken[] = {0xC3, 0x01A9, 0};
    C_vector<char16_t> out_b;
    EXPECT_FALSE(Utf8ToWide(broken, out_b));
}

// The encoder against glibc for every BMP character, and each decodes back to itself.
TEST(EncodeUtf8Char, MatchesIconvOverTheBmp) {
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    ASSERT_NE(cd, iconv_t(-1));
    for (uint32_t c = 1; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        char in[2] = {char(c & 0xFF), char(c >> 8)};
        char ref[8] = {};
        char* ip = in;
        char* op = ref;
        size_t il = 2, ol = sizeof ref;
        ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), size_t(-1));
        char mine[4];
        int n = EncodeUtf8Char(char16_t(c), mine);
        ASSERT_EQ(n, int(sizeof ref - ol)) << c;
        ASSERT_EQ(std::string(mine, size_t(n)), std::string(ref, size_t(n))) << c;
        ASSERT_EQ(mine[n], 0) << c;
        if (c >= 32) {
            C_vector<char16_t> back;
            ASSERT_TRUE(Utf8ToWide(mine, back)) << c;
            ASSERT_EQ(back.Count(), 1) << c;
            ASSERT_EQ(back[0], c);
        }
    }
    iconv_close(cd);
}

} // namespace
