// Code-page tables and the conversions between code-page bytes and 16-bit characters.
#include "net/text/code_page.h"

#include <cstring>

namespace {

// Converts between code-page bytes and 16-bit characters with small tables of differences instead
// of a full table per page. CodePageToUnicode asks PageChar for the page's own mapping, then tries
// kCommonHigh for bytes 128-159, and otherwise returns the value unchanged, so a 0 from a table
// means that the next rule applies. UnicodeToCodePage goes the other way without being given a
// page: it chooses one and reports it with the byte. ParseCharsetName selects a page by its
// charset name.
struct S_charset_name {
    const char* name;
    E_code_page page;
};

// Names are compared exactly, so they match in lower case only. "us-ascii" can share the UTF-8
// page because ASCII text is also valid UTF-8.
const S_charset_name kCharsetNames[] = {
    {"iso-8859-1", CODE_PAGE_LATIN1},
    {"windows-1252", CODE_PAGE_LATIN1},
    {"iso-8859-2", CODE_PAGE_ISO_8859_2},
    {"windows-1250", CODE_PAGE_WINDOWS_1250},
    {"windows-1251", CODE_PAGE_WINDOWS_1251},
    {"iso-8859-9", CODE_PAGE_TURKISH},
    {"windows-1254", CODE_PAGE_TURKISH},
    {"iso-8859-7", CODE_PAGE_GREEK},
    {"windows-1253", CODE_PAGE_GREEK},
    {"utf-8", CODE_PAGE_UTF8},
    {"us-ascii", CODE_PAGE_UTF8},
    {"koi8-r", CODE_PAGE_KOI8_R},
    {"iso-8859-5", CODE_PAGE_ISO_8859_5},
};

// ISO-8859-2 bytes 160-255 that differ from Latin-1 (0 = not mapped here). Windows-1250 shares the
// upper half 192-255.
const char16_t kIso8859_2[96] = {
    // 160-175
    0,
    0x0104,
    0,
    0x0141,
    0,
    0x013D,
    0x015A,
    0,
    '"',
    0x0160,
    0x015E,
    0x0164,
    0x0179,
    '-',
    0x017D,
    0x017B,
    // 176-191
    0,
    0x0105,
    0,
    0x0142,
    0,
    0x013E,
    0x015B,
    0,
    0,
    0x0161,
    0x015F,
    0x0165,
    0x017A,
    '"',
    0x017E,
    0x017C,
    // 192-207
    0x0154,
    0,
    0,
    0x0102,
    0,
    0x0139,
    0x0106,
    0,
    0x010C,
    0,
    0x0118,
    0,
    0x011A,
    0,
    0,
    0x010E,
    // 208-223
    0,
    0x0143,
    0x0147,
    0,
    0,
    0x0150,
    0,
    0,
    0x0158,
    0x016E,
    0,
    0x0170,
    0,
    0,
    0x0162,
    0,
    // 224-239
    0x0155,
    0,
    0,
    0x0103,
    0,
    0x013A,
    0x0107,
    0,
    0x010D,
    0,
    0x0119,
    0,
    0x011B,
    0,
    0,
    0x010F,
    // 240-255
    0,
    0x0144,
    0x0148,
    0,
    0,
    0,
    0,
    0,
    0x0159,
    0x016F,
    0,
    0x0171,
    0,
    0,
    0x0163,
    '\'',
};

// KOI8-R bytes 192-255.
const char16_t kKoi8rUpper[64] = {
    0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433, 0x0445, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x044F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0436, 0x0432, 0x044C, 0x044B,
    0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A, 0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424,
    0x0413, 0x0425, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x042F, 0x0420, 0x0421,
    0x0422, 0x0423, 0x0416, 0x0412, 0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A,
};

// Bytes 128-159 of every page (0 = unchanged).
const char16_t kCommonHigh[32] = {
    'E', 0,    ',',  0,   '"', 0, 0,      0,   '^', 0x00EB, 0x00E8, '<', 0x015A, 0x0164, 0x017D, 0x0179,
    0,   '\'', '\'', '"', '"', 0, 0x00FB, '-', '~', 0,      0x0161, '>', 0x015B, 0x0165, 0x017E, 0x017A,
};

// One exception of a page; pages with few of them list pairs instead of filling a table.
struct S_byte_map {
    uint8_t byte;
    char16_t c;
};

// Consulted only below 192; from there on the page uses kIso8859_2.
const S_byte_map kWindows1250Low[] = {
    {138, 0x0160}, {163, 0x0141}, {165, 0x0104}, {170, 0x015E}, {175, 0x017B}, {179, 0x0142},
    {185, 0x0105}, {186, 0x015F}, {188, 0x013D}, {190, 0x013E}, {191, 0x017C},
};
const S_byte_map kWindows1251[] = {
    {168, 0x0401}, {170, 0x0404}, {175, 0x0407}, {178, 0x0406},
    {179, 0x0456}, {184, 0x0451}, {186, 0x0454}, {191, 0x0457},
};
// Bytes not listed keep their Latin-1 value.
const S_byte_map kTurkish[] = {
    {208, 0x011E}, {221, 0x0130}, {222, 0x015E}, {240, 0x011F}, {253, 0x0131}, {254, 0x015F},
};
const S_byte_map kKoi8rLow[] = {
    {154, 0x00A0}, {156, 0x00B0}, {157, 0x00B2}, {158, 0x00B7},
    {159, 0x00F7}, {163, 0x0451}, {179, 0x0401}, {191, 0x00A9},
};
// Exceptions to the fixed offset that PageChar applies to this page.
const S_byte_map kIso8859_5[] = {{173, 0x00AD}, {240, 0x2116}, {253, 0x00A7}};

// No entry maps to character 0, so 0 can stand for "not found".
template <size_t N> char16_t Lookup(const S_byte_map (&map)[N], unsigned byte) {
    for (const S_byte_map& m : map)
        if (m.byte == byte)
            return m.c;
    return 0;
}

// The page's own mapping of a byte, or 0 when the common rules apply.
char16_t PageChar(unsigned b, E_code_page page) {
    switch (page) {
    case CODE_PAGE_ISO_8859_2:
        // The table starts at byte 160, so smaller values must not be used as an index.
        return b >= 160 ? kIso8859_2[b - 160] : 0;
    case CODE_PAGE_WINDOWS_1250:
        return b >= 192 ? kIso8859_2[b - 160] : Lookup(kWindows1250Low, b);
    case CODE_PAGE_WINDOWS_1251:
        // The offset maps 192 to 0x0410 and 255 to 0x044F, one unbroken run of letters.
        return b >= 192 ? char16_t(b + 848) : Lookup(kWindows1251, b);
    case CODE_PAGE_TURKISH:
        return Lookup(kTurkish, b);
    case CODE_PAGE_GREEK:
        if (b == 162)
            return 'A';
        // Byte 184 becomes 0x0388 and byte 255 becomes 0x03CF.
        return b >= 184 ? char16_t(b + 720) : 0;
    case CODE_PAGE_KOI8_R:
        return b >= 192 ? kKoi8rUpper[b - 192] : Lookup(kKoi8rLow, b);
    case CODE_PAGE_ISO_8859_5:
        // The exceptions must come before the offset: byte 240 is 0x2116, where the offset would
        // give 0x0450.
        if (char16_t c = Lookup(kIso8859_5, b))
            return c;
        return b >= 161 ? char16_t(b + 864) : 0;
    default:
        return 0;
    }
}

} // namespace

void ParseCharsetName(const char* name, E_code_page& page) {
    // A null or unknown name leaves the page untouched, so the caller's default stays in force.
    if (!name)
        return;
    for (const S_charset_name& n : kCharsetNames) {
        if (std::strcmp(n.name, name) == 0) {
            page = n.page;
            return;
        }
    }
}

char16_t CodePageToUnicode(char16_t value, E_code_page page) {
    if (value <= 0xFF) {
        // The page's own mapping comes before the common one: in KOI8-R byte 154 is 0x00A0, while
        // kCommonHigh would give 0x0161.
        if (char16_t c = PageChar(value, page))
            return c;
        if (value >= 128 && value < 160 && kCommonHigh[value - 128])
            return kCommonHigh[value - 128];
        return value;
    }
    // Values in this range carry a byte in their low half, which is returned without a page
    // lookup: 0x7F41 gives 0x41.
    if (value >= 0x7F00 && value <= 0x7FFF)
        return value & 0xFF;
    return value;
}

uint8_t UnicodeToCodePage(char16_t c, E_code_page& page) {
    if (c <= 0xFF) {
        // The byte equals the character here; 0x41 reports CODE_PAGE_NONE and 0xE9 reports
        // CODE_PAGE_LATIN1.
        page = c <= 127 ? CODE_PAGE_NONE : CODE_PAGE_LATIN1;
        return uint8_t(c);
    }
    if (c <= 0x1FF) {
        // The ISO-8859-2 letters, all but U+0150, which is left out on purpose.
        if (c != 0x0150) {
            // A reverse search of the table: 0x0141 is at index 3 and gives byte 163. Unmapped
            // entries cannot match, since c is above 0xFF here.
            for (unsigned b = 161; b < 256; ++b) {
                if (kIso8859_2[b - 160] == c) {
                    page = CODE_PAGE_ISO_8859_2;
                    return uint8_t(b);
                }
            }
        }
    } else if (c >= 0x0400 && c <= 0x04FF) {
        // The inverse of the offset in PageChar: 0x0410 gives 192.
        if (c >= 0x0410 && c <= 0x044F) {
            page = CODE_PAGE_WINDOWS_1251;
            return uint8_t(c - 848);
        }
        // These two letters lie outside the run; their bytes agree with kWindows1251.
        if (c == 0x0401 || c == 0x0451) {
            page = CODE_PAGE_WINDOWS_1251;
            return c == 0x0401 ? 168 : 184;
        }
    }
    // No byte was found. A real '?' returns the same pair, so callers cannot tell the two apart.
    page = CODE_PAGE_NONE;
    return '?';
}
