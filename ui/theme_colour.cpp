// The colour model of the theme: hue ramps, lightening, saturation and scaling, the presets, and
// the application's theme colours computed from the settings.
#include "ui/theme_colour.h"

#include <algorithm>

#include "ui/application_ui.h"

// Colours are computed in two stages: a setting holds hue, lightness and saturation, and a cached
// array holds the finished ARGB value. Applying a preset writes the settings alone, so each
// changed entry must then go through UpdateThemeColour before GetThemeColour returns the new
// colour. The helpers work on packed integers, one 8-bit channel at a time, and keep no state.
const C_colour_preset kColourPresets[kNumColourPresets] = {
    {"Default", {{85, 192, 255}, {170, 192, 255}, {170, 192, 255}, {85, 96, 255}, {40, 128, 255}}},
    {"Sunny day", {{36, 0, 128}, {32, 112, 255}, {42, 96, 255}, {22, 64, 255}, {22, 0, 255}}},
    {"Black & White", {{0, 64, 0}, {0, 160, 0}, {0, 208, 0}, {170, 255, 0}, {0, 128, 0}}},
    {"I love pink", {{220, 80, 80}, {224, 112, 255}, {220, 192, 255}, {232, 160, 255}, {228, 80, 255}}},
    {"Green lemon", {{42, 192, 144}, {140, 112, 128}, {85, 128, 160}, {85, 64, 255}, {168, 64, 128}}},
};

namespace {

uint32_t Rgb(int32_t r, int32_t g, int32_t b) {
    return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

} // namespace

uint32_t HueToColour(int32_t a, int32_t n) {
    // A third of the circle, rounded to nearest: 256 steps give c = 85 and s = 43.
    const int32_t c = (n + 1) / 3;
    // A circle of fewer than 3 steps would make the ramp length 0.
    const int32_t s = std::max((n + 3) / 6, 1);
    // The cap matters at d = s, where the ramp reaches 256 and would spill into the next channel.
    auto v = [s](int32_t d) { return std::min(255, (d * 256) / s); };
    if (a < c)
        return a < s ? Rgb(255, v(a), 0) : Rgb(v(c - a), 255, 0);
    if (a < 2 * c)
        return a - c < s ? Rgb(0, 255, v(a - c)) : Rgb(0, v(2 * c - a), 255);
    // With n = 256, a = 256 makes 3 * c - a equal -1; the floor of 0 keeps a negative value out of
    // the packed colour.
    return a - 2 * c < s ? Rgb(v(a - 2 * c), 0, 255) : Rgb(255, 0, std::max(0, v(3 * c - a)));
}

uint32_t MixTowardWhite(uint32_t colour, int32_t l, int32_t n) {
    if (n <= 0)
        return colour;
    // f is the share of the distance to white that remains, in 1/65536 units. For l = 128 of 256
    // it is 32768, so a channel of 0 becomes 255 - 127 = 128.
    const uint32_t f = uint32_t(std::clamp(((int64_t(n) - l) * 65536) / n, int64_t(0), int64_t(0xffff)));
    uint32_t out = colour & 0xff000000;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t ch = (colour >> shift) & 0xff;
        out |= (255 - (((255 - ch) * f) >> 16)) << shift;
    }
    return out;
}

uint32_t ApplySaturation(uint32_t colour, int32_t s, int32_t n) {
    // A scale of 0 steps has only its full end (a bar one pixel wide).
    if (n <= 0)
        return colour;
    const uint32_t r = (colour >> 16) & 0xff, g = (colour >> 8) & 0xff, b = colour & 0xff;
    const uint32_t avg = (r + g + b) / 3;
    uint32_t out = colour & 0xff000000;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t ch = (colour >> shift) & 0xff;
        // s must lie in 0 to n, as n - s is used unsigned. Pure red with s = 128 of 255 has avg 85
        // and gives 170, 42, 42.
        out |= ((uint32_t(n - s) * avg + uint32_t(s) * ch) / uint32_t(n)) << shift;
    }
    return out;
}

uint32_t ScaleColour(uint32_t colour, uint32_t factor) {
    uint32_t out = colour & 0xff000000;
    for (int shift = 0; shift <= 16; shift += 8) {
        // 64 bits, because a large factor would overflow a 32-bit product.
        uint64_t ch = (colour >> shift) & 0xff;
        out |= uint32_t(std::min<uint64_t>(255, (ch * factor + 0x8000) >> 16)) << shift;
    }
    return out;
}

uint32_t C_application_ui::GetThemeColour(int32_t index) const {
    static const uint32_t kFixed[] = {0xff000000, 0xff404040, 0xff808080, 0xffc0c0c0,
                                      0xffffffff, 0xff808080, 0xffffffff};
    if (index >= 0 && index < C_settings::kNumColours)
        return theme_colours[index];
    // kFixed must follow the enum order from COLOUR_BLACK on.
    if (index >= COLOUR_BLACK && index <= COLOUR_WHITE_2)
        return kFixed[index - COLOUR_BLACK];
    return 0; // 5 and anything past 12 are not colours
}

void C_application_ui::UpdateThemeColour(int32_t i) {
    const C_colour_entry& e = settings.colours[i];
    // HueToColour leaves alpha 0 and the next two steps preserve it, so opacity is set last.
    theme_colours[i] =
        ApplySaturation(MixTowardWhite(HueToColour(e.hue, 256), e.lightness, 256), e.saturation, 255) |
        0xff000000;
}

// n must be a valid preset index, as it goes straight into the table.
void C_application_ui::ApplyColourPreset(int32_t n) {
    for (int i = 0; i < C_settings::kNumColours; i++) {
        const uint8_t* p = kColourPresets[n].entries[i];
        settings.colours[i] = {p[0], p[1], p[2], 0};
    }
}
