// The bitmap fonts: metrics of the five sizes, the character table that maps text to glyph codes
// and accents, and the glyph records built from the font pictures.
#pragma once

#include <cstdint>
#include <vector>

struct C_font_accent {
    int8_t x_offset;
    int8_t zero;
    uint16_t glyph; // glyph index (code - 32)
};

struct C_font_metrics {
    int32_t cell_width, cell_height, space_width, average_width, line_height, spacing;
    C_font_accent accents[12]; // entry n for accent n of E_accent; 0 none
};
constexpr int kNumFontRows = 5;
extern const C_font_metrics kFontMetrics[kNumFontRows];

enum E_accent : int32_t {
    ACCENT_NONE = 0,
    ACCENT_CARON = 1, // also the breve
    ACCENT_ACUTE = 2,
    ACCENT_DIAERESIS = 3,
    ACCENT_CIRCUMFLEX = 4,
    ACCENT_RING = 5,
    ACCENT_DOUBLE_ACUTE = 6,
    ACCENT_GRAVE = 7,
    ACCENT_TILDE = 8,
    ACCENT_DOT_ABOVE = 9,
    ACCENT_CEDILLA = 10, // or ogonek; drawn below
    ACCENT_MACRON = 11,
};

enum E_text_style : uint32_t {
    TEXT_CENTRED = 1,
    TEXT_RIGHT = 2,
    TEXT_BOLD = 4,
    TEXT_ITALIC = 8,
    TEXT_UNDERLINE = 0x10,
    TEXT_INVERSE = 0x20,
};

constexpr int kFirstGlyph = 32;
constexpr int kNumGlyphs = 288;
constexpr int kLastGlyph = kFirstGlyph + kNumGlyphs - 1;

// One font made ready for drawing.
struct C_font_glyphs {
    // 288 width bytes (bits 0-6 the width, bit 7: the advance is one pixel less), then the
    // blank-row map: byte (cell height x (j / 8) + row), bit (j mod 8).
    std::vector<uint8_t> glyph_data;
    // Styles normal, bold, italic, bold italic: the offsets of each glyph's rows into runs (32-bit,
    // so wide glyphs of the large sizes cannot wrap them), and per non-blank row width' + 2
    // coverage values for the columns -1 to width'.
    std::vector<uint32_t> offsets[4];
    std::vector<uint16_t> runs[4];
    int32_t cell_height = 0;

    int32_t Width(int32_t j) const { return glyph_data[j] & 0x7f; }
    bool IsRowBlank(int32_t j, int32_t row) const {
        return (glyph_data[kNumGlyphs + cell_height * (j / 8) + row] >> (j % 8)) & 1;
    }
    bool IsEmpty() const { return glyph_data.empty(); }
};

// The glyph code (32-319) of a character and its accent; unknown characters give '?'.
int32_t GetGlyphAndAccent(char16_t c, E_accent& accent);
// 0 greyscale, 1 RGB, 2 BGR: desktop screens are RGB.
int32_t GetFontSubpixelOrder();

// Builds one font from a picture of 16 x 18 cells, each 3 x cell width pixels (one per colour
// sub-pixel) and cell height lines; a pixel value of 0 is ink.
void BuildFontGlyphs(C_font_glyphs& out, const uint16_t* pixels, int32_t pitch_pixels, int32_t cell_width,
                     int32_t cell_height);
