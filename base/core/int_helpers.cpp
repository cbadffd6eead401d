// Bit functions on 32-bit words.
#include "base/core/int_helpers.h"

// Handles whole words without a loop over the bits: the highest bit is found by halving the range,
// while reversal and counting merge neighbouring groups of doubling width.
int HighestBit(uint32_t v) {
    // Highest set bit of a 4-bit value.
    static const int8_t kNibble[16] = {-1, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3};
    int base = 0;
    if (v & 0xFFFF0000u) {
        v >>= 16;
        base += 16;
    }
    if (v & 0xFF00u) {
        v >>= 8;
        base += 8;
    }
    if (v & 0xF0u) {
        v >>= 4;
        base += 4;
    }
    // v is now at most 15, and it is 0 only if the input was 0.
    return v ? base + kNibble[v] : -1;
}

uint32_t ReverseBits(uint32_t v) {
    v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
    v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
    v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
    v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
    return (v >> 16) | (v << 16);
}

int CountBits(uint32_t v) {
    // Each 2-bit field now holds the count of its own two bits; the next lines add neighbouring
    // fields, doubling the width.
    v = (v & 0x55555555u) + ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    v = (v & 0x0F0F0F0Fu) + ((v >> 4) & 0x0F0F0F0Fu);
    v = (v & 0x00FF00FFu) + ((v >> 8) & 0x00FF00FFu);
    return int((v & 0x0000FFFFu) + (v >> 16));
}

uint32_t RotateLeft(uint32_t v, int n) {
    unsigned s = unsigned(n) & 31;
    // A rotation by 0 is handled apart because shifting a 32-bit value by 32 is undefined.
    return s ? (v << s) | (v >> (32 - s)) : v;
}

uint32_t RotateRight(uint32_t v, int n) {
    return RotateLeft(v, 32 - (int(unsigned(n) & 31)));
}
