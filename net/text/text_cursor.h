// Cursor parsers over terminated 8-bit text: numbers, blanks, keywords and tokens. A cursor points
// to the current character; a routine that recognises something moves it past and returns true,
// one that does not leaves it in place. Bytes compare as unsigned values; only A-Z fold to a-z.
#pragma once

#include <cstdint>

#include "base/core/str.h"

// Delimiter sets of ReadToken; characters below 32 always end a token as well.
inline constexpr const char* kRfc822Specials = " ()<>@,;:\\\".[]\x7F";
inline constexpr const char* kParamNameDelimiters = " ()<>@,;:\\\"/[]?=";
inline constexpr const char* kParamValueDelimiters = " ;";
inline constexpr const char* kPhraseDelimiters = "()<>\x7F";
inline constexpr const char* kEntityNameDelimiters = " =()<>@,;:\\\".[]\x7F";
inline constexpr const char* kHostDelimiters = "/\\:";

// Spaces, tabs and any number of '-' (each makes the number negative), then decimal digits.
// The value saturates at INT_MAX / INT_MIN; all digits are consumed.
bool ParseInt(const char*& cursor, int& value);
// The same over 16-bit text.
bool ParseInt(const char16_t*& cursor, int& value);
// The value of one hexadecimal digit in either case, -1 for any other character.
int HexDigit(char c);
// A run of hexadecimal digits in either case, saturating at INT_MAX.
bool ParseHex(const char*& cursor, int& value);
// The two hex digits of a byte as characters, the first in the low byte.
uint16_t ByteToHex(uint8_t byte, bool upper_case);
void SkipBlanks(const char*& cursor);

// True when the text starts with the (lower-case, when ignoring case) keyword; the cursor moves
// past it only with advance.
bool MatchKeyword(const char*& cursor, const char* keyword, bool ignore_case, bool advance);
// The list is NUL-separated keywords ended by an empty one; the index of the first that matches
// (ignoring case, advancing), or -1.
int MatchKeywordList(const char*& cursor, const char* list);

// The span of the longest run of characters of code 32 or more that are not in the delimiter set;
// false when empty.
bool ScanToken(const char*& cursor, const char* delimiters, const char*& start, int& length);
// The text between the quote character at the cursor and the next one (or the end of the text).
bool ScanQuoted(const char*& cursor, char quote, const char*& start, int& length);
// ScanQuoted with '"', else ScanToken.
bool ScanTokenOrQuoted(const char*& cursor, const char* delimiters, const char*& start, int& length);

// The string forms of the three above (the output is replaced).
bool ReadToken(const char*& cursor, Cstr_c& out, const char* delimiters);
bool ReadQuoted(const char*& cursor, Cstr_c& out, char quote);
bool ReadTokenOrQuoted(const char*& cursor, Cstr_c& out, const char* delimiters);
