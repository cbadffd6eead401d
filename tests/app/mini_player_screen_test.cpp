// The mini player in process on a headless display: its touch regions, its title, the pen's work
// on the panel and the window, and the cases that used to reach a null player or divide by zero.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/headless_player.h"
#include "app/mini_player_screen.h"
#include "app/player_app.h"
#include "app/screen_table.h"
#include "base/display/display.h"
#include "base/platform/headless_window.h"
#include "support/fake_players.h"

namespace {

using app_test::U;
using app_test::W;
using M = C_mini_player_screen;

class MiniPlayer : public ::testing::Test, public test::C_headless_player {
protected:
    MiniPlayer() {
        Start();
        app_->settings.mini_x = 10;
        app_->settings.mini_y = 20;
    }

    // A list of fake files (or stream URLs), the current one open and playing.
    void Play(const std::vector<std::u16string>& names, int32_t current) {
        app_test::FillPlaylist(app_->playback.playlist, names, current);
        ASSERT_TRUE(app_->OpenCurrentTrack(true));
    }
    M* Open() {
        C_mini_player_screen::Open(*app_);
        EXPECT_EQ(app_->current_screen->id, SCREEN_MINI_PLAYER);
        return static_cast<M*>(app_->current_screen.Get());
    }
    void Pen(uint32_t events, int32_t x, int32_t y, bool double_tap = false) {
        C_input_state input;
        input.pen_events = events;
        input.pen_x = x;
        input.pen_y = y;
        input.double_tap = double_tap;
        C_mini_player_screen::MiniWindowTapCallback(&input, app_.get());
    }
    void Tap(int32_t x, int32_t y) {
        Pen(C_display::POINTER_DOWN, x, y);
        Pen(C_display::POINTER_UP, x, y);
    }
    static int32_t CentreX(const C_rect& r) { return r.x + r.w / 2; }
    static int32_t CentreY(const C_rect& r) { return r.y + r.h / 2; }
    test::C_fake_player_state* Player() {
        return app_->playback.GetPlayer() ? test::LastFakePlayer() : nullptr;
    }
    platform::C_headless_popup* Popup() {
        return static_cast<platform::C_headless_popup*>(Window()->GetPopup());
    }
};

TEST_F(MiniPlayer, HitTestRegions) {
    M* mini = Open();
    const C_rect& bar = mini->progress_rect;
    const C_rect& play = mini->play_rect;
    ASSERT_GT(bar.h, 1);
    const struct {
        const char* name;
        int32_t x, y;
        int32_t region;
        uint32_t bits;
    } cases[] = {
        {"play centre", CentreX(play), CentreY(play), M::REGION_PLAY, M::BITS_EVERYTHING},
        {"play top left", play.x, play.y, M::REGION_PLAY, M::BITS_EVERYTHING},
        {"previous", CentreX(mini->previous_rect), CentreY(mini->previous_rect), M::REGION_PREVIOUS,
         M::BIT_PREVIOUS},
        {"next", CentreX(mini->next_rect), CentreY(mini->next_rect), M::REGION_NEXT, M::BIT_NEXT},
        {"bar centre", CentreX(bar), CentreY(bar), M::REGION_PROGRESS, M::BIT_PROGRESS},
        {"band above the bar", bar.x, bar.y - bar.h / 2, M::REGION_PROGRESS, M::BIT_PROGRESS},
        {"band's last row", bar.x + bar.w - 1, bar.y - bar.h / 2 + 2 * bar.h - 1, M::REGION_PROGRESS,
         M::BIT_PROGRESS},
        {"right of the bar", bar.x + bar.w, CentreY(bar), M::REGION_NONE, 0},
        {"below the band", CentreX(bar), bar.y - bar.h / 2 + 2 * bar.h, M::REGION_NONE, 0},
        {"title", CentreX(mini->title_rect), CentreY(mini->title_rect), M::REGION_NONE, 0},
        {"album art", CentreX(mini->art_rect), CentreY(mini->art_rect), M::REGION_NONE, 0},
        {"right of play", play.x + play.w, CentreY(play), M::REGION_NONE, 0},
    };
    for (const auto& c : cases) {
        C_input_state input;
        input.pen_x = c.x;
        input.pen_y = c.y;
        uint32_t bits = 0x12345;
        EXPECT_EQ(mini->HitTest(&input, bits), c.region) << c.name;
        EXPECT_EQ(bits, c.bits) << c.name;
    }
    // The panel lies in the back buffer's corner and holds every part.
    EXPECT_EQ(mini->panel.x, 0);
    EXPECT_EQ(mini->panel.y, 0);
    for (const C_rect* r :
         std::vector<const C_rect*>{&mini->title_rect, &mini->time_rect, &mini->counter_rect,
                                    &mini->play_rect, &mini->art_rect, &bar}) {
        EXPECT_LE(r->x + r->w, mini->panel.w);
        EXPECT_LE(r->y + r->h, mini->panel.h);
    }
    EXPECT_EQ(bar.h % 2, 1);
    EXPECT_EQ(mini->knob_width % 2, 0);
    EXPECT_TRUE(mini->program_icon[0] && mini->program_icon[1]);
    EXPECT_LE(mini->program_icon[0]->GetWidth(), mini->art_rect.w + 2);
}

TEST_F(MiniPlayer, BuildTitle) {
    const struct {
        const char16_t* entry;
        const char16_t* artist;
        const char16_t* title;
        const char16_t* want;
    } cases[] = {
        {u"a.mp3", u"Artist", u"Song", u"Artist - Song"},
        {u"a.mp3", u"Artist", u"", u"Artist"},
        {u"a.mp3", u"", u"Song", u"Song"},
        {u"Some File.mp3", u"", u"", u"Some File.mp3"},
        // A stream's artist is its station, its title the song: the song comes first.
        {u"http://radio.example/x", u"Station", u"Song", u"Song - Station"},
        {u"http://radio.example/x", u"Station", u"", u"Station"},
    };
    for (const auto& c : cases) {
        test::FakePlayers().on_open = [&](test::C_fake_player_state& s) {
            s.artist = W(c.artist);
            s.title = W(c.title);
        };
        Play({c.entry}, 0);
        M* mini = Open();
        EXPECT_EQ(U(mini->title), std::u16string(c.want)) << U(W(c.entry)).size();
        app_->current_screen = nullptr;
    }
    app_->Stop();
    app_->playback.player = nullptr;
    EXPECT_EQ(U(Open()->title), u"Tuneloft") << "no player";
}

TEST_F(MiniPlayer, TapsOnTheArrowsAndPlayAreaDriveThePlayer) {
    Play({u"a.mp3", u"b.mp3", u"c.mp3"}, 0);
    M* mini = Open();
    Frame();
    ASSERT_TRUE(mini->window) << "made at the first frame";
    Tap(CentreX(mini->next_rect), CentreY(mini->next_rect));
    EXPECT_EQ(app_->playback.playlist.current, 1);
    Frame();
    EXPECT_EQ(mini->shown_position, 1) << "the panel was rebuilt";
    Tap(CentreX(mini->previous_rect), CentreY(mini->previous_rect));
    EXPECT_EQ(app_->playback.playlist.current, 0);
    Frame();
    ASSERT_TRUE(Player()->playing);
    Tap(CentreX(mini->play_rect), CentreY(mini->play_rect));
    EXPECT_FALSE(Player()->playing);
    Tap(CentreX(mini->play_rect), CentreY(mini->play_rect));
    EXPECT_TRUE(Player()->playing);
    // Dragging the bar seeks on release to where the pen left the knob.
    Player()->playing = false;
    const C_rect& bar = mini->progress_rect;
    Pen(C_display::POINTER_DOWN, bar.x, CentreY(bar));
    Pen(C_display::POINTER_MOVE, bar.x + bar.w, CentreY(bar));
    Pen(C_display::POINTER_UP, bar.x + bar.w, CentreY(bar));
    ASSERT_GE(Player()->calls.size(), 2u);
    EXPECT_EQ(Player()->calls[Player()->calls.size() - 2], "Resume");
    EXPECT_EQ(Player()->calls.back(), "Seek 60000");
    EXPECT_EQ(mini->seek_preview, -1);
}

TEST_F(MiniPlayer, DragMovesTheWindowAndDoubleTapRestoresTheMainWindow) {
    Play({u"a.mp3"}, 0);
    M* mini = Open();
    Frame();
    ASSERT_TRUE(Popup());
    int32_t x = 0, y = 0;
    Popup()->GetPosition(x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    const int32_t ax = CentreX(mini->title_rect), ay = CentreY(mini->title_rect);
    Pen(C_display::POINTER_DOWN, ax, ay);
    Pen(C_display::POINTER_MOVE, ax + 15, ay - 5);
    Pen(C_display::POINTER_UP, ax + 15, ay - 5);
    EXPECT_EQ(app_->settings.mini_x, 25);
    EXPECT_EQ(app_->settings.mini_y, 15);
    Popup()->GetPosition(x, y);
    EXPECT_EQ(x, 25);
    EXPECT_EQ(y, 15);
    const int raises = Window()->raises();
    Pen(C_display::POINTER_DOWN, CentreX(mini->next_rect), CentreY(mini->next_rect), true);
    Pen(C_display::POINTER_UP, CentreX(mini->next_rect), CentreY(mini->next_rect));
    EXPECT_EQ(Window()->raises(), raises) << "a double tap on a button is a tap";
    Pen(C_display::POINTER_DOWN, ax, ay, true);
    EXPECT_EQ(Window()->raises(), raises + 1);
}

TEST_F(MiniPlayer, NoPlayerUnknownLengthAndNoPreviewLeaveThePlayerAlone) {
    M* mini = Open();
    Frame();
    const C_rect& bar = mini->progress_rect;
    // No player: the play area and the bar do nothing (they went through null).
    Tap(CentreX(mini->play_rect), CentreY(mini->play_rect));
    Pen(C_display::POINTER_DOWN, CentreX(bar), CentreY(bar));
    Pen(C_display::POINTER_UP, CentreX(bar), CentreY(bar));
    EXPECT_EQ(mini->seek_preview, -1);

    // Length 0: no knob (it divided by zero), no preview, no seek; the remaining-time option shows
    // the elapsed seconds.
    test::FakePlayers().on_open = [](test::C_fake_player_state& s) {
        s.duration = 0;
        s.position = 5000;
    };
    Play({u"a.mp3"}, 0);
    app_->settings.options |= C_settings::OPT_SHOW_REMAINING_TIME;
    Frame();
    Frame();
    EXPECT_EQ(mini->last_shown_seconds, 5);
    EXPECT_EQ(mini->knob_position, -1);
    Pen(C_display::POINTER_DOWN, CentreX(bar), CentreY(bar));
    Pen(C_display::POINTER_MOVE, bar.x + bar.w, CentreY(bar));
    Pen(C_display::POINTER_UP, bar.x + bar.w, CentreY(bar));
    for (const std::string& call : Player()->calls)
        EXPECT_NE(call.rfind("Seek", 0), 0u) << call;

    // A release on the bar without a move has no preview: no seek to 0.
    test::FakePlayers().on_open = nullptr;
    Play({u"b.mp3"}, 0);
    Frame();
    Player()->calls.clear();
    mini->seek_preview = -1;
    Pen(C_display::POINTER_UP, CentreX(bar), CentreY(bar));
    mini->pressed_region = M::REGION_PROGRESS;
    Pen(C_display::POINTER_UP, CentreX(bar), CentreY(bar));
    EXPECT_TRUE(Player()->calls.empty()) << Player()->calls.front();

    // A length near the top of 32 bits: the knob stays in the bar.
    Player()->duration = 0xFFFFFFF0u;
    Player()->position = 0xFFFFFF00u;
    Frame();
    EXPECT_GE(mini->knob_position, 0);
    EXPECT_LE(mini->knob_position, bar.w - mini->knob_width - 4);
}

TEST_F(MiniPlayer, WindowReleasedFromItsOwnCallbackAndFailedWindowNotAskedAgain) {
    Play({u"a.mp3"}, 0);
    M* mini = Open();
    Frame();
    ASSERT_TRUE(Popup());
    // Another program comes in front while a click is on its way: the screen drops the window
    // from inside the window's own event.
    platform::C_headless_popup* popup = Popup();
    Window()->Push({platform::WINDOW_FOCUS, 0, false});
    popup->Push({platform::WINDOW_PEN_DOWN, 0, false, 0, 3, 3});
    Window()->PumpEvents();
    EXPECT_FALSE(mini->window);
    EXPECT_FALSE(Window()->IsPopupAlive(popup));

    // The desktop comes back: the window again, at the same place.
    Window()->Push({platform::WINDOW_ACTIVATE, 0, false});
    Window()->PumpEvents();
    Frame();
    ASSERT_TRUE(mini->window);
    int32_t x = 0, y = 0;
    Popup()->GetPosition(x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);

    // A window the system cannot make is not asked for each frame; the next opening tries again.
    app_->current_screen = nullptr;
    Window()->SetPopupFailure(true);
    mini = Open();
    Frame();
    EXPECT_FALSE(mini->window);
    Window()->SetPopupFailure(false);
    Frame();
    EXPECT_FALSE(mini->window);
    app_->current_screen = nullptr;
    mini = Open();
    Frame();
    EXPECT_TRUE(mini->window);
}

} // namespace
