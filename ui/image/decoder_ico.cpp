// C_image_decoder_ico: icons; the best of their 2-, 4-, 8-, 24- and 32-bit images with its
// transparency mask.
#include "ui/image/image_decoder.h"

namespace {

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Also sizes the mask buffer in ReadRow: 1024 pixels need 128 bytes, so ReadHeader must refuse
// wider images.
constexpr int32_t kMaxIconSide = 1024;

// ReadHeader looks at every directory entry, settles on one image and notes where its pixels
// start. ReadRow then fetches colours and mask of a row by offset, so it doesn't depend on where
// the stream stands between calls.
class C_image_decoder_ico : public C_image_decoder {
public:
    using C_image_decoder::C_image_decoder;

    bool HasMask() const override { return true; }

    bool ReadHeader(uint32_t signature) override {
        NoteBase();
        // Little-endian, this is a zero word followed by type 1, an icon; cursors have type 2 and
        // are refused.
        if (signature != 0x00010000 || BytesFromBase() <= 5)
            return false;
        uint8_t count_bytes[2];
        if (!ReadAt(4, count_bytes, 2))
            return false;
        const uint32_t count = uint32_t(count_bytes[0] | (count_bytes[1] << 8));
        bool chosen = false;
        uint32_t best_bits = 0, best_offset = 0;
        int32_t best_width = 0, best_height = 0;
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t entry[16], info[40];
            // The directory follows the 6-byte header in steps of 16 bytes: entry 2 is at offset
            // 38.
            if (!ReadAt(6 + 16 * uint64_t(i), entry, 16))
                return false;
            const uint32_t size = Le32(entry + 8), offset = Le32(entry + 12);
            // The sum is made in 64 bits so that a huge offset can't wrap past the check. One
            // entry out of bounds rejects the whole icon.
            if (uint64_t(offset) + size > BytesFromBase() || !ReadAt(offset, info, 40))
                return false;
            const int32_t w = int32_t(Le32(info + 4)), h = int32_t(Le32(info + 8));
            const uint32_t bits = uint32_t(info[14] | (info[15] << 8));
            if (bits != 2 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
                continue;
            // The comparisons are strict, so of two images with equal size and depth the first
            // stays.
            if (!chosen || bits > best_bits || (bits == best_bits && w > best_width) || h > best_height) {
                chosen = true;
                best_bits = bits, best_offset = offset, best_width = w, best_height = h;
            }
        }
        if (!chosen)
            return false;
        width_ = best_width;
        // The stored height covers the colour rows and the mask rows: a 32 x 32 icon says 64.
        height_ = best_height / 2;
        if (width_ < 1 || height_ < 1 || width_ > kMaxIconSide || height_ > kMaxIconSide)
            return false;
        bits_ = best_bits;
        data_ = uint64_t(best_offset) + 40;
        if (bits_ <= 8) {
            if (!SeekFromBase(data_) || !ReadPalette(1u << bits_, 4, false))
                return false;
            // Pixels follow the palette: with 4 bits, 16 entries take 64 bytes, so data_ ends up
            // 104 bytes after the image's start.
            data_ += 4 * (uint64_t(1) << bits_);
        }
        return true;
    }

    bool ReadRow(uint32_t* row) override {
        if (row_ >= height_)
            return false;
        // Both kinds of row are padded to 4 bytes. A width of 17 at 4 bits takes 9 bytes, stored
        // as 12; its mask takes 3, stored as 4.
        const uint32_t stride = ((uint32_t(width_) * bits_ + 7) / 8 + 3) & ~3u;
        const uint32_t mask_stride = ((uint32_t(width_) + 7) / 8 + 3) & ~3u;
        // Rows are stored bottom first but delivered top first: with 32 rows, row 0 is stored row
        // 31.
        const uint32_t from_bottom = uint32_t(height_ - 1 - row_);
        // The colour bytes go into the end of the row and are spread forward.
        uint8_t* bytes = reinterpret_cast<uint8_t*>(row);
        const uint32_t size = (uint32_t(width_) * bits_ + 7) / 8;
        // At 32 bits size equals the whole row, so the pixels land in their final place. At lower
        // depths each source byte is read before the growing output reaches it.
        uint8_t* in = bytes + size_t(width_) * 4 - size;
        if (!ReadAt(data_ + uint64_t(from_bottom) * stride, in, size))
            return false;
        for (int32_t x = 0; x < width_; ++x) {
            switch (bits_) {
            case 2:
                // The leftmost pixel is in the highest bits: 0x1B gives indices 0, 1, 2, 3.
                row[x] = palette_[(in[x / 4] >> (6 - 2 * (x % 4))) & 3];
                break;
            case 4:
                // The high half comes first: 0xA3 gives index 10, then 3.
                row[x] = palette_[(in[x / 2] >> (4 - 4 * (x % 2))) & 15];
                break;
            case 8:
                row[x] = palette_[in[x]];
                break;
            case 24:
                row[x] =
                    0xFF000000u | uint32_t(in[3 * x + 2]) << 16 | uint32_t(in[3 * x + 1]) << 8 | in[3 * x];
                break;
            default:
                break; // 32 bits are already blue, green, red, alpha in place
            }
        }
        // A set bit of the AND mask (most significant first) is a transparent pixel.
        uint8_t mask[kMaxIconSide / 8];
        // The mask starts behind all colour rows: 32 rows of 16 bytes put it 512 bytes after
        // data_.
        const uint64_t mask_at = data_ + uint64_t(height_) * stride + uint64_t(from_bottom) * mask_stride;
        if (!ReadAt(mask_at, mask, (uint32_t(width_) + 7) / 8))
            return false;
        // Clears alpha and keeps the colour bits. Where the mask bit is 0, a 32-bit pixel keeps
        // its own alpha.
        for (int32_t x = 0; x < width_; ++x)
            if (mask[x / 8] & (0x80 >> (x % 8)))
                row[x] &= 0x00FFFFFFu;
        ++row_;
        return true;
    }

private:
    uint32_t bits_ = 0;
    // Offset from the base of the first stored colour row, which is the bottom one.
    uint64_t data_ = 0;
    int32_t row_ = 0;
};

} // namespace

C_image_decoder* CreateImageDecoderIco(C_file& stream) {
    return new C_image_decoder_ico(stream);
}
