// Numbers, blanks, keywords and token scanning over a text cursor.
#include "net/text/text_cursor.h"

#include <climits>

namespace {

// Reads numbers, keywords, tokens and quoted strings from zero-terminated text. The functions that
// can fail share one convention: they move the caller's cursor only on success, so a caller can
// try one form after another from the same place. The Scan functions return pointers into the
// text, and the Read functions put that range into a string.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Control characters end a token whatever the list says, so a scan stops at a line end or the
// terminator. The cast keeps bytes from 128 up from looking negative.
bool IsDelimiter(char c, const char* delimiters) {
    if (uint8_t(c) < 32)
        return true;
    for (const char* d = delimiters; *d; ++d)
        if (*d == c)
            return true;
    return false;
}

} // namespace

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

namespace {

// Blanks and minus signs may be mixed before the digits, as in "- 5" for -5. A line end is not
// skipped, so a number is never taken from the next line.
template <typename T_char> bool ParseIntOf(const T_char*& cursor, int& value) {
    const T_char* p = cursor;
    bool negative = false;
    for (;; ++p) {
        if (*p == '-')
            negative = true;
        else if (*p != ' ' && *p != '\t')
            break;
    }
    if (*p < '0' || *p > '9')
        return false;
    // Kept within one past INT_MAX, so a long run of digits saturates instead of wrapping.
    const int64_t limit = int64_t(INT_MAX) + 1;
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > limit)
            v = limit;
    }
    if (negative)
        v = -v;
    // The limit of one past INT_MAX lets "-2147483648" come out exactly; without a minus the same
    // digits are cut to INT_MAX.
    value = int(v > INT_MAX ? INT_MAX : v);
    cursor = p;
    return true;
}

} // namespace

bool ParseInt(const char*& cursor, int& value) {
    return ParseIntOf(cursor, value);
}

bool ParseInt(const char16_t*& cursor, int& value) {
    return ParseIntOf(cursor, value);
}

bool ParseHex(const char*& cursor, int& value) {
    const char* p = cursor;
    if (HexDigit(*p) < 0)
        return false;
    int64_t v = 0;
    for (int d; (d = HexDigit(*p)) >= 0; ++p) {
        v = v * 16 + d;
        if (v > INT_MAX)
            v = INT_MAX;
    }
    value = int(v);
    cursor = p;
    return true;
}

uint16_t ByteToHex(uint8_t byte, bool upper_case) {
    const char* digits = upper_case ? "0123456789ABCDEF" : "0123456789abcdef";
    // The high digit sits in the low byte, so a little-endian store gives reading order: 0x4F
    // becomes 0x4634, "4F" in memory.
    return uint16_t(uint8_t(digits[byte >> 4]) | uint8_t(digits[byte & 15]) << 8);
}

void SkipBlanks(const char*& cursor) {
    while (IsBlank(*cursor))
        ++cursor;
}

// Only the text is lower-cased, so with ignore_case the keyword must be lower case. A prefix is
// enough, and a text that ends early fails at its terminator.
bool MatchKeyword(const char*& cursor, const char* keyword, bool ignore_case, bool advance) {
    const char* p = cursor;
    for (; *keyword; ++keyword, ++p) {
        char c = ignore_case ? ToLower(*p) : *p;
        if (c != *keyword)
            return false;
    }
    if (advance)
        cursor = p;
    return true;
}

// The list is strings laid end to end, closed by an empty one. The first hit wins, so an entry
// that begins another one must come after it.
int MatchKeywordList(const char*& cursor, const char* list) {
    for (int index = 0; *list; ++index) {
        if (MatchKeyword(cursor, list, true, true))
            return index;
        while (*list)
            ++list;
        ++list;
    }
    return -1;
}

bool ScanToken(const char*& cursor, const char* delimiters, const char*& start, int& length) {
    const char* p = cursor;
    while (!IsDelimiter(*p, delimiters))
        ++p;
    if (p == cursor)
        return false;
    start = cursor;
    length = int(p - cursor);
    cursor = p;
    return true;
}

bool ScanQuoted(const char*& cursor, char quote, const char*& start, int& length) {
    // A zero quote is refused, since it would match the terminator and set the pointer behind it.
    if (*cursor != quote || !quote)
        return false;
    const char* p = cursor + 1;
    start = p;
    while (*p && *p != quote)
        ++p;
    length = int(p - start);
    // An unclosed string runs to the terminator, and the cursor stops on it rather than past it.
    cursor = *p ? p + 1 : p;
    return true;
}

bool ScanTokenOrQuoted(const char*& cursor, const char* delimiters, const char*& start, int& length) {
    return ScanQuoted(cursor, '"', start, length) || ScanToken(cursor, delimiters, start, length);
}

bool ReadToken(const char*& cursor, Cstr_c& out, const char* delimiters) {
    const char* start;
    int length;
    if (!ScanToken(cursor, delimiters, start, length))
        return false;
    out.AssignBuffer(start, unsigned(length));
    return true;
}

bool ReadQuoted(const char*& cursor, Cstr_c& out, char quote) {
    const char* start;
    int length;
    if (!ScanQuoted(cursor, quote, start, length))
        return false;
    out.AssignBuffer(start, unsigned(length));
    return true;
}

bool ReadTokenOrQuoted(const char*& cursor, Cstr_c& out, const char* delimiters) {
    return ReadQuoted(cursor, out, '"') || ReadToken(cursor, out, delimiters);
}
