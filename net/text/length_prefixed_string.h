// Length-prefixed strings of data files: a 32-bit little-endian length, then the characters. Bit 31
// marks 16-bit characters (skipped by the 8-bit reader); 0xFFFFFFFF means no string.
#pragma once

#include "base/core/str.h"
#include "base/file/file.h"

// False when fewer than 4 bytes are left or the string's bytes run past the end of the file.
// 0xFFFFFFFF leaves out as it was; a 16-bit string is skipped, returning true with flag untouched;
// otherwise *flag (when given) becomes false. More than 0xFFFF bytes keep the first 0xFFFF.
bool ReadStreamString(C_file& file, Cstr_c& out, bool* flag = nullptr);
// The length, then the bytes without a terminator; 0 ok, else the file's write error.
uint32_t WriteStreamString(C_file& file, const Cstr_c& s);
