// The GIF decoder on pictures written code by code: palettes, transparency, disposal, interlacing,
// animation and broken or unusual LZW data.
#include <gtest/gtest.h>

#include "ui/image_test_support.h"

namespace {

using image_test::C_decoded;
using image_test::C_fixture_dir;
using image_test::Decode;
using image_test::Put16;

// LZW codes packed least significant bit first into data sub-blocks, with the code size growing
// as the decoder's table grows: every code but the first after a clear adds an entry.
std::string PackCodes(uint32_t m, const std::vector<uint32_t>& codes) {
    // The clear code is 1 << m, the end code follows it, and the first free table entry is clear +
    // 2. For m = 2 these are 4, 5 and 6, and codes start 3 bits wide.
    const uint32_t clear = 1u << m;
    uint32_t size = m + 1, next = clear + 2;
    bool after_clear = true;
    std::string bytes;
    uint64_t bits = 0;
    uint32_t count = 0;
    for (uint32_t c : codes) {
        // New codes go above the bits still waiting: 4 and then 1, each 3 bits wide, give 001100,
        // or 0x0C. Fewer than 8 bits ever wait here, so a 12-bit code always fits.
        bits |= uint64_t(c) << count;
        count += size;
        while (count >= 8) {
            bytes += char(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
        // The clear code itself still goes out at the old width; only the codes after it use the
        // reset one.
        if (c == clear) {
            size = m + 1, next = clear + 2, after_clear = true;
            continue;
        }
        // With m = 2 the codes 4, 1, 2, 6 bring next from 6 to 8, so whatever follows is 4 bits
        // wide. The width stops at 12 and next at 4096, where a full table takes no more entries.
        // Changing the width one code too early or late would garble the rest of the data.
        if (!after_clear && next < 4096 && ++next == (1u << size) && size < 12)
            ++size;
        after_clear = false;
    }
    // The last bits are padded with zeros to a whole byte.
    if (count)
        bytes += char(bits & 0xFF);
    std::string out(1, char(m));
    // A sub-block's length is a single byte, so it holds at most 255 bytes. The closing empty
    // block is left to Frame, which lets a test append further sub-blocks first.
    for (size_t i = 0; i < bytes.size(); i += 255) {
        const std::string part = bytes.substr(i, 255);
        out += char(part.size()) + part;
    }
    return out;
}

// Indices as literal codes between a clear and an end code.
std::string Literals(uint32_t m, const std::vector<uint8_t>& indices) {
    // Each index must be below 1 << m, or it would be read as a clear, end or table code. The
    // table still grows although none of its entries is used, so long inputs pass through the
    // wider codes as well.
    std::vector<uint32_t> codes = {1u << m};
    codes.insert(codes.end(), indices.begin(), indices.end());
    codes.push_back((1u << m) + 1);
    return PackCodes(m, codes);
}

std::string Screen(int w, int h, const std::vector<uint32_t>& palette, uint8_t background = 0) {
    std::string s = "GIF89a";
    Put16(s, uint16_t(w)), Put16(s, uint16_t(h));
    uint32_t bits = 0;
    // The header can only express table sizes of 2 << bits. Four colours give bits = 1; five would
    // give 2, a table of 8 whose unused entries are written as black.
    while (palette.size() > (2u << bits))
        ++bits;
    // The top bit announces a global colour table. Without a palette it stays clear and no table
    // is written, so the decoder has to use its grey levels.
    s += char(palette.empty() ? 0 : 0x80 | bits);
    s += char(background), s += '\0';
    for (size_t i = 0; !palette.empty() && i < (2u << bits); ++i) {
        const uint32_t c = i < palette.size() ? palette[i] : 0;
        s += char(c >> 16), s += char(c >> 8), s += char(c);
    }
    return s;
}

std::string Control(bool transparent, uint8_t index, uint16_t delay, uint8_t disposal) {
    std::string s = "\x21\xF9\x04";
    // The disposal method starts at bit 2, and bit 0 says whether index names a transparent
    // colour. The delay that follows is in hundredths of a second.
    s += char((disposal << 2) | (transparent ? 1 : 0));
    Put16(s, delay);
    s += char(index), s += '\0';
    return s;
}

// An image descriptor with its code data (a terminator is added).
std::string Frame(int left, int top, int w, int h, const std::string& data, bool interlaced = false) {
    std::string s = ",";
    Put16(s, uint16_t(left)), Put16(s, uint16_t(top)), Put16(s, uint16_t(w)), Put16(s, uint16_t(h));
    // Only the interlace bit is ever set, so a frame never has a colour table of its own.
    s += char(interlaced ? 0x40 : 0);
    // The terminator is added as a character; as a string literal it would be empty and add
    // nothing.
    return s + data + '\0';
}

// Valid only for pictures made by Screen without a palette, where red, green and blue all equal
// the index.
std::vector<uint8_t> Indices(const C_decoded& d) {
    std::vector<uint8_t> out;
    for (uint32_t p : d.pixels)
        out.push_back(uint8_t(p)); // the blue byte of the grey ramp is the index
    return out;
}

TEST(ImageGifTest, WithoutColourTablesIndicesAreGreyLevels) {
    C_decoded d = Decode(CreateImageDecoderGif,
                         Screen(3, 1, {}) + Frame(0, 0, 3, 1, Literals(8, {0, 0x80, 0xFF})) + ";");
    ASSERT_EQ(d.rows, 1);
    EXPECT_EQ(d.pixels, (std::vector<uint32_t>{0xFF000000, 0xFF808080, 0xFFFFFFFF}));
    EXPECT_FALSE(d.mask);
}

TEST(ImageGifTest, InterlacedFramePlacesItsRowsByPass) {
    // Each row is one pixel holding its own position in the data, so the result shows directly
    // which decoded row ended up where.
    std::vector<uint8_t> rows;
    for (uint8_t r = 0; r < 10; ++r)
        rows.push_back(r);
    C_decoded d =
        Decode(CreateImageDecoderGif, Screen(1, 10, {}) + Frame(0, 0, 1, 10, Literals(4, rows), true) + ";");
    ASSERT_EQ(d.rows, 10);
    // Decoded row i lands at 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    EXPECT_EQ(Indices(d), (std::vector<uint8_t>{0, 5, 3, 6, 2, 7, 4, 8, 1, 9}));
}

TEST(ImageGifTest, LzwData) {
    // More codes than the 4096 the table can hold, so decoding must go on at 12 bits once it is
    // full.
    std::vector<uint8_t> long_run(4300);
    for (size_t i = 0; i < long_run.size(); ++i)
        long_run[i] = uint8_t(i * 7 % 4);
    // 4, 5 are clear and end for m = 2; 6 is the first free code.
    struct {
        const char* what;
        uint32_t m;
        int32_t width;
        // In the first case 6 stands for the string 1 2, so 1, 2, 6, 6 gives six pixels. In the
        // second, 6 and 7 are each used while being defined and mean 1 1 and 1 1 1; with the
        // leading 1 that makes six pixels, one more than the row takes.
        std::string data;
        std::vector<uint8_t> expected; // empty: the row fails
    } cases[] = {
        {"strings from the table", 2, 6, PackCodes(2, {4, 1, 2, 6, 6, 5}), {1, 2, 1, 2, 1, 2}},
        {"a code being defined (KwKwK)", 2, 5, PackCodes(2, {4, 1, 6, 7, 5}), {1, 1, 1, 1, 1}},
        {"a table filled without a clear code decodes on", 2, 4300, Literals(2, long_run), long_run},
        {"a code above the next free one", 2, 2, PackCodes(2, {4, 1, 7, 5}), {}},
        {"the next free code right after a clear", 2, 2, PackCodes(2, {4, 6, 5}), {}},
        {"an end code before the row is complete", 2, 3, PackCodes(2, {4, 1, 5}), {}},
        {"a minimum code size of 12", 12, 1, std::string("\x0C\x02\x00\x10\x00", 5), {}},
        {"a minimum code size of 0", 0, 1, std::string("\x00\x01\x01\x00", 4), {}},
        {"sub-blocks cut short", 8, 3, std::string("\x08\x05\x00\x01", 4), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        C_decoded d =
            Decode(CreateImageDecoderGif, Screen(c.width, 1, {}) + Frame(0, 0, c.width, 1, c.data) + ";");
        // Broken code data does not affect the header; it shows only when the row is read.
        ASSERT_TRUE(d.header);
        EXPECT_EQ(d.rows, c.expected.empty() ? 0 : 1);
        if (!c.expected.empty()) {
            EXPECT_EQ(Indices(d), c.expected);
        }
    }
}

// Rows of the current frame and the next frames, as C_image asks for them.
class C_gif_player {
public:
    // The decoder gets the first four bytes as an argument but reads from the start of the file,
    // so the position is set back after peeking at them.
    explicit C_gif_player(const std::string& bytes) : file_(bytes) {
        uint32_t signature;
        file_.ReadDword(signature);
        file_.Seek(0);
        decoder_.reset(CreateImageDecoderGif(file_));
        header_ = decoder_->ReadHeader(signature);
    }
    bool Header() const { return header_; }
    C_image_decoder& Decoder() { return *decoder_; }
    // Reads one whole frame, so call it once per frame, after the header has succeeded or
    // NextFrame has returned true. Reading to the last row also lets the decoder look at what
    // follows the frame, which IsAnimated depends on.
    std::vector<uint32_t> Rows() {
        std::vector<uint32_t> all, row(size_t(decoder_->GetWidth()));
        for (int32_t y = 0; y < decoder_->GetHeight(); ++y) {
            // The row is cleared first, so a pixel the decoder leaves alone shows as 0 and not as
            // a remnant of the row above.
            std::fill(row.begin(), row.end(), 0u);
            EXPECT_TRUE(decoder_->ReadRow(row.data()));
            all.insert(all.end(), row.begin(), row.end());
        }
        return all;
    }
    std::vector<uint8_t> Indices() {
        std::vector<uint8_t> out;
        for (uint32_t p : Rows())
            out.push_back(uint8_t(p));
        return out;
    }

private:
    // Members are destroyed in reverse order, so the decoder built on this file goes before it.
    // Keep the two in this order.
    test::C_memory_file file_;
    std::unique_ptr<C_image_decoder> decoder_;
    bool header_ = false;
};

TEST(ImageGifTest, AnimationFollowsDelaysAndLoopsAtTheTrailer) {
    const std::string gif = Screen(3, 1, {}) + Control(false, 0, 10, 0) +
                            Frame(0, 0, 3, 1, Literals(4, {1, 2, 3})) + Control(false, 0, 20, 0) +
                            Frame(1, 0, 1, 1, Literals(4, {9})) + ";";
    C_gif_player player(gif);
    ASSERT_TRUE(player.Header());
    // The header alone cannot tell, as nothing after the first frame has been read yet.
    EXPECT_FALSE(player.Decoder().IsAnimated());
    EXPECT_EQ(player.Indices(), (std::vector<uint8_t>{1, 2, 3}));
    // The look-ahead after the first frame found another extension.
    EXPECT_TRUE(player.Decoder().IsAnimated());
    // A delay of 10 hundredths is 100 ms.
    EXPECT_FALSE(player.Decoder().NextFrame(60));
    // The elapsed times add up: 60 ms was too short, 120 ms passes the 100.
    EXPECT_TRUE(player.Decoder().NextFrame(60));
    // The second frame is a single pixel at x = 1, drawn over what the first one left.
    EXPECT_EQ(player.Indices(), (std::vector<uint8_t>{1, 9, 3}));
    // After the trailer the first frame comes again.
    EXPECT_TRUE(player.Decoder().NextFrame(200));
    EXPECT_EQ(player.Indices(), (std::vector<uint8_t>{1, 2, 3}));

    C_gif_player single(Screen(1, 1, {}) + Frame(0, 0, 1, 1, Literals(4, {7})) + ";");
    // The rows are read only to bring the decoder past the frame to the trailer, so that the
    // answers below are final.
    single.Rows();
    EXPECT_FALSE(single.Decoder().IsAnimated());
    EXPECT_FALSE(single.Decoder().NextFrame(1000));
}

TEST(ImageGifTest, TransparentIndexLeavesTheCanvasUnlessDisposalIsTwo) {
    const std::vector<uint32_t> palette = {0x000000, 0x111111, 0x222222, 0x333333};
    for (uint8_t disposal : {0, 2}) {
        SCOPED_TRACE(int(disposal));
        const std::string gif = Screen(3, 1, palette) + Frame(0, 0, 3, 1, Literals(2, {1, 2, 3})) +
                                Control(true, 0, 0, disposal) + Frame(0, 0, 3, 1, Literals(2, {0, 3, 0})) +
                                ";";
        C_gif_player player(gif);
        ASSERT_TRUE(player.Header());
        EXPECT_FALSE(player.Decoder().HasMask()); // the first frame is opaque
        player.Rows();
        // The first frame has no control block and so no delay, and 0 ms is enough to move on.
        ASSERT_TRUE(player.Decoder().NextFrame(0));
        // The second frame draws only its middle pixel, as index 0 is transparent. With disposal 0
        // the outer pixels of the first frame, 0x111111 and 0x333333, stay visible; with 2 they
        // come out as 0.
        const std::vector<uint32_t> expected =
            disposal == 2 ? std::vector<uint32_t>{0x000000, 0xFF333333, 0x000000}
                          : std::vector<uint32_t>{0xFF111111, 0xFF333333, 0xFF333333};
        EXPECT_EQ(player.Rows(), expected);
    }
}

TEST(ImageGifTest, DataOfAFrameReachingBelowTheCanvasIsNotReadAsBlocks) {
    // The first frame has two rows more than the canvas and a last sub-block of bytes that look like
    // an image descriptor and a trailer.
    std::string first = Literals(4, {1, 2, 3, 4, 5, 6});
    // Literals leaves the data open, so these five bytes form one more sub-block of the same
    // frame: a length of 4 and four bytes that would mislead a decoder which stopped skipping too
    // early.
    first += std::string("\x04,;!,", 5);
    const std::string gif = Screen(2, 1, {}) + Frame(0, 0, 2, 3, first) + Control(false, 0, 1, 0) +
                            Frame(0, 0, 2, 1, Literals(4, {8, 9})) + ";";
    C_gif_player player(gif);
    ASSERT_TRUE(player.Header());
    // Only the first of the frame's three rows lies on the canvas; the indices 3 to 6 are never
    // shown.
    EXPECT_EQ(player.Indices(), (std::vector<uint8_t>{1, 2}));
    EXPECT_TRUE(player.Decoder().IsAnimated());
    ASSERT_TRUE(player.Decoder().NextFrame(10));
    EXPECT_EQ(player.Indices(), (std::vector<uint8_t>{8, 9}));
}

TEST(ImageGifTest, HugeScreensAreRefused) {
    // About 4.29 thousand million pixels: the count still just fits in 32 bits, but its size in
    // bytes at 4 per pixel does not.
    EXPECT_FALSE(Decode(CreateImageDecoderGif, Screen(65535, 65535, {}) + ";").header);
    EXPECT_TRUE(Decode(CreateImageDecoderGif, Screen(0, 0, {}) + ";").header);
}

TEST(ImageGifTest, PillowAnimationFramesMatch) {
    const C_fixture_dir& dir = C_fixture_dir::Get();
    ASSERT_TRUE(dir.ok);
    C_gif_player player(dir.Read("gif_animated.gif"));
    ASSERT_TRUE(player.Header());
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        // The animation has three frames, so the fourth round expects the first picture again and
        // proves the loop.
        const std::string rgba = dir.Read(frame % 3 == 0 ? "gif_animated.rgba"
                                                         : "gif_animated." + std::to_string(frame) + ".rgba");
        std::vector<uint32_t> expected;
        // The file holds red, green, blue, alpha bytes, which are packed into the decoder's order
        // with alpha on top. The casts to uint8_t keep bytes above 127 from being sign-extended
        // into the other channels.
        for (size_t i = 0; i + 3 < rgba.size(); i += 4)
            expected.push_back(uint32_t(uint8_t(rgba[i + 3])) << 24 | uint32_t(uint8_t(rgba[i])) << 16 |
                               uint32_t(uint8_t(rgba[i + 1])) << 8 | uint8_t(rgba[i + 2]));
        EXPECT_EQ(player.Rows(), expected);
        EXPECT_TRUE(player.Decoder().IsAnimated());
        // Delays of 100, 200 and 300 ms.
        EXPECT_FALSE(player.Decoder().NextFrame(uint32_t(100 * (frame % 3 + 1) - 1)));
        // The millisecond still missing completes the delay, which pins the change of frame to the
        // exact time.
        EXPECT_TRUE(player.Decoder().NextFrame(1));
    }
}

} // namespace
