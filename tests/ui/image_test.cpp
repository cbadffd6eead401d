// C_image: fitting, load results, pre-shrink and resampling, dithering, masks, row order, failed
// rows, progress, animation and the clipped, masked Draw.
#include <gtest/gtest.h>

#include <cmath>

#include "base/gfx_fixture.h"
#include "ui/image/image.h"
#include "ui/image_test_support.h"

namespace {

using image_test::g_memory_bytes;
using image_test::g_memory_opens;
using image_test::MemoryOpener;
using image_test::Put16;
using image_test::Put32;

// Exercises picture loading end to end with BMP, GIF and icon files built as byte strings, so that
// each case controls the exact bytes. The fixture's Load stores those bytes in a global,
// MemoryOpener hands them out as a file, and the picture decodes, scales and dithers them to
// 16-bit pixels. Pixel then reads the result, and Rgb converts the expected colour through the
// display so both sides share one format. The byte string, the open counter, the tick count and
// the allocation limit are process-wide, so a test sets what it relies on before it loads.
TEST(FitImageSizeTest, Cases) {
    struct {
        int32_t w, h, max_w, max_h;
        C_fixed scale;
        int32_t fitted_w, fitted_h;
        // Source pixels per fitted pixel. For 50 x 400 into 240 x 320 the height decides: 400 /
        // 320 = 1.25, and 50 / 1.25 = 40 wide. With a maximum of 0 the size is 0 x 0 and this
        // stays 1.
        double inverse;
    } cases[] = {
        {1000, 500, 240, 320, C_fixed(1), 240, 120, 1000.0 / 240},
        {100, 50, 240, 320, C_fixed(2), 200, 100, 0.5},
        {100, 50, 240, 320, C_fixed::FromRaw(0x8000), 50, 25, 2.0},
        {100, 50, 240, 320, C_fixed(1), 100, 50, 1.0},
        {300, 300, 240, 0, C_fixed(1), 0, 0, 1.0},
        {50, 400, 240, 320, C_fixed(1), 40, 320, 1.25},
        // A large scale is not used when the picture does not fit; a very wide one stays in range.
        {100, 50, 240, 320, C_fixed(8), 240, 120, 100.0 / 240},
        {32767, 1, 1, 1, C_fixed(1), 1, 1, 32767.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " into " << c.max_w << "x" << c.max_h);
        int32_t w = c.w, h = c.h;
        C_fixed inverse;
        FitImageSize(w, h, c.max_w, c.max_h, c.scale, inverse);
        EXPECT_EQ(w, c.fitted_w);
        EXPECT_EQ(h, c.fitted_h);
        // The raw value has 16 fraction bits, so the tolerance is one raw unit, enough for ratios
        // such as 1000 / 240 that have no exact form.
        EXPECT_NEAR(inverse.Raw() / 65536.0, c.inverse, 1.0 / 65536);
    }
}

// A 24-bit BMP of 0xRRGGBB pixels (top row first), stored top-down or bottom-up.
std::string Bmp24(int32_t w, int32_t h, const std::vector<uint32_t>& pixels, bool bottom_up = false) {
    // BMP rows are padded to a multiple of 4 bytes: a width of 1 takes 3 bytes and is stored in 4,
    // a width of 4 takes exactly 12.
    const uint32_t stride = (uint32_t(w) * 3 + 3) & ~3u;
    std::string f = "BM";
    // File size, reserved field and pixel offset; 54 is the 14-byte file header plus the 40-byte
    // info header.
    Put32(f, 54 + stride * uint32_t(h)), Put32(f, 0), Put32(f, 54);
    // The sign of the height carries the row order: negative means the top row comes first.
    Put32(f, 40), Put32(f, uint32_t(w)), Put32(f, uint32_t(bottom_up ? h : -h));
    Put16(f, 1), Put16(f, 24);
    // The zeroed rest of the header includes the compression field, where 0 means plain
    // uncompressed rows.
    f.resize(54, '\0');
    for (int32_t k = 0; k < h; ++k) {
        // k counts rows in file order and y is the picture row stored there, so with 3 rows
        // bottom-up the file holds rows 2, 1, 0.
        const int32_t y = bottom_up ? h - 1 - k : k;
        std::string row(stride, '\0');
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t p = pixels[size_t(y) * size_t(w) + size_t(x)];
            // BMP stores blue, green, red, which is the low byte of 0xRRGGBB first.
            row[3 * x] = char(p), row[3 * x + 1] = char(p >> 8), row[3 * x + 2] = char(p >> 16);
        }
        f += row;
    }
    return f;
}

std::string FlatBmp(int32_t w, int32_t h, uint32_t rgb) {
    return Bmp24(w, h, std::vector<uint32_t>(size_t(w) * size_t(h), rgb));
}

class ImageTest : public testing::Test {
protected:
    void SetUp() override { image_.Attach(CreateImage(display_.Get())); }
    // Replaces the bytes that MemoryOpener serves, then loads without a progress callback. The
    // defaults are the whole 240 x 320 screen at scale 1.
    int32_t Load(const std::string& bytes, int32_t max_w = 240, int32_t max_h = 320,
                 C_fixed scale = C_fixed(1), uint32_t offset = 0, const char16_t* name = u"picture") {
        g_memory_bytes = bytes;
        return image_->Load(Cstr_w(name), max_w, max_h, scale, nullptr, nullptr, MemoryOpener, nullptr,
                            offset);
    }
    // Indexes without a bounds check and takes the width as the row stride, so it may only follow
    // a load that left pixels.
    uint16_t Pixel(int32_t x, int32_t y) {
        return static_cast<const uint16_t*>(
            image_->GetPixels())[size_t(y) * size_t(image_->GetWidth()) + size_t(x)];
    }
    uint16_t Rgb(uint32_t rgb) const { return uint16_t(display_.Pixel(rgb)); }

    gfx_test::C_test_display display_;
    C_smart_ptr<C_image> image_;
};

TEST_F(ImageTest, LoadResults) {
    const std::string one_bit = [] {
        std::string f = FlatBmp(4, 4, 0);
        // Offset 28 is the low byte of the bit count, so this turns the 24-bit header into a 1-bit
        // one.
        f[28] = 1;
        return f;
    }();
    struct {
        const char* what;
        std::string file;
        int32_t max_w;
        const char16_t* name;
        int32_t result;
    } cases[] = {
        {"maximum 0, before the file is opened", FlatBmp(4, 4, 0), 0, u"picture", C_image::LOAD_BAD_MAXIMUM},
        {"no such file", "", 240, u"missing", C_image::LOAD_CANNOT_OPEN},
        {"shorter than a signature", "BM\x01", 240, u"picture", C_image::LOAD_CANNOT_OPEN},
        {"no decoder", "not a picture at all", 240, u"picture", C_image::LOAD_NO_DECODER},
        {"a 1-bit BMP", one_bit, 240, u"picture", C_image::LOAD_NO_DECODER},
        {"a good BMP", FlatBmp(4, 4, 0), 240, u"picture", C_image::LOAD_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter is global and would otherwise carry over the opens of earlier cases.
        g_memory_opens = 0;
        EXPECT_EQ(Load(c.file, c.max_w, 320, C_fixed(1), 0, c.name), c.result);
        // MemoryOpener counts before it looks at the name, so the missing file counts as one open
        // too; only the zero maximum gives none.
        EXPECT_EQ(g_memory_opens, c.max_w ? 1 : 0);
        EXPECT_EQ(image_->GetPixels() != nullptr, c.result == C_image::LOAD_OK);
    }
}

TEST_F(ImageTest, RefusedBmpBitCounts) {
    for (uint32_t bits : {1, 4, 32}) {
        SCOPED_TRACE(bits);
        std::string f = FlatBmp(8, 8, 0x123456);
        f[28] = char(bits);
        // Enough extra data for 8 rows at 32 bits (256 bytes), so that a refusal comes from the
        // bit count and not from a file that ends early.
        f += std::string(1024, '\0');
        EXPECT_EQ(Load(f), C_image::LOAD_NO_DECODER);
    }
}

TEST_F(ImageTest, EmptySourceIsEmptyAtAnyScale) {
    // A GIF screen of width 0 with a frame.
    std::string gif = "GIF89a";
    Put16(gif, 0), Put16(gif, 5);
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    gif += std::string("\0\0\0;", 4);
    for (C_fixed scale : {C_fixed(1), C_fixed(2), C_fixed::FromRaw(0x4000)}) {
        EXPECT_EQ(Load(gif, 240, 320, scale), C_image::LOAD_OK);
        EXPECT_EQ(image_->GetWidth(), 0);
        EXPECT_EQ(image_->GetHeight(), 0);
        EXPECT_EQ(image_->GetPixels(), nullptr);
    }
}

TEST_F(ImageTest, PictureAtAnOffsetInsideAFile) {
    const std::string bmp = FlatBmp(3, 2, 0xF8FCF8);
    // Bytes before and after the picture show that the header's own pixel offset of 54 is counted
    // from the picture's start, not from the file's.
    ASSERT_EQ(Load(std::string(100, 'x') + bmp + "tail", 240, 320, C_fixed(1), 100), C_image::LOAD_OK);
    EXPECT_EQ(image_->GetWidth(), 3);
    EXPECT_EQ(Pixel(2, 1), Rgb(0xF8FCF8));
    int32_t w = 0, h = 0;
    image_->GetOriginalSize(w, h);
    // Checks both sides at once: 3 * 10 + 2 = 32.
    EXPECT_EQ(w * 10 + h, 32);
}

TEST_F(ImageTest, ShrinkingAndZoomingKeepThePicture) {
    // Left half red, right half blue, in colours that 5-6-5 holds exactly.
    const int32_t w = 1000, h = 500;
    std::vector<uint32_t> pixels(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            pixels[size_t(y) * w + x] = x < w / 2 ? 0xF80000 : 0x0000F8;
    ASSERT_EQ(Load(Bmp24(w, h, pixels, true)), C_image::LOAD_OK);
    EXPECT_EQ(image_->GetWidth(), 240);
    EXPECT_EQ(image_->GetHeight(), 120);
    // The pitch is in bytes: 240 pixels of 2 bytes.
    EXPECT_EQ(image_->GetPitch(), 480);
    // The colour edge at source column 500 lands on output column 120 (500 * 240 / 1000). Columns
    // 117 and 122 keep clear of it, as resampling may blend the two colours right at the edge.
    for (int32_t y : {0, 60, 119}) {
        EXPECT_EQ(Pixel(0, y), Rgb(0xF80000));
        EXPECT_EQ(Pixel(117, y), Rgb(0xF80000));
        EXPECT_EQ(Pixel(122, y), Rgb(0x0000F8));
        EXPECT_EQ(Pixel(239, y), Rgb(0x0000F8));
    }
    // Zoomed in twice: a 2 x 1 picture becomes 4 x 2 with the edges kept.
    ASSERT_EQ(Load(Bmp24(2, 1, {0xF80000, 0x0000F8}), 240, 320, C_fixed(2)), C_image::LOAD_OK);
    ASSERT_EQ(image_->GetWidth(), 4);
    ASSERT_EQ(image_->GetHeight(), 2);
    // Both output rows come from the single source row, so row 1 also tests the lower border.
    EXPECT_EQ(Pixel(0, 1), Rgb(0xF80000));
    EXPECT_EQ(Pixel(3, 0), Rgb(0x0000F8));
}

TEST_F(ImageTest, DitherSpreadsTheErrorAndKeepsExactColours) {
    // 0xF8 and 0x08 are multiples of 8 and 0xFC is a multiple of 4, so 5-6-5 loses nothing and
    // there is no error to spread. The loop below walks a diagonal that meets each row and column
    // once.
    ASSERT_EQ(Load(FlatBmp(64, 64, 0xF8FC08)), C_image::LOAD_OK);
    for (int32_t i = 0; i < 64; ++i)
        EXPECT_EQ(Pixel(i, 63 - i), Rgb(0xF8FC08));
    // A grey between two steps comes out as a mix of both whose mean is the grey.
    ASSERT_EQ(Load(FlatBmp(64, 64, 0x7F7F7F)), C_image::LOAD_OK);
    // Channel sums over 64 x 64 = 4096 pixels. The grey 127 lies between the red and blue steps
    // 120 and 128 and the green steps 124 and 128, so only a mixture can average close to it.
    double sum[3] = {};
    bool mixed = false;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const uint16_t p = Pixel(x, y);
            mixed |= p != Pixel(0, 0);
            // Unpacks 5-6-5 back to the 8-bit scale: 5 bits times 8, 6 bits times 4, so a red of
            // 16 counts as 128.
            sum[0] += (p >> 11) * 8, sum[1] += ((p >> 5) & 63) * 4, sum[2] += (p & 31) * 8;
        }
    EXPECT_TRUE(mixed);
    for (double s : sum)
        EXPECT_NEAR(s / 4096, 127.0, 2.0);
}

TEST_F(ImageTest, BottomUpRowsAreReversed) {
    // Three different rows, stored last first; without the reversal, row 0 would come out blue.
    ASSERT_EQ(Load(Bmp24(1, 3, {0xF80000, 0x00FC00, 0x0000F8}, true)), C_image::LOAD_OK);
    EXPECT_EQ(Pixel(0, 0), Rgb(0xF80000));
    EXPECT_EQ(Pixel(0, 2), Rgb(0x0000F8));
}

TEST_F(ImageTest, RowsBelowAFailedRowAreBlack) {
    std::string bmp = FlatBmp(4, 4, 0xF8FCF8);
    // Keeps two whole 12-byte rows and 5 bytes of the third, so row 2 is the first to fail. The
    // load still succeeds with the rows it got.
    bmp.resize(54 + 12 * 2 + 5);
    ASSERT_EQ(Load(bmp), C_image::LOAD_OK);
    EXPECT_EQ(Pixel(3, 1), Rgb(0xF8FCF8));
    for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(Pixel(x, 2), 0);
}

TEST_F(ImageTest, HugePicturesFailWithoutStoppingTheProgram) {
    // 30000 x 30000 is within the side cap but beyond the pixel cap: refused before allocating.
    std::string bmp = FlatBmp(4, 4, 0);
    // Bytes 18 to 25 are width and height, low byte first: 0x7530 is 30000 and 0xFFFF8AD0 is
    // -30000, a top-down picture.
    bmp.replace(18, 8, std::string("\x30\x75\x00\x00\xD0\x8A\xFF\xFF", 8));
    EXPECT_EQ(Load(bmp, 30000, 30000), C_image::LOAD_NO_DECODER);
    // 4096 x 4096 with almost no data: the picture is allocated, its rows fail and are filled.
    bmp.replace(18, 8, std::string("\x00\x10\x00\x00\x00\xF0\xFF\xFF", 8));
    // The maximum equals the size, so nothing is shrunk. A row now needs 12288 bytes and the file
    // has 48 of pixels, so even the first row fails.
    EXPECT_EQ(Load(bmp, 4096, 4096), C_image::LOAD_OK);
    EXPECT_EQ(image_->GetWidth(), 4096);
    EXPECT_EQ(Pixel(4095, 4095), 0);
}

TEST_F(ImageTest, NoMemoryForPixelsOrLineBuffers) {
    struct {
        const char* what;
        std::string file;
        int32_t max_w;
    } cases[] = {
        {"the pixels", FlatBmp(100, 100, 0x123456), 240},
        {"the source rows of a shrunk picture", FlatBmp(4000, 2, 0x123456), 40},
    };
    // 3000 x 3000 zoomed 8 times is beyond the picture cap.
    std::string big = FlatBmp(4, 4, 0);
    big.replace(18, 8, std::string("\xB8\x0B\x00\x00\x48\xF4\xFF\xFF", 8));
    // The huge maximum lets the scale of 8 apply, which asks for 24000 x 24000 pixels.
    EXPECT_EQ(Load(big, 1 << 20, 1 << 20, C_fixed(8)), C_image::LOAD_NO_MEMORY);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first picture needs 100 * 100 * 2 = 20000 bytes of pixels. The second has a tiny
        // result, but one source row of 4000 32-bit values takes 16000, so a different allocation
        // fails.
        SetImageAllocLimitForTest(10000);
        const int32_t result = Load(c.file, c.max_w);
        // Put back before the checks, since the same object loads the same file again below and
        // must then succeed.
        SetImageAllocLimitForTest(0);
        EXPECT_EQ(result, C_image::LOAD_NO_MEMORY);
        EXPECT_EQ(image_->GetPixels(), nullptr);
        EXPECT_EQ(image_->GetWidth(), 0);
        EXPECT_EQ(Load(c.file, c.max_w), C_image::LOAD_OK);
    }
}

uint32_t g_tick = 0;
// Time moves 7 ms per reading and not by itself, so a 50 ms pause is 8 readings and the test does
// not depend on the machine's speed.
uint32_t SlowTicks() {
    return g_tick += 7;
}

// The loader takes a plain function and a void pointer, so the log travels as the data argument
// and must outlive the load. Its own clock reading also moves the fake time on.
struct C_progress_log {
    std::vector<std::pair<int32_t, uint32_t>> calls;
    static void Callback(int32_t percent, void* data) {
        static_cast<C_progress_log*>(data)->calls.push_back({percent, GetTickMs()});
    }
};

TEST_F(ImageTest, ProgressAtMostEveryFiftyMilliseconds) {
    C_fake_tick_scope clock;
    g_tick = 0;
    SetTickSourceForTest(SlowTicks);
    g_memory_bytes = FlatBmp(40, 100, 0x123456);
    C_progress_log log;
    ASSERT_EQ(image_->Load(Cstr_w(u"p"), 240, 320, C_fixed(1), C_progress_log::Callback, &log, MemoryOpener,
                           nullptr, 0),
              C_image::LOAD_OK);
    // With fewer reports the interval checks below would prove little or nothing.
    ASSERT_GE(log.calls.size(), 3u);
    for (size_t i = 1; i < log.calls.size(); ++i) {
        // Strictly greater, so the same percentage is not reported twice.
        EXPECT_GT(log.calls[i].first, log.calls[i - 1].first);
        EXPECT_GE(log.calls[i].second - log.calls[i - 1].second, 50u);
    }
    EXPECT_LE(log.calls.back().first, 100);
    EXPECT_GT(log.calls.front().first, 0);
}

// A 10 x 2 icon whose mask hides pixel 0 of the first row and pixel 9 of the second.
std::string MaskedIcon() {
    std::string f;
    Put16(f, 0), Put16(f, 1), Put16(f, 1);
    // Info header, two colour rows of 30 bytes padded to 32, and two mask rows of 10 bits padded
    // to 4 bytes.
    const uint32_t size = 40 + 2 * 32 + 2 * 4;
    f += char(10), f += char(2), f += std::string(6, '\0');
    // The data starts at 22: a 6-byte icon header plus one 16-byte directory entry.
    Put32(f, size), Put32(f, 22);
    // An icon's info header gives twice the height, 4 for 2 rows, because it counts the mask rows
    // as well.
    Put32(f, 40), Put32(f, 10), Put32(f, 4), Put16(f, 1), Put16(f, 24);
    f.resize(22 + 40, '\0');
    for (int row = 0; row < 2; ++row) {
        std::string r(32, '\0');
        for (int x = 0; x < 10; ++x)
            r[3 * x + 2] = char(0xF8); // red
        f += r;
    }
    // In the file the highest bit is the leftmost pixel and a set bit hides it, so pixel 9 is 0x40
    // in the second byte.
    f += std::string("\x00\x40\x00\x00", 4); // bottom row: pixel 9
    f += std::string("\x80\x00\x00\x00", 4); // top row: pixel 0
    return f;
}

TEST_F(ImageTest, MaskBitsAndMaskedDrawWithinTheClip) {
    ASSERT_EQ(Load(MaskedIcon()), C_image::LOAD_OK);
    ASSERT_TRUE(image_->HasMask());
    // The loaded mask has two bytes per row, top row first, and a set bit now means visible:
    // hiding pixel 0 leaves 0xFE, and hiding pixel 9 leaves 0x01 in byte 3.
    const uint8_t* mask = image_->GetMask();
    // Bit x % 8 of byte x / 8, least significant first.
    EXPECT_EQ(mask[0], 0xFE);
    EXPECT_EQ(mask[1], 0x03);
    EXPECT_EQ(mask[2], 0xFF);
    EXPECT_EQ(mask[3], 0x01);

    // Differs from the colours drawn, so an untouched pixel can be told from a written one.
    const uint16_t canary = 0x1234;
    for (int32_t i = 0; i < 240 * 320; ++i)
        display_.Pixels()[i] = canary;
    display_->SetClipRect(C_rect(5, 10, 8, 1));
    // The picture spans columns 3 to 12 and the clip starts at 5, so drawing begins at mask bit 2
    // and runs on into the second mask byte.
    image_->Draw(3, 10);
    for (int32_t y = 8; y < 14; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const bool inside = y == 10 && x >= 5 && x < 13;
            EXPECT_EQ(display_.At(x, y), inside ? Rgb(0xF80000) : canary) << x << "," << y;
        }
    // Without a mask rows are copied whole; far-off positions draw nothing.
    ASSERT_EQ(Load(FlatBmp(3, 3, 0x0000F8)), C_image::LOAD_OK);
    EXPECT_FALSE(image_->HasMask());
    display_->SetClipRect(C_rect(0, 0, 240, 320));
    // Column 0 falls off the left edge and row 2 below the screen, which leaves source columns 1
    // and 2 on screen columns 0 and 1.
    image_->Draw(-1, 318);
    EXPECT_EQ(display_.At(0, 318), Rgb(0x0000F8));
    EXPECT_EQ(display_.At(1, 319), Rgb(0x0000F8));
    EXPECT_EQ(display_.At(2, 319), canary);
    // The x position plus the width of 3 passes INT32_MAX, so the clipping cannot rely on a plain
    // 32-bit sum.
    image_->Draw(INT32_MAX - 1, INT32_MIN + 1);
}

TEST_F(ImageTest, AnimatedGifStepsThroughItsFrames) {
    std::string gif = "GIF89a";
    Put16(gif, 1), Put16(gif, 1);
    gif += std::string("\0\0\0", 3);
    // Two frames of one grey pixel (index 0x40, then 0xC0), 100 ms each, as literal 8-bit codes.
    const std::string control = std::string("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8);
    auto frame = [](uint8_t index) {
        // Codes clear (256), index, end (257) in 9 bits each.
        const uint32_t bits = 256u | uint32_t(index) << 9 | 257u << 18;
        // Image block at 0, 0 of size 1 x 1 without a colour table, code size 8, then one 4-byte
        // data block, as three 9-bit codes make 27 bits. The closing zero ends the data.
        return std::string(",\0\0\0\0\x01\0\x01\0\0\x08\x04", 12) + char(bits) + char(bits >> 8) +
               char(bits >> 16) + char(bits >> 24) + '\0';
    };
    gif += control + frame(0x40) + control + frame(0xC0) + ";";
    ASSERT_EQ(Load(gif), C_image::LOAD_OK);
    ASSERT_TRUE(image_->IsAnimated());
    EXPECT_EQ(Pixel(0, 0), Rgb(0x404040));
    // Elapsed time adds up: 30 ms is short of the 100 ms delay, and 70 more reach it. The result
    // tells whether the shown frame changed.
    EXPECT_FALSE(image_->NextFrame(30));
    EXPECT_TRUE(image_->NextFrame(70));
    EXPECT_EQ(Pixel(0, 0), Rgb(0xC0C0C0));
    // After the last frame the animation starts again at the first.
    EXPECT_TRUE(image_->NextFrame(100));
    EXPECT_EQ(Pixel(0, 0), Rgb(0x404040));
    image_->Free();
    EXPECT_FALSE(image_->IsAnimated());
    EXPECT_FALSE(image_->NextFrame(1000));
}

} // namespace
