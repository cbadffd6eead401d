// The MD5 message digest of RFC 1321.
#include "base/core/md5.h"

#include "base/core/byte_order.h"
#include "base/core/int_helpers.h"
#include "base/core/memory.h"

namespace {

// Per-round shift amounts and the sine table of the RFC.
const uint8_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Low byte first, the order MD5 uses for both the length field and the digest.
void PutLittleEndian(uint32_t v, uint8_t* out) {
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(v >> (8 * i));
}

} // namespace

// count_ is one 64-bit byte total, low word first; state_ starts from the standard's initial
// values.
C_md5::C_md5() : count_{0, 0}, state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, buffer_{} {}

// Mixes one full block into state_; Update calls it from buffer_ or straight from the caller's
// data.
void C_md5::Transform(const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = GetLe32(block + 4 * i);
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        // Each round of 16 steps has its own mixing function and its own order g of the message
        // words: the second round starts 1, 6, 11.
        switch (i / 16) {
        case 0:
            f = (b & c) | (~b & d);
            g = i;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            g = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
            break;
        }
        uint32_t next = b + RotateLeft(a + f + kSine[i] + x[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // The result is added to the earlier state rather than replacing it, which chains each block
    // to those before it.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void C_md5::Update(const void* data, size_t size) {
    const uint8_t* in = static_cast<const uint8_t*>(data);
    // The low six bits of the byte total tell how many bytes wait in buffer_, so no separate fill
    // count is kept.
    size_t used = count_[0] & 63;
    uint64_t total = (uint64_t(count_[1]) << 32 | count_[0]) + size;
    count_[0] = uint32_t(total);
    count_[1] = uint32_t(total >> 32);
    if (used) {
        size_t take = 64 - used < size ? 64 - used : size;
        MemCopy(buffer_ + used, in, take);
        in += take;
        size -= take;
        // The block is still incomplete, so its bytes stay in buffer_ for the next call.
        if (used + take < 64)
            return;
        Transform(buffer_);
    }
    for (; size >= 64; in += 64, size -= 64)
        Transform(in);
    // Fewer than 64 bytes remain, and buffer_ holds nothing pending here, so they go to its start.
    MemCopy(buffer_, in, size);
}

// Pads and finishes through Update, which changes count_ and state_; the object is not reset for
// another message.
void C_md5::Final(uint8_t digest[16]) {
    uint8_t length[8];
    // The bit length is taken before the padding, since Update would count the padding too. The
    // three bits shifted out of the low word move into the high one.
    PutLittleEndian(count_[0] << 3, length);
    PutLittleEndian(count_[1] << 3 | count_[0] >> 29, length + 4);
    static const uint8_t kPadding[64] = {0x80};
    size_t used = count_[0] & 63;
    // Fills up to 56 bytes modulo 64, leaving room for the length: 3 waiting bytes take 53 of
    // padding, 60 take 60 and spill into a second block.
    Update(kPadding, used < 56 ? 56 - used : 120 - used);
    Update(length, 8);
    for (int i = 0; i < 4; ++i)
        PutLittleEndian(state_[i], digest + 4 * i);
}
