// C_image: a picture decoded into the display's 16-bit pixels, fitted into a maximum size, with an
// optional 1-bit mask and the frames of animated pictures.
#pragma once

#include <cstdint>

#include "base/core/fixed.h"
#include "base/core/str.h"
#include "base/core/unknown.h"
#include "base/file/file.h"

class C_display;
class C_zip_archive;

class C_image : public core::C_unknown {
public:
    // Results of Load.
    enum : int32_t {
        LOAD_OK = 0,          // also a picture of width or height 0, which stays empty
        LOAD_CANNOT_OPEN = 1, // or its first 4 bytes cannot be read
        LOAD_NO_DECODER = 2,
        LOAD_NO_MEMORY = 3,
        LOAD_BAD_MAXIMUM = 4,
    };
    // Called with the percent done (0-100) and the caller's data.
    using T_progress = void (*)(int32_t percent, void* data);

    // Decodes the picture that starts at offset in the file, fitted into max_width x max_height at
    // the scale. The file comes through the opener with its archive, or is opened as a plain file.
    virtual int32_t Load(const Cstr_w& name, int32_t max_width, int32_t max_height, C_fixed scale,
                         T_progress progress, void* progress_data, FileOpenCallback opener,
                         C_zip_archive* archive, uint32_t offset) = 0;
    // Frees, then an uninitialised picture of that size; false when it cannot be allocated.
    virtual bool Create(int32_t width, int32_t height) = 0;
    virtual void Free() = 0;
    // Copies the picture into the back buffer at (x, y), cut to the display's clip rectangle;
    // pixels outside the mask are left as they are.
    virtual void Draw(int32_t x, int32_t y) = 0;
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    // The size of the picture in the file.
    virtual void GetOriginalSize(int32_t& width, int32_t& height) const = 0;
    // Rows top first, GetPitch bytes apart.
    virtual void* GetPixels() = 0;
    virtual int32_t GetPitch() const = 0;
    virtual bool HasMask() const = 0;
    virtual bool IsAnimated() const { return false; }
    // With elapsed_ms of the current frame shown: true when the next frame replaced the pixels.
    virtual bool NextFrame(uint32_t /*elapsed_ms*/) { return false; }
    // Rows of (width + 7) / 8 bytes, bit x % 8 of byte x / 8 set where the pixel is opaque; null
    // without a mask.
    virtual const uint8_t* GetMask() const = 0;
};

// A new, empty picture bound to the display (reference count 1).
C_image* CreateImage(C_display* display);

// Fits a source size width x height into the maximum at the scale: the size is replaced by the
// fitted one and inverse gets the source pixels per output pixel.
void FitImageSize(int32_t& width, int32_t& height, int32_t max_width, int32_t max_height, C_fixed scale,
                  C_fixed& inverse);
