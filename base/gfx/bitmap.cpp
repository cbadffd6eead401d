// C_bitmap_imp: loading PCX pictures and masks into the display's format, and the clipped copy.
#include "base/gfx/bitmap.h"

#include <memory>
#include <new>

#include "base/display/display.h"
#include "base/gfx/clip_area.h"
#include "base/gfx/pcx.h"

namespace {

// Allocation that may fail (large pictures): null instead of the fatal stop of MemAlloc.
void* TryAlloc(size_t size) {
    // A size of 0 also gives null, so the callers treat an empty picture as a failed allocation.
    return size ? ::operator new(size, std::nothrow) : nullptr;
}

// Plain carrier without a destructor: LoadPicture fills it only on success, and from then on
// whoever receives it must free the pixels.
struct C_picture {
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
};

// The picture converted to the format of the given bits per pixel; false when the file cannot be
// opened or decoded, or the pixels cannot be allocated or converted.
bool LoadPicture(const char16_t* name, uint32_t bits, FileOpenCallback opener, C_zip_archive* archive,
                 bool dither, C_picture& out) {
    std::unique_ptr<C_file> file(OpenResourceFile(Cstr_w(name), opener, archive));
    if (!file)
        return false;
    C_pcx_picture pcx;
    if (DecodePcx(*file, pcx) != PCX_OK)
        return false;
    // The decoded picture is complete in memory, so the file is released before the conversion
    // allocates its own buffer.
    file.reset();

    C_pixel_format format;
    format.Init(bits);
    const int32_t bpp = int32_t(format.bytes_per_pixel);
    uint8_t* pixels = static_cast<uint8_t*>(TryAlloc(size_t(pcx.width) * size_t(pcx.height) * size_t(bpp)));
    if (!pixels)
        return false;
    C_pixel_converter converter;
    converter.Init(format, pcx.palette);
    // The plane count doubles as the source kind: 1 is a palette index, 3 and 4 are the blue-first
    // byte layouts. Both pictures are tightly packed, so a 100 pixel wide, three-plane picture has
    // 300-byte source rows and 200-byte rows at 16 bits. Three or four planes are refused for 3-
    // and 4-byte targets, which makes the load fail.
    if (!converter.ConvertRows(pcx.pixels, pixels, pcx.width, pcx.height, pcx.planes * pcx.width,
                               bpp * pcx.width, pcx.planes, pcx.palette,
                               dither ? uint32_t(C_pixel_converter::CONVERT_DITHER) : 0u)) {
        // The buffer has not been handed to out yet, so it must be freed here.
        MemFree(pixels);
        return false;
    }
    out = {pixels, pcx.width, pcx.height};
    return true;
}

class C_bitmap_imp : public C_bitmap {
public:
    explicit C_bitmap_imp(C_display* display) : display_(display) {}
    ~C_bitmap_imp() override { Free(); }

    bool Load(const char16_t* file, uint32_t flags, const char16_t* mask_file, FileOpenCallback opener,
              C_zip_archive* archive) override;
    bool Create(int32_t width, int32_t height) override;
    void Free() override;
    void Draw(int32_t x, int32_t y) override;
    int32_t GetWidth() const override { return width_; }
    int32_t GetHeight() const override { return height_; }
    void* GetPixels() override { return pixels_; }
    int32_t GetPitch() const override { return width_ * BytesPerPixel(); }
    uint8_t* GetMask() override { return mask_; }
    int32_t GetMaskPitch() const override { return width_; }

private:
    // Asked of the display at each call and not stored: pitch and pixels agree only while the
    // display keeps the format that Load or Create used.
    int32_t BytesPerPixel() const { return int32_t(display_->GetPixelFormat()->bytes_per_pixel); }

    C_smart_ptr<C_display> display_;
    uint8_t* pixels_ = nullptr;
    uint8_t* mask_ = nullptr;
    int32_t width_ = 0, height_ = 0;
};

bool C_bitmap_imp::Load(const char16_t* file, uint32_t flags, const char16_t* mask_file,
                        FileOpenCallback opener, C_zip_archive* archive) {
    Free();
    C_picture picture;
    if (!LoadPicture(file, display_->GetPixelFormat()->bits_per_pixel, opener, archive,
                     (flags & LOAD_DITHER) != 0, picture))
        return false;
    // Taken over before the mask is loaded, so that Free releases the picture when the mask fails.
    pixels_ = picture.pixels;
    width_ = picture.width;
    height_ = picture.height;
    if (mask_file) {
        C_picture mask;
        // With 8 bits the format has no palette flag, so the converter writes one grey byte per
        // pixel, whatever the planes of the mask file.
        if (!LoadPicture(mask_file, 8, opener, archive, false, mask)) {
            Free();
            return false;
        }
        // Stored before the size check so that Free also releases a mask of the wrong size.
        mask_ = mask.pixels;
        // Sprite coding reads the mask at picture coordinates.
        if (mask.width != width_ || mask.height != height_) {
            Free();
            return false;
        }
    }
    return true;
}

bool C_bitmap_imp::Create(int32_t width, int32_t height) {
    Free();
    if (width <= 0 || height <= 0)
        return false;
    pixels_ = static_cast<uint8_t*>(TryAlloc(size_t(width) * size_t(height) * size_t(BytesPerPixel())));
    if (!pixels_)
        return false;
    // The size is set only once the pixels exist; a failed Create stays at 0 x 0.
    width_ = width;
    height_ = height;
    return true;
}

void C_bitmap_imp::Free() {
    MemFree(pixels_);
    MemFree(mask_);
    // Cleared pointers make a repeated Free harmless, such as the destructor's after an explicit
    // one.
    pixels_ = mask_ = nullptr;
    width_ = height_ = 0;
}

void C_bitmap_imp::Draw(int32_t x, int32_t y) {
    C_clip_rect area;
    if (!pixels_ || !ClipArea(display_->GetClipRect(), x, y, width_, height_, area))
        return;
    const size_t bpp = size_t(BytesPerPixel());
    const size_t dst_pitch = size_t(display_->GetWidth()) * bpp, src_pitch = size_t(width_) * bpp;
    uint8_t* dst = static_cast<uint8_t*>(display_->GetBackBuffer()) + size_t(area.top) * dst_pitch +
                   size_t(area.left) * bpp;
    // The area is in display coordinates, so subtracting the position gives the first visible
    // picture pixel. At x = -20 with a clip left of 0, a 100 pixel wide picture is read from
    // column 20 and at most 80 pixels per row are copied.
    const uint8_t* src = pixels_ + size_t(area.top - y) * src_pitch + size_t(area.left - x) * bpp;
    const size_t bytes = size_t(area.right - area.left) * bpp;
    for (int32_t row = area.top; row < area.bottom; ++row, dst += dst_pitch, src += src_pitch)
        MemCopy(dst, src, bytes);
}

} // namespace

C_bitmap* CreateDisplayBitmap(C_display* display) {
    return new C_bitmap_imp(display);
}

C_file* OpenResourceFile(const Cstr_w& name, FileOpenCallback opener, C_zip_archive* archive) {
    if (opener)
        return opener(name, archive);
    C_file* file = new C_file;
    if (!file->Open(name, C_file::FILE_READ)) {
        // The caller gets either an open file or null, so a file that failed to open is deleted
        // here.
        delete file;
        return nullptr;
    }
    return file;
}
