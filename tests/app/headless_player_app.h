// The player application on a 240x320 headless window, with a host that records exit requests and
// an input helper, for the in-process tests.
#pragma once

#include <cstdint>
#include <memory>

#include "app/headless_player.h"
#include "app/player_app.h"
#include "base/display/display.h"
#include "base/platform/headless_window.h"
#include "support/test_sound_device.h"

namespace app_test {

// The shared host and headless application.
using test::C_headless_player_app;
using test::C_test_host;


// A started player with a test sound device.
inline std::unique_ptr<C_player_app> StartHeadlessPlayer(C_host& host) {
    std::unique_ptr<C_player_app> app(new C_headless_player_app);
    auto* device = new test::C_test_sound_device(65536);
    app->playback.SetSoundDevice(device);
    device->Release();
    app->SetHost(&host, false);
    app->Init(false, &host);
    return app;
}

// One frame with a key and held keys, or with pen events.
inline void KeyFrame(C_player_app& app, int32_t elapsed, int32_t key, uint32_t held = 0) {
    C_input_state input;
    input.elapsed = elapsed;
    input.key = key;
    input.held_keys = held;
    app.ProcessInput(&input);
}

inline void PenFrame(C_player_app& app, uint32_t events, int32_t x, int32_t y) {
    C_input_state input;
    input.elapsed = 33;
    input.pen_events = events;
    input.pen_x = x;
    input.pen_y = y;
    app.ProcessInput(&input);
}

} // namespace app_test
