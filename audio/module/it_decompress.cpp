// The IT sample decompression: blocks of bit-packed deltas whose width changes inside the stream.
#include "audio/module/it_decompress.h"

#include "audio/module/loader.h"
#include "base/core/buffer.h"

namespace {

// The bits of one block, least significant first; reading past its bits fails.
class C_bit_reader {
public:
    C_bit_reader(const uint8_t* data, uint32_t bytes) : data_(data), limit_(bytes * 8u) {}

    bool Read(uint32_t n, uint32_t& v) {
        if (limit_ - pos_ < n)
            return false;
        v = 0;
        for (uint32_t k = 0; k < n; ++k, ++pos_)
            v |= uint32_t((data_[pos_ >> 3] >> (pos_ & 7)) & 1) << k;
        return true;
    }

private:
    const uint8_t* data_;
    uint32_t limit_;
    uint32_t pos_ = 0;
};

// BITS 8 or 16: blocks of 0x8000 [0x4000] samples, widths up to 9 [17], 3 [4] escape bits and
// escape values within 4 [8] of the top of widths 7..8 [7..16].
template <typename T, uint32_t BITS> void Decompress(C_file& file, T* out, uint32_t count, bool it215) {
    constexpr uint32_t BLOCK = BITS == 8 ? 0x8000 : 0x4000;
    constexpr uint32_t MAX_WIDTH = BITS + 1;
    constexpr uint32_t ESCAPE_BITS = BITS == 8 ? 3 : 4;
    constexpr uint32_t FUDGE = BITS == 8 ? 4 : 8;
    constexpr uint32_t MASK = (1u << BITS) - 1;
    C_buffer<uint8_t> block(0x10000);
    while (count) {
        uint32_t n = count < BLOCK ? count : BLOCK;
        uint16_t size;
        if (!file.ReadWord(size))
            return;
        uint32_t present = size < file.GetBytesLeft() ? size : file.GetBytesLeft();
        ReadBytes(file, block.Data(), size);
        C_bit_reader bits(block.Data(), present);
        uint32_t width = MAX_WIDTH, d1 = 0, d2 = 0;
        for (uint32_t i = 0; i < n;) {
            // A width of 0 or above the largest (from a damaged width-9 [17] escape) ends it all.
            if (!width || width > MAX_WIDTH)
                return;
            uint32_t v;
            if (!bits.Read(width, v))
                return;
            uint32_t change = 0;
            if (width < 7) {
                if (v == 1u << (width - 1)) {
                    if (!bits.Read(ESCAPE_BITS, change))
                        return;
                    ++change;
                }
            } else if (width < MAX_WIDTH) {
                uint32_t top = MASK >> (MAX_WIDTH - width);
                if (v > top - FUDGE && v <= top + FUDGE)
                    change = v - (top - FUDGE);
            } else if (v & (1u << BITS)) {
                width = (v + 1) & 255;
                continue;
            }
            if (change) {
                width = change < width ? change : change + 1;
                continue;
            }
            if (width < BITS) {
                uint32_t sign = 1u << (width - 1);
                v = (v ^ sign) - sign;
            }
            d1 = (d1 + v) & MASK;
            if (it215)
                d2 = (d2 + d1) & MASK;
            out[i++] = T(it215 ? d2 : d1);
        }
        out += n;
        count -= n;
    }
}

} // namespace

void ItDecompress8(C_file& file, int8_t* out, uint32_t count, bool it215) {
    Decompress<int8_t, 8>(file, out, count, it215);
}

void ItDecompress16(C_file& file, int16_t* out, uint32_t count, bool it215) {
    Decompress<int16_t, 16>(file, out, count, it215);
}
