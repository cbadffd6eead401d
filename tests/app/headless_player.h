// The player application in process on a headless window, for the screens' tests: a host that
// records exit requests, the program folder with the built package, a test sound device and the
// fake players.
#pragma once

#include <filesystem>
#include <memory>

#include "app/player_app.h"
#include "app/screen_table.h"
#include "base/display/display.h"
#include "base/platform/clock.h"
#include "base/platform/headless_window.h"
#include "support/fake_players.h"
#include "support/temp_dir.h"
#include "support/test_sound_device.h"

namespace test {

class C_test_host : public C_host {
public:
    void RequestExit() override { exit_requested = true; }
    void RequestWait(int32_t) override {}
    bool exit_requested = false;
};

// The player on a headless window of the given size.
class C_headless_player_app : public C_player_app {
public:
    explicit C_headless_player_app(int32_t w = 240, int32_t h = 320,
                                   platform::C_connection_manager* manager = nullptr)
        : C_player_app(manager), width_(w), height_(h) {}

protected:
    bool MakeDisplayAndSkin(C_zip_archive* archive) override {
        C_display* display =
            CreateDisplayOnWindow(new platform::C_headless_window(width_, height_), width_, height_, 0x700);
        InitOnDisplay(display, archive);
        display->Release();
        return true;
    }

private:
    int32_t width_, height_;
};

// One frame with a pen event.
inline void SendPen(C_player_app& app, uint32_t events, int32_t x, int32_t y) {
    C_input_state input;
    input.elapsed = 33;
    input.pen_events = events;
    input.pen_x = x;
    input.pen_y = y;
    app.ProcessInput(&input);
}

// A started player and input helpers for one screen's tests.
class C_headless_player {
public:
    explicit C_headless_player(const std::filesystem::path& package = TUNELOFT_DATA_PACKAGE) : dirs(true) {
        std::filesystem::create_directories(dirs.ProgramDir() / "Melodeck");
        std::filesystem::copy_file(package, dirs.ProgramDir() / "Melodeck/Data.dta");
    }
    ~C_headless_player() { app.reset(); }

    void Start(int32_t w = 240, int32_t h = 320, platform::C_connection_manager* manager = nullptr) {
        app.reset(new C_headless_player_app(w, h, manager));
        auto* device = new C_test_sound_device(65536);
        app->playback.SetSoundDevice(device);
        device->Release();
        app->SetHost(&host, false);
        app->Init(false, &host);
    }
    void Frame(int32_t elapsed, int32_t key = 0, uint32_t held = 0) {
        C_input_state input;
        input.elapsed = elapsed;
        input.key = key;
        input.held_keys = held;
        app->ProcessInput(&input);
    }
    void Key(int32_t key, uint32_t held = 0) { Frame(33, key, held); }
    void Pen(uint32_t events, int32_t x, int32_t y) { SendPen(*app, events, x, y); }
    int32_t ScreenId() const { return app->current_screen ? app->current_screen->id : -1; }

    ScopedProgramDir dirs;
    ScopedFakePlayers fakes;
    C_fake_tick_scope clock{1000};
    C_test_host host;
    std::unique_ptr<C_player_app> app;
};

} // namespace test
