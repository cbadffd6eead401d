// The player application in process on a headless window, for the screens' tests: a host that
// records exit requests, the program folder with the built package, a test sound device, the fake
// players and a settable clock, with helpers that feed frames, keys and taps to it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>

#include "app/player_app.h"
#include "app/screen_table.h"
#include "base/display/display.h"
#include "base/platform/clock.h"
#include "base/platform/headless_window.h"
#include "support/fake_players.h"
#include "support/temp_dir.h"
#include "support/test_sound_device.h"
#include "ui/menu.h"

namespace test {

class C_test_host : public C_host {
public:
    void RequestExit() override { exit_requested = true; }
    void RequestWait(int32_t) override {}
    bool exit_requested = false;
};

// The player on a headless window of the given size; `window` is that window.
class C_headless_player_app : public C_player_app {
public:
    explicit C_headless_player_app(int32_t w = 240, int32_t h = 320,
                                   platform::C_connection_manager* manager = nullptr)
        : C_player_app(manager), width_(w), height_(h) {}

    platform::C_headless_window* window = nullptr;

protected:
    bool MakeDisplayAndSkin(C_zip_archive* archive) override {
        window = new platform::C_headless_window(width_, height_);
        C_display* display = CreateDisplayOnWindow(window, width_, height_, 0x700);
        InitOnDisplay(display, archive);
        display->Release();
        return true;
    }

private:
    int32_t width_, height_;
};

// The program folder (below a temporary file system root) with a data package, the fake players,
// a fake tick clock at 1000 ms, a host and, once started, the player. A gtest fixture derives
// from it; a test may also hold one. Key frames move the fake clock on by their elapsed time, pen
// frames leave it.
class C_headless_player {
public:
    // What stays real: the players picked by extension, the tick clock.
    enum : uint32_t { REAL_PLAYERS = 1, REAL_CLOCK = 2 };

    explicit C_headless_player(uint32_t real = 0, const std::filesystem::path& package = TUNELOFT_DATA_PACKAGE)
        : dirs_(true), fake_clock_(!(real & REAL_CLOCK)) {
        if (real & REAL_PLAYERS)
            SetPlayerFactory(nullptr);
        if (real & REAL_CLOCK)
            UseRealTickMs();
        std::filesystem::create_directories(Data());
        std::filesystem::copy_file(package, Data() / "Data.dta");
    }
    virtual ~C_headless_player() { app_.reset(); }
    C_headless_player(const C_headless_player&) = delete;
    C_headless_player& operator=(const C_headless_player&) = delete;

    // The program's data folder.
    std::filesystem::path Data() const { return dirs_.ProgramDir() / "Melodeck"; }
    static std::string Read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // with_device: a test sound device from the start, else the real one made by the first track.
    void Start(bool with_device = true) { Start(240, 320, nullptr, with_device); }
    void Start(int32_t w, int32_t h, platform::C_connection_manager* manager = nullptr, bool with_device = true) {
        app_.reset(new C_headless_player_app(w, h, manager));
        if (with_device) {
            auto* device = new C_test_sound_device(65536);
            app_->playback.SetSoundDevice(device);
            device->Release();
        }
        app_->SetHost(&host_, false);
        app_->Init(false, &host_);
    }

    void Frame(int32_t elapsed = 33, int32_t key = 0, uint32_t held = 0) {
        if (fake_clock_)
            clock_.Advance(uint32_t(elapsed));
        C_input_state input;
        input.elapsed = elapsed;
        input.key = key;
        input.held_keys = held;
        app_->ProcessInput(&input);
    }
    void Key(int32_t key, uint32_t held = 0) { Frame(33, key, held); }
    void Keys(std::initializer_list<int32_t> keys) {
        for (int32_t k : keys)
            Key(k);
    }
    // One frame with pen events.
    void Pen(uint32_t events, int32_t x, int32_t y) {
        C_input_state input;
        input.elapsed = 33;
        input.pen_events = events;
        input.pen_x = x;
        input.pen_y = y;
        app_->ProcessInput(&input);
    }
    void Tap(int32_t x, int32_t y) {
        Pen(C_display::POINTER_DOWN, x, y);
        Pen(C_display::POINTER_UP, x, y);
    }

    // A one-entry playlist, open and playing.
    void PlayOne(const char16_t* path = u"\\Music\\a.mp3") {
        C_playlist& list = app_->playback.playlist;
        C_playlist_entry e;
        e.path = Cstr_w(path);
        list.AddEntry(e);
        list.current = list.entries.Count() - 1;
        ASSERT_TRUE(app_->OpenCurrentTrack(true));
    }
    // Selects the enabled item with the text id in the open menu and picks it with OK.
    void PickItem(C_menu* menu, int32_t id) {
        ASSERT_TRUE(menu);
        int32_t index = -1;
        for (int32_t i = 0; i < menu->item_count; i++)
            if (menu->items[i].id == id)
                index = i;
        ASSERT_GE(index, 0) << "no item " << id;
        ASSERT_FALSE(menu->items[index].flags & C_menu_item::DISABLED) << id;
        menu->selected = index;
        Frame(33, '\r');
    }

    // The headless window of the started player (null for an application of another kind).
    platform::C_headless_window* Window() const {
        auto* headless = dynamic_cast<C_headless_player_app*>(app_.get());
        return headless ? headless->window : nullptr;
    }
    C_screen* Screen() const { return app_->current_screen.Get(); }
    int32_t ScreenId() const { return Screen() ? Screen()->id : -1; }

    ScopedProgramDir dirs_;
    ScopedFakePlayers fakes_;
    C_fake_tick_scope clock_{1000};
    C_test_host host_;
    std::unique_ptr<C_player_app> app_;

private:
    const bool fake_clock_;
};

} // namespace test
