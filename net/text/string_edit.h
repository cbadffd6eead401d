// Small string helpers of the text toolkit: appending characters to a Cstr, and masking a text.
#pragma once

#include "base/core/str.h"

// Appends length characters (kept within the string's 0xFFFF limit).
void AppendText(Cstr_c& s, const char* chars, unsigned length);
void AppendText(Cstr_w& s, const char16_t* chars, unsigned length);

// Replaces every character with '*' (the password display of text fields).
void MaskText(Cstr_w& s);
