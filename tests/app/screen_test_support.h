// What the in-process screen tests share: the player on a headless 240 x 320 window, a host that
// records nothing, and one frame of keys or pen.
#pragma once

#include <cstdint>

#include "app/player_app.h"
#include "base/display/display.h"
#include "base/platform/headless_window.h"

namespace screen_test {

class C_test_host : public C_host {
public:
    void RequestExit() override {}
    void RequestWait(int32_t) override {}
};

class C_headless_app : public C_player_app {
public:
    platform::C_headless_window* window = nullptr;

protected:
    bool MakeDisplayAndSkin(C_zip_archive* archive) override {
        window = new platform::C_headless_window(240, 320);
        C_display* display = CreateDisplayOnWindow(window, 240, 320, 0x700);
        InitOnDisplay(display, archive);
        display->Release();
        return true;
    }
};

// One frame with a key and held keys.
inline void Frame(C_player_app& app, int32_t elapsed, int32_t key = 0, uint32_t held = 0) {
    C_input_state input;
    input.elapsed = elapsed;
    input.key = key;
    input.held_keys = held;
    app.ProcessInput(&input);
}

inline void Pen(C_player_app& app, uint32_t events, int32_t x, int32_t y) {
    C_input_state input;
    input.elapsed = 33;
    input.pen_events = events;
    input.pen_x = x;
    input.pen_y = y;
    app.ProcessInput(&input);
}

} // namespace screen_test
