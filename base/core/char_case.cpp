// Case tables of ToUpperChar and ToLowerChar, and CompareNoCaseW.
#include "base/core/char_case.h"

namespace {

// Latin Extended-A runs whose capital is at the even code.
bool InEvenCapitalRun(char16_t c) {
    // Each pair differs only in bit 0, for example 0x0104 and its small letter 0x0105.
    return (c >= 0x0104 && c <= 0x0121) || (c >= 0x0150 && c <= 0x0173);
}
// Runs whose capital is at the odd code.
bool InOddCapitalRun(char16_t c) {
    return (c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E);
}

} // namespace

char16_t ToUpperChar(char16_t c) {
    if (c >= 'a' && c <= 'z')
        return c - 0x20;
    // The gap at 0x00F7 is the division sign, which has no case. 0x00FF is left out because its
    // capital lies outside Latin-1.
    if ((c >= 0x00E0 && c <= 0x00F6) || (c >= 0x00F8 && c <= 0x00FE))
        return c - 0x20;
    if (InEvenCapitalRun(c))
        return c & ~1;
    // The capital is the code just below the small letter: 0x013A gives 0x0139, and an odd code is
    // already a capital.
    if (InOddCapitalRun(c))
        return (c & 1) ? c : c - 1;
    if (c >= 0x0430 && c <= 0x044F)
        return c - 0x20;
    if (c == 0x0451)
        return 0x0401;
    return c;
}

char16_t ToLowerChar(char16_t c) {
    if (c >= 'A' && c <= 'Z')
        return c + 0x20;
    if ((c >= 0x00C0 && c <= 0x00D6) || (c >= 0x00D8 && c <= 0x00DE))
        return c + 0x20;
    if (InEvenCapitalRun(c))
        return c | 1;
    if (InOddCapitalRun(c))
        return (c & 1) ? c + 1 : c;
    if (c >= 0x0410 && c <= 0x042F)
        return c + 0x20;
    if (c == 0x0401)
        return 0x0451;
    return c;
}

int CompareNoCaseW(const char16_t* a, const char16_t* b) {
    if (!a)
        a = u"";
    if (!b)
        b = u"";
    // When one string is a prefix of the other, its terminator meets a nonzero character and
    // compares lower, so the shorter string sorts first.
    for (;; ++a, ++b) {
        char16_t x = ToLowerChar(*a), y = ToLowerChar(*b);
        if (x != y)
            return x < y ? -1 : 1;
        if (!x)
            return 0;
    }
}
