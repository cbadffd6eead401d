// The six decoders on pictures written by Pillow and ImageMagick, against Pillow's pixels, and on
// truncated and mutated copies of them.
#include <gtest/gtest.h>

#include <random>

#include "base/gfx_fixture.h"
#include "ui/image/image.h"
#include "ui/image_test_support.h"

namespace {

using image_test::C_decoded;
using image_test::C_fixture_dir;
using image_test::Decode;
using image_test::T_factory;

struct C_format_case {
    const char* file;
    T_factory factory;
    bool alpha;    // the decoder gives the alpha Pillow gives
    int tolerance; // per channel
};

const C_format_case kFormats[] = {
    {"pcx_palette.pcx", CreateImageDecoderPcx, true, 0},
    {"pcx_rgb.pcx", CreateImageDecoderPcx, false, 0},
    {"bmp_palette.bmp", CreateImageDecoderBmp, true, 0},
    {"bmp_rle8.bmp", CreateImageDecoderBmp, true, 0},
    {"bmp_v5.bmp", CreateImageDecoderBmp, true, 0},
    {"bmp_rgb.bmp", CreateImageDecoderBmp, true, 0},
    {"icon.ico", CreateImageDecoderIco, true, 0},
    {"gif_interlaced.gif", CreateImageDecoderGif, true, 0},
    {"gif_transparent.gif", CreateImageDecoderGif, true, 0},
    {"gif_animated.gif", CreateImageDecoderGif, true, 0},
    {"png_palette.png", CreateImageDecoderPng, true, 0},
    {"png_palette_trns.png", CreateImageDecoderPng, true, 0},
    {"png_grey.png", CreateImageDecoderPng, true, 0},
    {"png_16bit.png", CreateImageDecoderPng, true, 1},
    {"png_alpha.png", CreateImageDecoderPng, true, 0},
    {"png_grey_alpha.png", CreateImageDecoderPng, true, 0},
    {"png_interlaced.png", CreateImageDecoderPng, true, 0},
    {"jpg_baseline.jpg", CreateImageDecoderJpg, false, 0},
    {"jpg_progressive.jpg", CreateImageDecoderJpg, false, 0},
    {"jpg_grey.jpg", CreateImageDecoderJpg, false, 0},
};

std::string BaseName(const std::string& file) {
    return file.substr(0, file.rfind('.'));
}

// Pixels compared with Pillow's RGBA; colour only where Pillow's pixel is not fully transparent.
// PCX lines may be one filler byte wider than Pillow's picture.
void ExpectPillowPixels(const C_decoded& d, const std::string& rgba, bool alpha, int tolerance) {
    ASSERT_EQ(d.rows, d.height);
    ASSERT_GT(d.height, 0);
    const int32_t width = int32_t(rgba.size() / 4 / size_t(d.height));
    ASSERT_EQ(rgba.size(), size_t(width) * size_t(d.height) * 4);
    ASSERT_GE(d.width, width);
    ASSERT_LE(d.width, width + 1);
    int mismatches = 0;
    for (int32_t y = 0; y < d.height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // Bottom-up pictures come bottom row first.
            const uint32_t p = d.At(x, d.bottom_up ? d.height - 1 - y : y);
            const uint8_t* q =
                reinterpret_cast<const uint8_t*>(rgba.data()) + 4 * (size_t(y) * size_t(width) + size_t(x));
            const int got[4] = {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF), int(p >> 24)};
            for (int c = 0; c < 4; ++c) {
                if ((c == 3 && !alpha) || (c < 3 && q[3] == 0))
                    continue;
                if (std::abs(got[c] - int(q[c])) > tolerance && mismatches++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << got[c]
                                  << " instead of " << int(q[c]);
            }
        }
}

TEST(ImageFormatsTest, RowsMatchPillow) {
    const C_fixture_dir& dir = C_fixture_dir::Get();
    ASSERT_TRUE(dir.ok);
    for (const C_format_case& c : kFormats) {
        SCOPED_TRACE(c.file);
        C_decoded d = Decode(c.factory, dir.Read(c.file));
        ASSERT_TRUE(d.header);
        ExpectPillowPixels(d, dir.Read(BaseName(c.file) + ".rgba"), c.alpha, c.tolerance);
    }
}

TEST(ImageFormatsTest, InterlacedPngGivesTheRowsOfItsTwin) {
    const C_fixture_dir& dir = C_fixture_dir::Get();
    ASSERT_TRUE(dir.ok);
    C_decoded interlaced = Decode(CreateImageDecoderPng, dir.Read("png_interlaced.png"));
    C_decoded plain = Decode(CreateImageDecoderPng, dir.Read("source.png"));
    ASSERT_EQ(interlaced.rows, 23);
    EXPECT_EQ(interlaced.pixels, plain.pixels);
}

TEST(ImageFormatsTest, JpegDetails) {
    const C_fixture_dir& dir = C_fixture_dir::Get();
    ASSERT_TRUE(dir.ok);
    // Grey spreads into blue, green and red.
    C_decoded grey = Decode(CreateImageDecoderJpg, dir.Read("jpg_grey80.jpg"));
    ASSERT_EQ(grey.rows, 8);
    EXPECT_EQ(grey.At(15, 7) & 0xFFFFFF, 0x808080u);
    EXPECT_FALSE(Decode(CreateImageDecoderJpg, dir.Read("jpg_cmyk.jpg")).header);
    EXPECT_FALSE(
        Decode(CreateImageDecoderJpg, std::string("\xFF\xD8\x00\xE0", 4) + std::string(100, '\0')).header);
    // Only the signature: the inserted end-of-image code ends it without a header.
    EXPECT_FALSE(Decode(CreateImageDecoderJpg, std::string("\xFF\xD8\xFF\xE0", 4)).header);
    // Cut in the middle of its data: the rows before the cut are those of the whole picture.
    const std::string whole = dir.Read("jpg_tall.jpg");
    C_decoded full = Decode(CreateImageDecoderJpg, whole);
    C_decoded cut = Decode(CreateImageDecoderJpg, whole.substr(0, whole.size() / 2));
    ASSERT_EQ(full.rows, 128);
    ASSERT_GE(cut.rows, 32);
    EXPECT_TRUE(std::equal(full.pixels.begin(), full.pixels.begin() + 32 * full.width, cut.pixels.begin()));
    EXPECT_NE(full.pixels, cut.pixels);
    // A decoder dropped before its last row only destroys the library object.
    EXPECT_EQ(Decode(CreateImageDecoderJpg, whole, 0, 3).rows, 3);
}

TEST(ImageFormatsTest, DamagedPngDataEndsTheRows) {
    const C_fixture_dir& dir = C_fixture_dir::Get();
    ASSERT_TRUE(dir.ok);
    for (const char* name : {"png_palette.png", "png_interlaced.png"}) {
        SCOPED_TRACE(name);
        std::string png = dir.Read(name);
        const size_t data = png.find("IDAT");
        ASSERT_NE(data, std::string::npos);
        for (size_t i = data + 20; i < data + 60 && i < png.size(); ++i)
            png[i] = char(png[i] ^ 0x5A);
        C_decoded d = Decode(CreateImageDecoderPng, png);
        EXPECT_LT(d.rows, 23);
    }
}

TEST(ImageFormatsTest, OnlyItsOwnDecoderTakesEachPicture) {
    const C_fixture_dir& dir = C_fixture_dir::Get();
    ASSERT_TRUE(dir.ok);
    const T_factory all[] = {CreateImageDecoderJpg, CreateImageDecoderGif, CreateImageDecoderPng,
                             CreateImageDecoderPcx, CreateImageDecoderBmp, CreateImageDecoderIco};
    for (const C_format_case& c : kFormats)
        for (T_factory f : all) {
            SCOPED_TRACE(c.file);
            EXPECT_EQ(Decode(f, dir.Read(c.file), 0, 0).header, f == c.factory);
        }
}

// Every cut of a picture and random byte changes: each decoder refuses or decodes without touching
// memory beyond its buffers (the sanitizers watch), and the row count stays within the picture.
// Some of the mutated pictures also go through C_image at a few sizes and scales.
TEST(ImageFormatsTest, TruncatedAndMutatedPicturesAreSafe) {
    const C_fixture_dir& dir = C_fixture_dir::Get();
    ASSERT_TRUE(dir.ok);
    gfx_test::C_test_display display;
    C_smart_ptr<C_image> image;
    image.Attach(CreateImage(display.Get()));
    std::mt19937 random(1234);
    for (const C_format_case& c : kFormats) {
        SCOPED_TRACE(c.file);
        const std::string good = dir.Read(c.file);
        for (size_t cut = 0; cut < good.size(); cut += 1 + good.size() / 60) {
            C_decoded d = Decode(c.factory, good.substr(0, cut));
            EXPECT_LE(d.rows, d.height);
        }
        for (int round = 0; round < 150; ++round) {
            std::string bad = good;
            const int changes = 1 + int(random() % 8);
            for (int i = 0; i < changes; ++i) {
                // Early bytes (headers, tables) more often than the rest.
                const size_t at =
                    random() % 2 ? random() % std::min<size_t>(bad.size(), 64) : random() % bad.size();
                bad[at] = char(random() % 3 ? random() : (random() % 2 ? 0xFF : 0));
            }
            C_decoded d = Decode(c.factory, bad);
            EXPECT_LE(d.rows, d.height);
            if (round % 10 == 0) {
                image_test::g_memory_bytes = bad;
                const C_fixed scales[] = {C_fixed(1), C_fixed(3), C_fixed::FromRaw(0x5000)};
                const int32_t result =
                    image->Load(Cstr_w(u"m"), 9 + round % 40, 7 + round % 30, scales[round % 3], nullptr,
                                nullptr, image_test::MemoryOpener, nullptr, 0);
                EXPECT_TRUE(result == C_image::LOAD_OK || result == C_image::LOAD_NO_DECODER) << result;
                image->Draw(-3, -2);
                image->NextFrame(1000);
            }
        }
    }
}

} // namespace
