// The HTML entity table and ParseHtmlCharRef.
#include "net/text/html_entity.h"

#include <cstring>

#include "net/text/text_cursor.h"

// Turns the text after a '&' into one 16-bit value, either from a decimal or hexadecimal number or
// by searching this table for a name. The search respects case, because "Agrave" and "agrave" are
// different letters, and the first equal name wins. The values are of mixed kinds: 0x7FC0 stands
// for Latin-1 0xC0 in any page, while 0xC6 still depends on the page. For a name, the caller's
// cursor moves only once a match is found.
const S_html_entity kHtmlEntities[124] = {
    {"nbsp", ' '},      {"amp", '&'},       {"not", '-'},       {"quot", '"'},      {"lt", '<'},
    {"gt", '>'},        {"iexcl", '!'},     {"cent", 0xA2},     {"pound", 0xA3},    {"curren", 0xA4},
    {"yen", 0xA5},      {"brvbar", 0xA6},   {"sect", 0xA7},     {"uml", '"'},       {"copy", 0xA9},
    {"plusmn", 0xB1},   {"euro", 0x80},     {"hellip", 0x85},   {"deg", 0xB0},      {"ordf", 0xAA},
    {"shy", 0xAD},      {"cedil", 0xB8},    {"ordm", 0xBA},     {"frac14", 0xBC},   {"frac12", 0xBD},
    {"frac34", 0xBE},   {"laquo", 0xAB},    {"raquo", 0xBB},    {"reg", 0xAE},      {"acute", '\''},
    {"micro", 0xB5},    {"middot", 0x95},   {"middot", 0x95},   {"iquest", '?'},    {"divide", 0xF7},
    {"Agrave", 0x7FC0}, {"Aacute", 0x7FC1}, {"Acirc", 0x7FC2},  {"Atilde", 0x7FC3}, {"Auml", 0x7FC4},
    {"Aring", 0x7FC5},  {"AElig", 0xC6},    {"aelig", 0xE6},    {"Ccedil", 0x7FC7}, {"Egrave", 0x7FC8},
    {"Eacute", 0x7FC9}, {"Ecirc", 0x7FCA},  {"Euml", 0x7FCB},   {"Igrave", 0x7FCC}, {"Iacute", 0x7FCD},
    {"Icirc", 0x7FCE},  {"Iuml", 0x7FCF},   {"ETH", 0xD0},      {"Ntilde", 0x7FD1}, {"Ograve", 0x7FD2},
    {"Oacute", 0x7FD3}, {"Ocirc", 0x7FD4},  {"Otilde", 0x7FD5}, {"Ouml", 0x7FD6},   {"times", 'x'},
    {"Oslash", 0xD8},   {"Ugrave", 0x7FD9}, {"Uacute", 0x7FDA}, {"Ucirc", 0x7FDB},  {"Uuml", 0x7FDC},
    {"Yacute", 0x7FDD}, {"THORN", 0x7FDE},  {"szlig", 0xDF},    {"agrave", 0x7FE0}, {"aacute", 0x7FE1},
    {"acirc", 0x7FE2},  {"atilde", 0x7FE3}, {"auml", 0x7FE4},   {"aring", 0x7FE5},  {"ccedil", 0x7FE7},
    {"egrave", 0x7FE8}, {"eacute", 0x7FE9}, {"ecirc", 0x7FEA},  {"euml", 0x7FEB},   {"igrave", 0x7FEC},
    {"iacute", 0x7FED}, {"icirc", 0x7FEE},  {"iuml", 0x7FEF},   {"ntilde", 0x7FF1}, {"eth", 0x7FF0},
    {"ograve", 0x7FF2}, {"oacute", 0x7FF3}, {"ocirc", 0x7FF4},  {"otilde", 0x7FF5}, {"ouml", 0x7FF6},
    {"oslash", 0xF8},   {"ugrave", 0x7FF9}, {"uacute", 0x7FFA}, {"ucirc", 0x7FFB},  {"uuml", 0x7FFC},
    {"yacute", 0x7FFD}, {"thorn", 0x7FFE},  {"yuml", 0x7FFF},   {"OElig", 0x152},   {"oelig", 0x153},
    {"Scaron", 0x160},  {"scaron", 0x161},  {"circ", 0x2C6},    {"tilde", '~'},     {"ensp", 0x2002},
    {"emsp", 0x2003},   {"thinsp", 0x2009}, {"zwnj", 0x200C},   {"zwj", 0x200D},    {"lrm", 0x200E},
    {"rlm", 0x200F},    {"ndash", 0x2013},  {"mdash", 0x2014},  {"lsquo", '\''},    {"rsquo", '\''},
    {"sbquo", ','},     {"ldquo", '"'},     {"rdquo", '"'},     {"bdquo", '"'},     {"dagger", '+'},
    {"Dagger", '+'},    {"permil", 0x2030}, {"lsaquo", '<'},    {"rsaquo", '>'},
};

char16_t ParseHtmlCharRef(const char*& cursor) {
    if (!*cursor)
        return 0;
    char16_t result;
    if (*cursor == '#') {
        // Works on a copy, so that a '#' with no number behind it consumes the '#' alone.
        const char* p = cursor + 1;
        int n = 0;
        bool found;
        if (*p == 'x' || *p == 'X') {
            ++p;
            // Hexadecimal digits must follow the x at once; failing that, the decimal reader,
            // which skips blanks, gets its turn. "x41" gives 65 and "x 41" gives 41.
            found = ParseHex(p, n) || ParseInt(p, n);
        } else {
            found = ParseInt(p, n);
        }
        if (found) {
            result = char16_t(n);
            cursor = p;
        } else {
            result = '#';
            ++cursor;
        }
    } else {
        const char* p = cursor;
        const char* name;
        int length;
        // The default: a '&' without a known name is plain text, and the name behind it can still
        // be read as text.
        result = '&';
        if (ScanTokenOrQuoted(p, kEntityNameDelimiters, name, length)) {
            for (const S_html_entity& e : kHtmlEntities) {
                // Equal lengths are required first, so "lt" never matches the start of a longer
                // name and memcmp stays inside both texts.
                if (int(std::strlen(e.name)) == length && std::memcmp(e.name, name, size_t(length)) == 0) {
                    result = e.value;
                    cursor = p;
                    break;
                }
            }
        }
    }
    // Shared by the number and name branches; the ';' is optional, so "#65 " and "#65;" both give
    // 65.
    if (*cursor == ';')
        ++cursor;
    return result;
}
