// The '%' formatter of both string widths: the format rules as one table, parameter lists that
// outgrow the inline area, and pending formats that are chained, dropped or copied.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "base/core/str.h"

namespace {

// One formatter parameter as plain data, so that a table row can mix types. kind says which field
// is valid: text, wide, or n for the characters and integers. The texts are not copied and must
// outlive the row.
struct P {
    enum E_kind { CHAR, WIDE_CHAR, INT, UNSIGNED, TEXT, WIDE_TEXT } kind;
    // 64 bits hold both INT_MIN and 4294967295 unchanged; the cast in Add restores the original
    // type.
    int64_t n = 0;
    const char* text = nullptr;
    const char16_t* wide = nullptr;
};
P Ch(char c) {
    return {P::CHAR, c};
}
P Wc(char16_t c) {
    return {P::WIDE_CHAR, c};
}
P I(int v) {
    return {P::INT, v};
}
P U(unsigned v) {
    return {P::UNSIGNED, v};
}
P Tx(const char* t) {
    return {P::TEXT, 0, t};
}
P Wt(const char16_t* t) {
    return {P::WIDE_TEXT, 0, nullptr, t};
}

// The casts pick the operator<< overload under test; passing n as it is would lose the difference
// between characters, signed and unsigned numbers.
template <typename T> void Add(Cstr<T>& s, const P& p) {
    switch (p.kind) {
    case P::CHAR:
        s << char(p.n);
        break;
    case P::WIDE_CHAR:
        s << char16_t(p.n);
        break;
    case P::INT:
        s << int(p.n);
        break;
    case P::UNSIGNED:
        s << unsigned(p.n);
        break;
    case P::TEXT:
        s << p.text;
        break;
    case P::WIDE_TEXT:
        s << p.wide;
        break;
    }
}

// 16-bit text in the width T; narrowing keeps the low byte (all narrowed texts here are below 256).
template <typename T> std::basic_string<T> In(const char16_t* text) {
    std::basic_string<T> out;
    // Stops at the first zero, so a text with an embedded zero can't be expressed in the table.
    for (const char16_t* p = text; *p; ++p)
        out += T(*p);
    return out;
}

// Bit flags: BOTH is NARROW | WIDE, and FormatTable tests each bit by itself.
enum : int { NARROW = 1, WIDE = 2, BOTH = 3 };

// A row is written once in 16-bit text and narrowed with In for the 8-bit run. Characters above
// 255 in the format or the expected text therefore need a row marked WIDE only.
struct Row {
    int widths;
    const char16_t* initial; // the string's text before formatting
    const char16_t* format;  // null: parameters only
    std::vector<P> params;
    const char16_t* expected;
};

// Builds the string in the order a caller would: text, format, then parameters. The converted
// format is a temporary that is gone before the first parameter arrives, so Format must keep its
// own copy. Text() and Length() may be evaluated in either order, so each has to resolve the
// pending format by itself.
template <typename T> std::basic_string<T> FormatRow(const Row& r) {
    Cstr<T> s;
    if (r.initial)
        s = In<T>(r.initial).c_str();
    if (r.format)
        s.Format(In<T>(r.format).c_str());
    for (const P& p : r.params)
        Add(s, p);
    return std::basic_string<T>(s.Text(), s.Length());
}

TEST(Xstr, FormatTable) {
    // 58 modifiers are allowed: 57 fills and the width.
    const std::u16string many_modifiers = u"#" + std::u16string(57, u'0') + u"3%";
    // The width counts the sign, and the fill goes between sign and digits: -12 with #05% gives
    // "-0012". A zero after a digit sets the fill and does not extend the width, so #20% is width
    // 2 with zeros ("07") and #10% is width 1 ("7"). Of several fills the last one counts. A
    // number wider than the width is printed whole.
    const Row rows[] = {
        {BOTH, nullptr, u"%:#02%", {I(5), I(7)}, u"5:07"},
        {BOTH, nullptr, u"%:#02%", {I(12), I(30)}, u"12:30"},
        {BOTH, nullptr, u"#03%", {I(-5)}, u"-05"},
        {BOTH, nullptr, u"#03%", {I(1234)}, u"1234"},
        {BOTH, nullptr, u"#05%", {I(-12)}, u"-0012"},
        {BOTH, nullptr, u"#5%", {I(-12)}, u"-  12"},
        {BOTH, nullptr, u"#10%", {I(7)}, u"7"},
        {BOTH, nullptr, u"#20%", {I(7)}, u"07"},
        {BOTH, nullptr, u"#0 3%", {U(7)}, u"  7"},
        {BOTH, nullptr, u"#x2y%", {I(7)}, u" 7"},
        {BOTH, nullptr, u"#%", {I(-7)}, u"-7"},
        {BOTH, nullptr, u"%", {I(INT_MIN)}, u"-2147483648"},
        {BOTH, nullptr, u"#012%", {I(INT_MIN)}, u"-02147483648"},
        {BOTH, nullptr, u"%", {I(0)}, u"0"},
        {BOTH, nullptr, many_modifiers.c_str(), {I(5)}, u"005"},
        {BOTH, nullptr, u"% (%)", {Tx("abc"), U(4294967295u)}, u"abc (4294967295)"},
        {BOTH, nullptr, u"font%x%_x.pcx", {I(12), I(16)}, u"font12x16_x.pcx"},
        {BOTH, nullptr, u"[#02%:#02%.#03%]", {I(1), I(2), I(3)}, u"[01:02.003]"},
        {BOTH, nullptr, u"%.%KB", {I(1), I(5)}, u"1.5KB"},
        {BOTH, nullptr, u"100%%", {}, u"100%"},
        {BOTH, nullptr, u"##%", {I(3)}, u"#3"},
        // Modifiers touch integers only.
        {BOTH, nullptr, u"#05%|#05%", {Tx("ab"), Ch('z')}, u"ab|z"},
        // A placeholder without a parameter ends the output; leftovers are appended.
        {BOTH, nullptr, u"a%b", {}, u"a"},
        {BOTH, nullptr, u"%-%=", {I(1)}, u"1-"},
        {BOTH, nullptr, u"x#5", {}, u"x"},
        {BOTH, nullptr, u"%", {I(1), I(2)}, u"12"},
        {BOTH, nullptr, u"", {I(4), Tx("t")}, u"4t"},
        {BOTH, nullptr, u"%", {}, u""},
        {BOTH, u"old", u"n%", {I(1)}, u"n1"},
        {BOTH, u"x", nullptr, {I(7)}, u"x7"},
        {BOTH, u"x", nullptr, {Tx("y"), Ch('z'), U(1), I(-1)}, u"xyz1-1"},
        // Characters and texts of the other width are converted.
        {NARROW, nullptr, u"%", {Wc(u'\u0141')}, u"A"},
        {NARROW, nullptr, u"<%>", {Wt(u"\u0141b")}, u"<Ab>"},
        {NARROW, nullptr, u"%|%", {Ch('\xE9'), Tx("\xE9")}, u"\u00E9|\u00E9"},
        {WIDE, nullptr, u"%", {Ch('\xE9')}, u"\u00E9"},
        {WIDE, nullptr, u"<%>", {Tx("\xE9t")}, u"<\u00E9t>"},
        {WIDE, nullptr, u"%|%", {Wc(u'\u20AC'), Wt(u"\u20AC\u00E9")}, u"\u20AC|\u20AC\u00E9"},
    };
    // Rows have no name, so the index in the message is what identifies a failing one.
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        std::string where = "row " + std::to_string(i);
        if (r.widths & NARROW) {
            EXPECT_EQ(FormatRow<char>(r), In<char>(r.expected)) << where << " (8-bit)";
        }
        if (r.widths & WIDE) {
            EXPECT_EQ(FormatRow<char16_t>(r), std::u16string(r.expected)) << where << " (16-bit)";
        }
    }
}

// Holds no state; it exists to run each typed test once for char and once for char16_t.
template <typename T> class XstrWidthTest : public testing::Test {};
using Widths = testing::Types<char, char16_t>;
TYPED_TEST_SUITE(XstrWidthTest, Widths);

// Lists from a few entries (inline area) to many (the heap area grown several times).
TYPED_TEST(XstrWidthTest, LongParameterListsFormatInOrder) {
    using T = TypeParam;
    for (int count : {5, 6, 7, 12, 30, 100}) {
        // Both strings get the same parameters. One places them through "%,", the other has no
        // format and must simply join them.
        Cstr<T> with_format, without_format;
        std::basic_string<T> format, expected;
        for (int i = 0; i < count; ++i)
            format += In<T>(u"%,");
        with_format.Format(format.c_str());
        std::vector<std::string> texts;
        // Lengths run from 0 to 40 and differ between neighbours: i = 1 gives seven times 'b', and
        // i = 82 gives an empty text, since 82 * 7 = 574 is a multiple of 41.
        for (int i = 0; i < count; ++i)
            texts.push_back(std::string(size_t(i * 7 % 41), char('a' + i % 26)));
        for (int i = 0; i < count; ++i) {
            // Every third parameter is a text, the others are numbers such as -7 for i = 0 and
            // 1993 for i = 2.
            std::string piece = (i % 3 == 1) ? texts[i] : std::to_string(i * 1000 - 7);
            if (i % 3 == 1) {
                with_format << texts[i].c_str();
                without_format << texts[i].c_str();
            } else {
                with_format << (i * 1000 - 7);
                without_format << (i * 1000 - 7);
            }
            for (char c : piece)
                expected += T(c);
            expected += T(',');
        }
        // No piece contains a comma, so removing the commas leaves exactly the joined parameters.
        std::basic_string<T> plain;
        for (T c : expected)
            if (c != ',')
                plain += c;
        EXPECT_EQ(std::basic_string<T>(with_format.Text()), expected) << count;
        EXPECT_EQ(std::basic_string<T>(without_format.Text()), plain) << count;
    }
}

TYPED_TEST(XstrWidthTest, FormatAndTextsAreCopiedWhenAdded) {
    using T = TypeParam;
    char text[] = "first";
    Cstr<T> s;
    s.Format(In<T>(u"<%>").c_str()) << text;
    // Changes the buffer while the format is still pending; a stored pointer would show up as
    // "<Xirst>".
    text[0] = 'X';
    EXPECT_EQ(std::basic_string<T>(s.Text()), In<T>(u"<first>"));
    // A string may be given its own text as the format.
    s.Format(s.Text()) << 2;
    // Format read from the block it is about to replace, so it must copy the text before letting
    // go of it. "<first>" has no placeholder, and the 2 is appended.
    EXPECT_EQ(std::basic_string<T>(s.Text()), In<T>(u"<first>2"));
}

TYPED_TEST(XstrWidthTest, AppendFormatChainsOntoTheResult) {
    using T = TypeParam;
    Cstr<T> s = In<T>(u"a").c_str();
    // Nothing reads the string between the calls, so each AppendFormat has to resolve the one
    // before it: "a", then "a1b", then "a1b<2>". The null format adds its parameter without any
    // text around it.
    s.AppendFormat(In<T>(u"%b").c_str()) << 1;
    s.AppendFormat(In<T>(u"<%>").c_str()) << 2;
    s.AppendFormat(nullptr) << 3;
    EXPECT_EQ(std::basic_string<T>(s.Text()), In<T>(u"a1b<2>3"));
}

TYPED_TEST(XstrWidthTest, AssignmentDropsAPendingFormat) {
    using T = TypeParam;
    const std::basic_string<T> prev = In<T>(u"prev");
    // Baseline for the leak check at the end; the block scope below destroys both strings before
    // the comparison.
    int base = Cstr<T>::LiveBlockCount();
    {
        Cstr<T> s = prev.c_str();
        s.AppendFormat(In<T>(u"%").c_str());
        for (int i = 0; i < 20; ++i)
            s << "a parameter long enough to need the heap area";
        // Discards the format and its twenty parameters, including the heap area, and leaves the
        // text as it was before AppendFormat.
        s.DropXstr();
        EXPECT_EQ(std::basic_string<T>(s.Text()), prev);

        s.Format(In<T>(u"%").c_str()) << 1;
        // Assigning while a format is pending must throw the format away; otherwise the 1 would
        // appear in the text or its parameters would leak.
        s = In<T>(u"z").c_str();
        EXPECT_EQ(std::basic_string<T>(s.Text()), In<T>(u"z"));

        // A copy resolves the source and shares its text.
        s.Format(In<T>(u"%").c_str()) << 3;
        Cstr<T> copy(s);
        // Compares addresses, not contents: the copy has to point at the same text block.
        EXPECT_EQ(copy.Text(), s.Text());
        EXPECT_EQ(std::basic_string<T>(copy.Text()), In<T>(u"3"));

        s.Format(In<T>(u"%").c_str()) << 4;
        // Length() must not bring back the dropped 4.
        s.Clear();
        EXPECT_EQ(s.Length(), 0u);
    }
    EXPECT_EQ(Cstr<T>::LiveBlockCount(), base);
}

TYPED_TEST(XstrWidthTest, ResultIsCutAtTheLongestString) {
    using T = TypeParam;
    std::string big(0xFFFF, 'b');
    Cstr<T> s = In<T>(u"ab").c_str();
    // 2 + 65535 characters are two more than a string can hold. The start is kept and the last two
    // are lost, with no failure reported.
    s << big.c_str();
    EXPECT_EQ(s.Length(), 0xFFFFu);
    EXPECT_EQ(s.Text()[2], T('b'));
}

} // namespace
