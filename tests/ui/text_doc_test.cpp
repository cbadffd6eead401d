// Tests of formatted-text documents: the codes' bytes and both reading directions, link navigation,
// plain outside text, inline pictures, line fitting, layout, scrolling and drawing of hostile documents.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "ui/text_doc.h"
#include "ui_fixture.h"

namespace {

std::vector<uint8_t> Bytes(const C_vector<char>& v) {
    return std::vector<uint8_t>(v.Begin(), v.End());
}

void Append(C_vector<char>& out, const char* text) {
    out.Insert(out.Count(), text, int(std::strlen(text)));
}

void Code(C_vector<char>& out, uint8_t code, uint16_t operand) {
    const char c[4] = {char(code), char(operand), char(operand >> 8), char(code)};
    out.Insert(out.Count(), c, 4);
}

TEST(TextAttr, ChangesEmitOldThenNewAndReadBackBothWays) {
    struct Case {
        const char* name;
        C_text_attr to;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"colour", {0, -1, 0xff0000, 0, false}, {18, 0, 0, 0, 0, 0, 0xff, 18}},
        {"style", {TEXT_BOLD, -1, 0, 0, false}, {16, 0, 4, 16}},
        {"font", {0, 2, 0, 0, false}, {17, 0xff, 2, 17}},
        {"background", {0, -1, 0, 0xff112233, false}, {19, 0, 0, 0, 0, 0x33, 0x22, 0x11, 0xff, 19}},
        {"all", {TEXT_ITALIC, 1, 0x123456, 7, false}, {16,   0,    8,  16, 17, 0xff, 1, 17, 18, 0, 0, 0, 0x56,
                                                       0x34, 0x12, 18, 19, 0,  0,    0, 0,  7,  0, 0, 0, 19}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        C_text_attr from;
        C_vector<char> out;
        C_text_attr::EmitChanges(from, c.to, out);
        EXPECT_EQ(Bytes(out), c.bytes);
        EXPECT_EQ(from, c.to);
        out.PushBack(0);
        C_text_attr a;
        const char* p = out.Begin();
        while (*p && IsWholeTextCode(p, out.End()))
            a.ParseCodeForward(p, nullptr);
        EXPECT_EQ(a, c.to);
        EXPECT_EQ(p - out.Begin(), int(c.bytes.size()));
        while (p > out.Begin())
            a.ParseCodeBackward(p, nullptr);
        EXPECT_EQ(a, C_text_attr());
    }
}

TEST(TextAttr, TheSelectedLinkIsReadInverseAndStylesKeepIt) {
    C_vector<char> out;
    Code(out, TEXT_CODE_LINK_START, 3);
    C_text_attr from, bold;
    bold.style = TEXT_BOLD;
    C_text_attr::EmitChanges(from, bold, out);
    Code(out, TEXT_CODE_LINK_END, 3);
    const int32_t selected = 3, other = 4;
    for (const int32_t* sel : {&selected, &other}) {
        C_text_attr a;
        const char* p = out.Begin();
        a.ParseCodeForward(p, sel);
        EXPECT_TRUE(a.in_link);
        EXPECT_EQ(a.style & TEXT_INVERSE, sel == &selected ? TEXT_INVERSE : 0u);
        a.ParseCodeForward(p, sel);
        EXPECT_EQ(a.style, (sel == &selected ? TEXT_INVERSE : 0u) | TEXT_BOLD);
        a.ParseCodeForward(p, sel);
        EXPECT_FALSE(a.in_link);
        EXPECT_EQ(a.style, TEXT_BOLD);
        // Backward: the end enters the link again, the start leaves it.
        a.ParseCodeBackward(p, sel);
        EXPECT_TRUE(a.in_link);
        EXPECT_EQ(a.style & TEXT_INVERSE, sel == &selected ? TEXT_INVERSE : 0u);
    }
}

TEST(TextDoc, NavigationVisitsLinksAndStopsBothWays) {
    C_text_doc doc;
    doc.links.PushBack(Cstr_c("http://a/"));
    doc.links.PushBack(Cstr_c("http://b/"));
    C_vector<char> out;
    Append(out, "x ");
    Code(out, TEXT_CODE_LINK_START, 0);
    Append(out, "a");
    Code(out, TEXT_CODE_LINK_END, 0);
    Code(out, TEXT_CODE_STOP, 0);
    Append(out, "y");
    Code(out, TEXT_CODE_LINK_START, 1);
    Append(out, "b");
    Code(out, TEXT_CODE_LINK_END, 1);
    doc.SetText(out);
    struct Step {
        bool next;
        bool moved;
        int32_t pos, id;
        const char* target;
    } steps[] = {
        {true, true, 2, 0, "http://a/"},   {true, true, 11, -1, nullptr},  {true, true, 16, 1, "http://b/"},
        {true, false, 16, 1, "http://b/"}, {false, true, 11, -1, nullptr}, {false, true, 2, 0, "http://a/"},
        {false, false, 2, 0, "http://a/"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(&s - steps));
        EXPECT_EQ(s.next ? doc.SelectNextLink() : doc.SelectPreviousLink(), s.moved);
        EXPECT_EQ(doc.selected_pos, s.pos);
        EXPECT_EQ(doc.selected_link, s.id);
        const Cstr_c* t = doc.GetSelectedLink();
        if (s.target)
            EXPECT_STREQ(t ? t->Text() : "", s.target);
        else
            EXPECT_EQ(t, nullptr);
    }
    doc.Clear();
    EXPECT_EQ(doc.selected_link, -1);
    EXPECT_FALSE(doc.SelectNextLink()); // no targets
}

TEST(TextDoc, OutsideTextCannotForgeCodes) {
    // A page that smuggles a link to target 1 around text showing target 0.
    const char page[] = "see \x14\x01\x00\x14here\x15\x01\x00\x15 \x12\x17\x18\x13";
    C_vector<char> out;
    AppendPlainText(out, page, false, int32_t(sizeof(page) - 1));
    for (char c : out)
        EXPECT_FALSE(IsTextCode(uint8_t(c)));
    EXPECT_EQ(out.Count(), int(sizeof(page) - 1));
    // 16-bit text: units 16-24 become blanks, others from 128 code 22.
    const char16_t wide[] = {u'a', 0x14, 0xe9, 0x416, 0};
    C_vector<char> w;
    AppendPlainText(w, wide, true);
    EXPECT_EQ(Bytes(w), (std::vector<uint8_t>{'a', ' ', 22, 0xe9, 0, 22, 22, 0x16, 4, 22}));
    C_text_doc doc;
    doc.links.PushBack(Cstr_c("x"));
    doc.SetText(out);
    EXPECT_FALSE(doc.SelectNextLink());
}

TEST(TextDoc, ReadersStopAtBrokenCodesAndTheEnd) {
    const char lone[] = "ab\x12";
    EXPECT_FALSE(IsWholeTextCode(lone + 2, lone + 3));
    const char* p = lone + 2;
    SkipTextCode(p, lone + 3);
    EXPECT_EQ(p, lone + 3);
    const char wrong_close[] = "\x14\x00\x00\x15";
    EXPECT_FALSE(IsWholeTextCode(wrong_close, wrong_close + 4));
    EXPECT_FALSE(IsWholeTextCodeBefore(wrong_close + 4, wrong_close));
    const char wide_char[] = "\x16\x16\x04\x16";
    p = wide_char + 1;
    EXPECT_EQ(ReadTextWideChar(p), 0x416);
    EXPECT_EQ(p, wide_char + 4);
}

class TextDocTest : public test::UiTest {
protected:
    void SetUp() override {
        Start(240, 320, nullptr, true);
        app_->settings.text_font_index = app_->normal_font; // font -1 of the documents
    }
    // A document of plain text in the normal font.
    void Plain(C_text_doc& doc, const char* text, int32_t width) {
        C_vector<char> out;
        AppendPlainText(out, text, false);
        doc.SetText(out);
        doc.view = C_rect(0, 0, width, 200);
    }
    int32_t Width(const char* text) { return app_->GetTextWidth(text, false, 0, app_->normal_font, 0) + 1; }
};

TEST_F(TextDocTest, LinesBreakAfterSeparatorsAndCutLongWords) {
    struct Case {
        const char* text;
        const char* fits; // the part the width is made for
        std::vector<std::string> lines;
    } cases[] = {
        {"see www.example.com/lyrics", "see www.example.co", {"see www.example.", "com/lyrics"}},
        {"http://host/a/bcdefgh", "http://host/a/bc", {"http://host/a/", "bcdefgh"}},
        {"\\Music\\Album\\Song.mp3", "\\Music\\Album\\So", {"\\Music\\Album\\", "Song.mp3"}},
        {"abcdefghijklmnop", "abcdefgh", {"abcdefgh", "ijklmnop"}},
        {"a,b;c d", "a,b;c", {"a,b;", "c d"}}, // the blank does not fit, so no break after it
        {"one\ntwo", "one two", {"one\n", "two"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        C_text_doc doc;
        Plain(doc, c.text, Width(c.fits));
        std::vector<std::string> lines;
        const char* p = doc.Bytes();
        C_text_attr attr = doc.first_attr;
        int32_t h;
        while (int32_t n = app_->FitTextLine(p, false, doc.view.w, &doc, attr, h)) {
            lines.emplace_back(p, n);
            p += n;
        }
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(TextDocTest, AViewNarrowerThanAGlyphStillLaysOutEveryCharacter) {
    C_text_doc doc;
    Plain(doc, "WWW", 2);
    app_->LayoutTextDoc(doc);
    const int32_t lh = app_->GetFontMetrics(app_->normal_font).line_height;
    EXPECT_EQ(doc.line_count, 3);
    EXPECT_EQ(doc.total_height, 3 * lh);
    // A 16-bit text with units that are codes in 8-bit text.
    const char16_t wide[] = {u'a', 20, u'b', 23, 0, 0, u'c', 0};
    doc.Clear();
    doc.wide = true;
    doc.wide_text = wide;
    doc.view = C_rect(0, 0, 100, 100);
    app_->LayoutTextDoc(doc);
    EXPECT_EQ(doc.line_count, 3); // the unit 20 ends the first line and takes one of its own
    app_->DrawTextDoc(doc);
}

TEST_F(TextDocTest, LineCountsAndHeights) {
    const int32_t lh = app_->GetFontMetrics(app_->normal_font).line_height;
    struct Case {
        const char* text;
        int32_t lines, height;
    } cases[] = {{"\n", 1, lh}, {"", 1, 0}, {"a\n\nb", 3, 3 * lh}, {"ab\n", 1, lh}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        C_text_doc doc;
        Plain(doc, c.text, 100);
        app_->LayoutTextDoc(doc);
        EXPECT_EQ(doc.line_count, c.lines);
        EXPECT_EQ(doc.total_height, c.height);
    }
}

TEST_F(TextDocTest, PicturesReserveTheirSizeAndMakeTheLineTall) {
    C_text_doc doc;
    doc.view = C_rect(0, 0, 200, 300);
    doc.first_attr.font = app_->normal_font;
    C_vector<char> out;
    Append(out, "ab");
    AppendInlineImage(app_.get(), "http://host/dir/page.html", Cstr_w(u"alt"), 40, 30, "../pic.png", doc, out,
                      0, 1);
    Append(out, "c\nd");
    AppendInlineImage(app_.get(), "", Cstr_w(), -1, -1, "x.png", doc, out, 0, 0);
    EXPECT_EQ(std::vector<uint8_t>(out.Begin() + 2, out.Begin() + 6), (std::vector<uint8_t>{23, 0, 0, 23}));
    EXPECT_EQ(std::vector<uint8_t>(out.End() - 4, out.End()), (std::vector<uint8_t>{23, 1, 0, 23}));
    ASSERT_EQ(doc.images.Count(), 2);
    EXPECT_TRUE(doc.images[0].own_size);
    EXPECT_EQ(doc.images[0].width, 40);
    EXPECT_STREQ(doc.images[0].url.Text(), "http://host/dir/pic.png");
    EXPECT_TRUE(doc.images[1].url.EqualsText("")); // no page to resolve against
    const C_font_metrics& small = app_->GetFontMetrics(app_->small_font);
    const int32_t unknown_w = 30 * small.average_width;
    const int32_t unknown_h = 2 * (small.cell_height + app_->skin_sprites->GetSprite(63)->height + 5);
    EXPECT_EQ(doc.images[1].width, std::min(unknown_w, 200));
    EXPECT_FALSE(doc.images[1].own_size);
    doc.SetText(out);
    app_->LayoutTextDoc(doc);
    const int32_t lh = app_->GetFontMetrics(app_->normal_font).line_height;
    const int32_t h1 = doc.images[1].width * unknown_h / unknown_w;
    EXPECT_EQ(doc.line_count, 2);
    EXPECT_EQ(doc.total_height, (30 + 2) + std::max(lh, h1));
    EXPECT_EQ(app_->MeasureTextDocTo(doc, 7), 0);
    EXPECT_EQ(app_->MeasureTextDocTo(doc, 8), 32); // "ab", the picture code, "c\n"
}

TEST_F(TextDocTest, HugePicturesAreFittedIntoTheView) {
    C_text_doc doc;
    doc.view = C_rect(0, 0, 200, 100);
    C_vector<char> out;
    AppendInlineImage(app_.get(), "", Cstr_w(), 2000000000, 1000000000, nullptr, doc, out, 0x30, 1);
    EXPECT_LE(doc.images[0].width, 198); // the view less the frame
    EXPECT_EQ(doc.images[0].height, 98);
    doc.SetText(out);
    app_->LayoutTextDoc(doc);
    EXPECT_EQ(doc.total_height, 100);
    app_->DrawTextDoc(doc);
}

TEST_F(TextDocTest, TheBackgroundPictureIsTiledOverTheView) {
    C_text_doc doc;
    doc.view = C_rect(10, 10, 50, 30);
    C_text_image e;
    e.image.Attach(CreateImage(app_->GetDisplay()));
    ASSERT_TRUE(e.image->Create(20, 20));
    std::fill_n(static_cast<uint16_t*>(e.image->GetPixels()), 20 * 20, uint16_t(0x07e0));
    doc.images.PushBack(e);
    doc.bg_image = 0;
    app_->GetDisplay()->Clear(0);
    app_->DrawTextDoc(doc);
    for (int32_t y = 0; y < 60; y++)
        for (int32_t x = 0; x < 80; x++) {
            const bool inside = x >= 10 && x < 60 && y >= 10 && y < 40;
            EXPECT_EQ(Pixels()[y * 240 + x], inside ? 0x07e0 : 0) << x << "," << y;
        }
}

TEST_F(TextDocTest, EightBitCharactersFollowTheDocumentsCodePage) {
    // 0xA1 is an inverted exclamation mark in Latin-1 and a capital A with ogonek in ISO 8859-2.
    C_text_doc doc;
    Plain(doc, "\xa1\xa1\xa1\xa1", 1000);
    C_text_attr attr;
    int32_t h;
    std::vector<int32_t> widths;
    for (E_code_page page : {CODE_PAGE_LATIN1, CODE_PAGE_ISO_8859_2}) {
        doc.code_page = page;
        attr.Reset();
        app_->FitTextLine(doc.Bytes(), false, 1000, &doc, attr, h);
        widths.push_back(app_->GetTextWidth(doc.Bytes(), false, page, app_->normal_font, 0));
    }
    EXPECT_NE(widths[0], widths[1]);
}

TEST_F(TextDocTest, IndexesOutsideTheListsDrawNothing) {
    C_text_doc doc;
    doc.view = C_rect(10, 10, 200, 100);
    C_vector<char> out;
    Code(out, TEXT_CODE_LINK_START, 99);
    Append(out, "link");
    Code(out, TEXT_CODE_LINK_END, 99);
    Code(out, TEXT_CODE_IMAGE, 99);
    out.PushBack(char(TEXT_CODE_COLOUR)); // cut short at the end of the text
    doc.SetText(out);
    doc.links.PushBack(Cstr_c("only"));
    app_->LayoutTextDoc(doc);
    EXPECT_EQ(doc.line_count, 2); // the broken code ends the line
    EXPECT_TRUE(doc.SelectNextLink());
    EXPECT_EQ(doc.GetSelectedLink(), nullptr);
    app_->DrawTextDoc(doc);
    EXPECT_EQ(doc.drawn_images.Count(), 0);
}

TEST_F(TextDocTest, ScrollingClampsBothWays) {
    C_text_doc doc;
    std::string text;
    for (int i = 0; i < 20; i++)
        text += "line " + std::to_string(i) + "\n";
    Plain(doc, text.c_str(), 200);
    const int32_t lh = app_->GetFontMetrics(app_->normal_font).line_height;
    doc.view.h = 5 * lh;
    app_->LayoutTextDoc(doc);
    ASSERT_EQ(doc.total_height, 20 * lh);
    EXPECT_FALSE(app_->ScrollTextDoc(doc, -5));
    EXPECT_TRUE(app_->ScrollTextDoc(doc, lh + 3));
    EXPECT_EQ(doc.first_line, 7); // "line 0\n"
    EXPECT_EQ(doc.pixel_offset, 3);
    EXPECT_TRUE(app_->ScrollTextDoc(doc, 10000));
    EXPECT_EQ(doc.scroll_pos, 15 * lh);
    EXPECT_EQ(doc.pixel_offset, 0);
    EXPECT_EQ(app_->MeasureTextDocTo(doc, doc.first_line), 15 * lh);
    EXPECT_FALSE(app_->ScrollTextDoc(doc, 1));
    EXPECT_TRUE(app_->ScrollTextDoc(doc, -(2 * lh + 1)));
    EXPECT_EQ(doc.scroll_pos, 13 * lh - 1);
    EXPECT_EQ(app_->MeasureTextDocTo(doc, doc.first_line), 12 * lh);
    EXPECT_EQ(doc.pixel_offset, lh - 1);
    EXPECT_TRUE(app_->ScrollTextDoc(doc, -100000));
    EXPECT_EQ(doc.scroll_pos, 0);
    EXPECT_EQ(doc.first_line, 0);
    EXPECT_EQ(doc.pixel_offset, 0);
    // A scroll position that the lines no longer match stops at the start.
    doc.scroll_pos = 50 * lh;
    EXPECT_TRUE(app_->ScrollTextDoc(doc, -40 * lh));
    EXPECT_EQ(doc.first_line, 0);
    EXPECT_EQ(doc.scroll_pos, 0);
    EXPECT_EQ(doc.pixel_offset, 0);
}

TEST_F(TextDocTest, CentredTextStartsHalfItsWidthLeft) {
    const char16_t text[] = u"Centre";
    const int32_t w = app_->GetTextWidth(text, true, 0, app_->normal_font, 0);
    app_->GetDisplay()->Clear(0xffffff);
    app_->PrintText(text, true, 120, 10, 0, app_->normal_font, TEXT_CENTRED, 0);
    int32_t left = 240, right = -1;
    for (int32_t y = 0; y < 40; y++)
        for (int32_t x = 0; x < 240; x++)
            if (Pixels()[y * 240 + x] != 0xffff)
                left = std::min(left, x), right = std::max(right, x);
    EXPECT_GE(left, 120 - w / 2 - 1);
    EXPECT_LE(left, 120 - w / 2 + 1);
    EXPECT_LE(right, 120 - w / 2 + w);
}

TEST_F(TextDocTest, RightAlignedTextIsCutWhenItDoesNotFit) {
    const int32_t font = app_->normal_font;
    const int32_t w = app_->GetTextWidth("1.4MB", false, 0, font, 0);
    auto ink = [&](int32_t& left, int32_t& right) {
        left = 240, right = -1;
        for (int32_t y = 0; y < 320; y++)
            for (int32_t x = 0; x < 240; x++)
                if (Pixels()[y * 240 + x] != 0xffff)
                    left = std::min(left, x), right = std::max(right, x);
    };
    int32_t left, right;
    app_->GetDisplay()->Clear(0xffffff);
    app_->PrintTextRight("1.4MB", 20, 30, font, 0, 100);
    ink(left, right);
    EXPECT_GE(left, 120 - w - 1);
    EXPECT_LT(right, 120);
    app_->GetDisplay()->Clear(0xffffff);
    app_->PrintTextRight("1.4MB", 20, 30, font, 0, w / 2);
    ink(left, right);
    EXPECT_GE(left, 20);
    EXPECT_LT(right, 20 + w / 2); // cut by the clip
    EXPECT_EQ(app_->clip_rect, C_rect(0, 0, 240, 320));
}

TEST_F(TextDocTest, LoadErrorsShowInThePlaceholder) {
    test::TempDir dir;
    const std::string junk = (dir.Path() / "junk.png").string();
    std::ofstream(junk) << "not a picture at all";
    struct Case {
        std::string path;
        const char16_t* text;
    } cases[] = {{(dir.Path() / "missing.png").string(), u"<file not found>"}, {junk, u"<load error>"}};
    for (const Case& c : cases) {
        C_text_doc doc;
        doc.view = C_rect(0, 0, 200, 200);
        C_vector<char> out;
        AppendInlineImage(app_.get(), "", Cstr_w(u"alt"), 20, 20, nullptr, doc, out, 0, 0);
        EXPECT_EQ(
            app_->LoadInlineImage(Cstr_w(platform::HostPathToDevice(c.path).c_str()), doc, &doc.images[0]),
            nullptr);
        EXPECT_EQ(std::u16string(doc.images[0].alt_text.Text()), c.text);
        EXPECT_TRUE(doc.images[0].failed);
    }
}

} // namespace
