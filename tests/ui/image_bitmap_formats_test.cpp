// The PCX, BMP and ICO decoders on small pictures written byte by byte: sizes, row order, palettes,
// runs, masks and crafted headers.
#include <gtest/gtest.h>

#include "base/gfx_fixture.h"
#include "ui/image_test_support.h"

namespace {

using image_test::C_decoded;
using image_test::Decode;
using image_test::Put16;
using image_test::Put32;

// Feeds small hand-built PCX, BMP and ICO files to their decoders through Decode and compares the
// header result, size, flags and pixels with values worked out by hand. PCX files come from the
// shared gfx_test helpers, while Bmp and Ico below assemble theirs field by field, which lets a
// test set a header value that contradicts the data. Pixels are 32-bit values with blue in the
// lowest byte and alpha in the highest. The refusal tests look only at the header flag, as a
// refused picture has no rows to compare.
TEST(ImagePcxTest, SizeComesFromLastRowAndBytesPerLine) {
    std::string f = gfx_test::PcxHeader(99, 3, 101);
    // 300 lines are 100 rows of three planes. The planes hold 0, 60 and 120, which gives red 0x00,
    // green 0x3C and blue 0x78 in each pixel.
    for (int i = 0; i < 300; ++i)
        f += gfx_test::EncodeLine(std::vector<uint8_t>(101, uint8_t(i % 3 * 60)));
    C_decoded d = Decode(CreateImageDecoderPcx, f);
    ASSERT_TRUE(d.header);
    EXPECT_EQ(d.width, 101);
    EXPECT_EQ(d.height, 100);
    EXPECT_EQ(d.rows, 100);
    EXPECT_EQ(d.At(100, 99) & 0xFFFFFF, 0x003C78u);
}

TEST(ImagePcxTest, OnePlaneNeedsThePaletteMarker) {
    std::string good = gfx_test::PalettePcx(3, 1, {0, 1, 2}, {0x102030, 0x405060, 0x708090});
    EXPECT_TRUE(Decode(CreateImageDecoderPcx, good).header);
    std::string bad = good;
    // The palette is the last 768 bytes of the file and its marker, 12, stands just before them,
    // 769 bytes from the end.
    bad[bad.size() - 769] = 11;
    EXPECT_FALSE(Decode(CreateImageDecoderPcx, bad).header);
    // At 600 bytes the file is shorter than marker and palette together.
    EXPECT_FALSE(Decode(CreateImageDecoderPcx, good.substr(0, 600)).header);
}

TEST(ImagePcxTest, RunsAreCutAtTheRowEndOrCarriedToTheNextRow) {
    // One plane: a run of 5 in a row of 3 stops at the row's end.
    std::string one = gfx_test::PcxHeader(1, 1, 3) + "\xC5\x01" + "\x02\x02\x02";
    // 0xC5 means five times the next byte, index 1, which is blue here. The two pixels too many
    // are dropped: if they were carried over, the second row would begin blue and not with index
    // 2, green.
    one += gfx_test::PcxPalette({0, 0x0000FF, 0x00FF00});
    C_decoded d = Decode(CreateImageDecoderPcx, one);
    ASSERT_EQ(d.rows, 2);
    EXPECT_EQ(d.pixels, (std::vector<uint32_t>{0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF00FF00, 0xFF00FF00,
                                               0xFF00FF00}));
    // Three planes: a blue run of 4 in a row of 2 goes on as the next row's red.
    std::string three = gfx_test::PcxHeader(1, 3, 2);
    // Row 0 reads red 1 2, green 3 4, then 0xC4 gives four nines: two complete its blue and two
    // become the red of row 1, which goes on with green 5 6 and blue 7 8.
    three += std::string("\x01\x02") + "\x03\x04" + "\xC4\x09" + "\x05\x06" + "\x07\x08";
    d = Decode(CreateImageDecoderPcx, three + std::string(700, '\0'));
    ASSERT_EQ(d.rows, 2);
    // Three-plane pixels come with alpha 0, unlike the palette pixels above with 0xFF.
    EXPECT_EQ(d.pixels, (std::vector<uint32_t>{0x010309, 0x020409, 0x090507, 0x090608}));
}

// A BMP file of the bit count with the information header of header_size bytes; the palette
// entries are 0x00RRGGBB colours, the pixel bytes follow them.
std::string Bmp(uint32_t bits, int32_t width, int32_t height, uint32_t compression, uint32_t colours_used,
                const std::vector<uint32_t>& palette, const std::string& pixels, uint32_t header_size = 40) {
    // The fields must follow in exactly this order, as the decoder finds them by position. Width
    // and height are signed and pass through uint32_t unchanged in their bits, so a height of -2
    // arrives as a top-down picture.
    std::string info;
    Put32(info, header_size);
    Put32(info, uint32_t(width));
    Put32(info, uint32_t(height));
    Put16(info, 1);
    Put16(info, bits);
    Put32(info, compression);
    Put32(info, uint32_t(pixels.size()));
    Put32(info, 0), Put32(info, 0);
    Put32(info, colours_used);
    Put32(info, 0);
    // Pads a longer header with zeros, so the palette begins right after header_size bytes. A size
    // below 40 would cut off fields already written.
    info.resize(header_size, '\0');
    std::string pal;
    // Written low byte first, 0x00RRGGBB becomes blue, green, red, 0, the order of a BMP palette
    // entry.
    for (uint32_t c : palette)
        Put32(pal, c);
    std::string f = "BM";
    Put32(f, uint32_t(14 + info.size() + pal.size() + pixels.size()));
    Put32(f, 0);
    // Where the pixels start: after the 14-byte file header, the information header and the
    // palette.
    Put32(f, uint32_t(14 + info.size() + pal.size()));
    return f + info + pal + pixels;
}

// Entry i is 0x010203 * (i + 1), so entries 0, 15 and 16 are 0x010203, 0x102030 and 0x112233.
// Entry 255 is 0x01020300, whose top byte falls outside the colour and leaves 0x020300.
std::vector<uint32_t> Palette(size_t n) {
    std::vector<uint32_t> p;
    for (uint32_t i = 0; i < n; ++i)
        p.push_back(0x010203u * (i + 1));
    return p;
}

TEST(ImageBmpTest, TwentyFourBitRowsSkipTheirFillerAndGoBottomUpByTheHeight) {
    // Width 3: 9 bytes of pixels and 3 filler bytes per row.
    std::string rows = std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09") + "\xEE\xEE\xEE";
    rows += std::string("\x11\x12\x13\x14\x15\x16\x17\x18\x19") + "\xEE\xEE\xEE";
    // The bytes of a pixel are blue, green, red, so 01 02 03 reads as 0xFF030201. Were the filler
    // not skipped, the second row would start with 0xEE bytes.
    const std::vector<uint32_t> expected = {0xFF030201, 0xFF060504, 0xFF090807,
                                            0xFF131211, 0xFF161514, 0xFF191817};
    // The rows come out in file order for both signs; only bottom_up tells the caller which way to
    // place them.
    for (int32_t height : {2, -2}) {
        SCOPED_TRACE(height);
        C_decoded d = Decode(CreateImageDecoderBmp, Bmp(24, 3, height, 0, 0, {}, rows));
        ASSERT_EQ(d.rows, 2);
        EXPECT_EQ(d.bottom_up, height > 0);
        EXPECT_EQ(d.pixels, expected);
    }
}

TEST(ImageBmpTest, PaletteCountAndPlace) {
    // The length is given because the string starts with a zero byte and would otherwise be empty.
    // The indices 0, 15, 16 and 255 lie on both sides of a 16-entry limit and at the end of the
    // table.
    const std::string indices = std::string("\x00\x0F\x10\xFF", 4);
    struct {
        const char* what;
        // colours_used is what the header claims, palette_size what the file really contains. In
        // the first case the file has 256 entries, but only the claimed 16 may be loaded, so
        // indices 16 and 255 give 0, alpha included.
        uint32_t colours_used, palette_size, header_size;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"16 colours: the rest black and transparent", 16, 256, 40, {0xFF010203, 0xFF102030, 0, 0}},
        {"0 colours means 256", 0, 256, 40, {0xFF010203, 0xFF102030, 0xFF112233, 0xFF020300}},
        {"a count above 256 is capped", 100000, 256, 40, {0xFF010203, 0xFF102030, 0xFF112233, 0xFF020300}},
        {"the palette follows a 124-byte header",
         0,
         256,
         124,
         {0xFF010203, 0xFF102030, 0xFF112233, 0xFF020300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        C_decoded d = Decode(CreateImageDecoderBmp, Bmp(8, 4, -1, 0, c.colours_used, Palette(c.palette_size),
                                                        indices, c.header_size));
        ASSERT_EQ(d.rows, 1);
        EXPECT_EQ(d.pixels, c.expected);
    }
}

TEST(ImageBmpTest, Rle8Rows) {
    const std::vector<uint32_t> pal = Palette(256);
    struct {
        const char* what;
        // Pairs of count and index. A count of 0 starts an escape: 0 ends the line, 1 ends the
        // picture, 2 is a delta with two more bytes, and 3 or more is that many literals, padded
        // to an even length. Five literals are thus followed by one filler byte.
        std::string codes;
        // The expected number of rows; 0 stands for a row that fails.
        int32_t width, rows;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"a run, then the end of the line",
         std::string("\x03\x05\x00\x00", 4),
         5,
         1,
         {pal[5] | 0xFF000000, pal[5] | 0xFF000000, pal[5] | 0xFF000000, pal[0] | 0xFF000000,
          pal[0] | 0xFF000000}},
        {"literals past the row end are dropped with their filler",
         std::string("\x00\x05\x01\x02\x03\x04\x05\x00\x00\x00", 10),
         2,
         1,
         {pal[1] | 0xFF000000, pal[2] | 0xFF000000}},
        {"a delta is passed over",
         std::string("\x00\x02\x07\x07\x01\x09\x00\x00", 8),
         2,
         1,
         {pal[9] | 0xFF000000, pal[0] | 0xFF000000}},
        {"rows after the end of the picture are index 0",
         std::string("\x01\x03\x00\x01", 4),
         1,
         2,
         {pal[3] | 0xFF000000, pal[0] | 0xFF000000}},
        {"a row cut short fails", std::string("\x02\x03\x00", 3), 2, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The height is negative for top-down rows. A case expecting no rows still declares a
        // height of -1, because a height of 0 would be refused at the header and never reach the
        // row.
        C_decoded d =
            Decode(CreateImageDecoderBmp, Bmp(8, c.width, -c.rows - (c.rows == 0), 1, 0, pal, c.codes));
        EXPECT_EQ(d.rows, c.rows);
        EXPECT_EQ(d.pixels, c.expected);
    }
}

TEST(ImageBmpTest, RefusedHeaders) {
    // Enough for 4 x 4 pixels even at 32 bits, so those cases are not refused for missing pixel
    // data. It is too little for the 1024 bytes of a full palette, which the 8-bit case needs.
    const std::string pixels(64, '\0');
    struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"1 bit", Bmp(1, 4, 4, 0, 2, Palette(2), pixels)},
        {"4 bits", Bmp(4, 4, 4, 0, 16, Palette(16), pixels)},
        {"32 bits", Bmp(32, 4, 4, 0, 0, {}, pixels)},
        {"bit fields", Bmp(24, 4, 4, 3, 0, {}, pixels)},
        {"RLE8 on 24 bits", Bmp(24, 4, 4, 1, 0, {}, pixels)},
        {"width 0", Bmp(24, 0, 4, 0, 0, {}, pixels)},
        {"width -1", Bmp(24, -1, 4, 0, 0, {}, pixels)},
        {"height 0", Bmp(24, 4, 0, 0, 0, {}, pixels)},
        {"width 2^31 - 1", Bmp(24, 0x7FFFFFFF, 1, 0, 0, {}, pixels)},
        {"8 bits without room for a palette", Bmp(8, 4, 4, 0, 0, {}, pixels)},
        {"not BM", "BN" + Bmp(24, 4, 4, 0, 0, {}, pixels).substr(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Decode(CreateImageDecoderBmp, c.file).header);
    }
}

struct C_icon_image {
    uint32_t bits;
    // The height of the picture alone; Ico writes twice this into the header.
    int32_t width, height;
    uint32_t colour;               // palette entry 0, or every pixel of 24 and 32 bits (0xAARRGGBB)
    std::vector<uint8_t> and_rows; // first byte of each mask row, top row first (others 0)
};

// An icon of the images at offset in the file (the bytes before are filler).
std::string Ico(const std::vector<C_icon_image>& images, uint32_t prefix = 0) {
    std::string dir, data;
    Put16(dir, 0), Put16(dir, 1), Put16(dir, uint16_t(images.size()));
    // Offsets count from the start of the icon, not of the file, so prefix is left out.
    const uint32_t data_start = 6 + 16 * uint32_t(images.size());
    for (const C_icon_image& im : images) {
        std::string b;
        // The height in an icon's header covers the colour rows and the mask rows together.
        Put32(b, 40), Put32(b, uint32_t(im.width)), Put32(b, uint32_t(im.height * 2));
        Put16(b, 1), Put16(b, im.bits);
        b.resize(40, '\0');
        // Only entry 0 is given a colour and the rest stay black. The pixel bytes below stay zero
        // for these depths, so the whole picture shows entry 0.
        if (im.bits <= 8) {
            Put32(b, im.colour & 0xFFFFFF);
            b.resize(40 + 4 * (size_t(1) << im.bits), '\0');
        }
        // Rows are rounded up to whole bytes and then to a multiple of 4: 32 pixels of 4 bits take
        // 16 bytes, and a mask row of 4 pixels takes 1 byte and grows to 4.
        const uint32_t stride = ((uint32_t(im.width) * im.bits + 7) / 8 + 3) & ~3u;
        const uint32_t mask_stride = ((uint32_t(im.width) + 7) / 8 + 3) & ~3u;
        for (int32_t y = 0; y < im.height; ++y) {
            std::string row(stride, '\0');
            if (im.bits >= 24)
                for (int32_t x = 0; x < im.width; ++x)
                    for (uint32_t k = 0; k < im.bits / 8; ++k)
                        row[size_t(x) * (im.bits / 8) + k] = char(im.colour >> (8 * k));
            b += row;
        }
        // The file stores the bottom row first, so the mask is walked from the last row up. Rows
        // beyond and_rows get 0, which is opaque.
        for (int32_t y = im.height; y-- > 0;) {
            std::string row(mask_stride, '\0');
            row[0] = char(size_t(y) < im.and_rows.size() ? im.and_rows[size_t(y)] : 0);
            b += row;
        }
        // Only the first 8 of the 16 bytes are used; size and offset follow to complete the entry.
        // The bit count in the entry stays 0, so a decoder can learn it only from the image's own
        // header.
        uint8_t entry[16] = {uint8_t(im.width), uint8_t(im.height)};
        dir.append(reinterpret_cast<char*>(entry), 8);
        Put32(dir, uint32_t(b.size()));
        Put32(dir, data_start + uint32_t(data.size()));
        data += b;
    }
    return std::string(prefix, '\x55') + dir + data;
}

TEST(ImageIcoTest, TheTallerImageIsChosen) {
    C_decoded d = Decode(CreateImageDecoderIco, Ico({{8, 16, 16, 0x112233, {}}, {4, 32, 32, 0x445566, {}}}));
    ASSERT_TRUE(d.header);
    EXPECT_TRUE(d.mask);
    EXPECT_EQ(d.width, 32);
    EXPECT_EQ(d.height, 32);
    ASSERT_EQ(d.rows, 32);
    // The smaller image has more bits per pixel, so height counts before depth. The pixel is
    // opaque as its mask bit is 0.
    EXPECT_EQ(d.At(31, 31), 0xFF445566u);
    // Of two equal sizes the higher bit count wins.
    d = Decode(CreateImageDecoderIco,
               Ico({{24, 8, 8, 0xFF0000FF, {}}, {32, 8, 8, 0x80FF0000, {}}, {8, 8, 8, 1, {}}}));
    // The 32-bit image stands in the middle, so taking the first or the last would fail. It keeps
    // its own alpha of 0x80.
    EXPECT_EQ(d.At(0, 0), 0x80FF0000u);
}

TEST(ImageIcoTest, AndMaskClearsAlphaMostSignificantBitFirst) {
    // The icon starts 37 bytes into the file. The masks blank all four pixels of the top row, none
    // of the next, and, as 0x40 is 01000000, only x = 1 of the last.
    C_decoded d = Decode(CreateImageDecoderIco, Ico({{24, 4, 3, 0x00ABCDEF, {0xF0, 0x00, 0x40}}}, 37), 37);
    ASSERT_EQ(d.rows, 3);
    for (int32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(d.At(x, 0), 0x00ABCDEFu);
        EXPECT_EQ(d.At(x, 1), 0xFFABCDEFu);
        EXPECT_EQ(d.At(x, 2), x == 1 ? 0x00ABCDEFu : 0xFFABCDEFu);
    }
}

TEST(ImageIcoTest, RefusedHeaders) {
    std::string far_offset = Ico({{24, 4, 4, 0, {}}});
    // The single directory entry starts at byte 6, with its size at 14 and its offset at 18.
    // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, which looks as if it lay inside the file.
    far_offset.replace(18, 4, std::string("\xF0\xFF\xFF\xFF", 4));
    far_offset.replace(14, 4, std::string("\x20\x00\x00\x00", 4));
    struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"height -32", Ico({{24, 4, -32, 0, {}}})},
        {"width 0", Ico({{24, 0, 4, 0, {}}})},
        {"side above 1024", Ico({{24, 1025, 1, 0, {}}})},
        {"no image", Ico({})},
        {"only a 1-bit image", Ico({{1, 8, 8, 0, {}}})},
        {"offset + size beyond the file, wrapping in 32 bits", far_offset},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Decode(CreateImageDecoderIco, c.file).header);
    }
}

} // namespace
