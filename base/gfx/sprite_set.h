// C_sprite_set: the skin's small pictures, cut from PCX sheets named by a description file and
// kept run-length coded in the display's 16-bit format; and ScanNumber, the description's number
// reader.
#pragma once

#include <cstdint>

#include "base/core/unknown.h"
#include "base/file/file.h"

class C_display;
class C_zip_archive;

class C_sprite_set : public core::C_unknown {
public:
    // Codes of a sprite row: 16-bit words, each followed by what it says.
    enum : uint16_t {
        CODE_END = 0,          // end of the row
        CODE_COPY_MAX = 127,   // 1-127: copy n pixels, n pixel words follow
        CODE_SKIP_BASE = 127,  // 128-239: skip n - 127 pixels
        CODE_BLEND_BASE = 239, // 240-255: blend n - 239 pixels, {level, pixel} word pairs follow
    };
    static constexpr uint32_t MAX_COPY = 127, MAX_SKIP = 112, MAX_BLEND = 16;

    // One sprite number; all zero for a number the description did not define.
    struct C_sprite {
        int32_t width, height;
        int32_t hot_x, hot_y;
        // 4-byte aligned: a table of height u32 offsets from here to each row's codes, then the rows.
        const uint8_t* data;
    };

    // Replaces the set with the sprites of the description file; the sheets' names get the folder
    // prefix. Through the opener with its archive, or as plain files without one. False when the
    // description or a sheet cannot be loaded (the set is then empty). A display that does not
    // have 2 bytes per pixel and errors in the description are fatal.
    virtual bool Load(const char16_t* file, const char16_t* prefix, FileOpenCallback opener,
                      C_zip_archive* archive) = 0;
    virtual void Free() = 0;
    // Draws sprite n with its hot spot at (x, y), cut to the display's clip rectangle. An unknown
    // number is fatal ("Bad spr index!"), so is an undefined one ("Bad spr mask!").
    virtual void Draw(int32_t x, int32_t y, int32_t n) = 0;
    // Fatal ("Invalid spr. rect") when n is not a number of the set.
    virtual const C_sprite* GetSprite(int32_t n) = 0;
};

// A new, empty set bound to the display (reference count 1).
C_sprite_set* CreateSpriteSet(C_display* display);

// Reads a decimal number: blanks and tabs are skipped, a '-' before the first digit makes it
// negative, and the character after the digits is taken too (but never the text's end). No digit,
// or a number beyond 32 bits, is fatal ("ScanNumber fail").
int32_t ScanNumber(const char*& cursor);
