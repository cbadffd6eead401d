// Pixel formats and the conversion of colours and picture rows into them.
#include "base/gfx/pixel_format.h"

#include <bit>

namespace {

// The left rotation that puts the top bit of an 8-bit channel onto the top bit of the mask; an
// empty mask gets 0 (its channel is masked away anyway).
uint8_t ChannelShift(uint32_t mask) {
    if (mask == 0)
        return 0;
    // Counts from the mask's top bit down to bit 7; a negative distance wraps to a rotation the
    // other way. Green 0x7E0 has its top bit at 10 and gives 3. Blue 0x1F has it at 4, so -3
    // becomes 29, which acts as a right shift by 3.
    return uint8_t((31 - std::countl_zero(mask) - 7) & 31);
}

uint32_t Grey(uint32_t r, uint32_t g, uint32_t b) {
    // The weights add up to 256, so white stays 255 after the shift; pure red gives 19635 >> 8 =
    // 76.
    return (77 * r + 153 * g + 26 * b) >> 8;
}

void Store16(uint8_t* p, uint32_t v) {
    // Copied bytewise, so the target needs no 2-byte alignment.
    uint16_t w = uint16_t(v);
    MemCopy(p, &w, 2);
}
void Store32(uint8_t* p, uint32_t v) {
    MemCopy(p, &v, 4);
}

} // namespace

// Starting from a default format drops masks and flags of an earlier call. For 8 bits the masks
// and flags stay 0, which ConvertRows treats as a grey target.
void C_pixel_format::Init(uint32_t bits) {
    *this = C_pixel_format();
    bits_per_pixel = bits;
    switch (bits) {
    case 8:
        bytes_per_pixel = 1;
        break;
    case 12:
        bytes_per_pixel = 2;
        red_mask = 0xF00, green_mask = 0xF0, blue_mask = 0xF;
        break;
    case 15:
        bytes_per_pixel = 2;
        red_mask = 0x7C00, green_mask = 0x3E0, blue_mask = 0x1F;
        break;
    case 16:
        bytes_per_pixel = 2;
        red_mask = 0xF800, green_mask = 0x7E0, blue_mask = 0x1F;
        break;
    case 24:
        bytes_per_pixel = 3;
        red_mask = 0xFF0000, green_mask = 0xFF00, blue_mask = 0xFF;
        break;
    case 32:
        bytes_per_pixel = 4;
        red_mask = 0xFF0000, green_mask = 0xFF00, blue_mask = 0xFF;
        break;
    default:
        FatalError("Wrong disp. mode!", int32_t(bits));
    }
}

C_pixel_converter::~C_pixel_converter() {
    FreeTables();
}

void C_pixel_converter::FreeTables() {
    MemFree(tables_);
    // The four channel pointers point into the one block at tables_, so they are only cleared,
    // never freed themselves.
    tables_ = red_table_ = green_table_ = blue_table_ = alpha_table_ = nullptr;
}

void C_pixel_converter::Init(const C_pixel_format& format, const uint8_t* palette) {
    FreeTables();
    // Stays false until the shifts and tables match the new format, since ConvertRows relies on
    // both.
    initialised_ = false;
    format_ = format;
    red_shift_ = ChannelShift(format.red_mask);
    green_shift_ = ChannelShift(format.green_mask);
    blue_shift_ = ChannelShift(format.blue_mask);
    alpha_shift_ = ChannelShift(format.alpha_mask);
    if (format.bytes_per_pixel == 2) {
        // Only 2-byte targets get tables; TablePixel and the alpha lookup may therefore be used
        // for no other size.
        tables_ = static_cast<uint16_t*>(MemAlloc(4 * 256 * sizeof(uint16_t)));
        red_table_ = tables_;
        green_table_ = tables_ + 256;
        blue_table_ = tables_ + 512;
        alpha_table_ = tables_ + 768;
        for (uint32_t i = 0; i < 256; ++i) {
            // Rotation lines the channel's top bit up with the mask, and the mask cuts off the low
            // bits that do not fit. With blue mask 0x1F, the value 200 becomes 25.
            red_table_[i] = uint16_t(std::rotl(i, red_shift_) & format.red_mask);
            green_table_[i] = uint16_t(std::rotl(i, green_shift_) & format.green_mask);
            blue_table_[i] = uint16_t(std::rotl(i, blue_shift_) & format.blue_mask);
            alpha_table_[i] = uint16_t(std::rotl(i, alpha_shift_) & format.alpha_mask);
        }
    } else if (format.bytes_per_pixel == 1 && (format.flags & C_pixel_format::FLAG_PALETTISED) && palette) {
        MemCopy(palette_, palette, sizeof(palette_));
    }
    initialised_ = true;
}

uint32_t C_pixel_converter::RgbToPixel(uint32_t rgb) const {
    uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    switch (format_.bytes_per_pixel) {
    case 1:
        if (format_.flags & C_pixel_format::FLAG_PALETTISED)
            return 0;
        [[fallthrough]];
    case 2:
        // Reached by 2-byte formats and by 1-byte formats without a palette. With 5-6-5 masks,
        // 0xFF8000 becomes 0xF800 | 0x400 = 0xFC00.
        return (std::rotl(r, red_shift_) & format_.red_mask) |
               (std::rotl(g, green_shift_) & format_.green_mask) |
               (std::rotl(b, blue_shift_) & format_.blue_mask);
    case 3:
    case 4:
        // Full 8-bit channels lose no bits, so plain shifts are enough. The alpha bits stay 0
        // here, whereas ConvertRows sets the top byte of 4-byte pixels.
        return (r << red_shift_) + (g << green_shift_) + (b << blue_shift_);
    default:
        return 0;
    }
}

bool C_pixel_converter::ConvertRows(const void* source, void* target, int32_t width, int32_t height,
                                    int32_t source_pitch, int32_t target_pitch, int32_t source_kind,
                                    const uint8_t* palette, uint32_t flags) const {
    if (!initialised_)
        return false;
    if (source_kind != SOURCE_PALETTE && source_kind != SOURCE_BGR && source_kind != SOURCE_BGRX)
        FatalError("Conv bad src", source_kind);
    const uint32_t bpp = format_.bytes_per_pixel;
    const bool palettised = (format_.flags & C_pixel_format::FLAG_PALETTISED) != 0;
    if (source_kind == SOURCE_PALETTE) {
        if (bpp == 1 && palettised)
            FatalError("paletized dest mode!", 0);
        if (!palette)
            return false;
    } else if (bpp != 2 && (bpp != 1 || palettised)) {
        // Nothing could be written: report it rather than leave the target as it was.
        return false;
    }
    if (bpp < 1 || bpp > 4)
        return false;
    if (target_pitch == 0)
        target_pitch = width * int32_t(bpp);
    // Keeps each row start at an even distance from the first: a pitch of 7 becomes 6.
    if (bpp == 2)
        target_pitch &= ~1;
    // An empty block succeeds without touching either buffer, but only after the formats have been
    // checked.
    if (width <= 0 || height <= 0)
        return true;

    const uint8_t* src = static_cast<const uint8_t*>(source);
    if (flags & CONVERT_BOTTOM_UP) {
        // Begins at the last stored row and walks backwards, so the target comes out top first.
        // With 3 rows of 16 bytes the rows are read at offsets 32, 16 and 0.
        src += intptr_t(height - 1) * source_pitch;
        source_pitch = -source_pitch;
    }
    uint8_t* dst = static_cast<uint8_t*>(target);

    if (source_kind != SOURCE_PALETTE && bpp == 2 && (flags & CONVERT_DITHER)) {
        DitherRows(src, dst, width, height, source_pitch, target_pitch, source_kind);
        return true;
    }

    // The alpha table exists only for 2-byte targets; with an empty alpha mask its last entry is 0
    // and changes nothing.
    const uint32_t alpha = bpp == 2 ? alpha_table_[255] : 0;
    for (int32_t y = 0; y < height; ++y, src += source_pitch, dst += target_pitch) {
        const uint8_t* s = src;
        uint8_t* d = dst;
        for (int32_t x = 0; x < width; ++x, d += bpp) {
            uint32_t r, g, b;
            if (source_kind == SOURCE_PALETTE) {
                // Palette entries are four bytes with red first, while direct pixels hold blue
                // first.
                const uint8_t* e = palette + 4 * s[0];
                r = e[0], g = e[1], b = e[2];
                s += 1;
            } else {
                b = s[0], g = s[1], r = s[2];
                // The value of the source kind is also its number of bytes per pixel, 3 or 4.
                s += source_kind;
            }
            switch (bpp) {
            case 1:
                d[0] = uint8_t(Grey(r, g, b));
                break;
            case 2:
                Store16(d, TablePixel(r, g, b) | (source_kind == SOURCE_PALETTE ? 0 : alpha));
                break;
            case 3: {
                uint32_t v = (b << blue_shift_) | (g << green_shift_) | (r << red_shift_);
                // Written byte by byte, lowest first, because a 4-byte store would run over into
                // the next pixel; with the masks from Init the order is blue, green, red.
                d[0] = uint8_t(v), d[1] = uint8_t(v >> 8), d[2] = uint8_t(v >> 16);
                break;
            }
            default:
                // The top byte is always set to 255, whatever the format's alpha mask says.
                Store32(d, (b << blue_shift_) | (g << green_shift_) | (r << red_shift_) | 0xFF000000u);
                break;
            }
        }
    }
    return true;
}

// Error diffusion that only ever adds: each pixel takes half the sum of the error left by its left
// neighbour and by the pixel above it.
void C_pixel_converter::DitherRows(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                                   int32_t source_pitch, int32_t target_pitch, int32_t source_bytes) const {
    // Rotating each mask back gives the bits of an 8-bit value that survive in the target: 0xF8,
    // 0xFC and 0xF8 for 5-6-5.
    const uint32_t quant[3] = {std::rotr(format_.red_mask, red_shift_) & 0xFF,
                               std::rotr(format_.green_mask, green_shift_) & 0xFF,
                               std::rotr(format_.blue_mask, blue_shift_) & 0xFF};
    // Per column: red, green, blue error.
    int32_t* column = static_cast<int32_t*>(MemAlloc(size_t(width) * 3 * sizeof(int32_t)));
    // The first row has no row above it, so its errors must start at 0. The width is above 0 here
    // because ConvertRows returns early for empty blocks.
    MemSet(column, 0, size_t(width) * 3 * sizeof(int32_t));
    for (int32_t y = 0; y < height; ++y, src += source_pitch, dst += target_pitch) {
        int32_t running[3] = {0, 0, 0};
        const uint8_t* s = src;
        uint8_t* d = dst;
        for (int32_t x = 0; x < width; ++x, s += source_bytes, d += 2) {
            const uint32_t in[3] = {s[2], s[1], s[0]};
            uint32_t q[3];
            for (int c = 0; c < 3; ++c) {
                int32_t& col = column[3 * x + c];
                // At this point col still holds the error from the row above; it is overwritten
                // below for the next row. For a flat 100 in a 5-bit channel, the first row stores
                // 96 twice with errors 4 and 6. In the second row the first pixel becomes 102,
                // stored as 96 with error 6, and the second becomes 106, stored as 104.
                int32_t v = int32_t(in[c]) + (running[c] + col) / 2;
                // Without the limit a bright pixel would wrap to dark: 262 masked with 0xF8 is 0.
                // It also keeps the table index within 255.
                if (v > 255)
                    v = 255;
                q[c] = uint32_t(v) & quant[c];
                // Masking only clears bits, so the error is never negative and later pixels are
                // only ever brightened.
                running[c] = col = v - int32_t(q[c]);
            }
            Store16(d, TablePixel(q[0], q[1], q[2]));
        }
    }
    MemFree(column);
}
