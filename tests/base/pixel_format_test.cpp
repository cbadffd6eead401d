// Pixel formats, single colours and whole-block conversion with palettes, bottom-up rows and dither.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/gfx/pixel_format.h"

namespace {

// Builds a converter for a target of the given depth, the starting point of most tests here.
// ConvertRows then gets source, target, width, height, the two pitches, the kind of source, a
// palette and flags. The kind is the number of source bytes per pixel: 1 for palette indices, 3
// for BGR, 4 for BGR with a spare byte. The tests check the written bytes, the bytes that must
// stay untouched, and the two ways of refusal: false or a fatal stop. RgbToPixel also supplies
// expected values for the block tests.
C_smart_ptr<C_pixel_converter> MakeConverter(uint32_t bits) {
    C_pixel_format f;
    f.Init(bits);
    C_smart_ptr<C_pixel_converter> c;
    c.Attach(new C_pixel_converter);
    c->Init(f);
    return c;
}

// Each channel keeps its top bits: 0xFF8040 in 5-6-5 is 31, 32 and 8, so 0xF800 + 0x400 + 8 =
// 0xFC08. 0x070307 lies below the lowest step of each channel and gives 0. The top byte of the
// colour is ignored, and 8 bits give 0.
TEST(PixelFormat, RgbToPixelByFormat) {
    struct {
        uint32_t bits, rgb, pixel;
    } cases[] = {
        {16, 0x00FF8040, 0xFC08},   {12, 0x00FF8040, 0xF84},    {15, 0x00FF8040, 0x7E08},
        {24, 0x00FF8040, 0xFF8040}, {32, 0x00FF8040, 0xFF8040}, {8, 0x00FF8040, 0},
        {16, 0x00FFFFFF, 0xFFFF},   {16, 0x00070307, 0},        {32, 0x12FF8040, 0xFF8040},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeConverter(c.bits)->RgbToPixel(c.rgb), c.pixel)
            << c.bits << " bits, colour " << std::hex << c.rgb;
}

TEST(PixelFormat, PalettisedTargetGivesZero) {
    C_pixel_format f;
    f.Init(8);
    f.flags = C_pixel_format::FLAG_PALETTISED;
    C_pixel_converter c;
    c.Init(f);
    EXPECT_EQ(c.RgbToPixel(0xFFFFFF), 0u);
}

TEST(PixelFormatDeathTest, FatalTexts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    C_pixel_format f;
    EXPECT_EXIT(f.Init(7), testing::ExitedWithCode(1), "Fatal error: Wrong disp. mode! \\(7\\)");
    auto conv = MakeConverter(16);
    uint8_t src[4] = {}, dst[8] = {};
    // Kind 2 is none of the known sources and stops the program, unlike the refusals that return
    // false.
    EXPECT_EXIT(conv->ConvertRows(src, dst, 1, 1, 4, 0, 2, nullptr, 0), testing::ExitedWithCode(1),
                "Fatal error: Conv bad src \\(2\\)");
    C_pixel_format pal;
    pal.Init(8);
    // Without this flag an 8-bit target is valid and receives grey values.
    pal.flags = C_pixel_format::FLAG_PALETTISED;
    C_pixel_converter pc;
    pc.Init(pal);
    uint8_t palette[1024] = {};
    EXPECT_EXIT(pc.ConvertRows(src, dst, 1, 1, 1, 0, 1, palette, 0), testing::ExitedWithCode(1),
                "Fatal error: paletized dest mode!\n");
}

// A palette whose entry i is {i, 255 - i, i / 2}, entry 7 white.
std::vector<uint8_t> TestPalette() {
    std::vector<uint8_t> p(1024);
    for (int i = 0; i < 256; ++i) {
        p[4 * i] = uint8_t(i), p[4 * i + 1] = uint8_t(255 - i), p[4 * i + 2] = uint8_t(i / 2),
              p[4 * i + 3] = 0;
    }
    // Entry 7 starts at byte 4 * 7 = 28. The fourth byte of an entry is not a colour.
    p[28] = p[29] = p[30] = 255;
    return p;
}

TEST(PixelConverter, PaletteSourceIntoEveryTarget) {
    auto palette = TestPalette();
    // White and the colour 200, 55, 100. The 16-bit pixels are stored low byte first, the 24- and
    // 32-bit ones blue first, and a 32-bit pixel gets 0xFF as its fourth byte.
    const uint8_t src[2] = {7, 200};
    struct {
        uint32_t bits;
        std::vector<uint8_t> expected;
    } cases[] = {
        {16, {0xFF, 0xFF, 0xAC, 0xC9}}, // white, then 200,55,100 as 5-6-5 (0xC9AC)
        {8, {255, 103}},                // grey (77 x 200 + 153 x 55 + 26 x 100) >> 8 = 103
        {24, {0xFF, 0xFF, 0xFF, 100, 55, 200}},
        {32, {0xFF, 0xFF, 0xFF, 0xFF, 100, 55, 200, 0xFF}},
    };
    for (const auto& c : cases) {
        auto conv = MakeConverter(c.bits);
        // Four extra bytes with a known value show whether a row runs over its end.
        std::vector<uint8_t> dst(c.expected.size() + 4, 0xEE);
        ASSERT_TRUE(conv->ConvertRows(src, dst.data(), 2, 1, 2, 0, 1, palette.data(), 0)) << c.bits;
        EXPECT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + c.expected.size()), c.expected) << c.bits;
        EXPECT_EQ(dst[c.expected.size()], 0xEE) << c.bits << ": wrote past the row";
    }
}

TEST(PixelConverter, RefusalsReportFalse) {
    // No Init, so there is no target format to convert to.
    C_pixel_converter fresh;
    uint8_t src[8] = {10, 20, 30, 0, 40, 50, 60, 0}, dst[16] = {};
    EXPECT_FALSE(fresh.ConvertRows(src, dst, 1, 1, 4, 0, 3, nullptr, 0)) << "not initialised";
    EXPECT_FALSE(MakeConverter(16)->ConvertRows(src, dst, 1, 1, 1, 0, 1, nullptr, 0)) << "no palette";
    // True-colour sources are not converted between 3 and 4 bytes per pixel, in either direction,
    // though both formats accept palette sources.
    EXPECT_FALSE(MakeConverter(24)->ConvertRows(src, dst, 2, 1, 8, 0, 4, nullptr, 0)) << "bgrx into 3 bytes";
    EXPECT_FALSE(MakeConverter(32)->ConvertRows(src, dst, 2, 1, 6, 0, 3, nullptr, 0)) << "bgr into 4 bytes";
}

TEST(PixelConverter, TrueColourSourcesIntoOneAndTwoBytes) {
    // Two BGRx pixels: pure red and white.
    const uint8_t bgrx[8] = {0, 0, 255, 9, 255, 255, 255, 9};
    uint8_t grey[2] = {};
    ASSERT_TRUE(MakeConverter(8)->ConvertRows(bgrx, grey, 2, 1, 8, 0, 4, nullptr, 0));
    EXPECT_EQ(grey[0], 76); // (77 x 255) >> 8
    // The three weights add up to 256, so white stays exactly 255.
    EXPECT_EQ(grey[1], 255);

    // The alpha mask's bits are set in every converted pixel.
    C_pixel_format f;
    f.Init(15);
    // Set before the converter's Init. Red is 0x7C00 in 5-5-5 and becomes 0xFC00 with this bit.
    f.alpha_mask = 0x8000;
    C_pixel_converter c;
    c.Init(f);
    uint16_t out[2] = {};
    const uint8_t bgr[6] = {0, 0, 255, 255, 255, 255};
    ASSERT_TRUE(c.ConvertRows(bgr, out, 2, 1, 6, 0, 3, nullptr, 0));
    EXPECT_EQ(out[0], 0xFC00);
    EXPECT_EQ(out[1], 0xFFFF);
}

TEST(PixelConverter, PitchesAndBottomUpRows) {
    auto conv = MakeConverter(16);
    auto palette = TestPalette();
    // Two rows of one pixel, stored with a pitch of 3; the target pitch 5 is used as 4.
    const uint8_t src[6] = {7, 0, 0, 0, 0, 0};
    // Filled with 0xEE below, so that bytes the conversion skips can be told from written ones.
    uint8_t dst[12];
    std::memset(dst, 0xEE, sizeof(dst));
    ASSERT_TRUE(
        conv->ConvertRows(src, dst, 1, 2, 3, 5, 1, palette.data(), C_pixel_converter::CONVERT_BOTTOM_UP));
    uint16_t first, second;
    // Copied out bytewise, since a byte buffer need not be aligned for 16-bit reads. The second
    // row starts at byte 4, not 5.
    std::memcpy(&first, dst, 2);
    std::memcpy(&second, dst + 4, 2);
    // The last source row starts at byte 3 with index 0, whose palette entry is 0, 255, 0: pure
    // green.
    EXPECT_EQ(first, conv->RgbToPixel(0x00FF00)) << "the last source row comes first";
    EXPECT_EQ(second, 0xFFFF);
    // Bytes 2 and 3 are the gap between the rows and byte 6 lies behind the last pixel; the pitch
    // must not cause writes there.
    EXPECT_EQ(dst[2], 0xEE);
    EXPECT_EQ(dst[6], 0xEE);
}

TEST(PixelConverter, DitherFixture) {
    // 4 x 3 pixels of red 0x84 into 5-6-5: the red levels the error diffusion must give.
    const uint32_t expected[3][4] = {
        {0x80, 0x80, 0x80, 0x80}, {0x80, 0x88, 0x88, 0x80}, {0x80, 0x88, 0x80, 0x88}};
    // The spare byte of the 4-byte source must make no difference to the result.
    for (int kind : {3, 4}) {
        std::vector<uint8_t> src(size_t(4 * 3 * kind), 0);
        for (int i = 0; i < 12; ++i)
            src[size_t(i * kind + 2)] = 0x84;
        uint16_t dst[12] = {};
        auto conv = MakeConverter(16);
        // A target pitch of 0 means rows packed without a gap, which is why pixel x,y is read at 4
        // * y + x.
        ASSERT_TRUE(conv->ConvertRows(src.data(), dst, 4, 3, 4 * kind, 0, kind, nullptr,
                                      C_pixel_converter::CONVERT_DITHER));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(dst[4 * y + x], conv->RgbToPixel(expected[y][x] << 16))
                    << "kind " << kind << " at " << x << "," << y;
    }
}

TEST(PixelConverter, DitherSaturatesAndWithoutDitherQuantises) {
    auto conv = MakeConverter(16);
    // 251 leaves an error of 3 in every channel, which carries 255 past the top.
    const uint8_t src[6] = {251, 251, 251, 255, 255, 255};
    uint16_t dst[2];
    // The second pixel is at 255 already. The carried error must stop there; a wrap past the top
    // would turn white into a dark colour.
    ASSERT_TRUE(conv->ConvertRows(src, dst, 2, 1, 6, 0, 3, nullptr, C_pixel_converter::CONVERT_DITHER));
    EXPECT_EQ(dst[1], 0xFFFF);
    // Without the flag each pixel is cut on its own, just as RgbToPixel does it.
    ASSERT_TRUE(conv->ConvertRows(src, dst, 2, 1, 6, 0, 3, nullptr, 0));
    EXPECT_EQ(dst[0], conv->RgbToPixel(0xFBFBFB));
}

} // namespace
