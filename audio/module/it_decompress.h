// The IT sample decompression of 8-bit and 16-bit samples, in its 2.14 and 2.15 forms.
#pragma once

#include <cstdint>

#include "base/file/file.h"

// Decompresses count samples from the file's current position into out. A damaged block (a bit
// width out of range, or bits that run out) and the end of the file end the decompression; the
// rest of out stays as it is. With it215 every output is summed once more.
void ItDecompress8(C_file& file, int8_t* out, uint32_t count, bool it215);
void ItDecompress16(C_file& file, int16_t* out, uint32_t count, bool it215);
