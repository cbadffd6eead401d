// Tests of the PCX reader and C_bitmap: decoding rules and damaged files on small written fixtures,
// pictures written by Pillow against its own pixels, masks, and the clipped copy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/file/file.h"
#include "base/gfx/bitmap.h"
#include "base/gfx/pcx.h"
#include "gfx_fixture.h"
#include "support/memory_file.h"
#include "support/mutation.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace gfx_test;

namespace {

// Checks the decoder and the bitmap on three kinds of input: written bytes with known results,
// randomly damaged pictures, and files from an outside encoder. The PCX fixture joins a header,
// raw bytes and often a palette, writes them to a temporary folder, decodes them into its one
// picture and compares the pixels as a string. The Pillow fixture makes its files once for the
// suite and holds both the decoder's output and the loaded 16-bit bitmap against them. The bitmap
// fixture starts with a new bitmap on a test display and drives Load, Create and Draw.
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b)
        s += char(v);
    return s;
}

class PcxTest : public testing::Test {
protected:
    // Goes through a real file, so the path conversion and C_file take part too. The result lands
    // in picture_, which the next call decodes into again.
    E_pcx_result Decode(const std::string& bytes) {
        C_file f;
        // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function with a
        // result cannot do.
        EXPECT_TRUE(f.Open(DevicePath(dir_.Write("p.pcx", bytes))));
        return DecodePcx(f, picture_);
    }
    // Needs a successful decode first, since it reads width x height x planes bytes from the
    // pixels. Rows follow one another without padding.
    std::string PixelBytes() const {
        return std::string(reinterpret_cast<const char*>(picture_.pixels),
                           size_t(picture_.width) * size_t(picture_.height) * size_t(picture_.planes));
    }

    test::TempDir dir_;
    C_pcx_picture picture_;
};

TEST_F(PcxTest, DecodesPlanesRunsAndSizes) {
    const std::string palette = PcxPalette({});
    struct {
        const char* what;
        std::string file;
        int width, height, planes;
        std::string pixels;
    } cases[] = {
        {"three planes red, green, blue give blue, green, red",
         PcxHeader(0, 3, 2) + Bytes({0x10, 0x11, 0x20, 0x21, 0x30, 0x31}), 2, 1, 3,
         Bytes({0x30, 0x20, 0x10, 0x31, 0x21, 0x11})},
        {"four planes keep their colours", PcxHeader(0, 4, 1) + Bytes({0x10, 0x20, 0x30, 0x40}), 1, 1, 4,
         Bytes({0x30, 0x20, 0x10, 0x40})},
        {"a run carries into the next plane line",
         PcxHeader(0, 3, 4) + Bytes({0x01, 0xC5, 0x07, 0x02, 0x03, 0xC4, 0x09}), 4, 1, 3,
         Bytes({9, 7, 1, 9, 7, 7, 9, 2, 7, 9, 3, 7})},
        {"a run carries into the next row", PcxHeader(1, 1, 3) + Bytes({0xC5, 0x04, 0x05}) + palette, 3, 2, 1,
         Bytes({4, 4, 4, 4, 4, 5})},
        {"0xC0 is a run of nothing", PcxHeader(0, 1, 2) + Bytes({0xC0, 0x09, 0x01, 0xC1, 0xC8}) + palette, 2,
         1, 1, Bytes({1, 0xC8})},
        {"the width is the bytes per line", PcxHeader(2, 1, 1) + Bytes({5, 6, 7}) + palette, 1, 3, 1,
         Bytes({5, 6, 7})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Decode(c.file), PCX_OK);
        EXPECT_EQ(picture_.width, c.width);
        EXPECT_EQ(picture_.height, c.height);
        EXPECT_EQ(picture_.planes, c.planes);
        EXPECT_EQ(PixelBytes(), c.pixels);
        // Only a picture of one plane holds indices, so only it comes with a palette.
        EXPECT_EQ(picture_.palette != nullptr, c.planes == 1);
    }
}

TEST_F(PcxTest, PaletteEntriesGetFullAlpha) {
    // Two colours are given, but three entries are compared: the third shows that an entry left
    // out is black and still has alpha 255.
    ASSERT_EQ(Decode(PcxHeader(0, 1, 2) + Bytes({0, 1}) + PcxPalette({0x102030, 0xA0B0C0})), PCX_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(picture_.palette), 12),
              Bytes({0x10, 0x20, 0x30, 255, 0xA0, 0xB0, 0xC0, 255, 0, 0, 0, 255}));
}

TEST_F(PcxTest, RefusesOtherFormatsAndDamagedFiles) {
    // The header takes 128 bytes and the four pixels end at 132, where the palette's separator
    // follows. The cuts at 60, 130 and 132 below are picked from these offsets.
    const std::string good = PcxHeader(1, 1, 2) + Bytes({1, 2, 3, 4}) + PcxPalette({});
    std::string version4 = good;
    version4[1] = 4;
    // The bytes per line serve as the width, so 0 there makes a picture without columns.
    std::string zero_width = PcxHeader(0, 1, 0) + PcxPalette({});
    struct {
        const char* what;
        std::string file;
        E_pcx_result result;
    } cases[] = {
        {"empty", "", PCX_NOT_THIS_FORMAT},
        {"three bytes", good.substr(0, 3), PCX_NOT_THIS_FORMAT},
        {"another version", version4, PCX_NOT_THIS_FORMAT},
        {"cut before the planes", good.substr(0, 60), PCX_READ_ERROR},
        {"cut in the image data", good.substr(0, 130), PCX_READ_ERROR},
        {"cut before the separator", good.substr(0, 132), PCX_READ_ERROR},
        {"cut in the palette", good.substr(0, good.size() - 1), PCX_READ_ERROR},
        {"zero width", zero_width, PCX_READ_ERROR},
        // The last row 0xFFFF gives height 0 in 16 bits.
        {"zero height", PcxHeader(0xFFFF, 1, 2) + PcxPalette({}), PCX_READ_ERROR},
        // 65535 x 3 x 65535 bytes from 900 bytes: no stream this short holds that many.
        {"more pixels than the stream can hold", PcxHeader(0xFFFE, 3, 0xFFFF) + std::string(772, '\xFF'),
         PCX_READ_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Decode(c.file), c.result);
        // A refused file must leave no pixels, whichever stage of the decoding stopped it.
        EXPECT_EQ(picture_.pixels, nullptr);
    }
    // The failures before it must not spoil the picture object for a good file.
    EXPECT_EQ(Decode(good), PCX_OK);
}

// Seeded damage to pictures of one, three and four planes: each decode fails without leaving
// pixels behind, or gives a picture whose every pixel and palette entry can be read.
TEST(PcxMutation, DamagedPicturesFailOrDecodeWithinTheirSize) {
    // 48 pixels serve both sizes used below, 8 x 6 and 6 x 8.
    std::vector<uint8_t> indices(48);
    std::vector<uint32_t> pixels(48);
    for (size_t i = 0; i < indices.size(); ++i) {
        // Every fifth index is 0xC7, which looks like a run count and so has to be stored as a run
        // of one. The others are below 48 and can stand as plain bytes, so damage meets both
        // forms.
        indices[i] = uint8_t(i % 5 ? i : 0xC7);
        // Every third pixel is black. The others come from a product that wraps in 32 bits, which
        // spreads values over all four bytes.
        pixels[i] = uint32_t(i % 3 ? 0x80C0C7C1u * uint32_t(i) : 0);
    }
    const std::string seeds[] = {PalettePcx(8, 6, indices, {0x102030, 0xFFFFFF}), PlanesPcx(8, 6, 3, pixels),
                                 PlanesPcx(6, 8, 4, pixels)};
    // A fixed seed gives the same random sequence on each run, so a failure can be repeated.
    std::mt19937 random(20261227);
    int decoded = 0;
    for (int round = 0; round < 20000; ++round) {
        test::C_memory_file file(test::Mutated(seeds[round % 3], random));
        C_pcx_picture picture;
        if (DecodePcx(file, picture) != PCX_OK) {
            ASSERT_EQ(picture.pixels, nullptr) << "round " << round;
            continue;
        }
        ++decoded;
        ASSERT_GT(picture.width, 0);
        ASSERT_GT(picture.height, 0);
        size_t bytes = size_t(picture.width) * size_t(picture.height) * size_t(picture.planes);
        // Building the vector reads every pixel byte, so a buffer shorter than the sizes claim
        // shows as a bad read under a memory checker.
        EXPECT_EQ(std::vector<uint8_t>(picture.pixels, picture.pixels + bytes).size(), bytes);
        ASSERT_EQ(picture.palette != nullptr, picture.planes == 1) << "round " << round;
        if (picture.palette) {
            // The palette is 256 entries of 4 bytes, and all must be readable, since any index
            // byte can occur in the pixels.
            EXPECT_EQ(std::vector<uint8_t>(picture.palette, picture.palette + 1024).size(), 1024u);
        }
    }
    // Without this the test would also pass if the decoder refused everything.
    EXPECT_GT(decoded, 1000) << "the damage should leave many pictures readable";
}

// Pillow's PCX files against Pillow's own RGB pixels of them.
class PillowPcxTest : public testing::Test {
protected:
    // Runs once before the suite's tests, so Python starts only once. The quotes keep paths with
    // spaces whole in the shell, and any exit status but 0 fails the setup.
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        const std::string script = std::string(TUNELOFT_TEST_SOURCE_DIR) + "/base/make_pcx_fixtures.py";
        ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + dir_->Path().string() + "'").c_str()),
                  0);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static Cstr_w Path(const std::string& name) { return DevicePath(dir_->Path() / (name + ".pcx")); }
    // Raw pixels of three bytes, red, green, blue, row by row from the top and without line
    // padding.
    static std::string Rgb(const std::string& name) {
        return test::TempDir::Read(dir_->Path() / (name + ".rgb"));
    }
    // A pointer, so that the folder is made in the suite's setup and removed in its teardown
    // instead of living as long as the program.
    static test::TempDir* dir_;
};

test::TempDir* PillowPcxTest::dir_ = nullptr;

TEST_F(PillowPcxTest, DecodedAndLoadedPixelsMatchPillow) {
    struct {
        const char* name;
        int width, height, padded_width, planes;
    } cases[] = {
        {"palette", 8, 5, 8, 1}, {"runs", 130, 4, 130, 1}, {"rgb", 8, 5, 8, 3},
        {"odd", 5, 3, 6, 3},     {"grey", 6, 4, 6, 1},
    };
    C_test_display display;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string rgb = Rgb(c.name);
        // Checked before expected() indexes the data, which has no bounds check of its own.
        ASSERT_EQ(rgb.size(), size_t(c.width * c.height * 3));
        auto expected = [&](int x, int y) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(rgb.data()) + 3 * (y * c.width + x);
            return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        };

        C_file f;
        ASSERT_TRUE(f.Open(Path(c.name)));
        C_pcx_picture picture;
        ASSERT_EQ(DecodePcx(f, picture), PCX_OK);
        // Pillow pads odd lines to an even byte count, and the bytes per line are the width.
        ASSERT_EQ(picture.width, c.padded_width);
        ASSERT_EQ(picture.height, c.height);
        ASSERT_EQ(picture.planes, c.planes);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // The decoded rows are picture.width apart, while the reference rows are c.width
                // apart. For "odd" that is 6 against 5, so the two offsets must not share one
                // stride.
                const uint8_t* p = picture.pixels + size_t(c.planes) * size_t(y * picture.width + x);
                // Palette entries are stored red first, but three-plane pixels blue first, hence
                // the two byte orders below.
                const uint8_t* rgba = c.planes == 1 ? picture.palette + 4 * p[0] : nullptr;
                const uint32_t got = rgba ? uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2]
                                          : uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                ASSERT_EQ(got, expected(x, y)) << x << "," << y;
            }

        // The same file again through the bitmap, which converts the colours to the display's
        // 16-bit pixels.
        C_smart_ptr<C_bitmap> bitmap;
        bitmap.Attach(CreateDisplayBitmap(display.Get()));
        ASSERT_TRUE(bitmap->Load(Path(c.name).Text(), 0, nullptr, nullptr, nullptr));
        ASSERT_EQ(bitmap->GetWidth(), c.padded_width);
        EXPECT_EQ(bitmap->GetPitch(), c.padded_width * 2);
        EXPECT_EQ(bitmap->GetMask(), nullptr);
        const uint16_t* pixels = static_cast<const uint16_t*>(bitmap->GetPixels());
        // The bitmap keeps the padding column, so rows are stepped by the padded width but only
        // the c.width real columns are compared.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(pixels[y * c.padded_width + x], display.Pixel(expected(x, y))) << x << "," << y;
    }
}

class BitmapTest : public testing::Test {
protected:
    void SetUp() override { bitmap_.Attach(CreateDisplayBitmap(display_.Get())); }
    Cstr_w Write(const std::string& name, const std::string& bytes) {
        return DevicePath(dir_.Write(name, bytes));
    }
    // The state that a failed Load or Create must leave behind, even when the bitmap held a
    // picture before.
    void ExpectEmpty() {
        EXPECT_EQ(bitmap_->GetWidth(), 0);
        EXPECT_EQ(bitmap_->GetHeight(), 0);
        EXPECT_EQ(bitmap_->GetPixels(), nullptr);
        EXPECT_EQ(bitmap_->GetMask(), nullptr);
    }

    test::TempDir dir_;
    C_test_display display_;
    // Declared after display_, so it is destroyed before the display it was created for.
    C_smart_ptr<C_bitmap> bitmap_;
};

TEST_F(BitmapTest, LoadsMaskAsGreyLevels) {
    // Each colour fills one field of a 5-6-5 pixel and has no lower bits, so the expected values
    // do not depend on rounding.
    const Cstr_w picture =
        Write("a.pcx", PalettePcx(3, 2, {0, 1, 2, 2, 1, 0}, {0xF80000, 0x00FC00, 0x0000F8}));
    const Cstr_w grey_mask = Write("m.pcx", PalettePcx(3, 2, {0, 50, 51, 203, 204, 255}, GreyPalette()));
    // A mask of three planes becomes grey by (77 red + 153 green + 26 blue) >> 8.
    const Cstr_w rgb_mask =
        Write("m3.pcx", PlanesPcx(3, 2, 3, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0, 0x808080}));
    ASSERT_TRUE(bitmap_->Load(picture.Text(), 0, grey_mask.Text(), nullptr, nullptr));
    // One byte for a pixel and no row padding, so the six mask bytes can be read in one piece.
    EXPECT_EQ(bitmap_->GetMaskPitch(), 3);
    EXPECT_EQ(std::vector<uint8_t>(bitmap_->GetMask(), bitmap_->GetMask() + 6),
              (std::vector<uint8_t>{0, 50, 51, 203, 204, 255}));
    const uint16_t* pixels = static_cast<const uint16_t*>(bitmap_->GetPixels());
    EXPECT_EQ(std::vector<uint16_t>(pixels, pixels + 6),
              (std::vector<uint16_t>{0xF800, 0x07E0, 0x001F, 0x001F, 0x07E0, 0xF800}));

    // Loads over the first picture and mask. The weights add up to 256, so white stays 255, while
    // pure red gives 255 * 77 >> 8 = 76 and 0x80 grey stays 128.
    ASSERT_TRUE(bitmap_->Load(picture.Text(), 0, rgb_mask.Text(), nullptr, nullptr));
    EXPECT_EQ(std::vector<uint8_t>(bitmap_->GetMask(), bitmap_->GetMask() + 6),
              (std::vector<uint8_t>{76, 152, 25, 255, 0, 128}));
}

TEST_F(BitmapTest, FailedLoadLeavesItEmpty) {
    const Cstr_w picture = Write("a.pcx", PalettePcx(3, 2, {0, 1, 2, 2, 1, 0}, {0xFFFFFF}));
    const Cstr_w wide_mask = Write("wide.pcx", PalettePcx(4, 2, std::vector<uint8_t>(8, 255), GreyPalette()));
    const Cstr_w tall_mask = Write("tall.pcx", PalettePcx(3, 3, std::vector<uint8_t>(9, 255), GreyPalette()));
    // The header and six pixels end well before byte 200, so the cut falls inside the palette.
    const Cstr_w damaged = Write("bad.pcx", PalettePcx(3, 2, {0, 1, 2, 2, 1, 0}, {}).substr(0, 200));
    const Cstr_w missing = DevicePath(dir_.Path() / "missing.pcx");
    struct {
        const char* what;
        // The table keeps bare text pointers, so the strings they come from are named locals that
        // last for the whole test.
        const char16_t* file;
        const char16_t* mask;
    } cases[] = {
        {"missing picture", missing.Text(), nullptr},
        {"damaged picture", damaged.Text(), nullptr},
        {"missing mask", picture.Text(), missing.Text()},
        {"mask wider than the picture", picture.Text(), wide_mask.Text()},
        {"mask taller than the picture", picture.Text(), tall_mask.Text()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A good picture is loaded first, so that the failing load has something to clear.
        ASSERT_TRUE(bitmap_->Load(picture.Text(), 0, nullptr, nullptr, nullptr));
        EXPECT_FALSE(bitmap_->Load(c.file, 0, c.mask, nullptr, nullptr));
        ExpectEmpty();
    }
}

TEST_F(BitmapTest, DitherFlagDithersThreePlanePictures) {
    // Red 0x84 sits between the 5-bit levels 0x80 and 0x88: only dithering reaches 0x88.
    const Cstr_w picture = Write("red.pcx", PlanesPcx(4, 3, 3, std::vector<uint32_t>(12, 0x840000)));
    // Flag 0 must take all twelve pixels to the lower level, flag 1 must lift some of them.
    for (uint32_t flags : {0u, 1u}) {
        SCOPED_TRACE(flags);
        ASSERT_TRUE(bitmap_->Load(picture.Text(), flags, nullptr, nullptr, nullptr));
        const uint16_t* pixels = static_cast<const uint16_t*>(bitmap_->GetPixels());
        int high = 0;
        for (int i = 0; i < 12; ++i)
            high += pixels[i] == display_.Pixel(0x880000);
        // The count of 4 belongs to this 4 x 3 area and the dither pattern, so a change of pattern
        // changes it.
        EXPECT_EQ(high, flags ? 4 : 0);
    }
}

TEST_F(BitmapTest, CreateMakesAnUninitialisedPicture) {
    ASSERT_TRUE(bitmap_->Create(7, 3));
    EXPECT_EQ(bitmap_->GetWidth(), 7);
    EXPECT_EQ(bitmap_->GetHeight(), 3);
    // 7 pixels of 2 bytes: rows are not rounded up to a multiple of four.
    EXPECT_EQ(bitmap_->GetPitch(), 14);
    EXPECT_NE(bitmap_->GetPixels(), nullptr);
    EXPECT_EQ(bitmap_->GetMask(), nullptr);
    // A refused size also drops the 7 x 3 picture made above.
    EXPECT_FALSE(bitmap_->Create(0, 3));
    ExpectEmpty();
}

TEST_F(BitmapTest, TwoPlanesAreFatal) {
    // In this style the child process runs the test program afresh instead of going on from a bare
    // fork, which matters when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Cstr_w picture = Write("two.pcx", PcxHeader(0, 2, 1) + Bytes({1, 2}));
    // Load ends the process here instead of returning false, so it runs in a child. The number in
    // the message is the plane count.
    EXPECT_EXIT(bitmap_->Load(picture.Text(), 0, nullptr, nullptr, nullptr), testing::ExitedWithCode(1),
                "Fatal error: Conv bad src \\(2\\)");
}

TEST_F(BitmapTest, DrawCopiesTheVisiblePartIntoTheClipRectangle) {
    // A 10 x 10 picture whose every pixel differs.
    std::vector<uint8_t> indices;
    std::vector<uint32_t> colours;
    for (int i = 0; i < 100; ++i) {
        indices.push_back(uint8_t(i));
        colours.push_back(uint32_t(i + 1) << 3);
    }
    ASSERT_TRUE(bitmap_->Load(Write("a.pcx", PalettePcx(10, 10, indices, colours)).Text(), 0, nullptr,
                              nullptr, nullptr));
    const uint16_t* pixels = static_cast<const uint16_t*>(bitmap_->GetPixels());
    const int32_t w = display_->GetWidth(), h = display_->GetHeight();
    // The picture's colours go no higher than 0x000320 and have no red, so none of its pixels can
    // equal this white.
    const uint16_t background = 0xFFFF;
    // At -5,-5 the picture's columns and rows 5 to 9 land on 0 to 4. At x = w and at x = -10 it
    // lies just outside the screen, and the last case puts it near the ends of the 32-bit range.
    struct {
        int32_t x, y;
        C_rect clip;
    } cases[] = {
        {-5, -5, {0, 0, w, h}},     {0, 0, {0, 0, w, h}},       {235, 315, {0, 0, w, h}},
        {w, 0, {0, 0, w, h}},       {-10, 3, {0, 0, w, h}},     {5, 5, {10, 10, 20, 20}},
        {15, 12, {10, 10, 20, 20}}, {25, 25, {10, 10, 20, 20}}, {2000000000, -2000000000, {0, 0, w, h}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " clip " << c.clip.x << "," << c.clip.y);
        display_->SetClipRect(c.clip);
        for (int32_t i = 0; i < w * h; ++i)
            display_.Pixels()[i] = background;
        bitmap_->Draw(c.x, c.y);
        // The whole display is compared, so a pixel written outside the clip rectangle fails as
        // surely as one left out.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // Taken in 64 bits, the difference cannot overflow for any position.
                const int64_t bx = int64_t(x) - c.x, by = int64_t(y) - c.y;
                const bool shown = x >= c.clip.x && x < c.clip.Right() && y >= c.clip.y &&
                                   y < c.clip.Bottom() && bx >= 0 && bx < 10 && by >= 0 && by < 10;
                ASSERT_EQ(display_.At(x, y), shown ? pixels[by * 10 + bx] : background) << x << "," << y;
            }
    }
}

} // namespace
