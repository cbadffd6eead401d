// Theme colour indices and the colour model of the colour scheme.
#pragma once

#include <cstdint>

enum E_theme_colour : int32_t {
    COLOUR_BACKGROUND = 0,
    COLOUR_BARS = 1,
    COLOUR_PANELS = 2,
    COLOUR_SELECTION = 3,
    COLOUR_SCROLL_BAR = 4,
    COLOUR_BLACK = 6,
    COLOUR_DARK_GREY = 7,
    COLOUR_GREY = 8,
    COLOUR_LIGHT_GREY = 9,
    COLOUR_WHITE = 10,
    COLOUR_GREY_2 = 11,
    COLOUR_WHITE_2 = 12,
};

struct C_colour_entry;

constexpr int kNumColourPresets = 5;
// The preset's name and its five entries.
struct C_colour_preset {
    const char* name;
    uint8_t entries[5][3];
};
extern const C_colour_preset kColourPresets[kNumColourPresets];

// 0x00RRGGBB of hue a on a circle of n steps (red at 0, green at n/3, blue at 2n/3).
uint32_t HueToColour(int32_t a, int32_t n);
// Lightness l of n: 0 keeps the colour, n gives white; alpha unchanged.
uint32_t MixTowardWhite(uint32_t colour, int32_t l, int32_t n);
// Saturation s of n: 0 grey, n the colour; alpha unchanged.
uint32_t ApplySaturation(uint32_t colour, int32_t s, int32_t n);
// Each channel times a 16.16 factor, rounded and capped at 255; alpha unchanged.
uint32_t ScaleColour(uint32_t colour, uint32_t factor);
