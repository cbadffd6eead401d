// Renders the five font pictures of the data package with FreeType: 16 x 18 glyph cells, each three
// picture pixels per screen pixel wide (one per colour sub-pixel), black ink on white, one 8-bit
// plane. A glyph that cannot be kept inside its cell, or a glyph code left without ink, fails.
// Usage: make_font_sheets FONT.ttf STAGING_FOLDER PREVIEW_FOLDER
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct S_size {
    int w, h;
    int accent_x[11]; // accent offsets of accents 1-11, in pixels from the cell's left edge
};
const S_size kSizes[] = {
    {16, 21, {3, 1, 2, 2, 3, 2, 4, 2, 0, 2, 3}}, {12, 16, {2, 0, 1, 2, 1, 1, 3, 1, 0, 1, 2}},
    {9, 12, {1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 2}},  {7, 10, {1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1}},
    {6, 8, {1, 0, 1, 1, 1, 1, 1, 2, 0, 1, 1}},
};

// Accents 1-11 and the glyph codes that hold them.
const int kAccentCodes[11] = {157, 155, 189, 158, 159, 187, 156, 188, 46, 190, 141};
const char32_t kAccentChars[11] = {0x2C7, 0xB4, 0xA8, 0x2C6, 0x2DA, 0x2DD, 0x60, 0x2DC, '.', 0xB8, 0xAF};

enum E_kind { PLAIN, LOWERED, ACCENT };
struct S_glyph {
    char32_t c = 0;
    E_kind kind = PLAIN;
    int accent = 0; // 1-11 for ACCENT
};

// What each glyph code 32-319 shows; c == 0 leaves the cell empty.
std::vector<S_glyph> GlyphTable() {
    std::vector<S_glyph> t(320);
    for (int c = 33; c <= 126; c++)
        t[c].c = char32_t(c);
    t[128].c = 0x21B2;
    for (int i = 0; i < 26; i++) {
        t[129 + i] = {char32_t('A' + i), LOWERED};
        t[161 + i] = {char32_t('a' + i), LOWERED};
    }
    const struct {
        int code;
        char32_t c;
    } kSpecial[] = {{130, 0xC6},   {134, 0xD8}, {136, 0xDE},  {138, 0xD0}, {162, 0xE6},
                    {166, 0xF8},   {168, 0xFE}, {169, 0x131}, {170, 0xF0}, {191, 0x2026},
                    {192, 0x2022}, {208, 0xA3}, {209, 0xA5},  {210, 0xA7}, {211, 0x20AC}};
    for (const auto& s : kSpecial)
        t[s.code] = {s.c, PLAIN};
    // Cyrillic at the Windows-1251 codes, but for the letters drawn with Latin look-alikes.
    const int kUnused1251[] = {194, 197, 202, 204, 205, 206, 208, 209, 210, 211, 213,
                               218, 219, 220, 224, 229, 238, 240, 241, 243, 245};
    for (int code = 193; code <= 255; code++)
        if (std::find(std::begin(kUnused1251), std::end(kUnused1251), code) == std::end(kUnused1251))
            t[code] = {char32_t(0x410 + code - 192), PLAIN};
    // Greek at the Windows-1253 codes + 64, only the letters that have no look-alike.
    const int kGreek[] = {256, 260, 264, 267, 270, 275, 280, 281};
    for (int code : kGreek)
        t[code] = {char32_t(0x390 + code - 256), PLAIN};
    for (int code = 289; code <= 313; code++)
        if (code != 298 && code != 301 && code != 303 && code != 308 && code != 309)
            t[code] = {char32_t(0x390 + code - 256), PLAIN};
    for (int a = 0; a < 11; a++)
        if (kAccentCodes[a] != '.')
            t[kAccentCodes[a]] = {kAccentChars[a], ACCENT, a + 1};
    return t;
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "make_font_sheets: %s\n", what.c_str());
    std::exit(1);
}

// A rendered glyph: ink bits, rows top first, and its place relative to the pen on the baseline.
struct S_bitmap {
    int width = 0, rows = 0, left = 0, top = 0;
    std::vector<uint8_t> ink;
    bool At(int x, int y) const { return ink[size_t(y) * size_t(width) + size_t(x)]; }
};

// Ink is coverage of at least `threshold` (of 255).
S_bitmap Render(FT_Face face, char32_t c, int px, double x_scale, double y_scale, int threshold) {
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(px));
    FT_Matrix m = {FT_Fixed(x_scale * 65536), 0, 0, FT_Fixed(y_scale * 65536)};
    FT_Set_Transform(face, &m, nullptr);
    FT_UInt index = FT_Get_Char_Index(face, FT_ULong(c));
    if (index == 0 && c == 0x21B2)
        index = FT_Get_Char_Index(face, 0x21B5);
    if (index == 0)
        Fail("the font has no glyph for U+" + std::to_string(unsigned(c)));
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT) ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL))
        Fail("cannot render U+" + std::to_string(unsigned(c)));
    const FT_Bitmap& b = face->glyph->bitmap;
    S_bitmap out;
    out.width = int(b.width);
    out.rows = int(b.rows);
    out.left = face->glyph->bitmap_left;
    out.top = face->glyph->bitmap_top;
    out.ink.resize(size_t(out.width) * size_t(out.rows));
    // A thin stroke (a hyphen at the smallest size) keeps its darkest pixels.
    int darkest = 0;
    for (int y = 0; y < out.rows; y++)
        for (int x = 0; x < out.width; x++)
            darkest = std::max(darkest, int(b.buffer[y * b.pitch + x]));
    threshold = std::max(1, std::min(threshold, darkest));
    for (int y = 0; y < out.rows; y++)
        for (int x = 0; x < out.width; x++)
            out.ink[size_t(y) * size_t(out.width) + size_t(x)] = b.buffer[y * b.pitch + x] >= threshold;
    return out;
}

// The ink's extent: columns [x0, x1) and rows [y0, y1); empty when x1 == 0.
void InkBounds(const S_bitmap& b, int& x0, int& x1, int& y0, int& y1) {
    x0 = b.width, x1 = 0, y0 = b.rows, y1 = 0;
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.width; x++)
            if (b.At(x, y)) {
                x0 = std::min(x0, x), x1 = std::max(x1, x + 1);
                y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
            }
}

class C_sheet {
public:
    C_sheet(int w, int h)
        : w_(w), h_(h), width_(48 * w), height_(18 * h), pixels_(size_t(width_) * height_, 1) {}

    // Puts the ink of b into the cell of the code with its top-left ink pixel at (x, y) of the cell.
    void Place(int code, const S_bitmap& b, int x, int y) {
        int x0, x1, y0, y1;
        InkBounds(b, x0, x1, y0, y1);
        if (x1 == 0)
            Fail("glyph code " + std::to_string(code) + " has no ink at " + Size());
        const int cx = ((code - 32) % 16) * 3 * w_, cy = ((code - 32) / 16) * h_;
        if (x < 0 || y < 0 || x + (x1 - x0) > 3 * w_ || y + (y1 - y0) > h_)
            Fail("glyph code " + std::to_string(code) + " leaves its cell at " + Size());
        for (int yy = y0; yy < y1; yy++)
            for (int xx = x0; xx < x1; xx++)
                if (b.At(xx, yy))
                    pixels_[size_t(cy + y + yy - y0) * size_t(width_) + size_t(cx + x + xx - x0)] = 0;
    }

    void WritePcx(const std::string& path) const {
        std::vector<uint8_t> out(128, 0);
        auto put16 = [&](int at, int v) {
            out[size_t(at)] = uint8_t(v);
            out[size_t(at) + 1] = uint8_t(v >> 8);
        };
        out[0] = 0x0A, out[1] = 5, out[2] = 1, out[3] = 8;
        put16(8, width_ - 1);
        put16(10, height_ - 1);
        put16(12, 72);
        put16(14, 72);
        out[65] = 1;
        put16(66, width_);
        put16(68, 1);
        for (int y = 0; y < height_; y++) {
            const uint8_t* row = &pixels_[size_t(y) * size_t(width_)];
            for (int x = 0; x < width_;) {
                int n = 1;
                while (x + n < width_ && n < 63 && row[x + n] == row[x])
                    n++;
                if (n > 1 || row[x] >= 0xC0)
                    out.push_back(uint8_t(0xC0 + n));
                out.push_back(row[x]);
                x += n;
            }
        }
        out.push_back(0x0C);
        std::vector<uint8_t> palette(768, 0);
        palette[3] = palette[4] = palette[5] = 255; // index 1: white background; index 0: black ink
        out.insert(out.end(), palette.begin(), palette.end());
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0)
            Fail("cannot write " + path);
    }

    void WritePng(const std::string& path) const {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            Fail("cannot write " + path);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png)))
            Fail("cannot write " + path);
        png_init_io(png, f);
        png_set_IHDR(png, info, png_uint_32(width_), png_uint_32(height_), 8, PNG_COLOR_TYPE_GRAY,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<uint8_t> row(static_cast<size_t>(width_));
        for (int y = 0; y < height_; y++) {
            for (int x = 0; x < width_; x++)
                row[size_t(x)] = pixels_[size_t(y) * size_t(width_) + size_t(x)] ? 255 : 0;
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
    }

    std::string Size() const { return std::to_string(w_) + "x" + std::to_string(h_); }

private:
    int w_, h_, width_, height_;
    std::vector<uint8_t> pixels_;
};

// Renders at 3 sub-pixels a pixel, narrowed when the glyph is wider than the cell allows.
S_bitmap RenderToFit(FT_Face face, char32_t c, int px, int max_width, double y_scale = 1.0,
                     int threshold = 128) {
    double scale = 3.0;
    for (int attempt = 0; attempt < 8; attempt++) {
        S_bitmap b = Render(face, c, px, scale, y_scale, threshold);
        int x0, x1, y0, y1;
        InkBounds(b, x0, x1, y0, y1);
        if (x1 - x0 <= max_width)
            return b;
        scale *= double(max_width) / double(x1 - x0) * 0.98;
    }
    Fail("cannot narrow U+" + std::to_string(unsigned(c)));
}

bool IsCapitalToLower(const S_glyph& g) {
    return g.kind == LOWERED && g.c >= 'A' && g.c <= 'Z';
}

// Capitals that carry accents are drawn lower, so that the accent fits above them; small letters
// keep their size. Accents, and every glyph of the small sizes, take fainter coverage as ink, so
// that thin strokes stay visible.
S_bitmap RenderGlyph(FT_Face face, const S_glyph& g, int px, int w, int h) {
    const bool capital = IsCapitalToLower(g);
    const int threshold = g.kind == ACCENT ? 48 : capital || h <= 10 ? 80 : 128;
    return RenderToFit(face, g.c, px, 3 * w - 1, capital ? 0.72 : 1.0, threshold);
}

void MakeSheet(FT_Face face, const S_size& size, const std::vector<S_glyph>& glyphs, C_sheet& sheet) {
    const int w = size.w, h = size.h;
    // The largest pixel size at which every plain glyph fits between one top and one bottom row.
    int px = h, above = 0;
    for (; px > 4; px--) {
        int up = 0, down = 0;
        for (const S_glyph& g : glyphs) {
            if (g.c == 0 || g.kind == ACCENT)
                continue;
            S_bitmap b = RenderGlyph(face, g, px, w, h);
            int x0, x1, y0, y1;
            InkBounds(b, x0, x1, y0, y1);
            up = std::max(up, b.top - y0);
            down = std::max(down, y1 - b.top);
        }
        if (up + down <= h) {
            above = up;
            break;
        }
    }
    const int baseline = above; // the first cell row below the baseline
    for (int code = 32; code < int(glyphs.size()); code++) {
        const S_glyph& g = glyphs[size_t(code)];
        if (g.c == 0)
            continue;
        S_bitmap b = RenderGlyph(face, g, px, w, h);
        int x0, x1, y0, y1;
        InkBounds(b, x0, x1, y0, y1);
        if (g.kind != ACCENT) {
            // Left-justified: the width is measured from sub-pixel 0.
            sheet.Place(code, b, 1, baseline - (b.top - y0));
            continue;
        }
        // Accents: centred on their offset; above letters at the cell's bottom, the cedilla two
        // rows above where it shows (it is drawn two rows below the letter's top).
        const int centre = 3 * size.accent_x[g.accent - 1] + 1;
        const int x = std::max(0, centre - (x1 - x0) / 2);
        const int y = g.accent == 10 ? baseline - 2 : h - (y1 - y0);
        sheet.Place(code, b, x, y);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        Fail("usage: make_font_sheets FONT.ttf STAGING_FOLDER PREVIEW_FOLDER");
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &face))
        Fail(std::string("cannot open ") + argv[1]);
    const std::vector<S_glyph> glyphs = GlyphTable();
    for (const S_size& size : kSizes) {
        C_sheet sheet(size.w, size.h);
        MakeSheet(face, size, glyphs, sheet);
        const std::string name = "font" + sheet.Size() + "_x";
        sheet.WritePcx(std::string(argv[2]) + "/" + name + ".pcx");
        sheet.WritePng(std::string(argv[3]) + "/" + name + ".png");
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
