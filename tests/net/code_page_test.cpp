// Code pages: the published ranges against glibc's iconv, the deliberate substitutes as tables.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <vector>

#include "net/text/code_page.h"

namespace {

// The character glibc gives for one byte of a charset; -1 when the byte is undefined there.
int IconvByte(const char* charset, uint8_t byte) {
    // The target is "UTF-16LE" and not "UTF-16": with the plain name glibc puts a byte order mark
    // first, and the count of two output bytes tested below would no longer hold.
    iconv_t cd = iconv_open("UTF-16LE", charset);
    // iconv_open reports failure as -1, not as null. The result -2 keeps an unknown charset apart
    // from an undefined byte; the table test refuses both, since it asks for a value of 0 or more.
    if (cd == iconv_t(-1))
        return -2;
    char in[1] = {char(byte)};
    unsigned char out[8];
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    // iconv counts both of these down: il to 0 once the byte is read, ol by the bytes it writes.
    size_t il = 1, ol = sizeof out;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    // Exactly one 16-bit unit must come out, so ol has to fall from 8 to 6. A byte that yields
    // nothing, or more than one unit, counts as undefined too.
    if (r == size_t(-1) || ol != sizeof out - 2)
        return -1;
    // The low byte comes first. Byte 192 of CP1251 gives 0x10, 0x04, and so 0x10 | 0x04 << 8 =
    // 0x0410; the shift binds tighter than the '|'.
    return out[0] | out[1] << 8;
}

// Both ends are included, so Range(160, 255) holds 96 values.
std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int b = from; b <= to; ++b)
        v.push_back(b);
    return v;
}

// One claim of agreement: for these bytes the page must give what iconv gives for the charset. A
// page may stand in several rows, with other bytes or a second charset, and bytes left out are not
// claimed to agree.
struct S_published {
    E_code_page page;
    const char* charset;
    std::vector<int> bytes;
};

TEST(CodePage, PublishedRangesMatchIconv) {
    std::vector<int> greek;
    for (int b = 184; b <= 255; ++b)
        if (b != 187 && b != 189 && b != 210 && b != 255) // 187, 189: see the next test; 210, 255 undefined
            greek.push_back(b);
    // Only bytes that follow the published charset belong here. A byte with a substitute of the
    // player's own goes into the tables of the next test; in this one it would fail against iconv.
    const S_published rows[] = {
        {CODE_PAGE_NONE, "ISO-8859-1", Range(160, 255)},
        {CODE_PAGE_LATIN1, "ISO-8859-1", Range(160, 255)},
        {CODE_PAGE_KOI8_R, "KOI8-R", Range(192, 255)},
        {CODE_PAGE_KOI8_R, "KOI8-R", {154, 156, 157, 158, 159, 163, 179, 191}},
        {CODE_PAGE_WINDOWS_1251, "CP1251", Range(192, 255)},
        {CODE_PAGE_WINDOWS_1251, "CP1251", {168, 170, 175, 178, 179, 184, 186, 191}},
        {CODE_PAGE_ISO_8859_5, "ISO-8859-5", Range(161, 255)},
        {CODE_PAGE_ISO_8859_2, "ISO-8859-2", {161, 163, 165, 166, 169, 170, 171, 172, 174, 175, 177, 179, 181,
                                              182, 185, 186, 187, 188, 190, 191, 192, 195, 197, 198, 200, 202,
                                              204, 207, 209, 210, 213, 216, 217, 219, 222, 224, 227, 229, 230,
                                              232, 234, 236, 239, 241, 242, 248, 249, 251, 254}},
        {CODE_PAGE_WINDOWS_1250, "CP1250", {138, 163, 165, 170, 175, 179, 185, 186, 188, 190,
                                            191, 192, 195, 197, 198, 200, 202, 204, 207, 209,
                                            210, 213, 216, 217, 219, 222, 224, 227, 229, 230,
                                            232, 234, 236, 239, 241, 242, 248, 249, 251, 254}},
        {CODE_PAGE_TURKISH, "ISO-8859-9", {208, 221, 222, 240, 253, 254}},
        {CODE_PAGE_TURKISH, "CP1254", {208, 221, 222, 240, 253, 254}},
        {CODE_PAGE_GREEK, "ISO-8859-7", greek},
    };
    for (const S_published& row : rows) {
        for (int b : row.bytes) {
            int expected = IconvByte(row.charset, uint8_t(b));
            // A negative value means that the row itself is wrong (unknown charset or undefined
            // byte), so the test stops here, before the page function is blamed for it.
            ASSERT_GE(expected, 0) << row.charset << " byte " << b;
            EXPECT_EQ(int(CodePageToUnicode(uint8_t(b), row.page)), expected)
                << "page " << row.page << " (" << row.charset << ") byte " << b;
        }
    }
}

TEST(CodePage, SubstitutesOfThePlayerOwnTable) {
    struct S_row {
        int byte;
        char16_t expected;
    };
    // Bytes 128-159 in every page that has no mapping of its own for them.
    const S_row common[] = {
        {128, 'E'},    {129, 129}, {130, ','},    {132, '"'},    {133, 133},    {136, '^'},    {137, 0x00EB},
        {138, 0x00E8}, {139, '<'}, {140, 0x015A}, {141, 0x0164}, {142, 0x017D}, {143, 0x0179}, {145, '\''},
        {146, '\''},   {147, '"'}, {148, '"'},    {149, 149},    {150, 0x00FB}, {151, '-'},    {152, '~'},
        {154, 0x0161}, {155, '>'}, {156, 0x015B}, {157, 0x0165}, {158, 0x017E}, {159, 0x017A},
    };
    // Walks the pages by number, 0 to 9, so that each is held to the common substitutes, apart
    // from the two exceptions skipped below.
    for (int page = 0; page <= 9; ++page) {
        for (const S_row& r : common) {
            // Windows-1250 has a letter of its own at 138: 0x0160, checked in the second table,
            // where the common row expects 0x00E8.
            if (page == CODE_PAGE_WINDOWS_1250 && r.byte == 138)
                continue;
            // KOI8-R has its own characters at 154 and 156 to 159, which the published rows above
            // compare with iconv. The rows below 154 still apply to it.
            if (page == CODE_PAGE_KOI8_R && r.byte >= 154)
                continue;
            EXPECT_EQ(CodePageToUnicode(uint8_t(r.byte), E_code_page(page)), r.expected)
                << "page " << page << " byte " << r.byte;
        }
    }
    struct S_page_row {
        E_code_page page;
        int value;
        char16_t expected;
    };
    // The value decides the path: below 0x100 it is a byte looked up in the page, while a high
    // byte of 0x7F marks a character as Latin-1 whatever the page. So 0x7FE9 gives 0x00E9 even in
    // Windows-1251, 0x7EFF just below the marked range stays as it is, and 0x01C0 is not taken for
    // the Cyrillic byte 0xC0.
    const S_page_row rows[] = {
        {CODE_PAGE_WINDOWS_1250, 0xE8, 0x010D}, // the edge cases of the table
        {CODE_PAGE_LATIN1, 0xE8, 0x00E8},
        {CODE_PAGE_ISO_8859_2, 0xBA, 0x015F},
        {CODE_PAGE_WINDOWS_1250, 0xBA, 0x015F},
        {CODE_PAGE_KOI8_R, 0xC1, 0x0430},
        {CODE_PAGE_WINDOWS_1250, 138, 0x0160},
        // ISO-8859-2 accent signs and the bytes it leaves to Latin-1.
        {CODE_PAGE_ISO_8859_2, 168, '"'},
        {CODE_PAGE_ISO_8859_2, 173, '-'},
        {CODE_PAGE_ISO_8859_2, 189, '"'},
        {CODE_PAGE_ISO_8859_2, 255, '\''},
        {CODE_PAGE_ISO_8859_2, 162, 162},
        {CODE_PAGE_ISO_8859_2, 178, 178},
        {CODE_PAGE_ISO_8859_2, 183, 183},
        {CODE_PAGE_ISO_8859_2, 208, 208},
        {CODE_PAGE_ISO_8859_2, 240, 240},
        {CODE_PAGE_ISO_8859_2, 245, 0x00F5},
        {CODE_PAGE_WINDOWS_1250, 168, 168}, // the accent signs belong to ISO-8859-2 only
        {CODE_PAGE_WINDOWS_1250, 255, '\''},
        {CODE_PAGE_GREEK, 162, 'A'},
        {CODE_PAGE_GREEK, 187, 0x038B},
        {CODE_PAGE_GREEK, 189, 0x038D},
        {CODE_PAGE_GREEK, 183, 183},
        {CODE_PAGE_ISO_8859_5, 160, 160},
        {CODE_PAGE_KOI8_R, 128, 'E'},
        {CODE_PAGE_UTF8, 0xE9, 0xE9},
        // 16-bit values: the forced Latin-1 range and everything else unchanged.
        {CODE_PAGE_WINDOWS_1251, 0x7F00 + 0xE9, 0x00E9},
        {CODE_PAGE_KOI8_R, 0x7FC1, 0x00C1},
        {CODE_PAGE_NONE, 0x7EFF, 0x7EFF},
        {CODE_PAGE_WINDOWS_1251, 0x0100 + 0xC0, 0x01C0},
        {CODE_PAGE_GREEK, 0x20AC, 0x20AC},
        {CODE_PAGE_NONE, 'a', 'a'},
    };
    for (const S_page_row& r : rows)
        EXPECT_EQ(CodePageToUnicode(char16_t(r.value), r.page), r.expected)
            << "page " << r.page << " value " << r.value;
    // Where char is signed, 0xE8 is negative and would widen to 0xFFE8, past the byte table. The
    // result must equal that of the first row, which passes 0xE8 as a positive value.
    EXPECT_EQ(CodePageToUnicode(char(0xE8), CODE_PAGE_WINDOWS_1250), 0x010D) << "a signed char byte";
}

TEST(CodePage, UnicodeToCodePageReversesTheListedLetters) {
    for (int page : {CODE_PAGE_ISO_8859_2, CODE_PAGE_WINDOWS_1251}) {
        for (int b = 160; b < 256; ++b) {
            char16_t c = CodePageToUnicode(uint8_t(b), E_code_page(page));
            // Leaves out what cannot come back as the same byte and page: values below 0x100,
            // which count as ASCII or Latin-1, and 0x0150, which the rows below expect as '?'. Of
            // the Cyrillic letters in Windows-1251 only 0x0401, 0x0451 and 0x0410 to 0x044F stay
            // in.
            if (c < 0x100 || c == 0x0150 ||
                (page == CODE_PAGE_WINDOWS_1251 && c >= 0x0402 && c != 0x0451 && (c < 0x0410 || c > 0x044F)))
                continue;
            // Starts as a page that is never the expected one, so a call that fails to set it is
            // noticed.
            E_code_page got = CODE_PAGE_UTF8;
            EXPECT_EQ(UnicodeToCodePage(c, got), b) << "U+" << std::hex << int(c);
            EXPECT_EQ(got, page) << "U+" << std::hex << int(c);
        }
    }
    struct S_row {
        char16_t c;
        int byte;
        E_code_page page;
    };
    // 0x7F and 0x80 are the two sides of the border between no page and Latin-1. A character
    // without a byte gives '?' and must still set the page, to CODE_PAGE_NONE.
    const S_row rows[] = {
        {'a', 'a', CODE_PAGE_NONE},
        {0x7F, 0x7F, CODE_PAGE_NONE},
        {0x80, 0x80, CODE_PAGE_LATIN1},
        {0xE9, 0xE9, CODE_PAGE_LATIN1},
        {0x0451, 184, CODE_PAGE_WINDOWS_1251},
        {0x0401, 168, CODE_PAGE_WINDOWS_1251},
        {0x20AC, '?', CODE_PAGE_NONE},
        {0x0150, '?', CODE_PAGE_NONE},
        {0x0404, '?', CODE_PAGE_NONE},
        {0x0100, '?', CODE_PAGE_NONE},
        {0x04FF, '?', CODE_PAGE_NONE},
    };
    for (const S_row& r : rows) {
        E_code_page got = CODE_PAGE_UTF8;
        EXPECT_EQ(UnicodeToCodePage(r.c, got), r.byte) << "U+" << std::hex << int(r.c);
        EXPECT_EQ(got, r.page) << "U+" << std::hex << int(r.c);
    }
}

TEST(CodePage, CharsetNames) {
    struct S_row {
        const char* name;
        E_code_page expected;
    };
    const S_row rows[] = {
        {"iso-8859-1", CODE_PAGE_LATIN1},
        {"windows-1252", CODE_PAGE_LATIN1},
        {"iso-8859-2", CODE_PAGE_ISO_8859_2},
        {"windows-1250", CODE_PAGE_WINDOWS_1250},
        {"windows-1251", CODE_PAGE_WINDOWS_1251},
        {"iso-8859-9", CODE_PAGE_TURKISH},
        {"windows-1254", CODE_PAGE_TURKISH},
        {"iso-8859-7", CODE_PAGE_GREEK},
        {"windows-1253", CODE_PAGE_GREEK},
        {"utf-8", CODE_PAGE_UTF8},
        {"us-ascii", CODE_PAGE_UTF8},
        {"koi8-r", CODE_PAGE_KOI8_R},
        {"iso-8859-5", CODE_PAGE_ISO_8859_5},
        // Unknown, upper case (callers lower-case first) and a prefix leave the value.
        {"utf-16", CODE_PAGE_GREEK},
        {"UTF-8", CODE_PAGE_GREEK},
        {"utf-8x", CODE_PAGE_GREEK},
        {"", CODE_PAGE_GREEK},
    };
    for (const S_row& r : rows) {
        // Set anew for each row: a name that is not recognised must leave this value alone, and
        // the result of the row before would hide that.
        E_code_page page = CODE_PAGE_GREEK;
        ParseCharsetName(r.name, page);
        EXPECT_EQ(page, r.expected) << r.name;
    }
}

} // namespace
