// Appending to strings, masking, and 16-bit text to UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "net/text/string_edit.h"
#include "net/text/utf8.h"

namespace {

// Checks three edits of the string types by reading the strings back: a bounded append, an
// overwrite with asterisks and an encoder that writes behind existing bytes. Where a copy was
// taken before an edit, the copy is read too, because an edit must not show through it.
TEST(AppendText, JoinsAndKeepsTheLimit) {
    Cstr_c s;
    AppendText(s, "ab", 2);
    AppendText(s, "cdef", 2);
    AppendText(s, "x", 0);
    EXPECT_STREQ(s.Text(), "abcd");
    Cstr_c shared = s;
    AppendText(s, "!", 1);
    EXPECT_STREQ(shared.Text(), "abcd") << "a copy is not changed";

    // 0xFFF0 is 15 short of 0xFFFF, so only 15 of the next 100 characters fit and the single one
    // after them is dropped.
    std::string big(0xFFF0, 'a');
    Cstr_c full;
    AppendText(full, big.data(), unsigned(big.size()));
    AppendText(full, big.data(), 100);
    EXPECT_EQ(full.Length(), 0xFFFFu);
    AppendText(full, "z", 1);
    EXPECT_EQ(full.Length(), 0xFFFFu);
    EXPECT_EQ(*full.CharAt(0xFFFE), 'a');
}

TEST(MaskText, EveryCharacter) {
    Cstr_w s(u"p\u00E4ss");
    Cstr_w copy = s;
    MaskText(s);
    EXPECT_TRUE(s.EqualsText(u"****"));
    EXPECT_TRUE(copy.EqualsText(u"p\u00E4ss"));
    Cstr_w empty;
    MaskText(empty);
    EXPECT_EQ(empty.Length(), 0u);
}

TEST(WideToUtf8, Table) {
    struct S_row {
        std::u16string text;
        std::string bytes;
    };
    const S_row rows[] = {
        {u"a", "a"},
        {u"\u00E9", "\xC3\xA9"},
        {u"\u20AC", "\xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {std::u16string(1, char16_t(0xD83D)) + u"x", "\xED\xA0\xBDx"}, // a lone surrogate keeps its 3 bytes
        {std::u16string(1, char16_t(0xDE00)), "\xED\xB8\x80"},
    };
    for (const S_row& r : rows) {
        // The '<' shows that the encoder appends instead of replacing.
        Cstr_c out("<");
        WideToUtf8(r.text.c_str(), out);
        EXPECT_EQ(std::string(out.Text()), "<" + r.bytes);
    }
    // Long texts go out in pieces; the result is still whole.
    std::u16string many(1000, u'\u20AC');
    // U+20AC takes 3 bytes, so 1000 of them make 3000; a character damaged at the seam of two
    // pieces would show up in the decoded text.
    Cstr_c out;
    WideToUtf8(many.c_str(), out);
    ASSERT_EQ(out.Length(), 3000u);
    C_vector<char16_t> back;
    EXPECT_TRUE(Utf8ToWide(out.Text(), back));
    EXPECT_EQ(std::u16string(back.Begin(), back.End()), many);
}

} // namespace
