// Bit functions on 32-bit words and a few small integer helpers.
#pragma once

#include <cstdint>
#include <utility>

// Index 0-31 of the highest set bit; -1 for 0.
int HighestBit(uint32_t v);
uint32_t ReverseBits(uint32_t v);
int CountBits(uint32_t v);
// Rotations by n mod 32.
uint32_t RotateLeft(uint32_t v, int n);
uint32_t RotateRight(uint32_t v, int n);

inline int Abs(int v) {
    return v < 0 ? int(0u - uint32_t(v)) : v;
}
inline const uint32_t& Min(const uint32_t& a, const uint32_t& b) {
    return b < a ? b : a;
}
inline void Swap(uint8_t& a, uint8_t& b) {
    uint8_t t = a;
    a = b;
    b = t;
}

// v limited to lo..hi, in the type of the limits; v may be of a wider or other-signed integer type.
template <typename T, typename V> constexpr T Clamp(V v, T lo, T hi) {
    return std::cmp_less(v, lo) ? lo : std::cmp_greater(v, hi) ? hi : T(v);
}
