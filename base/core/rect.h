// The rectangle in which drawing, layout and touch code pass areas: right and bottom exclusive.
#pragma once

#include <cstdint>

struct C_rect {
    int32_t x = 0, y = 0, w = 0, h = 0;

    C_rect() = default;
    C_rect(int32_t x_, int32_t y_, int32_t w_, int32_t h_) : x(x_), y(y_), w(w_), h(h_) {}
    void Set(int32_t x_, int32_t y_, int32_t w_, int32_t h_) {
        x = x_;
        y = y_;
        w = w_;
        h = h_;
    }
    void Expand(int32_t n) {
        x -= n;
        y -= n;
        w += 2 * n;
        h += 2 * n;
    }
    void Compact(int32_t n) { Expand(-n); }
    int32_t Right() const { return x + w; }
    int32_t Bottom() const { return y + h; }
    bool operator==(const C_rect& o) const = default;
};
