// Helpers of the bitmap and sprite tests: PCX files written byte by byte, device paths of test
// files, and a display on a headless window.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/core/str.h"
#include "base/display/display.h"
#include "base/platform/clock.h"
#include "base/platform/headless_window.h"
#include "base/platform/host_path.h"

namespace gfx_test {

// The header fields the reader uses (signature, last row, planes, bytes per line); the rest is 0.
inline std::string PcxHeader(uint16_t last_row, uint8_t planes, uint16_t bytes_per_line) {
    std::string h(128, '\0');
    const uint8_t signature[4] = {10, 5, 1, 8};
    std::memcpy(h.data(), signature, 4);
    h[10] = char(last_row & 0xFF), h[11] = char(last_row >> 8);
    h[65] = char(planes);
    h[66] = char(bytes_per_line & 0xFF), h[67] = char(bytes_per_line >> 8);
    return h;
}

// Run-length codes of one plane line: runs of a byte (up to 63) as code and value, single bytes
// below 0xC0 as they are. The runs stay within the line, as writers make them.
inline std::string EncodeLine(const std::vector<uint8_t>& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size();) {
        size_t n = 1;
        while (i + n < bytes.size() && bytes[i + n] == bytes[i] && n < 63)
            ++n;
        if (n > 1 || bytes[i] >= 0xC0)
            out += char(0xC0 + n);
        out += char(bytes[i]);
        i += n;
    }
    return out;
}

// 256 palette entries of 0xRRGGBB colours (the missing ones black), after the separator byte.
inline std::string PcxPalette(const std::vector<uint32_t>& colours) {
    std::string p(1, '\x0C');
    for (size_t i = 0; i < 256; ++i) {
        uint32_t c = i < colours.size() ? colours[i] : 0;
        p += char(c >> 16), p += char(c >> 8), p += char(c);
    }
    return p;
}

// A one-plane picture of palette indices, rows top first.
inline std::string PalettePcx(int w, int h, const std::vector<uint8_t>& indices,
                              const std::vector<uint32_t>& colours) {
    std::string f = PcxHeader(uint16_t(h - 1), 1, uint16_t(w));
    for (int y = 0; y < h; ++y)
        f += EncodeLine(std::vector<uint8_t>(indices.begin() + y * w, indices.begin() + (y + 1) * w));
    return f + PcxPalette(colours);
}

// A picture of 3 planes (red, green, blue) or 4 (the fourth from the top byte) of 0xXXRRGGBB pixels.
inline std::string PlanesPcx(int w, int h, int planes, const std::vector<uint32_t>& pixels) {
    std::string f = PcxHeader(uint16_t(h - 1), uint8_t(planes), uint16_t(w));
    const int shifts[4] = {16, 8, 0, 24};
    for (int y = 0; y < h; ++y)
        for (int p = 0; p < planes; ++p) {
            std::vector<uint8_t> line;
            for (int x = 0; x < w; ++x)
                line.push_back(uint8_t(pixels[size_t(y * w + x)] >> shifts[p]));
            f += EncodeLine(line);
        }
    return f;
}

// The 256 grey levels: palette index i is grey i.
inline std::vector<uint32_t> GreyPalette() {
    std::vector<uint32_t> p;
    for (uint32_t i = 0; i < 256; ++i)
        p.push_back(i * 0x010101u);
    return p;
}

inline Cstr_w DevicePath(const std::filesystem::path& p) {
    return Cstr_w(platform::HostPathToDevice(p.string()).c_str());
}

// A display of the bits per pixel on a headless window, with the tick clock held still.
class C_test_display {
public:
    explicit C_test_display(uint32_t bits = 16, int32_t w = 240, int32_t h = 320) {
        display_.Attach(CreateDisplayOnWindow(new platform::C_headless_window(w, h), w, h, 0x700, bits));
    }
    C_display* Get() const { return display_.Get(); }
    C_display* operator->() const { return display_.Get(); }
    uint16_t* Pixels() const { return static_cast<uint16_t*>(display_->GetBackBuffer()); }
    uint16_t& At(int32_t x, int32_t y) const {
        return Pixels()[size_t(y) * size_t(display_->GetWidth()) + size_t(x)];
    }
    uint32_t Pixel(uint32_t rgb) const { return display_->GetPixelConverter()->RgbToPixel(rgb); }

private:
    C_fake_tick_scope clock_{1000};
    C_smart_ptr<C_display> display_;
};

} // namespace gfx_test
