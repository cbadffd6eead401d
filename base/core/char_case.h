// Case change of single 16-bit characters (ASCII, Latin-1, Latin Extended-A, Cyrillic) and the
// case-blind comparison built on it.
#pragma once

char16_t ToUpperChar(char16_t c);
char16_t ToLowerChar(char16_t c);

// -1, 0 or 1, comparing the ToLowerChar forms as unsigned 16-bit values; null reads as "".
int CompareNoCaseW(const char16_t* a, const char16_t* b);
