// Goldens of the station list, sleep timer and About screens at 240x320, in states without time.
#include <gtest/gtest.h>

#include "app/about_screen.h"
#include "app/headless_player_fixture.h"
#include "app/sleep_screen.h"
#include "app/station_list_screen.h"
#include "support/golden.h"
#include "text_ids.h"

namespace {

// Opens each screen on the headless player, brings it into a fixed state and compares the whole
// back buffer with a stored picture. Expect redraws first, so a test may change settings or the
// timer directly and needs no frame in between, which would move the clock.
class ScreenGoldens : public app_test::HeadlessPlayer {
protected:
    void Expect(const char* name) {
        app_->Redraw(true);
        test::ExpectGolden(std::string("app/") + name,
                           static_cast<const uint16_t*>(app_->GetDisplay()->GetBackBuffer()), 240, 320);
    }
};

TEST_F(ScreenGoldens, StationTreeMenuAndUrlField) {
    // Covers top-level stations, groups marked with '-' and '+', and a UTF-8 name.
    app_test::Touch(Data() / "Stations.txt", "1 ;version\r\n"
                                             "\"Top station\" \"http://top.example/a.mp3\" 128\r\n"
                                             "-\"Rock\"\r\n"
                                             " \"Caf\xc3\xa9 Rock\" \"http://rock.example/live\" 0\r\n"
                                             " \"Heavy\" \"http://heavy.example/\" 320\r\n"
                                             "+\"Jazz\"\r\n"
                                             " \"J1\" \"http://j1.example/\" 64\r\n"
                                             "\"Last\" \"http://last.example/x.ogg\" 96\r\n");
    app_test::Touch(Data() / "StationsPos.txt", "0 2");
    Start();
    C_station_list_screen::Open(*app_);
    auto* s = static_cast<C_station_list_screen*>(Screen());
    Expect("station_tree");
    Frame(33, C_display::KEY_SOFT_LEFT);
    ASSERT_TRUE(s->menu);
    Expect("station_menu");
    // Key 27 closes the menu first, so that the '9' reaches the screen and opens the URL field.
    Frame(33, 27);
    Frame(33, '9');
    ASSERT_EQ(s->edit_type, C_station_list_screen::EDIT_URL);
    Expect("station_url_field");
}

TEST_F(ScreenGoldens, SleepAndAbout) {
    Start();
    app_->settings.sleep_minutes = 15;
    C_sleep_screen::Open(*app_);
    Expect("sleep");
    // A running timer: its remaining time below the box and the close key; no frame passes.
    app_->playback.sleep_time = 125000;
    app_->settings.sleep_minutes = 60;
    Expect("sleep_running");
    app_->CloseScreen();
    C_about_screen::Open(*app_);
    Expect("about");
}

} // namespace
