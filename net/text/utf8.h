// UTF-8 to 16-bit text and back, as the playlist, station and lyrics files and ID3 tags need.
#pragma once

#include "base/core/str.h"
#include "base/core/vector.h"

// Appends the decoded characters of a zero-terminated text (no terminator appended); false when
// something was malformed. Characters above U+FFFF become surrogate pairs; control characters
// other than tab, LF and CR are dropped. Decoding stops at the first zero unit and never reads
// past it.
bool Utf8ToWide(const char* text, C_vector<char16_t>& out);
// The same over a text held one byte per 16-bit unit (units above 0xFF are kept as they are).
bool Utf8ToWide(const char16_t* text, C_vector<char16_t>& out);
// Counted forms: at most length units are read, and a zero unit still ends the text.
bool Utf8ToWide(const char* text, int length, C_vector<char16_t>& out);
bool Utf8ToWide(const char16_t* text, int length, C_vector<char16_t>& out);

// Appends the UTF-8 form of every character; a surrogate pair becomes one 4-byte sequence, a lone
// surrogate the 3 bytes of its own code. Null appends nothing.
void WideToUtf8(const char16_t* text, Cstr_c& out);

// One 16-bit code point as 1 to 3 UTF-8 bytes followed by a zero byte; returns the byte count.
int EncodeUtf8Char(char16_t c, char* buffer4);
