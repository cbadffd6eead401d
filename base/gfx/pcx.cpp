// PCX decoding: the header fields that matter, the run-length codes and the palette.
#include "base/gfx/pcx.h"

#include "base/file/file.h"

namespace {

constexpr uint32_t kSignature = 0x0801050A; // manufacturer 10, version 5, encoding 1, 8 bits
constexpr uint32_t kHeaderSize = 128;
// One 2-byte code gives at most 63 bytes, so no stream holds more than 64 bytes per byte.
constexpr uint64_t kMaxBytesPerStreamByte = 64;

// The byte of each pixel that plane p of the file fills: three planes red, green, blue become
// blue, green, red; the fourth plane of a four-plane file stays the fourth byte.
int32_t PlaneByte(int32_t p, int32_t planes) {
    if (planes == 4)
        return p < 3 ? 2 - p : 3;
    return planes - 1 - p;
}

// The run-length state; an unfinished run carries over into the next plane line or row.
struct C_run_reader {
    C_file& file;
    uint32_t left = 0;
    uint8_t value = 0;

    // Fills count bytes, step apart.
    bool FillLine(uint8_t* dst, int32_t count, int32_t step) {
        for (int32_t i = 0; i < count;) {
            if (left == 0) {
                uint8_t code;
                if (!file.ReadByte(code))
                    return false;
                if (code < 0xC0) {
                    dst[size_t(i++) * step] = code;
                    continue;
                }
                if (!file.ReadByte(value))
                    return false;
                left = code - 0xC0u; // 0xC0 is a run of nothing
                continue;
            }
            for (; left && i < count; --left)
                dst[size_t(i++) * step] = value;
        }
        return true;
    }
};

// The image data, then for one plane the separator byte and the palette.
bool ReadBody(C_file& file, C_pcx_picture& picture) {
    const int32_t width = picture.width, planes = picture.planes;
    C_run_reader runs{file};
    const size_t row_bytes = size_t(width) * size_t(planes);
    for (int32_t y = 0; y < picture.height; ++y) {
        uint8_t* row = picture.pixels + size_t(y) * row_bytes;
        for (int32_t plane = 0; plane < planes; ++plane)
            if (!runs.FillLine(row + PlaneByte(plane, planes), width, planes))
                return false;
    }
    if (planes != 1)
        return true;
    uint8_t separator, rgb[768];
    if (!file.ReadByte(separator) || !file.Read(rgb, sizeof(rgb)))
        return false;
    for (int i = 0; i < 256; ++i) {
        uint8_t* e = picture.palette + 4 * i;
        e[0] = rgb[3 * i], e[1] = rgb[3 * i + 1], e[2] = rgb[3 * i + 2], e[3] = 255;
    }
    return true;
}

} // namespace

void C_pcx_picture::Free() {
    MemFree(pixels);
    MemFree(palette);
    pixels = palette = nullptr;
    width = height = planes = 0;
}

E_pcx_result DecodePcx(C_file& file, C_pcx_picture& picture) {
    picture.Free();
    uint32_t signature;
    if (!file.ReadDword(signature) || signature != kSignature)
        return PCX_NOT_THIS_FORMAT;
    const uint32_t p = file.GetCurrPos() - 4;
    uint16_t last_row, bytes_per_line;
    uint8_t planes;
    file.Seek(p + 10);
    if (!file.ReadWord(last_row))
        return PCX_READ_ERROR;
    file.Seek(p + 65);
    if (!file.ReadByte(planes) || !file.ReadWord(bytes_per_line))
        return PCX_READ_ERROR;
    file.Seek(p + kHeaderSize);

    // 16-bit arithmetic: a last row of 0xFFFF gives height 0.
    const uint16_t height = uint16_t(last_row + 1);
    const uint16_t width = bytes_per_line;
    const uint64_t total = uint64_t(width) * planes * height;
    if (width == 0 || height == 0 || total > kMaxBytesPerStreamByte * file.GetSize())
        return PCX_READ_ERROR;

    picture.width = width;
    picture.height = height;
    picture.planes = planes;
    picture.pixels = static_cast<uint8_t*>(MemAlloc(size_t(total)));
    if (planes == 1)
        picture.palette = static_cast<uint8_t*>(MemAlloc(1024));

    if (!ReadBody(file, picture)) {
        picture.Free();
        return PCX_READ_ERROR;
    }
    return PCX_OK;
}
