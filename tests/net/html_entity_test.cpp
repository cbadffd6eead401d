// HTML character references: the entity table against the HTML 4 code points, and the reader.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "net/text/code_page.h"
#include "net/text/html_entity.h"

namespace {

// The player's own substitutes, where an entity deliberately stands for another character.
const std::map<std::string, char16_t> kSubstitutes = {
    {"nbsp", ' '},   {"not", '-'},     {"iexcl", '!'},  {"uml", '"'},   {"euro", 0x80}, {"hellip", 0x85},
    {"acute", '\''}, {"middot", 0x95}, {"iquest", '?'}, {"times", 'x'}, {"tilde", '~'}, {"lsquo", '\''},
    {"rsquo", '\''}, {"sbquo", ','},   {"ldquo", '"'},  {"rdquo", '"'}, {"bdquo", '"'}, {"dagger", '+'},
    {"Dagger", '+'}, {"lsaquo", '<'},  {"rsaquo", '>'},
};

TEST(HtmlEntity, TableAgreesWithHtml4) {
    std::map<std::string, int> reference;
    std::ifstream in(std::string(TUNELOFT_TEST_SOURCE_DIR) + "/net/fixtures/html_entities.txt");
    std::string name;
    int code;
    while (in >> name >> code)
        reference[name] = code;
    // Also catches a fixture that cannot be opened: the map would then be empty, and every entity
    // would seem unknown.
    ASSERT_EQ(reference.size(), 252u);

    std::map<std::string, int> seen;
    for (const S_html_entity& e : kHtmlEntities) {
        ASSERT_NE(e.name, nullptr);
        ++seen[e.name];
        ASSERT_TRUE(reference.count(e.name)) << e.name;
        // The order of the three cases matters. A substitute differs from HTML 4 on purpose and is
        // taken out first. A value such as 0x7FE9 for "eacute" then agrees by its low byte, 0xE9 =
        // 233, and the rest must match in full.
        auto sub = kSubstitutes.find(e.name);
        if (sub != kSubstitutes.end()) {
            EXPECT_EQ(e.value, sub->second) << e.name;
        } else if ((e.value & 0xFF00) == 0x7F00) {
            EXPECT_EQ(e.value & 0xFF, reference[e.name]) << e.name;
            EXPECT_GE(e.value & 0xFF, 0xC0) << e.name << ": only letters are forced to Latin-1";
        } else {
            EXPECT_EQ(e.value, reference[e.name]) << e.name;
        }
    }
    // Distinct names are counted: "middot" is listed twice, so 123 names fill the entries 0 to
    // 123. The size is read before seen["middot"], since that lookup would add a missing name.
    EXPECT_EQ(seen.size(), 123u);
    EXPECT_EQ(seen["middot"], 2);
    EXPECT_STREQ(kHtmlEntities[0].name, "nbsp");
    EXPECT_STREQ(kHtmlEntities[31].name, "middot");
    EXPECT_STREQ(kHtmlEntities[32].name, "middot");
    EXPECT_STREQ(kHtmlEntities[123].name, "rsaquo");
}

TEST(ParseHtmlCharRef, Table) {
    struct S_row {
        const char* text; // after the '&'
        char16_t value;
        int consumed;
    };
    // A reference that is not recognised gives '&' and consumes nothing, so the caller goes on
    // with the text after the '&' as it stands. The empty text gives 0. In the last row the quotes
    // count as well: "amp" with its quotes and the ';' makes 6.
    const S_row rows[] = {
        {"eacute;x", 0x7FE9, 7}, {"eacute x", 0x7FE9, 6}, // the ';' is optional
        {"mdash;", 0x2014, 6},   {"amp;", '&', 4},        {"middot;", 0x95, 7},
        {"Eacute;", 0x7FC9, 7}, // names are case-sensitive
        {"EACUTE;", '&', 0},     {"bogus;", '&', 0},      {"#65;", 65, 4},
        {"#x41;", 65, 5},        {"#X41", 65, 4},         {"#x;", '#', 1}, // no digits: the '#' alone
        {"#;", '#', 2},          {"#abc", '#', 1},        {"#8212;", 0x2014, 6},
        {";", '&', 1},           {" x", '&', 0},          {"", 0, 0},
        {"\"amp\";", '&', 6},
    };
    for (const S_row& r : rows) {
        // The parser moves this pointer itself, so the distance from r.text is the number of
        // characters it took.
        const char* cursor = r.text;
        EXPECT_EQ(ParseHtmlCharRef(cursor), r.value) << r.text;
        EXPECT_EQ(cursor - r.text, r.consumed) << r.text;
    }
}

TEST(ParseHtmlCharRef, ForcedLatin1LettersSurviveAnyPage) {
    const char* cursor = "eacute;";
    char16_t v = ParseHtmlCharRef(cursor);
    for (int page = 0; page <= 9; ++page)
        EXPECT_EQ(CodePageToUnicode(v, E_code_page(page)), 0x00E9) << page;
    // The pound sign is no letter and carries no Latin-1 mark, so it is checked with the Latin-1
    // page only.
    cursor = "pound;";
    EXPECT_EQ(CodePageToUnicode(ParseHtmlCharRef(cursor), CODE_PAGE_LATIN1), 0x00A3);
}

} // namespace
