// The part of a drawing's area that lies inside the display's clip rectangle.
#pragma once

#include <cstdint>

#include "base/display/display.h"

// The area w x h at (x, y) cut to the clip rectangle, in 64 bits so that far-off positions do not
// wrap; false when nothing is left.
inline bool ClipArea(const C_clip_rect& clip, int32_t x, int32_t y, int32_t w, int32_t h, C_clip_rect& out) {
    const int64_t left = x > clip.left ? x : clip.left;
    const int64_t top = y > clip.top ? y : clip.top;
    const int64_t right = int64_t(x) + w < clip.right ? int64_t(x) + w : clip.right;
    const int64_t bottom = int64_t(y) + h < clip.bottom ? int64_t(y) + h : clip.bottom;
    if (left >= right || top >= bottom)
        return false;
    out = {int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
    return true;
}
