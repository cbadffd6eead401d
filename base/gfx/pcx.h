// The base library's PCX reader: 8-bit pictures of one plane with a 256-colour palette, and pictures
// of three or four 8-bit planes.
#pragma once

#include <cstdint>

#include "base/core/memory.h"

class C_file;

// A decoded picture: width x height pixels of planes bytes each, rows top first. Three planes red,
// green, blue give the bytes blue, green, red; a fourth plane goes to the fourth byte.
struct C_pcx_picture {
    int32_t width = 0, height = 0, planes = 0;
    uint8_t* pixels = nullptr;  // MemAlloc'd
    uint8_t* palette = nullptr; // one plane only: 256 x {red, green, blue, 255}

    C_pcx_picture() = default;
    C_pcx_picture(const C_pcx_picture&) = delete;
    C_pcx_picture& operator=(const C_pcx_picture&) = delete;
    ~C_pcx_picture() { Free(); }
    void Free();
};

enum E_pcx_result : uint32_t {
    PCX_OK = 0,
    PCX_NOT_THIS_FORMAT = 1,
    PCX_READ_ERROR = 2,
};

// Decodes the picture that starts at the file's current position. The width is the header's bytes
// per line; a picture with a zero side, or more bytes than a stream of this size could hold, is a
// read error, so that damaged headers never size the allocation.
E_pcx_result DecodePcx(C_file& file, C_pcx_picture& picture);
