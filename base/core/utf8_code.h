// Single code points in UTF-8 and UTF-16, shared by the host path conversion and the text toolkit.
#pragma once

#include <cstddef>
#include <cstdint>

// The 1 to 4 UTF-8 bytes of a code point below 0x110000 (no terminator); returns the count.
int EncodeUtf8(uint32_t c, char* out);

// Decodes one strict UTF-8 sequence at s[i] of n bytes (no overlong forms, no surrogates, nothing
// above U+10FFFF). Returns its length, 0 when the bytes there are not a valid sequence.
size_t DecodeUtf8Strict(const char* s, size_t n, size_t i, uint32_t& c);

// The 1 or 2 UTF-16 units of a code point below 0x110000; returns the count.
inline int EncodeUtf16(uint32_t c, char16_t* out) {
    if (c < 0x10000) {
        out[0] = char16_t(c);
        return 1;
    }
    c -= 0x10000;
    out[0] = char16_t(0xD800 + (c >> 10));
    out[1] = char16_t(0xDC00 + (c & 0x3FF));
    return 2;
}

inline bool IsHighSurrogate(uint32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
inline bool IsLowSurrogate(uint32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}
inline uint32_t CombineSurrogates(uint32_t high, uint32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}
