// The shared strings of both widths: empty forms, sharing and copy-on-write, slicing, search,
// case, width conversion, comparison and the fatal slicing texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/core/str.h"

namespace {

// A string of either width from 8-bit text, each byte widened without sign.
template <typename T> Cstr<T> Make(const char* text) {
    // The text ends at its first zero byte, so a string with a zero inside can't be made this way.
    std::basic_string<T> s;
    for (const char* p = text; *p; ++p)
        s += T(static_cast<unsigned char>(*p));
    return Cstr<T>(s.c_str());
}

// Goes by Length and not by the terminator, so a wrong length shows in the comparison. Units above
// 0xFF lose their high byte, which makes it fit for 8-bit content alone.
template <typename T> std::string Narrow(const Cstr<T>& s) {
    std::string out;
    for (unsigned i = 0; i < s.Length(); ++i)
        out += char(s.Text()[i]);
    return out;
}

// Counts the text blocks that come and go from the probe's creation on.
template <typename T> struct C_block_probe {
    // The count is taken when the probe is made, so it must be declared before the strings it is
    // to count. Strings that already live then are left out, and if one of them goes, New falls by
    // one.
    int base = Cstr<T>::LiveBlockCount();
    int New() const { return Cstr<T>::LiveBlockCount() - base; }
};

template <typename T> class StrTest : public testing::Test {};
using Widths = testing::Types<char, char16_t>;
TYPED_TEST_SUITE(StrTest, Widths);

TYPED_TEST(StrTest, EmptyFormsAreAlike) {
    using S = Cstr<TypeParam>;
    const TypeParam empty_text[1] = {};
    C_block_probe<TypeParam> probe;
    S null_form;
    S empty_block(empty_text);
    EXPECT_EQ(probe.New(), 1); // "" makes a block of length 0, null none
    S from_buffer;
    // Length 0 gives the form without a block, although the pointer is to real text. The temporary
    // lives until the end of the statement, so the pointer holds during the call.
    from_buffer.AssignBuffer(Make<TypeParam>("abc").Text(), 0);
    S assigned_null = Make<TypeParam>("x");
    // The cast gives the null pointer its character type. The assignment releases the block that
    // held "x", so the count stays at the one block of empty_block.
    assigned_null = static_cast<const TypeParam*>(nullptr);
    EXPECT_EQ(probe.New(), 1);

    for (const S* s : {&null_form, &empty_block, &from_buffer, &assigned_null}) {
        EXPECT_EQ(s->Length(), 0u);
        // Text gives a readable, terminated string even when there is no block, so callers need no
        // null check.
        ASSERT_NE(s->Text(), nullptr);
        EXPECT_EQ(s->Text()[0], 0);
        EXPECT_TRUE(*s == null_form);
        EXPECT_TRUE(*s == empty_block);
        EXPECT_TRUE(s->EqualsText(nullptr));
        EXPECT_TRUE(s->EqualsText(empty_text));
        EXPECT_EQ(s->Find('a'), -1);
        EXPECT_EQ(s->FindReverse('a'), -1);
    }
}

TYPED_TEST(StrTest, CopiesShareOneBlockUntilAWrite) {
    using S = Cstr<TypeParam>;
    C_block_probe<TypeParam> probe;
    {
        S a = Make<TypeParam>("abc");
        S b(a);
        S c;
        c = b;
        // Three strings share the block; neither construction from a string nor assignment has
        // copied the text.
        EXPECT_EQ(probe.New(), 1);
        EXPECT_EQ(a.Text(), c.Text());

        // The block has three owners, so the write first gives b a copy of its own and leaves a
        // and c on the old one.
        b.ToUpper();
        EXPECT_EQ(probe.New(), 2);
        EXPECT_EQ(Narrow(a), "abc");
        EXPECT_EQ(Narrow(b), "ABC");

        *c.CharAtWritable(1) = 'X';
        // With b and c gone to their own blocks, a is the sole owner of the first, which the
        // in-place check below relies on.
        EXPECT_EQ(probe.New(), 3);
        EXPECT_EQ(Narrow(a), "abc");
        EXPECT_EQ(Narrow(c), "aXc");

        // A sole owner changes in place.
        const TypeParam* before = a.Text();
        a.MakeUnique();
        a.ToUpper();
        EXPECT_EQ(a.Text(), before);
        EXPECT_EQ(probe.New(), 3);

        // Same text in another block is equal; a different text is not.
        EXPECT_TRUE(a == b);
        EXPECT_FALSE(a == c);
        EXPECT_FALSE(a == Make<TypeParam>("AB"));

        // The move hands the block over and leaves c empty, so no block is added.
        S moved(static_cast<S&&>(c));
        EXPECT_EQ(c.Length(), 0u);
        EXPECT_EQ(Narrow(moved), "aXc");
        EXPECT_EQ(probe.New(), 3);
    }
    EXPECT_EQ(probe.New(), 0);
}

TYPED_TEST(StrTest, CopiesPastTheSharerLimitTakeTheirOwnBlocks) {
    using S = Cstr<TypeParam>;
    C_block_probe<TypeParam> probe;
    {
        S a = Make<TypeParam>("shared");
        // With a itself there are 40001 strings. The first block takes 32767 of them, and the
        // other 7234 have a block each, which makes 7235 in all. The copies are made in order, so
        // the first one shares and the last one doesn't.
        std::vector<S> copies(40000, a);
        // The first block holds 0x7FFF sharers; every later copy has a block of its own.
        EXPECT_EQ(probe.New(), int(40000 + 1 - S::MAX_SHARERS + 1));
        EXPECT_EQ(copies.front().Text(), a.Text());
        EXPECT_NE(copies.back().Text(), a.Text());
        for (const S& s : {copies.front(), copies[S::MAX_SHARERS], copies.back()})
            EXPECT_EQ(Narrow(s), "shared");
        // Assignment takes the same way; released sharers make room again.
        S assigned;
        assigned = a;
        EXPECT_NE(assigned.Text(), a.Text());
        // This leaves 100 copies and a on the first block, far below the limit, so the next
        // assignment can share again.
        copies.resize(100);
        assigned = a;
        EXPECT_EQ(assigned.Text(), a.Text());
    }
    EXPECT_EQ(probe.New(), 0);
}

TYPED_TEST(StrTest, AssigningItsOwnTextOrItselfKeepsTheText) {
    using S = Cstr<TypeParam>;
    S s = Make<TypeParam>("hello");
    S other(s);
    // The source pointer lies inside the block that the assignment replaces, so the text has to be
    // copied before that block is let go. The call to AssignBuffer below does the same from the
    // middle of the text.
    s = s.Text();
    EXPECT_EQ(Narrow(s), "hello");
    s.AssignBuffer(s.Text() + 1, 3);
    EXPECT_EQ(Narrow(s), "ell");
    S& alias = s;
    s = alias;
    EXPECT_EQ(Narrow(s), "ell");
    // The other owner of the first block must not notice any of these changes.
    EXPECT_EQ(Narrow(other), "hello");
}

TYPED_TEST(StrTest, BufferWithoutCharactersIsFilledByTheCaller) {
    Cstr<TypeParam> s;
    // A null buffer with a length reserves the characters without setting them, so they have to be
    // written before they are read.
    s.AssignBuffer(nullptr, 4);
    ASSERT_EQ(s.Length(), 4u);
    for (unsigned i = 0; i < 4; ++i)
        *s.CharAtWritable(i) = TypeParam('w' + i);
    EXPECT_EQ(Narrow(s), "wxyz");
    // The loop wrote indexes 0 to 3, so this terminator was put there by AssignBuffer.
    EXPECT_EQ(s.Text()[4], 0);
}

TYPED_TEST(StrTest, LengthsAreCutAtTheLongestString) {
    // 0x10005 characters are 6 more than the longest string of 0xFFFF holds; the excess is dropped
    // without an error.
    std::basic_string<TypeParam> longer(0x10005, TypeParam('q'));
    Cstr<TypeParam> s(longer.c_str());
    EXPECT_EQ(s.Length(), 0xFFFFu);
    // 0x10000 is the smallest length that is too long, and its low 16 bits are 0. The cut must
    // come before any narrowing, or the string would end up empty.
    s.AssignBuffer(longer.c_str(), 0xFFFF + 1);
    EXPECT_EQ(s.Length(), 0xFFFFu);
    EXPECT_EQ(s.Text()[0xFFFF], 0);
}

TYPED_TEST(StrTest, SlicesAtTheBoundaries) {
    using S = Cstr<TypeParam>;
    const S s = Make<TypeParam>("abcdef");
    struct Row {
        const char* what;
        std::function<S(const S&)> slice;
        const char* expected;
    };
    // The position may equal the length, so Mid(6) and Mid(6, 0) are valid and give an empty
    // string. One step further is fatal, as the last test shows.
    const Row rows[] = {
        {"Left(6)", [](const S& x) { return x.Left(6); }, "abcdef"},
        {"Left(2)", [](const S& x) { return x.Left(2); }, "ab"},
        {"Left(0)", [](const S& x) { return x.Left(0); }, ""},
        {"Right(6)", [](const S& x) { return x.Right(6); }, "abcdef"},
        {"Right(2)", [](const S& x) { return x.Right(2); }, "ef"},
        {"Mid(0)", [](const S& x) { return x.Mid(0); }, "abcdef"},
        {"Mid(4)", [](const S& x) { return x.Mid(4); }, "ef"},
        {"Mid(6)", [](const S& x) { return x.Mid(6); }, ""},
        {"Mid(2, 4)", [](const S& x) { return x.Mid(2, 4); }, "cdef"},
        {"Mid(1, 2)", [](const S& x) { return x.Mid(1, 2); }, "bc"},
        {"Mid(6, 0)", [](const S& x) { return x.Mid(6, 0); }, ""},
    };
    for (const Row& r : rows) {
        // A new probe for each row counts the slice's result alone. A full-length slice such as
        // Left(6) also counts 1: it has a block of its own and doesn't share that of s.
        C_block_probe<TypeParam> probe;
        S got = r.slice(s);
        EXPECT_EQ(Narrow(got), r.expected) << r.what;
        // An empty slice is the null string: no block.
        EXPECT_EQ(probe.New(), r.expected[0] ? 1 : 0) << r.what;
    }
    EXPECT_EQ(Narrow(s), "abcdef");
}

TYPED_TEST(StrTest, FindsFirstAndLastOccurrence) {
    const auto s = Make<TypeParam>("abcabc");
    EXPECT_EQ(s.Find('b'), 1);
    EXPECT_EQ(s.FindReverse('b'), 4);
    EXPECT_EQ(s.Find('z'), -1);
    EXPECT_EQ(s.FindReverse('z'), -1);
}

TEST(Str, FindComparesSignedBytesAndUnsignedUnits) {
    // Where char is signed, the byte 0xE9 is stored as -23, so a search for 233 doesn't find it.
    // Wide units are unsigned and match their plain value.
    Cstr_c narrow("x\xE9");
    EXPECT_EQ(narrow.Find(char(0xE9)), 1);
    EXPECT_EQ(narrow.Find(0xE9), -1);
    Cstr_w wide(u"x\u00E9\u20AC");
    EXPECT_EQ(wide.Find(0xE9), 1);
    EXPECT_EQ(wide.FindReverse(0x20AC), 2);
}

TEST(Str, CaseChangesOnlyAsciiLetters) {
    // The characters @, [, ` and { stand directly before and after the two ranges of letters, so a
    // bound that is off by one would change them.
    Cstr_c narrow("aZ@[`{\xC9\xE9");
    narrow.ToUpper();
    EXPECT_STREQ(narrow.Text(), "AZ@[`{\xC9\xE9");
    narrow.ToLower();
    EXPECT_STREQ(narrow.Text(), "az@[`{\xC9\xE9");
    // The low byte of U+0141 is 0x41, the code of 'A'. It must stay as it is, so the whole unit
    // has to be tested and not its low byte.
    Cstr_w wide(u"aZ\u00C9\u00E9\u0141");
    wide.ToUpper();
    EXPECT_EQ(std::u16string(wide.Text()), u"AZ\u00C9\u00E9\u0141");
    wide.ToLower();
    EXPECT_EQ(std::u16string(wide.Text()), u"az\u00C9\u00E9\u0141");
    EXPECT_EQ(ToLower(u'\u0141'), u'\u0141');
    EXPECT_EQ(ToUpper('q'), 'Q');
}

TEST(Str, ConvertsBetweenWidths) {
    Cstr_c narrow;
    // Units up to 0xFF become the byte of the same value, and larger ones the given substitute.
    // Plain truncation would turn U+0100 below into 0 and end the string there.
    narrow.AssignOtherWidth(u"a\u00E9\u20AC", '?');
    EXPECT_STREQ(narrow.Text(), "a\xE9?");
    narrow.AssignOtherWidth(u"\u0100", '#');
    EXPECT_STREQ(narrow.Text(), "#");
    narrow.AssignOtherWidth(nullptr, '?');
    EXPECT_EQ(narrow.Length(), 0u);

    std::string high;
    std::u16string expected;
    // Each high byte must widen without its sign: 0x80 becomes U+0080 and not U+FF80.
    for (int b = 0x80; b <= 0xFF; ++b) {
        high += char(b);
        expected += char16_t(b);
    }
    Cstr_w wide(high.c_str());
    EXPECT_EQ(std::u16string(wide.Text()), expected);
    wide.AssignOtherWidth(nullptr);
    EXPECT_EQ(wide.Length(), 0u);
}

TEST(Str, ArraysAreDestroyedAndFreed) {
    C_block_probe<char16_t> probe;
    Cstr_w* names = new Cstr_w[3];
    names[0] = u"a";
    // Two of the three names share the block of "a", so two blocks are alive for three strings.
    names[2] = names[0];
    names[1] = u"b";
    EXPECT_EQ(probe.New(), 2);
    // Both blocks go only if each element's destructor runs: the one for "a" needs two releases.
    Cstr_w::DeleteArray(names);
    EXPECT_EQ(probe.New(), 0);
}

TEST(StrDeathTest, FatalTexts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Row {
        std::function<void()> call;
        const char* expected;
    };
    // For Mid(5, 0xFFFFFFFF) a 32-bit sum would be 4, which is within the length of 6, so the
    // check must not rest on that sum. Mid(2, 5) fails because 2 + 5 is 7, and its message names
    // the position, not the count.
    const Row rows[] = {
        {[] { Cstr_c("abcdef").Left(7); }, "Fatal error: Cstr::Left bad len \\(7\\)"},
        {[] { Cstr_w(u"abcdef").Right(7); }, "Fatal error: Cstr::Right bad len \\(7\\)"},
        {[] { Cstr_c("abcdef").Mid(7); }, "Fatal error: Cstr::Mid bad pos \\(7\\)"},
        {[] { Cstr_w(u"abcdef").Mid(2, 5); }, "Fatal error: Cstr::Mid bad pos \\(2\\)"},
        // n so large that position + n wraps around to a small number.
        {[] { Cstr_c("abcdef").Mid(5, 0xFFFFFFFFu); }, "Fatal error: Cstr::Mid bad pos \\(5\\)"},
        {[] { Cstr_c().Left(1); }, "Fatal error: Cstr::Left bad len \\(1\\)"},
        {[] {
             // The string is read after its parameter is given, so the format has been worked out
             // by then, whichever of the two steps does it.
             Cstr_c s;
             s.Format("#5") << 1;
             s.Length();
         },
         "Fatal error: C_xstr: # without matching % in format string\n"},
        {[] {
             Cstr_w s;
             s.Format(u"#000000000000000000000000000000000000000000000000000000000000%") << 1;
             s.Text();
         },
         "Fatal error: C_xstr: format params too long\n"},
    };
    for (const Row& r : rows)
        EXPECT_EXIT(r.call(), testing::ExitedWithCode(1), r.expected) << r.expected;
}

} // namespace
