// Pixel formats described by byte size and channel masks, and the converter from 8-bit-per-channel
// colours and pictures to pixels of such a format.
#pragma once

#include <cstdint>

#include "base/core/unknown.h"

struct C_pixel_format {
    enum : uint32_t {
        FLAG_PALETTISED = 1, // a pixel is an index into a palette of 256 colours
    };

    uint32_t bytes_per_pixel = 0;
    uint32_t red_mask = 0;
    uint32_t green_mask = 0;
    uint32_t blue_mask = 0;
    uint32_t alpha_mask = 0; // bits a converted picture pixel gets all set
    uint32_t flags = 0;
    uint32_t bits_per_pixel = 0;

    // Sets the format for 8, 12, 15, 16, 24 or 32 bits per pixel; any other value is fatal
    // ("Wrong disp. mode!").
    void Init(uint32_t bits);
};

class C_pixel_converter : public core::C_unknown {
public:
    // ConvertRows source kinds.
    enum E_source : int32_t {
        SOURCE_PALETTE = 1, // one byte per pixel, an index into a palette of {red, green, blue, x}
        SOURCE_BGR = 3,     // blue, green, red
        SOURCE_BGRX = 4,    // blue, green, red, unused
    };
    // ConvertRows flags.
    enum : uint32_t {
        CONVERT_DITHER = 2,    // error diffusion for 24- and 32-bit sources into 2-byte targets
        CONVERT_BOTTOM_UP = 8, // the source holds its bottom row first
    };

    C_pixel_converter() = default;
    ~C_pixel_converter() override;

    // Prepares the converter for the target format; palette (256 x {r, g, b, x}) is kept only for
    // a palettised 1-byte target. A previous initialisation is forgotten first.
    void Init(const C_pixel_format& format, const uint8_t* palette = nullptr);
    bool IsInitialised() const { return initialised_; }
    const C_pixel_format& GetFormat() const { return format_; }

    // Colour 0x00RRGGBB as a pixel of the format.
    uint32_t RgbToPixel(uint32_t rgb) const;

    // Converts a width x height block; a target pitch of 0 means width x bytes per pixel. False
    // when not initialised, when a palette source has no palette, or when a 24- or 32-bit
    // source meets a target it cannot fill (palettised, 3 or 4 bytes per pixel). An unknown
    // source kind is fatal ("Conv bad src"), so is a palette source into a palettised target
    // ("paletized dest mode!").
    bool ConvertRows(const void* source, void* target, int32_t width, int32_t height, int32_t source_pitch,
                     int32_t target_pitch, int32_t source_kind, const uint8_t* palette, uint32_t flags) const;

private:
    void FreeTables();
    uint32_t TablePixel(uint32_t r, uint32_t g, uint32_t b) const {
        return uint32_t(red_table_[r] | green_table_[g] | blue_table_[b]);
    }
    void DitherRows(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t source_pitch,
                    int32_t target_pitch, int32_t source_bytes) const;

    bool initialised_ = false;
    C_pixel_format format_;
    uint16_t* tables_ = nullptr; // red, green, blue and alpha tables, 256 entries each
    uint16_t* red_table_ = nullptr;
    uint16_t* green_table_ = nullptr;
    uint16_t* blue_table_ = nullptr;
    uint16_t* alpha_table_ = nullptr;
    uint8_t palette_[256 * 4] = {};
    uint8_t red_shift_ = 0, green_shift_ = 0, blue_shift_ = 0, alpha_shift_ = 0;
};
