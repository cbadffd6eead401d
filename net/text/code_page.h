// The 8-bit code pages the player knows: charset names, bytes to 16-bit characters and back.
#pragma once

#include <cstdint>

#include "base/core/str.h"

enum E_code_page : uint32_t {
    CODE_PAGE_NONE = 0, // bytes taken as Latin-1
    CODE_PAGE_LATIN1 = 1,
    CODE_PAGE_ISO_8859_2 = 2,
    CODE_PAGE_WINDOWS_1250 = 3,
    CODE_PAGE_WINDOWS_1251 = 4,
    CODE_PAGE_TURKISH = 5,
    CODE_PAGE_GREEK = 6,
    CODE_PAGE_UTF8 = 7,
    CODE_PAGE_KOI8_R = 8,
    CODE_PAGE_ISO_8859_5 = 9,
};

// Sets the page for a known lower-case MIME charset name (exact comparison); an unknown name, or
// null, leaves it as it was.
void ParseCharsetName(const char* name, E_code_page& page);
inline void ParseCharsetName(const Cstr_c& name, E_code_page& page) {
    ParseCharsetName(name.Text(), page);
}

// A byte of the page, or a 16-bit value, as a 16-bit character. Bytes 128-159 get the same
// ASCII-like substitutes in every page; 0x7F00-0x7FFF give their low byte whatever the page, so a
// caller can force a Latin-1 character.
char16_t CodePageToUnicode(char16_t value, E_code_page page);
inline char16_t CodePageToUnicode(char byte, E_code_page page) {
    return CodePageToUnicode(char16_t(uint8_t(byte)), page);
}
inline char16_t CodePageToUnicode(uint8_t byte, E_code_page page) {
    return CodePageToUnicode(char16_t(byte), page);
}

// The byte of the character and the page in which it has it; '?' with page 0 when none.
uint8_t UnicodeToCodePage(char16_t c, E_code_page& page);
