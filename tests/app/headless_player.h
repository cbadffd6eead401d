// The player application on a headless window, and a host that records the exit request.
#pragma once

#include "app/player_app.h"
#include "base/display/display.h"
#include "base/platform/headless_window.h"

namespace app_test {

class C_test_host : public C_host {
public:
    void RequestExit() override { exit_requested = true; }
    void RequestWait(int32_t) override {}
    bool exit_requested = false;
};

class C_headless_player_app : public C_player_app {
protected:
    bool MakeDisplayAndSkin(C_zip_archive* archive) override {
        C_display* display =
            CreateDisplayOnWindow(new platform::C_headless_window(240, 320), 240, 320, 0x700);
        InitOnDisplay(display, archive);
        display->Release();
        return true;
    }
};

} // namespace app_test
