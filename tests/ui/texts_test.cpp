// Tests of the language texts over byte fixtures in small packages: BOM, line ends, a missing last
// line end, more lines than ids, the fallback and the fatal cases.
#include <gtest/gtest.h>

#include <cstring>

#include "ui_fixture.h"

namespace {

class TextsTest : public ::testing::Test {
protected:
    void Load(const char* language, const char* package = "texts.zip") {
        std::strcpy(app_.settings.language, language);
        C_smart_ptr<C_zip_archive> archive;
        archive.Attach(test::OpenTestPackage(package));
        ASSERT_TRUE(archive);
        app_.LoadTexts(archive.Get());
    }
    std::u16string Text(int32_t id) { return app_.GetText(id); }

    test::ScopedProgramDir dirs_;
    test::TestApp app_;
};

TEST_F(TextsTest, LinesBecomeTextsById) {
    struct Case {
        const char* language;
        std::vector<std::u16string> texts; // ids 0, 1, 2
        uint16_t missing_offset;           // of id 229
    } cases[] = {
        {"bom", {u"A", u"B", u"\uFEFFA"}, 0},
        {"nobom", {u"A", u"B", u"A"}, 0},
        {"crlf", {u"A", u"B", u"\uFEFFA"}, 0}, // C has no line end: not counted
        {"lonecr", {u"AB", u"C", u"\uFEFFAB"}, 0},
        {"noend", {u"\uFEFFonly", u"\uFEFFonly", u"\uFEFFonly"}, 0}, // its line is not counted
        {"empty", {u"", u"", u""}, 0},
        {"odd", {u"A", u"B", u"\uFEFFA"}, 0}, // the half unit at the end is not read
        {"missing", {u"E0", u"E1", u"\uFEFFE0"}, 0},
    };
    for (const Case& c : cases) {
        Load(c.language);
        for (int id = 0; id < 3; id++)
            EXPECT_EQ(Text(id), c.texts[id]) << c.language << " id " << id;
        EXPECT_EQ(app_.text_offsets[229], c.missing_offset) << c.language;
    }
    Load("bom");
    EXPECT_EQ(app_.text_offsets[0], 1);
}

TEST_F(TextsTest, OnlyThe230LinesAreScanned) {
    Load("long"); // a 0 unit follows the 230th line
    EXPECT_EQ(Text(0), u"L0");
    EXPECT_EQ(Text(229), u"L229");
    // Loading again replaces the buffer.
    Load("bom");
    EXPECT_EQ(Text(1), u"B");
}

// Loads the language's texts from the test package in a fresh application.
void LoadFrom(const char* package, const char* language) {
    test::TestApp app;
    std::strcpy(app.settings.language, language);
    C_smart_ptr<C_zip_archive> archive;
    archive.Attach(test::OpenTestPackage(package));
    app.LoadTexts(archive.Get());
}

TEST(TextsDeathTest, AZeroUnitOrNoLanguageFileIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::ScopedProgramDir dirs;
    test::UiPackageFolder();
    EXPECT_DEATH(LoadFrom("texts.zip", "zero"), "Fatal error: bad texts");
    EXPECT_DEATH(LoadFrom("nolang.zip", "English"), "Fatal error: Cannot open texts");
}

} // namespace
