// C_image_decoder_bmp: BMP pictures of 8 bits (plain or RLE8) and 24 bits.
#include "ui/image/image_decoder.h"

#include <cstring>

namespace {

// Built byte by byte, so neither the machine's byte order nor the alignment of p matters: 36 00 00
// 00 gives 54.
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// ReadHeader has to succeed first: it fixes the size, palette and compression and leaves the
// stream on the pixel data. ReadRow then consumes that data in file order and turns each row into
// 32-bit pixels, and IsBottomUp tells the caller which end of the picture comes first.
class C_image_decoder_bmp : public C_image_decoder {
public:
    using C_image_decoder::C_image_decoder;

    bool IsBottomUp() const override { return bottom_up_; }

    bool ReadHeader(uint32_t signature) override {
        NoteBase();
        // The signature is "BM" read as little-endian. 54 bytes are the 14-byte file header plus
        // the 40-byte information header.
        if ((signature & 0xFFFF) != 0x4D42 || BytesFromBase() <= 53)
            return false;
        // From offset 2: file size, reserved, pixel data offset, then the information header.
        uint8_t h[52];
        if (!ReadAt(2, h, sizeof(h)))
            return false;
        // h starts at file offset 2, so h + 8 is offset 10 and h + 16, the width, is offset 18.
        const uint32_t data_offset = Le32(h + 8);
        const uint32_t header_size = Le32(h + 12);
        const int32_t width = int32_t(Le32(h + 16));
        const int32_t height = int32_t(Le32(h + 20));
        const uint32_t bits = uint32_t(h[26] | (h[27] << 8));
        compression_ = Le32(h + 28);
        uint32_t colours = Le32(h + 44);
        // INT32_MIN has no positive counterpart, so it must be refused before the negation below.
        if (width < 1 || height == 0 || height == INT32_MIN)
            return false;
        width_ = width;
        height_ = height < 0 ? -height : height;
        bottom_up_ = height > 0;
        if (!ImageSizeAllowed(width_, height_))
            return false;
        if (bits == 8) {
            if (BytesFromBase() - 54 < 768)
                return false;
            // Tools write 108- and 124-byte information headers too; the palette follows the
            // header's own size.
            if (!SeekFromBase(uint64_t(14) + header_size))
                return false;
            // Zero stands for a full palette; the upper limit keeps a bad count from asking for
            // more than 256 entries.
            if (colours == 0 || colours > 256)
                colours = 256;
            if (!ReadPalette(colours, 4, false))
                return false;
        } else if (bits != 24) {
            return false;
        }
        if (compression_ > 1 || (compression_ == 1 && bits != 8))
            return false;
        bytes_per_pixel_ = bits / 8;
        // Pixels are found through the header's offset, since a gap may follow the palette.
        return SeekFromBase(data_offset);
    }

    bool ReadRow(uint32_t* row) override {
        uint8_t* bytes = reinterpret_cast<uint8_t*>(row);
        if (compression_ == 1) {
            if (!ReadRle8(bytes))
                return false;
        } else {
            // The row is its own input buffer. With 5 pixels of 24 bits, 15 bytes go to offsets
            // 5-19; writing pixel x ends at byte 4x + 3, before the next unread source byte at 3x
            // + 8.
            const uint32_t size = uint32_t(width_) * bytes_per_pixel_;
            // Rows are read into the end of the row and spread forward.
            uint8_t* in = bytes + size_t(width_) * 4 - size;
            if (!stream_->Read(in, size))
                return false;
            uint8_t pad[3];
            // File rows are padded to multiples of 4 bytes: 15 data bytes are followed by 1.
            if (size & 3)
                stream_->Read(pad, 4 - (size & 3));
            if (bytes_per_pixel_ == 3) {
                for (int32_t x = 0; x < width_; ++x) {
                    const uint8_t* s = in + 3 * x;
                    row[x] = 0xFF000000u | uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0];
                }
                return true;
            }
            std::memmove(bytes, in, size);
        }
        // Indices sit in the first width bytes, so expansion runs from the right: writing row[1]
        // covers bytes 4-7 and leaves index 0 unread but intact.
        for (int32_t x = width_; x-- > 0;)
            row[x] = palette_[bytes[x]];
        return true;
    }

private:
    // Indices of one RLE8 row into the first width bytes; what the row does not fill stays 0.
    bool ReadRle8(uint8_t* indices) {
        int32_t x = 0;
        for (;;) {
            uint8_t pair[2];
            // Once the end-of-bitmap code was met, later rows succeed without touching the stream;
            // a failed read before that is an error.
            if (ended_ || !stream_->Read(pair, 2))
                return ended_;
            // A run: the pair 5, 7 gives five pixels of index 7. Pixels beyond the width are
            // dropped, and reading goes on to the end-of-line code.
            if (pair[0]) {
                for (uint32_t n = pair[0]; n && x < width_; --n)
                    indices[x++] = pair[1];
                continue;
            }
            if (pair[1] == 0)
                return true;
            if (pair[1] == 1) {
                ended_ = true;
                return true;
            }
            if (pair[1] == 2) {
                uint8_t delta[2];
                if (!stream_->Read(delta, 2))
                    return false;
                continue;
            }
            const uint32_t n = pair[1];
            // Literal runs are padded to an even length: n = 3 reads 4 bytes and drops the last.
            for (uint32_t i = 0; i < n + (n & 1); ++i) {
                uint8_t v;
                if (!stream_->ReadByte(v))
                    return false;
                if (i < n && x < width_)
                    indices[x++] = v;
            }
        }
    }

    uint32_t compression_ = 0;
    bool bottom_up_ = false;
    bool ended_ = false;
};

} // namespace

C_image_decoder* CreateImageDecoderBmp(C_file& stream) {
    return new C_image_decoder_bmp(stream);
}
