// UTF-8 encoding and strict decoding of one code point.
#include "base/core/utf8_code.h"

// Converts one code point to UTF-8 and back; the value sets the length when encoding, the lead
// byte when decoding. U+20AC becomes E2 82 AC. Encoding leaves range checks to the caller, while
// decoding returns 0 for bad input.
int EncodeUtf8(uint32_t c, char* out) {
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (c >> 18));
    out[1] = char(0x80 | ((c >> 12) & 0x3F));
    out[2] = char(0x80 | ((c >> 6) & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

size_t DecodeUtf8Strict(const char* s, size_t n, size_t i, uint32_t& c) {
    uint8_t b0 = uint8_t(s[i]);
    size_t len;
    uint32_t min;
    if (b0 < 0x80) {
        c = b0;
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        // C0 and C1 are left out because they could only start overlong forms of values below
        // 0x80.
        len = 2, min = 0x80, c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, min = 0x800, c = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, min = 0x10000, c = b0 & 0x07;
    } else {
        return 0;
    }
    if (i + len > n)
        return 0;
    for (size_t k = 1; k < len; k++) {
        uint8_t b = uint8_t(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (b & 0x3F);
    }
    // min catches the remaining overlong forms: E0 80 80 decodes to 0, below 0x800. c has been
    // overwritten even when 0 is returned.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return len;
}
