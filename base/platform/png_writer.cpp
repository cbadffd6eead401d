// PNG output of RGB565 pixels through libpng.
#include "base/platform/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

namespace platform {

// Expands RGB565 pixels to 8-bit RGB and hands them to libpng one row at a time, top row first.
// False means a bad size, a file that could not be opened, or a libpng or close error; after a
// failed write the partial file stays on disk.
bool SaveRgb565Png(const std::string& path, const uint16_t* pixels, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0)
        return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(size_t(width) * 3);
    // Changed after setjmp, so it must be volatile to hold a defined value after a longjmp.
    volatile bool ok = false;
    // libpng reports errors by longjmp; nothing with a destructor is created past this point.
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                uint16_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
                uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
                // Copying the top bits into the freed low bits stretches the range to 0 to 255:
                // red 31 gives 248 | 7 = 255, red 16 gives 128 | 4 = 132.
                row[size_t(3 * x)] = png_byte((r << 3) | (r >> 2));
                row[size_t(3 * x + 1)] = png_byte((g << 2) | (g >> 4));
                row[size_t(3 * x + 2)] = png_byte((b << 3) | (b >> 2));
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // fclose writes out what is still buffered, so a full disk may show only here.
    if (std::fclose(f) != 0)
        ok = false;
    return ok;
}

} // namespace platform
