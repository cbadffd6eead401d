// C_bitmap: a picture in the display's pixel format with an optional 8-bit mask, loaded from a PCX
// file of the data package or the file system, and drawn opaque into the back buffer.
#pragma once

#include <cstdint>

#include "base/core/unknown.h"
#include "base/file/file.h"

class C_display;
class C_zip_archive;

class C_bitmap : public core::C_unknown {
public:
    // Load flags.
    enum : uint32_t {
        LOAD_DITHER = 1, // 24-bit pictures are dithered into a 16-bit display
    };

    // Replaces the picture with the file converted to the display's format, and the mask (when
    // named) converted to 8-bit grey levels; the mask must have the picture's size. Through the
    // opener with its archive, or as a plain file without one. On failure the bitmap is empty.
    virtual bool Load(const char16_t* file, uint32_t flags, const char16_t* mask_file,
                      FileOpenCallback opener, C_zip_archive* archive) = 0;
    // Frees, then allocates an uninitialised picture without mask; false when that fails.
    virtual bool Create(int32_t width, int32_t height) = 0;
    // Frees pixels and mask; the size becomes 0 x 0.
    virtual void Free() = 0;
    // Copies the picture opaque into the back buffer, cut to the display's clip rectangle.
    virtual void Draw(int32_t x, int32_t y) = 0;
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    // Rows top first, GetPitch bytes apart.
    virtual void* GetPixels() = 0;
    // Width x bytes per pixel.
    virtual int32_t GetPitch() const = 0;
    // 0 transparent .. 255 opaque, GetMaskPitch bytes per row; null without mask.
    virtual uint8_t* GetMask() = 0;
    virtual int32_t GetMaskPitch() const = 0;
};

// A new, empty bitmap bound to the display (reference count 1).
C_bitmap* CreateDisplayBitmap(C_display* display);

// Opens a resource file for reading: through the opener with its archive, or as a plain file when
// there is no opener. Null when it cannot be opened; the caller deletes the file.
C_file* OpenResourceFile(const Cstr_w& name, FileOpenCallback opener, C_zip_archive* archive);
