// The player application on a headless window with fake players, a test sound device when asked,
// and a settable clock: frames, keys and taps are fed to it in process.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/app_test_support.h"
#include "app/headless_player.h"
#include "app/player_app.h"
#include "ui/menu.h"
#include "base/display/display.h"
#include "base/platform/clock.h"
#include "base/platform/headless_window.h"
#include "support/fake_players.h"
#include "support/temp_dir.h"
#include "support/test_sound_device.h"

namespace app_test {

// The shared host and headless application.
using test::C_headless_player_app;
using test::C_test_host;


class HeadlessPlayer : public ::testing::Test {
protected:
    HeadlessPlayer() : dirs_(true) {
        std::filesystem::create_directories(Data());
        std::filesystem::copy_file(TUNELOFT_DATA_PACKAGE, Data() / "Data.dta");
    }
    ~HeadlessPlayer() override { app_.reset(); }

    std::filesystem::path Data() const { return dirs_.ProgramDir() / "Melodeck"; }
    static std::string Read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // with_device: a test sound device from the start, else the real one made by the first track.
    void Start(bool with_device = true) {
        app_.reset(new C_headless_player_app);
        if (with_device) {
            auto* device = new test::C_test_sound_device(65536);
            app_->playback.SetSoundDevice(device);
            device->Release();
        }
        app_->SetHost(&host_, false);
        app_->Init(false, &host_);
    }
    void Frame(int32_t elapsed, int32_t key = 0, uint32_t held = 0) {
        clock_.Advance(uint32_t(elapsed));
        C_input_state input;
        input.elapsed = elapsed;
        input.key = key;
        input.held_keys = held;
        app_->ProcessInput(&input);
    }
    void Keys(std::initializer_list<int32_t> keys) {
        for (int32_t k : keys)
            Frame(33, k);
    }
    void Tap(int32_t x, int32_t y) {
        for (uint32_t ev : {uint32_t(C_display::POINTER_DOWN), uint32_t(C_display::POINTER_UP)}) {
            C_input_state input;
            input.elapsed = 33;
            input.pen_events = ev;
            input.pen_x = x;
            input.pen_y = y;
            app_->ProcessInput(&input);
        }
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
    C_screen* Screen() const { return app_->current_screen.Get(); }
    int32_t ScreenId() const { return Screen() ? Screen()->id : -1; }

    test::ScopedProgramDir dirs_;
    test::ScopedFakePlayers fakes_;
    C_fake_tick_scope clock_{1000};
    C_test_host host_;
    std::unique_ptr<C_player_app> app_;
};

} // namespace app_test
