// The UTF-8 decoder and encoder.
#include "net/text/utf8.h"

#include "base/core/utf8_code.h"
#include "net/text/string_edit.h"

namespace {

// A dropped control character does not count as malformed, so Decode can still return true for a
// text that contains some.
bool IsDroppedControl(uint32_t c) {
    return c < 32 && c != '\t' && c != '\n' && c != '\r';
}

// Decodes units from text until a zero unit or end (null end: no bound).
template <typename T_unit> bool Decode(const T_unit* p, const T_unit* end, C_vector<char16_t>& out) {
    bool ok = true;
    // The bound is tested before the unit is read, because a counted text need not have a
    // terminator at its end.
    auto at_end = [&] { return (end && p >= end) || *p == 0; };
    while (!at_end()) {
        uint32_t u = uint32_t(*p++);
        // Only 0xC0 to 0xFF open a sequence. A continuation byte without a lead is copied as it is
        // and leaves the result true.
        if (u < 0xC0 || u > 0xFF) {
            if (!IsDroppedControl(u))
                out.PushBack(char16_t(u));
            continue;
        }
        int n = 1; // continuation units that follow, from the lead's leading one bits
        while (n < 5 && (u & (0x40 >> n)))
            ++n;
        // The mask keeps the payload bits of the lead. For E2 82 AC, n is 2 and value starts as 2,
        // then becomes 0x82 and finally 0x20AC.
        uint32_t value = u & (0x3Fu >> n);
        bool cut = false;
        for (int i = 0; i < n; ++i) {
            if (at_end()) {
                // The text ends inside the sequence: the terminator is not taken.
                cut = true;
                break;
            }
            uint32_t c = uint32_t(*p++);
            if (c < 0x80 || c > 0xBF) {
                ok = false;
                break;
            }
            value = value << 6 | (c & 0x3F);
        }
        if (cut) {
            ok = false;
            break;
        }
        if (n == 3 && value >= 0x10000 && value <= 0x10FFFF) {
            char16_t units[2];
            EncodeUtf16(value, units);
            out.PushBack(units[0]);
            out.PushBack(units[1]);
            continue;
        }
        value &= 0xFFFF;
        // An overlong form such as C0 80 decodes to 0. It becomes a blank here, so no sequence can
        // put a zero or control unit into the output.
        if (value < 32) {
            value = ' ';
            ok = false;
        }
        out.PushBack(char16_t(value));
    }
    return ok;
}

} // namespace

bool Utf8ToWide(const char* text, C_vector<char16_t>& out) {
    // The cast matters where char is signed: 0xC3 would widen to 0xFFFFFFC3 and be taken for a
    // plain unit instead of a lead.
    return text ? Decode(reinterpret_cast<const uint8_t*>(text), (const uint8_t*)nullptr, out) : true;
}

bool Utf8ToWide(const char16_t* text, C_vector<char16_t>& out) {
    return text ? Decode(text, (const char16_t*)nullptr, out) : true;
}

bool Utf8ToWide(const char* text, int length, C_vector<char16_t>& out) {
    if (!text || length <= 0)
        return true;
    auto* p = reinterpret_cast<const uint8_t*>(text);
    return Decode(p, p + length, out);
}

bool Utf8ToWide(const char16_t* text, int length, C_vector<char16_t>& out) {
    if (!text || length <= 0)
        return true;
    return Decode(text, text + length, out);
}

// The buffer needs four bytes, since a 16-bit unit takes up to three and the zero follows them.
int EncodeUtf8Char(char16_t c, char* buffer4) {
    int n = EncodeUtf8(c, buffer4);
    buffer4[n] = 0;
    return n;
}

void WideToUtf8(const char16_t* text, Cstr_c& out) {
    if (!text)
        return;
    char bytes[256];
    unsigned used = 0;
    for (const char16_t* p = text; *p; ++p) {
        // The flush happens above 251 used bytes, so the longest sequence, four bytes, still fits
        // in the 256.
        if (used > sizeof bytes - 5) {
            AppendText(out, bytes, used);
            used = 0;
        }
        uint32_t c = *p;
        // Reading p[1] stays inside the text, because *p is not zero and the terminator is no low
        // surrogate. The increment steps onto the low half, and the loop then passes it.
        if (IsHighSurrogate(c) && IsLowSurrogate(p[1]))
            c = CombineSurrogates(c, *++p);
        used += unsigned(EncodeUtf8(c, bytes + used));
    }
    AppendText(out, bytes, used);
}
