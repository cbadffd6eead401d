// The bitmap fonts: the character table, building glyph widths and filtered sub-pixel coverage
// from the font pictures, and drawing characters into the 16-bit back buffer.
#include "ui/font.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/core/memory.h"
#include "base/display/display.h"
#include "base/file/file_zip.h"
#include "base/gfx/bitmap.h"
#include "net/text/code_page.h"
#include "ui/application_ui.h"
#include "ui/text_doc.h"

namespace {

// Turns font pictures into glyph widths, blank-row bits and filtered coverage runs for four
// styles, then blends those runs into the 16-bit back buffer. Drawing and measuring both find
// their glyph through DrawnGlyph and the character table, so a measured width belongs to the glyph
// that is drawn. BuildFonts has to fill the fonts first; until then DrawChar draws nothing. The
// runs carry no lengths or row markers, so BuildFontGlyphs and DrawGlyphRuns must agree on the
// columns per row and on leaving out blank rows.
constexpr uint16_t kAccentGlyphs[12] = {0, 125, 123, 157, 126, 127, 155, 124, 156, 14, 158, 109};

// The eleven x values belong to accents 1 to 11; entry 0, no accent, stays zero. DrawChar
// subtracts the value, so a larger one moves the mark further left.
constexpr C_font_metrics MakeRow(int32_t cw, int32_t ch, int32_t sw, int32_t aw, int32_t lh, int32_t sp,
                                 std::array<int8_t, 11> x) {
    C_font_metrics m{cw, ch, sw, aw, lh, sp, {}};
    for (int i = 1; i < 12; i++)
        m.accents[i] = {x[i - 1], 0, kAccentGlyphs[i]};
    return m;
}

} // namespace

const C_font_metrics kFontMetrics[kNumFontRows] = {
    MakeRow(16, 21, 6, 10, 25, 1, {3, 1, 2, 2, 3, 2, 4, 2, 0, 2, 3}),
    MakeRow(12, 16, 5, 8, 20, 1, {2, 0, 1, 2, 1, 1, 3, 1, 0, 1, 2}),
    MakeRow(9, 12, 4, 7, 15, 0, {1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 2}),
    MakeRow(7, 10, 3, 5, 13, 0, {1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1}),
    MakeRow(6, 8, 3, 4, 11, 0, {1, 0, 1, 1, 1, 1, 1, 2, 0, 1, 1}),
};

int32_t GetFontSubpixelOrder() {
    // Picks the second filter set in BuildFontGlyphs, where the leftmost sub-pixel weighs most on
    // red and the rightmost on blue. Set 0 treats the channels alike and set 2 swaps red and blue.
    return 1;
}

namespace {

// Entry: glyph code in bits 0-8, accent in bits 12-15; 0 for characters not in the table.
using T_glyph_table = std::array<uint16_t, 0x10000>;

// A later call for the same character replaces the earlier entry, and the table relies on this:
// whole ranges are filled first and single letters corrected afterwards.
void Set(T_glyph_table& t, char16_t c, int32_t code, int32_t accent = ACCENT_NONE) {
    t[c] = uint16_t(code | accent << 12);
}

// Each character of chars gets the letter at the same place of base, with the accent.
void SetAccented(T_glyph_table& t, const char16_t* chars, const char* base, int32_t accent) {
    // Only chars is tested for its end, so base needs at least as many letters.
    for (; *chars; ++chars, ++base)
        Set(t, *chars, uint8_t(*base), accent);
}

const T_glyph_table& GlyphTable() {
    // Built once, on the first lookup, and constant from then on. Entries start at 0, which no
    // stored glyph code uses, so 0 can mark a missing character.
    static const T_glyph_table table = [] {
        T_glyph_table t{};
        for (int c = 32; c <= 126; c++)
            Set(t, char16_t(c), c);
        SetAccented(t, u"ĂăČčĎďĔĕĚěĞğĽľŇňŘřŠšŤťŽž", "AaCcDdEeEeGgLlNnRrSsTtZz", ACCENT_CARON);
        SetAccented(t, u"ÁÉÍÓÚÝáéíóúýĆćĹĺŃńŔŕŚśŹź", "AEIOUYaeiouyCcLlNnRrSsZz", ACCENT_ACUTE);
        SetAccented(t, u"ÄËÏÖÜäëïöüÿ", "AEIOUaeiouy", ACCENT_DIAERESIS);
        SetAccented(t, u"ÂÊÎÔÛâêîôûĈĉĜĝŜŝ", "AEIOUaeiouCcGgSs", ACCENT_CIRCUMFLEX);
        SetAccented(t, u"ÅåŮů", "AaUu", ACCENT_RING);
        SetAccented(t, u"ŐőŰű", "OoUu", ACCENT_DOUBLE_ACUTE);
        SetAccented(t, u"ÀÈÌÒÙàèìòù", "AEIOUaeiou", ACCENT_GRAVE);
        SetAccented(t, u"ÃÑÕãñõŨũ", "ANOanoUu", ACCENT_TILDE);
        SetAccented(t, u"ĊċĖėĠġģİŻż", "CcEeGggIZz", ACCENT_DOT_ABOVE);
        SetAccented(t, u"ÇçĄąĘęĢĶķļŅņŞşŢţŲų", "CcAaEeGKklNnSsTtUu", ACCENT_CEDILLA);
        SetAccented(t, u"ĀāĒēĪŪūī", "AaEeIUui", ACCENT_MACRON);

        // Code points 0x80-0x9F as the Windows code pages place them.
        Set(t, 0x85, 'a', ACCENT_GRAVE);
        Set(t, 0x88, 'E');
        Set(t, 0x8C, 'S', ACCENT_ACUTE);
        Set(t, 0x8D, 'T', ACCENT_CARON);
        Set(t, 0x8E, 'Z', ACCENT_CARON);
        Set(t, 0x92, '\'');
        Set(t, 0x93, '"');
        Set(t, 0x94, '"');
        Set(t, 0x95, 192);
        Set(t, 0x96, '-');
        Set(t, 0x97, '-');
        Set(t, 0x9A, 's', ACCENT_CARON);
        Set(t, 0x9C, 's', ACCENT_ACUTE);
        Set(t, 0x9D, 't', ACCENT_CARON);
        Set(t, 0x9E, 'z', ACCENT_CARON);

        // These go straight to a glyph code, and several characters may share one picture. The
        // code needs 16 bits because some lie above 255, such as 290.
        const struct {
            char16_t c;
            int16_t code;
        } kSingles[] = {
            {0xA0, ' '},   {0xA1, '!'},   {0xA3, 208},    {0xA5, 209},    {0xA6, '|'},    {0xA7, 210},
            {0xAD, '-'},   {0xB0, 159},   {0xBA, 159},    {0xB4, '\''},   {0xB5, 'u'},    {0xB8, 190},
            {0xC6, 130},   {0xD0, 138},   {0xD7, 'x'},    {0xD8, 134},    {0xDE, 136},    {0xDF, 290},
            {0xE6, 162},   {0xF0, 170},   {0xF7, ':'},    {0xF8, 166},    {0xFE, 168},    {0x110, 'D'},
            {0x111, 'd'},  {0x131, 169},  {0x13F, 'L'},   {0x141, 'L'},   {0x140, 'l'},   {0x142, 'l'},
            {0x2002, ' '}, {0x2003, ' '}, {0x2009, ' '},  {0x200B, ' '},  {0x200C, '|'},  {0x200D, '|'},
            {0x2013, '-'}, {0x2014, '-'}, {0x2018, '\''}, {0x2019, '\''}, {0x201B, '\''}, {0x201A, ','},
            {0x201C, '"'}, {0x201D, '"'}, {0x2026, 191},  {0xFFFF, 191},  {0x20AC, 211},  {0x21B2, 128},
            {0xE125, 128},
        };
        for (const auto& s : kSingles)
            Set(t, s.c, s.code);

        // Cyrillic: the Windows-1251 codes, Latin look-alikes where they exist.
        for (char16_t c = 0x410; c <= 0x44F; c++)
            Set(t, c, 0xC0 + (c - 0x410));
        SetAccented(t, u"АВЕКМНОРСТУХаеорсух", "ABEKMHOPCTYXaeopcyx", ACCENT_NONE);
        // These three capitals share the pictures of their small letters: U+042A would have had
        // 218 and takes 250, the code of U+044A.
        Set(t, 0x42A, 250);
        Set(t, 0x42B, 251);
        Set(t, 0x42C, 252);
        SetAccented(t, u"ЁёЇї", "EeIi", ACCENT_DIAERESIS);
        SetAccented(t, u"ЄєІі", "EeIi", ACCENT_NONE);

        // Greek: the Windows-1253 codes + 64, Latin and Cyrillic look-alikes where they exist.
        for (char16_t c = 0x391; c <= 0x3C9; c++)
            if (c != 0x3A2)
                Set(t, c, 257 + (c - 0x391));
        SetAccented(t, u"ΑΒΕΖΗΙΚΜΝΟΡΤΥΧνου", "ABEZHIKMNOPTYXvou", ACCENT_NONE);
        // The next five letters borrow Cyrillic pictures: 195 is the code given to U+0413 above,
        // 207 that of U+041F.
        Set(t, 0x393, 195);
        Set(t, 0x3A0, 207);
        Set(t, 0x3A6, 212);
        Set(t, 0x3BA, 234);
        Set(t, 0x3C4, 242);
        SetAccented(t, u"ΆΈΉΊΌΎ", "AEHIOY", ACCENT_NONE);
        Set(t, 0x38F, 313);
        Set(t, 0x390, 256);
        SetAccented(t, u"ΪΫ", "IY", ACCENT_DIAERESIS);
        // Accented small letters use the plain letter's picture with a separate mark: U+03AC takes
        // 289, the code of U+03B1, plus the acute.
        Set(t, 0x3AC, 289, ACCENT_ACUTE);
        Set(t, 0x3AD, 293, ACCENT_ACUTE);
        Set(t, 0x3AE, 295, ACCENT_ACUTE);
        Set(t, 0x3AF, 169, ACCENT_ACUTE);
        Set(t, 0x3CC, 'o', ACCENT_ACUTE);
        Set(t, 0x3CD, 'u', ACCENT_ACUTE);
        Set(t, 0x3CE, 313, ACCENT_ACUTE);
        Set(t, 0x3CA, 169, ACCENT_DIAERESIS);
        Set(t, 0x3CB, 'u', ACCENT_DIAERESIS);
        Set(t, 0x3B0, 'u', ACCENT_TILDE);
        return t;
    }();
    return table;
}

bool IsAsciiLetter(int32_t g) {
    return (g >= 'A' && g <= 'Z') || (g >= 'a' && g <= 'z');
}

// The glyph index drawn for a character, its accent and the glyph index of the plain letter.
int32_t DrawnGlyph(char16_t c, E_accent& accent, int32_t& base) {
    int32_t g = GetGlyphAndAccent(c, accent);
    if (g < kFirstGlyph || g > kLastGlyph)
        g = '.';
    base = g - kFirstGlyph;
    // An ASCII letter under a mark other than the cedilla is drawn from the picture 64 places on:
    // 'e' (101) uses 165. base keeps the plain letter, whose width DrawChar uses to place the
    // mark. Other letters keep their own picture.
    if (accent != ACCENT_NONE && accent != ACCENT_CEDILLA && IsAsciiLetter(g))
        g += 64;
    return g - kFirstGlyph;
}

} // namespace

int32_t GetGlyphAndAccent(char16_t c, E_accent& accent) {
    // The table has an entry for each 16-bit value, so the index needs no range check.
    uint16_t e = GlyphTable()[c];
    if (e == 0) {
        accent = ACCENT_NONE;
        return '?';
    }
    accent = E_accent(e >> 12);
    return e & 0x1ff;
}

// The picture holds 16 glyphs per row, each cell three sub-pixels wide for every output pixel, and
// a pixel of value 0 is ink. The pitch is in pixels, not bytes.
void BuildFontGlyphs(C_font_glyphs& out, const uint16_t* pixels, int32_t pitch, int32_t w, int32_t h) {
    const int32_t sub_w = 3 * w;
    out.cell_height = h;
    // One width byte per glyph comes first, then h bytes for each group of eight glyphs, with a
    // set bit for a blank row. With h = 21, row 3 of glyph 10 is bit 2 of byte kNumGlyphs + 21 +
    // 3.
    out.glyph_data.assign(kNumGlyphs + size_t(h) * (kNumGlyphs / 8), 0);
    auto ink = [&](int32_t j, int32_t row, int32_t p) {
        // Positions outside the cell count as blank, because the bold and italic lookups below
        // reach past its edges and must not pick up a neighbouring glyph.
        if (p < 0 || p >= sub_w)
            return false;
        return pixels[size_t((j / 16) * h + row) * size_t(pitch) + size_t((j % 16) * sub_w + p)] == 0;
    };
    for (int32_t j = 0; j < kNumGlyphs; j++) {
        int32_t m = 0;
        for (int32_t row = 0; row < h; row++) {
            int32_t right = -1;
            for (int32_t p = sub_w - 1; p >= 0 && right < 0; p--)
                if (ink(j, row, p))
                    right = p;
            if (right < 0)
                out.glyph_data[kNumGlyphs + h * (j / 8) + row] |= uint8_t(1 << (j % 8));
            m = std::max(m, right + 1);
        }
        // m is the inked extent in sub-pixels, rounded up to whole pixels. Bit 0x80 marks a last
        // pixel with only one sub-pixel in use: m = 7 gives width 3 with the bit, m = 8 gives 3
        // without it. GetCharAdvance then takes one pixel off.
        int32_t width = (m + 2) / 3;
        out.glyph_data[j] = uint8_t(width | (width != 0 && m <= 3 * width - 2 ? 0x80 : 0));
    }

    const int32_t order = GetFontSubpixelOrder();
    // Per ink sub-pixel 0-2 of an output pixel: what goes to the previous, current and next column.
    static const uint32_t kFilters[3][3][3] = {
        {{0x151515, 0x404040, 0}, {0, 0x555555, 0}, {0, 0x404040, 0x151515}},
        {{0x001c39, 0x55391c, 0}, {0x00001c, 0x395539, 0x1c0000}, {0, 0x1c3955, 0x391c00}},
        {{0x391c00, 0x1c3955, 0}, {0x1c0000, 0x395539, 0x00001c}, {0, 0x55391c, 0x001c39}},
    };
    std::vector<uint32_t> acc;
    for (int32_t s = 0; s < 4; s++) {
        const bool bold = s & 1, italic = s & 2;
        out.offsets[s].assign(kNumGlyphs, 0);
        std::vector<uint16_t>& runs = out.runs[s];
        runs.clear();
        for (int32_t j = 0; j < kNumGlyphs; j++) {
            // Empty glyphs get no runs and keep offset 0, which is also the first real glyph's
            // offset, so callers must test the width before drawing.
            const int32_t width = out.Width(j);
            if (width == 0)
                continue;
            out.offsets[s][j] = uint32_t(runs.size());
            const int32_t n = width + bold + 3 * italic;
            for (int32_t k = 0; k < h; k++) {
                if (out.IsRowBlank(j, k))
                    continue;
                // The two extra columns take what the filter spills to the left and right. Index 0
                // is therefore one pixel left of the glyph, and DrawChar passes x - 1 to match.
                acc.assign(size_t(n) + 2, 0);
                // Italic rows move right by three quarters of a sub-pixel for each row above the
                // foot: with h = 21, row 11 moves 3 * 8 / 4 = 6 sub-pixels, two whole pixels.
                const int32_t shift = italic ? std::max(0, 3 * (h - 2 - k) / 4) : 0;
                auto source = [&](int32_t p) {
                    // Bold stretches the ink two sub-pixels to the right, which the one additional
                    // column in n makes room for.
                    return ink(j, k, p) || (bold && (ink(j, k, p - 1) || ink(j, k, p - 2)));
                };
                for (int32_t l = 0; l < n; l++)
                    for (int32_t t = 0; t < 3; t++)
                        if (source(3 * l + t - shift))
                            for (int32_t d = 0; d < 3; d++)
                                acc[size_t(l + d)] += kFilters[order][t][d];
                for (uint32_t a : acc) {
                    const uint32_t r = (a >> 16) & 0xff, g = (a >> 8) & 0xff, b = a & 0xff;
                    // Coverage is packed like a 5-6-5 colour, with green's lowest bit taken from g
                    // & 1. Full coverage of 255 in all channels becomes 0xFFFF.
                    runs.push_back(uint16_t((r >> 3) << 11 | (g >> 3) << 6 | (g & 1) << 5 | (b >> 3)));
                }
            }
        }
    }
}

void C_application_ui::BuildFonts(C_zip_archive* archive) {
    for (int32_t i = 0; i < 3; i++) {
        const C_font_metrics& m = font_metrics[i];
        char name[32];
        std::snprintf(name, sizeof(name), "font%dx%d_x.pcx", int(m.cell_width), int(m.cell_height));
        Cstr_w wide_name;
        wide_name.AssignOtherWidth(name);
        C_smart_ptr<C_bitmap> picture;
        picture.Attach(CreateDisplayBitmap(GetDisplay()));
        // The sheet must hold 16 cells of three sub-pixels per pixel across, hence 48 cell widths,
        // and 18 rows of cells; BuildFontGlyphs reads it without bounds checks.
        if (!picture->Load(wide_name.Text(), 0, nullptr, OpenPackageFile, archive) ||
            picture->GetWidth() < 48 * m.cell_width || picture->GetHeight() < 18 * m.cell_height)
            FatalError("Cannot open font", i);
        // The bitmap's pitch is in bytes and is halved to count 16-bit pixels.
        BuildFontGlyphs(fonts[i], static_cast<const uint16_t*>(picture->GetPixels()), picture->GetPitch() / 2,
                        m.cell_width, m.cell_height);
    }
}

void C_application_ui::DrawGlyphRuns(const C_font_glyphs& glyphs, int32_t style, int32_t j, int32_t x,
                                     int32_t y, uint32_t colour) {
    C_display* display = GetDisplay();
    if (!display || display->GetPixelFormat()->bits_per_pixel != 16)
        return;
    uint16_t* back = static_cast<uint16_t*>(display->GetBackBuffer());
    const int32_t pitch = display->GetWidth();
    // Must equal the builder's column count, including the two spill columns, or each row after
    // the first would be read from the wrong place.
    const int32_t n = glyphs.Width(j) + (style & 1) + 3 * ((style >> 1) & 1) + 2;
    const uint16_t* v = glyphs.runs[style].data() + glyphs.offsets[style][j];
    const int32_t cx0 = clip_rect.x, cy0 = clip_rect.y;
    const int32_t cx1 = clip_rect.x + clip_rect.w, cy1 = clip_rect.y + clip_rect.h;
    for (int32_t k = 0; k < glyphs.cell_height; k++) {
        // A blank row has no run, so v stays where it is. A row outside the clip does have one,
        // and v moves past it below even though nothing is drawn.
        if (glyphs.IsRowBlank(j, k))
            continue;
        const int32_t py = y + k;
        // The clip rectangle is the only bound on the writes, so it has to lie within the back
        // buffer.
        if (py >= cy0 && py < cy1) {
            for (int32_t i = 0; i < n; i++) {
                const int32_t px = x + i;
                const uint16_t c = v[i];
                if (c == 0 || px < cx0 || px >= cx1)
                    continue;
                uint16_t& d = back[size_t(py) * size_t(pitch) + size_t(px)];
                const uint32_t cov[3] = {uint32_t(c >> 11) * 8, uint32_t((c >> 5) & 0x3f) * 4,
                                         uint32_t(c & 0x1f) * 8};
                const uint32_t old[3] = {uint32_t(d >> 11) * 8, uint32_t((d >> 5) & 0x3f) * 4,
                                         uint32_t(d & 0x1f) * 8};
                const uint32_t text[3] = {(colour >> 16) & 0xff, (colour >> 8) & 0xff, colour & 0xff};
                uint32_t out[3];
                // Each channel is mixed by its own coverage, which is what gives the sub-pixel
                // edges. With coverage 248, text 255 and background 0 the result is 248 * 255 /
                // 256 = 247.
                for (int ch = 0; ch < 3; ch++)
                    out[ch] = (cov[ch] * text[ch]) / 256 + ((255 - cov[ch]) * old[ch]) / 256;
                d = uint16_t((out[0] >> 3) << 11 | (out[1] >> 2) << 5 | (out[2] >> 3));
            }
        }
        v += n;
    }
}

void C_application_ui::DrawChar(int32_t x, int32_t y, char16_t c, int32_t font, uint32_t flags,
                                uint32_t colour) {
    const C_font_metrics& m = font_metrics[font];
    const C_font_glyphs& glyphs = fonts[font];
    if (glyphs.IsEmpty())
        return;
    E_accent accent;
    int32_t base;
    const int32_t j = DrawnGlyph(c, accent, base);
    const bool space = j == ' ' - kFirstGlyph;
    if (space && !(flags & (TEXT_UNDERLINE | TEXT_INVERSE)))
        return;
    const int32_t bold = (flags & TEXT_BOLD) ? 1 : 0, italic = (flags & TEXT_ITALIC) ? 1 : 0;
    const int32_t a = space ? m.space_width : glyphs.Width(j);
    // For a glyph this equals the columns of its run. A glyph 8 wide in bold gives 11, and the box
    // behind it is 12 wide, starting at x - 1.
    const int32_t cell = a + bold + 2 + 3 * italic;
    C_display* display = GetDisplay();
    if (flags & TEXT_INVERSE) {
        C_rect r;
        IntersectRect(r, C_rect(x - 1, y, cell + 1, m.cell_height), clip_rect);
        if (r.w > 0 && r.h > 0)
            display->FillRect(r, colour | 0xff000000);
        // Flipped after the fill, so the underline, the glyph and its accent all appear in the
        // complementary colour.
        colour ^= 0xffffff;
    }
    if (flags & TEXT_UNDERLINE) {
        C_rect r;
        IntersectRect(r, C_rect(x - 1, y + m.cell_height, cell + 1, 1), clip_rect);
        if (r.w > 0 && r.h > 0)
            display->FillRect(r, colour | 0xff000000);
    }
    if (space || glyphs.Width(j) == 0)
        return;
    const int32_t style = bold + 2 * italic;
    DrawGlyphRuns(glyphs, style, j, x - 1, y + 1, colour);
    if (accent == ACCENT_NONE)
        return;
    const C_font_accent& e = m.accents[accent];
    if (glyphs.Width(e.glyph) == 0)
        return;
    // Centres the mark on the plain letter, then applies the font's offset: width 9 and offset 3
    // give x - 1 + 4 - 3 = x.
    int32_t ax = x - 1 + glyphs.Width(base) / 2 - e.x_offset;
    int32_t ay;
    if (accent == ACCENT_CEDILLA) {
        ay = y + 3;
    } else {
        int32_t first_ink = 0;
        while (first_ink < m.cell_height && glyphs.IsRowBlank(j, first_ink))
            first_ink++;
        // Puts the last row of the accent's cell directly above the letter's first inked row, so
        // marks sit higher on capitals than on small letters.
        ay = y + 1 + first_ink - m.cell_height;
        if (italic)
            ax += (m.cell_height - first_ink + 2) / 4;
    }
    DrawGlyphRuns(glyphs, style, e.glyph, ax, ay, colour);
}

// Measures one line, up to a zero, a newline, the limit or the document's end. The limit counts
// characters in wide text and bytes in narrow text, codes included; zero or less means none.
// Without a document or limit the text must contain a terminator.
int32_t C_application_ui::GetTextWidth(const void* text, bool wide, int32_t code_page, int32_t font,
                                       uint32_t flags, int32_t limit, const C_text_doc* doc) {
    if (code_page == 0)
        code_page = code_page_kind;
    C_text_attr attr;
    attr.font = font;
    attr.style = flags;
    const char* p = static_cast<const char*>(text);
    const char* end = doc ? doc->BytesEnd() : nullptr;
    int32_t width = 0, count = 0;
    bool ended_with_char = false;
    while (limit <= 0 || count < limit) {
        if (end && p >= end)
            break;
        const uint32_t raw = ReadTextChar(p, wide);
        count += wide ? 1 : 0;
        if (raw == 0 || raw == '\n')
            break;
        char16_t c = char16_t(raw);
        if (IsTextCode(raw)) {
            if (wide) {
                if (raw <= TEXT_CODE_LINK_END)
                    break;
                continue;
            }
            // Without a document, or when a code is cut off at its end, the code cannot be
            // interpreted: the lower codes end the line and the others count as one skipped byte.
            if (!doc || !IsWholeTextCode(p - 1, end)) {
                if (raw <= TEXT_CODE_LINK_END)
                    break;
                count++;
                continue;
            }
            // Steps back to the code byte, since ParseCodeForward reads the code from its start;
            // the font and style it sets apply to the characters that follow.
            p--;
            const char* q = p;
            count += TextCodeLength(raw);
            if (raw <= TEXT_CODE_LINK_END) {
                attr.ParseCodeForward(p, nullptr);
                continue;
            }
            p++;
            if (raw == TEXT_CODE_STOP) {
                p = q + 4;
                continue;
            }
            if (raw == TEXT_CODE_IMAGE) {
                if (const C_text_image* e = doc->GetImage(ReadTextImageIndex(p)))
                    width += e->width + (e->framed ? 2 : 0);
                // An image adds no gap after itself, so the final subtraction must not happen when
                // it comes last.
                ended_with_char = false;
                continue;
            }
            c = ReadTextWideChar(p);
        } else {
            count += wide ? 0 : 1;
            if (raw < 32)
                continue;
            if (!wide)
                c = CodePageToUnicode(char16_t(raw), E_code_page(code_page));
        }
        const int32_t f = ResolveFont(attr.font);
        width += GetCharAdvance(c, f, attr.style & TEXT_BOLD) + font_metrics[f].spacing + 1;
        ended_with_char = true;
    }
    // Each character adds a one-pixel gap, and the one after the last is removed: two advances of
    // 8 with spacing 1 give 10 + 10 - 1 = 19.
    return ended_with_char ? width - 1 : width;
}

int32_t C_application_ui::ResolveFont(int32_t font) const {
    // A font outside 0 to 2 stands for the user's text font, and the setting is itself clamped so
    // the result can index the fonts.
    if (font < 0 || font > 2)
        font = std::clamp(settings.text_font_index, 0, 2);
    return font;
}

int32_t C_application_ui::GetCharAdvance(char16_t c, int32_t font, bool bold) const {
    const C_font_glyphs& glyphs = fonts[font];
    E_accent accent;
    int32_t base;
    const int32_t j = DrawnGlyph(c, accent, base);
    int32_t advance = font_metrics[font].space_width;
    // A space takes its width from the metrics, not from a picture, so it keeps its width even
    // before the fonts are built. Other characters then measure 0, plus 1 in bold.
    if (j != ' ' - kFirstGlyph)
        advance = glyphs.IsEmpty() ? 0 : glyphs.Width(j) - ((glyphs.glyph_data[j] & 0x80) ? 1 : 0);
    return advance + (bold ? 1 : 0);
}
