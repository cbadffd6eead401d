// Tests of the bitmap fonts: the character table, widths and coverage built from tiny pictures,
// text widths, the clip rect around drawn text, the generated font pictures, and goldens of text in
// every size and style with the soft keys and a title.
#include <gtest/gtest.h>

#include <set>

#include "support/golden.h"
#include "text_ids.h"
#include "ui_fixture.h"

namespace {

// Checks the font code at three levels: the mapping from characters to glyph codes and accents,
// the glyph tables built from pictures, and the text finally drawn. Picture makes a font sheet in
// memory for the width test, while the other glyph data comes from font packages or from the fonts
// the started app holds. CoverageSum reads stored glyph values back, so that filtering can be
// judged by its total and not pixel by pixel. The fixture tests call Start first, because the
// display, fonts and metrics they use belong to the app it sets up for the given screen size.
TEST(Font, CharactersMapToGlyphsAndAccents) {
    struct Case {
        char16_t c;
        int32_t glyph;
        E_accent accent;
    } cases[] = {
        {u'A', 'A', ACCENT_NONE},         {u'\u00e9', 'e', ACCENT_ACUTE},
        {u'\u00ed', 'i', ACCENT_ACUTE},   {u'\u00e7', 'c', ACCENT_CEDILLA},
        {u'\u0161', 's', ACCENT_CARON},   {u'\u0151', 'o', ACCENT_DOUBLE_ACUTE},
        {u'\u012b', 'i', ACCENT_MACRON},  {u'\u0123', 'g', ACCENT_DOT_ABOVE},
        {u'\u0122', 'G', ACCENT_CEDILLA}, {u'\u0416', 198, ACCENT_NONE},
        {u'\u0410', 'A', ACCENT_NONE},    {u'\u0451', 'e', ACCENT_DIAERESIS},
        {u'\u042a', 250, ACCENT_NONE},    {u'\u00df', 290, ACCENT_NONE},
        {u'\u03ac', 289, ACCENT_ACUTE},   {u'\u03af', 169, ACCENT_ACUTE},
        {u'\u0394', 260, ACCENT_NONE},    {u'\u03c9', 313, ACCENT_NONE},
        {u'\u038f', 313, ACCENT_NONE},    {u'\u03ba', 234, ACCENT_NONE},
        {u'\u03b0', 'u', ACCENT_TILDE},   {u'\uffff', 191, ACCENT_NONE},
        {u'\u2026', 191, ACCENT_NONE},    {u'\u20ac', 211, ACCENT_NONE},
        {u'\u0085', 'a', ACCENT_GRAVE},   {u'\u00b0', 159, ACCENT_NONE},
        {u'\u21b2', 128, ACCENT_NONE},    {u'\u4e00', '?', ACCENT_NONE},
        {u'\u0007', '?', ACCENT_NONE},    {u'\u03a2', '?', ACCENT_NONE},
    };
    for (const Case& c : cases) {
        // Preset to an accent that most cases do not expect, so a lookup that leaves the output
        // parameter unwritten for a plain character fails here.
        E_accent accent = ACCENT_MACRON;
        EXPECT_EQ(GetGlyphAndAccent(c.c, accent), c.glyph) << std::hex << int(c.c);
        EXPECT_EQ(accent, c.accent) << std::hex << int(c.c);
    }
    EXPECT_EQ(GetFontSubpixelOrder(), 1);
}

// A font picture of cell w x h in memory with ink (pixel 0) at the given sub-pixels of glyph cells.
struct Picture {
    // Cell size in whole pixels. The sheet holds 16 cells across and 18 down, and each cell is 3 *
    // w sub-pixels wide, hence 48 * w values per row. That covers the codes 32 to 319.
    int32_t w, h;
    std::vector<uint16_t> pixels;
    Picture(int32_t w_, int32_t h_) : w(w_), h(h_), pixels(size_t(48 * w_) * size_t(18 * h_), 0xFFFF) {}
    // For 'a' (97) j is 65, which is cell row 4, column 1; with w = 9 and h = 12, sub-pixel 17 of
    // row 0 lands at x = 27 + 17 = 44, y = 48. Nothing is range-checked: a code below 32 indexes
    // before the buffer, and a sub-pixel of 3 * w or more inks the neighbouring cell.
    void Ink(int32_t code, int32_t row, int32_t sub_pixel) {
        const int32_t j = code - 32;
        pixels[size_t((j / 16) * h + row) * size_t(48 * w) + size_t((j % 16) * 3 * w + sub_pixel)] = 0;
    }
    C_font_glyphs Build() {
        C_font_glyphs g;
        BuildFontGlyphs(g, pixels.data(), 48 * w, w, h);
        return g;
    }
};

// Channel coverages of the stored values of one glyph row.
int32_t CoverageSum(const C_font_glyphs& g, int style, int32_t j, int32_t values) {
    int32_t sum = 0;
    // offsets gives the place of glyph j's first stored value within the style's shared array, so
    // only the glyph's first stored row is summed, and values must not exceed that row's length.
    const uint16_t* v = g.runs[style].data() + g.offsets[style][j];
    // The 5-6-5 channels are scaled back to 8 bits by shifting alone, so a full value reads 248,
    // 252, 248 and not 255 each. The caller's lower bound allows for this loss.
    for (int32_t i = 0; i < values; i++)
        sum += (v[i] >> 11) * 8 + ((v[i] >> 5) & 0x3f) * 4 + (v[i] & 0x1f) * 8;
    return sum;
}

class FontBuildTest : public test::UiTest {};

TEST_F(FontBuildTest, WidthsBlankRowsAndCoverageFromTinyPictures) {
    Start(240, 320);
    C_smart_ptr<C_zip_archive> fonts;
    fonts.Attach(test::OpenTestPackage("fonts.zip"));
    app_->BuildFonts(fonts.Get());
    for (int f = 0; f < 3; f++) {
        const C_font_glyphs& g = app_->fonts[f];
        SCOPED_TRACE("font " + std::to_string(f));
        // Glyph tables are indexed by code minus 32, which makes these 1 and 2.
        const int32_t bang = '!' - 32, quote = '"' - 32;
        // '!': rightmost ink in the first sub-pixel of pixel 1: width 2, one pixel less advance.
        EXPECT_EQ(g.glyph_data[bang], 0x80 | 2);
        // The same width as '!' but without the 0x80 flag, so the advance is not shortened.
        EXPECT_EQ(g.glyph_data[quote], 2);
        // A glyph without ink has width 0 and no flag.
        EXPECT_EQ(g.glyph_data['#' - 32], 0);
        EXPECT_FALSE(g.IsRowBlank(bang, 0));
        EXPECT_TRUE(g.IsRowBlank(bang, 1));
        EXPECT_TRUE(g.IsRowBlank(quote, 0));
        // The ink of the quote sits in row 1 alone. Blank rows are only flagged and take no space
        // in runs, which the size check at the end relies on.
        EXPECT_FALSE(g.IsRowBlank(quote, 1));
        EXPECT_TRUE(g.IsRowBlank(quote, 2));
        // The filter's taps sum to 255 for each ink sub-pixel; bold makes one ink sub-pixel three.
        // Each stored channel loses up to 7 of 255 (5-bit red and blue).
        struct Case {
            int style;
            // A plain row stores width + 2 = 4 values; bold adds one, italic three, and both
            // together four. The quote has two ink sub-pixels, which bold turns into six.
            int32_t values, ink;
        } cases[] = {{0, 4, 2}, {1, 5, 6}, {2, 7, 2}, {3, 8, 6}};
        for (const Case& c : cases) {
            const int32_t sum = CoverageSum(g, c.style, quote, c.values);
            // For the plain style the sum must lie between 510 - 7 * 3 * 4 = 426 and 510: the
            // filter may spread the ink over neighbours but must neither add nor lose any beyond
            // rounding.
            EXPECT_LE(sum, 255 * c.ink) << "style " << c.style;
            EXPECT_GE(sum, 255 * c.ink - 7 * 3 * c.values) << "style " << c.style;
        }
        EXPECT_EQ(g.runs[0].size(), size_t(4 + 4)); // one stored row per glyph, width + 2 values
    }
}

TEST(Font, TextWidthAddsAdvanceAndSpacing) {
    Picture p(9, 12);
    for (int32_t row = 0; row < 12; row++) {
        p.Ink('a', row, 17); // width 6
        p.Ink('b', row, 17);
        // Sub-pixel 15 is the first of pixel 5, and 17 is the last of the same pixel. Both give
        // width 6, but ink that only reaches the first sub-pixel shortens the advance by one.
        p.Ink('c', row, 15); // width 6, advance 5
    }
    // Declared before app, so it is destroyed after it.
    test::ScopedProgramDir dirs;
    test::TestApp app;
    app.font_metrics = &kFontMetrics[2];
    app.fonts[0] = p.Build();
    // 6 + 1 + 6: the spacing stands between characters and is not added after the last one.
    EXPECT_EQ(app.GetTextWidth(u"ab", true, 0, 0, 0), 13);
    EXPECT_EQ(app.GetTextWidth("ab", false, 0, 0, 0), 13);
    // Bold widens each glyph by one pixel: 7 + 1 + 7.
    EXPECT_EQ(app.GetTextWidth(u"ab", true, 0, 0, TEXT_BOLD), 15);
    EXPECT_EQ(app.GetTextWidth(u"c", true, 0, 0, 0), 5);
    EXPECT_EQ(app.GetTextWidth(u"a b", true, 0, 0, 0), 6 + 1 + 4 + 1 + 6);
    // The widest line counts, not the sum of the lines.
    EXPECT_EQ(app.GetTextWidth(u"ab\nab", true, 0, 0, 0), 13);
    // The last argument limits the count to two characters; all four would give 27.
    EXPECT_EQ(app.GetTextWidth(u"abab", true, 0, 0, 0, 2), 13);
    // The literal is split because b is a hexadecimal digit: written in one piece, the escape
    // would swallow it and become the single character U+011B.
    EXPECT_EQ(app.GetTextWidth(u"a\x11"
                               u"b",
                               true, 0, 0, 0),
              6); // codes 16-21 end a wide text
    EXPECT_EQ(app.GetTextWidth(u"", true, 0, 0, 0), 0);
}

class FontDrawTest : public test::UiTest {};

TEST_F(FontDrawTest, TextStaysInsideTheClipRect) {
    Start(240, 320);
    C_display* d = app_->GetDisplay();
    d->Clear(0x123456);
    // Taken after the clear and before any text, so each later difference comes from PrintString.
    const std::vector<uint16_t> before(Pixels(), Pixels() + 240 * 320);
    const C_rect clip(60, 50, 40, 12);
    app_->SetClipRect(clip);
    const uint32_t styles[] = {0, TEXT_BOLD | TEXT_ITALIC, TEXT_INVERSE, TEXT_UNDERLINE};
    // Start points run from 30 to 90 across and from 36 to 60 down, around a clip rect covering x
    // 60 to 99 and y 50 to 61, so the text meets its edges from different sides.
    for (uint32_t style : styles)
        for (int32_t dx = -30; dx <= 30; dx += 6)
            for (int32_t dy = -14; dy <= 10; dy += 4)
                app_->PrintString(u"WÉÇ\u0416gj", clip.x + dx, clip.y + dy, app_->normal_font, style,
                                  0xffffff);
    int32_t outside_changed = 0, inside_changed = 0;
    for (int32_t y = 0; y < 320; y++)
        for (int32_t x = 0; x < 240; x++) {
            const bool inside = x >= clip.x && y >= clip.y && x < clip.x + clip.w && y < clip.y + clip.h;
            const bool changed = Pixels()[y * 240 + x] != before[size_t(y * 240 + x)];
            (inside ? inside_changed : outside_changed) += changed;
        }
    EXPECT_EQ(outside_changed, 0);
    // Guards against passing because nothing was drawn at all; the clip rect holds 480 pixels.
    EXPECT_GT(inside_changed, 100);
}

// Every glyph code that the character table can give, and every accent, has ink in every size.
TEST_F(FontDrawTest, TheGeneratedFontsHaveInkForEveryDrawableCode) {
    std::set<int32_t> codes;
    // The counter is wider than char16_t, which would wrap to 0 after 0xFFFF and never end the
    // loop.
    for (uint32_t c = 32; c < 0x10000; c++) {
        E_accent accent;
        int32_t g = GetGlyphAndAccent(char16_t(c), accent);
        if (g == ' ')
            continue;
        // Letters under an accent use a second set of shapes 64 codes higher, so 'e' (101) becomes
        // 165. With a cedilla the ordinary letter shape stays.
        if (accent != ACCENT_NONE && accent != ACCENT_CEDILLA &&
            ((g >= 'a' && g <= 'z') || (g >= 'A' && g <= 'Z')))
            g += 64;
        codes.insert(g);
        // The metrics hold the accent's cell index; adding 32 turns it into a code like the others
        // in the set.
        if (accent != ACCENT_NONE)
            codes.insert(kFontMetrics[0].accents[accent].glyph + 32);
    }
    // Makes sure the collection reached the special codes, since the loops below would pass on an
    // empty set.
    EXPECT_TRUE(codes.count(191) && codes.count(169) && codes.count(141));
    for (int32_t size : {480, 240}) {
        Start(size, size * 4 / 3);
        for (int f = 0; f < 3; f++)
            for (int32_t code : codes)
                EXPECT_GT(app_->fonts[f].Width(code - 32), 0)
                    << "code " << code << ", font row " << (app_->font_metrics - kFontMetrics) + f;
    }
}

// The text of the goldens: ASCII, accented letters, Cyrillic and Greek.
const char16_t* const kSample[] = {u"Tuneloft 0123 ?!",
                                   u"\u00c9t\u00e9 \u010ce\u0161 \u00e7a \u00fc\u00df \u0142",
                                   u"\u0416\u0443\u043a \u03a9\u03bc\u03ad\u03b3\u03b1"};

TEST_F(FontDrawTest, TextInThreeSizesAndFourStylesWithSoftKeysAndATitle) {
    Start(240, 320);
    app_->GetDisplay()->Clear(app_->GetThemeColour(COLOUR_BACKGROUND));
    app_->DrawTitle(u"Fonts and styles", app_->GetThemeColour(COLOUR_BARS));
    int32_t y = 24;
    const uint32_t styles[] = {0, TEXT_BOLD, TEXT_ITALIC, TEXT_BOLD | TEXT_ITALIC};
    for (int32_t font = 0; font < 3; font++) {
        const int32_t lh = app_->GetFontMetrics(font).line_height;
        for (uint32_t style : styles) {
            // The sample rotates with the font and the style, so the plain rows of the three fonts
            // show ASCII, accented and Cyrillic with Greek text in turn.
            app_->PrintString(kSample[(font + style / 4) % 3], 4, y, font, style, 0);
            y += lh;
        }
    }
    app_->PrintString(u"Centred", 120, y, app_->normal_font, TEXT_CENTRED | TEXT_UNDERLINE, 0x800000);
    y += app_->GetFontMetrics(app_->normal_font).line_height;
    app_->PrintString(u"Inverse", 236, y, app_->small_font, TEXT_RIGHT | TEXT_INVERSE, 0x000080);
    app_->PrintString(u"A text much too long for its width", 4, y, app_->small_font, 0, 0, -100);
    // Set before the keys are drawn, so the golden also covers the look of a pressed key.
    app_->soft_keys[1].pressed = true;
    app_->DrawSoftKeys(TXT_MENU, TXT_BACK, app_->GetThemeColour(COLOUR_BARS));
    test::ExpectGolden("ui/text_styles_240x320", Pixels(), 240, 320);
}

TEST_F(FontDrawTest, LargeTextOnAHighResolutionScreen) {
    Start(480, 640);
    C_display* d = app_->GetDisplay();
    d->Clear(0xffffff);
    // The clip ends below the 160 rows that are compared, so it does not cut into the golden.
    app_->SetClipRect(C_rect(0, 0, 480, 200));
    int32_t y = 4;
    for (const char16_t* s : kSample) {
        // Each sample takes 50 rows, plain and then 25 lower in bold italic. The last pair starts
        // at 104 and 129, within the compared rows.
        app_->PrintString(s, 8, y, 0, 0, 0);
        app_->PrintString(s, 8, y + 25, 0, TEXT_BOLD | TEXT_ITALIC, 0x004000);
        y += 50;
    }
    std::vector<uint16_t> top(Pixels(), Pixels() + 480 * 160);
    test::ExpectGolden("ui/text_large", top.data(), 480, 160);
}

} // namespace
