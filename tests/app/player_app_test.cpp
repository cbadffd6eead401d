// The player application in process: the order of a frame's work under boxes, the main menu and the
// sleep timer; the main screen's touch regions; double presses; the media keys under screens;
// activation; the layout walk; and the temporary folder at exit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/headless_player.h"
#include "app/player_app.h"
#include "app/screen_table.h"
#include "base/display/display.h"
#include "base/platform/clock.h"
#include "support/fake_players.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using app_test::W;

// What the registered stand-in screens saw.
std::vector<std::string> g_screen_calls;

class PlayerApp : public ::testing::Test, public test::C_headless_player {
protected:
    PlayerApp() { g_screen_calls.clear(); }
    ~PlayerApp() override {
        app_.reset();
        for (int32_t id = 0; id < kScreenIdCount; id++)
            RegisterScreenEntry(E_screen_id(id), {});
    }

    void Start() {
        C_headless_player::Start();
        // The tests here open bare screens under these ids; the real screens have tests of their own.
        for (E_screen_id id : {SCREEN_DOWNLOAD, SCREEN_UPDATE_CHECK})
            RegisterScreenEntry(id, {});
    }
    // A list of fake files, the current one open and playing.
    void Play(const std::vector<std::u16string>& names, int32_t current) {
        app_test::FillPlaylist(app_->playback.playlist, names, current);
        // A failed ASSERT in a helper returns from the helper alone; the calling test goes on.
        ASSERT_TRUE(app_->OpenCurrentTrack(true));
    }
    void OpenScreen(E_screen_id id) {
        // The boxes are the real ones, as their input and drawing are registered.
        if (id == SCREEN_MESSAGE_BOX)
            return app_->ShowMessage(0, Cstr_w(u"message"), 0xff000000, 0);
        if (id == SCREEN_QUESTION_BOX)
            return app_->ShowQuestion(0, Cstr_w(u"question"), nullptr, 79, 80);
        // The new screen keeps the current one as its parent, so closing it leads back there.
        // SetScreen holds a reference of its own, and Release gives up the one from new.
        C_screen* s = new C_screen(id, app_->current_screen.Get());
        app_->SetScreen(s);
        s->Release();
    }
    void OpenMenu() {
        app_->CreateMenu(app_->main_menu, nullptr);
        app_->main_menu->AddItem(83);
        app_->main_screen.menu_idle_time = 0;
    }
    // Play opens a new fake player, so the pointer is fetched again for each use and not kept
    // across a Play. It is null when nothing is open, so call it after Play.
    test::C_fake_player_state* Player() {
        return app_->playback.GetPlayer() ? test::LastFakePlayer() : nullptr;
    }
    size_t Opened() const { return test::FakePlayers().opened.size(); }
};

TEST_F(PlayerApp, FrameOrderUnderBoxesMenuAndSleepTimer) {
    Start();
    // A question box over a finished track: the player is ticked, nothing else moves.
    Play({u"a.mp3", u"b.mp3"}, 0);
    app_->playback.sleep_time = 5000;
    Player()->finished = true;
    OpenScreen(SCREEN_QUESTION_BOX);
    const size_t before = Opened();
    Frame(100);
    EXPECT_EQ(Opened(), before) << "no next track under a box";
    EXPECT_EQ(app_->playback.sleep_time, 5000) << "the sleep timer stands still under a box";
    EXPECT_EQ(Player()->ticked_ms, 100u);
    app_->CloseScreen();
    Frame(100);
    EXPECT_EQ(app_->playback.playlist.current, 1) << "the box closed: the next track follows";

    // A message box over a stream: the stream is still fed.
    Play({u"http://radio.example/"}, 0);
    OpenScreen(SCREEN_MESSAGE_BOX);
    Frame(40);
    Frame(40);
    EXPECT_EQ(Player()->ticked_ms, 80u);
    app_->CloseScreen();

    // The main menu open at the end of a track: the next track starts the frame after it closes.
    app_->playback.sleep_time = 0;
    Play({u"a.mp3", u"b.mp3"}, 0);
    Player()->finished = true;
    OpenMenu();
    Frame(20000);
    Frame(1000, 'x'); // input restarts the idle time
    Frame(20000);
    EXPECT_TRUE(app_->main_menu) << "30000 ms without input not reached";
    // The frame that brought 'x' adds none of its own 1000 ms: 20000 + 9999 is 29999 and leaves
    // the menu open, and 1 more closes it.
    Frame(9999);
    EXPECT_TRUE(app_->main_menu);
    EXPECT_EQ(app_->playback.playlist.current, 0);
    Frame(1);
    EXPECT_FALSE(app_->main_menu) << "closed after 30000 ms idle";
    EXPECT_EQ(app_->playback.playlist.current, 0) << "the closing frame ends there";
    Frame(1);
    EXPECT_EQ(app_->playback.playlist.current, 1);

    // The sleep timer counts only while playing; running out only asks for the exit.
    Play({u"a.mp3", u"b.mp3"}, 0);
    app_->playback.sleep_time = 30000;
    Player()->playing = false;
    Frame(100);
    EXPECT_EQ(app_->playback.sleep_time, 30000);
    Player()->playing = true;
    Frame(100);
    EXPECT_EQ(app_->playback.sleep_time, 29900);
    // 50 ms is less than the 100 ms frame, so the timer runs out inside it. The track is marked
    // finished as well, so a frame that went on with its work would move to entry 1.
    app_->playback.sleep_time = 50;
    Player()->finished = true;
    const uint32_t ticked = Player()->ticked_ms;
    Frame(100);
    EXPECT_TRUE(host_.exit_requested);
    EXPECT_EQ(app_->playback.playlist.current, 0) << "no next track in the frame that ran out";
    EXPECT_EQ(Player()->ticked_ms, ticked) << "nor a tick";
}

TEST_F(PlayerApp, TouchRegionsFollowTheirOrderAndPressedBits) {
    Start();
    C_main_screen_rects& r = app_->main_screen.rects;
    r = C_main_screen_rects();
    r.time = C_rect(0, 100, 60, 14);
    r.progress = C_rect(0, 116, 200, 8); // its band: y 112 to 128, overlapping the time text
    r.volume = C_rect(200, 40, 30, 59);
    r.visualiser = C_rect(150, 40, 60, 40); // under the wedge's left edge
    r.play = C_rect(100, 200, 40, 40);
    r.previous = C_rect(60, 200, 40, 40); // touches play at x 100
    r.sleep = C_rect(180, 260, 20, 20);
    r.track_counter = C_rect(0, 260, 240, 20); // its region: x 60 to 180, y 260 to 270
    r.knob_width = 10;
    // Points in overlaps show which region is asked first: (10, 113) lies in both time and
    // progress and goes to time, (205, 50) in both volume and visualiser and goes to volume. Edges
    // are half-open: x 100 belongs to play and 99 to previous, y 127 to the progress band and 128
    // to nothing. The track counter answers in the middle half of its width and the upper half of
    // its height, so x 59 misses and 60 hits.
    struct {
        int32_t x, y, region;
        uint32_t bits;
    } cases[] = {
        {10, 105, REGION_TIME, REDRAW_TIME},
        {10, 113, REGION_TIME, REDRAW_TIME},
        {80, 113, REGION_PROGRESS, REDRAW_PROGRESS},
        {80, 127, REGION_PROGRESS, REDRAW_PROGRESS},
        {80, 128, REGION_NONE, 0},
        {205, 50, REGION_VOLUME, REDRAW_VOLUME},
        {160, 50, REGION_VISUALISER, REDRAW_ALL},
        {100, 210, REGION_PLAY, REDRAW_PLAY_BUTTON},
        {99, 210, REGION_PREVIOUS, REDRAW_PREVIOUS_BUTTON},
        {60, 262, REGION_TRACK_COUNTER, REDRAW_ALL},
        {59, 262, REGION_NONE, 0},
        {179, 269, REGION_TRACK_COUNTER, REDRAW_ALL},
        {100, 270, REGION_NONE, 0},
        {185, 265, REGION_SLEEP, REDRAW_ALL},
    };
    for (const auto& c : cases) {
        C_input_state input;
        input.pen_x = c.x;
        input.pen_y = c.y;
        // The junk value shows that bits is written even when nothing is hit; if left alone it
        // would stay 1234 and not become 0.
        uint32_t bits = 1234;
        EXPECT_EQ(app_->HitTestMainScreen(&input, bits), c.region) << c.x << "," << c.y;
        EXPECT_EQ(bits, c.bits) << c.x << "," << c.y;
    }
}

TEST_F(PlayerApp, PenSetsVolumeAndSeeksOnlyKnownDurationsOnRelease) {
    Start();
    C_main_screen_rects& r = app_->main_screen.rects;
    r.volume = C_rect(200, 100, 30, 59);
    r.progress = C_rect(10, 250, 200, 8);
    // 200 wide less the 10 of the knob and 2 at either end leaves 186, running from x 17 to 203.
    r.knob_width = 10; // span 186
    r.previous = C_rect(60, 200, 40, 40);

    // The first touch sets the volume: 30 above the bottom of a 59-high wedge gives 50.
    Play({u"a.mp3", u"b.mp3"}, 0);
    Pen(C_display::POINTER_DOWN, 210, 159 - 30);
    EXPECT_EQ(app_->settings.volume, 50);
    Pen(C_display::POINTER_MOVE, 210, 90);
    EXPECT_EQ(app_->settings.volume, 100) << "above the top edge";
    Pen(C_display::POINTER_UP, 210, 90);
    EXPECT_EQ(app_->playback.pressed_region, 0);

    // A drag past the end stops at the duration and seeks on pen up only.
    Player()->calls.clear();
    Pen(C_display::POINTER_DOWN, 20, 252);
    Pen(C_display::POINTER_MOVE, 500, 252);
    // The preview counts in 1/256 ms and needs 64 bits: the five-hour track below gives 18000000 *
    // 256 = 4608000000, more than 32 bits hold. Release turns it back into whole ms, here 60000.
    EXPECT_EQ(app_->playback.seek_preview, int64_t(60000) * 256);
    EXPECT_TRUE(Player()->calls.empty());
    Pen(C_display::POINTER_UP, 500, 252);
    EXPECT_EQ(Player()->calls, (std::vector<std::string>{"Seek 60000"}));
    EXPECT_EQ(app_->playback.seek_preview, -1);

    // A five-hour track seeks exactly: 93 of 186 pixels is half of it.
    Player()->duration = 5 * 3600 * 1000;
    Player()->calls.clear();
    // x 110 is 93 past the left end at 17, so the seek goes to 18000000 * 93 / 186 = 9000000 ms.
    Pen(C_display::POINTER_DOWN, 10 + 5 + 2 + 93, 252);
    Pen(C_display::POINTER_UP, 10 + 5 + 2 + 93, 252);
    EXPECT_EQ(Player()->calls, (std::vector<std::string>{"Seek 9000000"}));

    // No length known, or a stream: nothing seeks (it would restart the track).
    Player()->duration = 0;
    Player()->calls.clear();
    Pen(C_display::POINTER_DOWN, 100, 252);
    Pen(C_display::POINTER_UP, 100, 252);
    EXPECT_TRUE(Player()->calls.empty());
    Play({u"http://radio.example/"}, 0);
    Player()->calls.clear();
    Pen(C_display::POINTER_DOWN, 100, 252);
    Pen(C_display::POINTER_UP, 100, 252);
    EXPECT_TRUE(Player()->calls.empty());

    // Pressed, moved off and released elsewhere: the button pops up and nothing happens.
    Play({u"a.mp3", u"b.mp3"}, 1);
    // Entry 1 at 5000 ms lets either effect of the button show: a step back would change the
    // entry, and a restart would set the position to 0.
    Player()->position = 5000;
    Pen(C_display::POINTER_DOWN, 70, 210);
    EXPECT_EQ(app_->main_screen.region_under_pen, REGION_PREVIOUS);
    app_->main_screen.redraw_bits = 0;
    Pen(C_display::POINTER_MOVE, 5, 5);
    EXPECT_EQ(app_->main_screen.region_under_pen, 0);
    Pen(C_display::POINTER_UP, 5, 5);
    EXPECT_EQ(app_->playback.playlist.current, 1);
    EXPECT_EQ(Player()->position, 5000u) << "no restart either";
    // Released on it: the previous entry's restart.
    Pen(C_display::POINTER_DOWN, 70, 210);
    Pen(C_display::POINTER_UP, 70, 210);
    EXPECT_EQ(Player()->position, 0u);
}

TEST(DetectDoublePress, SameFreshKeyWithin300Ms) {
    struct Step {
        uint32_t at;
        int32_t key;
        uint8_t repeat;
        int32_t result;
    };
    // The limit includes 300, and a double press does not move the stored time: after 1000 and
    // 1200, 1300 still counts and 1301 does not. A press that comes too late is stored anew, so
    // 1350 fails against 1000 but 1600 pairs with 1350. A different key replaces the stored one,
    // while code 0 leaves it. An auto-repeat is no second press, but it does not spoil the pair
    // either.
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"250 ms apart", {{1000, 20, 0, 0}, {1250, 20, 0, 20}}},
        {"350 ms apart", {{1000, 20, 0, 0}, {1350, 20, 0, 0}, {1600, 20, 0, 20}}},
        {"auto-repeat", {{1000, 22, 0, 0}, {1100, 22, 1, 0}, {1150, 22, 0, 22}}},
        {"third press counts from the stored time",
         {{1000, 22, 0, 0}, {1200, 22, 0, 22}, {1300, 22, 0, 22}, {1301, 22, 0, 0}}},
        {"another key between", {{1000, 20, 0, 0}, {1100, 22, 0, 0}, {1200, 20, 0, 0}}},
        {"code 0 stores nothing", {{1000, 20, 0, 0}, {1100, 0, 0, 0}, {1200, 20, 0, 20}}},
    };
    for (const auto& c : cases) {
        C_double_press detector;
        for (size_t i = 0; i < c.steps.size(); i++) {
            C_input_state input;
            input.key = c.steps[i].key;
            input.repeat = c.steps[i].repeat;
            EXPECT_EQ(DetectDoublePress(detector, &input, c.steps[i].at), c.steps[i].result)
                << c.name << ", step " << i;
        }
    }
}

// The input is logged and left as it was, so whatever handles keys after the screen still sees the
// key.
void StandInScreenInput(C_player_app&, C_input_state* input) {
    g_screen_calls.push_back("input " + std::to_string(input->key));
}

TEST_F(PlayerApp, MediaKeysReachThePlayerUnderScreensButNotUnderTheMiniPlayerOrLyrics) {
    Start();
    for (E_screen_id id : {SCREEN_PLAYLIST, SCREEN_OPTIONS, SCREEN_MINI_PLAYER, SCREEN_LYRICS}) {
        // The four fields are the functions for input, drawing and layout, then a flag that makes
        // every redraw a full one.
        RegisterScreenEntry(id, {StandInScreenInput, nullptr, nullptr, false});
        const bool handled = id != SCREEN_MINI_PLAYER && id != SCREEN_LYRICS;
        SCOPED_TRACE(int(id));
        Play({u"a.mp3", u"b.mp3", u"c.mp3"}, 1);
        Player()->position = 5000;
        OpenScreen(id);
        Frame(10, C_display::KEY_MEDIA_STOP);
        EXPECT_EQ(Player()->playing, !handled);
        Frame(10, C_display::KEY_MEDIA_PLAY);
        EXPECT_TRUE(Player()->playing);
        Frame(10, C_display::KEY_MEDIA_PLAY);
        EXPECT_EQ(Player()->playing, !handled);
        Player()->playing = true;
        Frame(10, C_display::KEY_MEDIA_NEXT);
        EXPECT_EQ(app_->playback.playlist.current, handled ? 2 : 1);
        // Where the key was handled, the next track was opened with a player of its own, so the
        // position is set again.
        Player()->position = 5000;
        Frame(10, C_display::KEY_MEDIA_PREVIOUS);
        EXPECT_EQ(Player()->position, handled ? 0u : 5000u) << "a restart";
        const int32_t volume = app_->settings.volume;
        Frame(10, C_display::KEY_VOLUME_UP);
        EXPECT_EQ(app_->settings.volume, handled ? volume + 2 : volume);
        EXPECT_EQ(g_screen_calls.size(), 6u) << "the screen had every key first";
        g_screen_calls.clear();
        app_->current_screen = nullptr;
    }
}

// Stands in for an options screen where shuffle is switched on and the screen left in the same
// frame. It closes itself by making its parent current.
void ShuffleOnAndClose(C_player_app& app, C_input_state*) {
    app.settings.options |= C_settings::OPT_SHUFFLE;
    app.current_screen = app.current_screen->parent.Get();
}

TEST_F(PlayerApp, ClosingTheOptionsWithShuffleTurnedOnShufflesAtOnceKeepingTheCurrentEntry) {
    Start();
    // Shuffle must be off when the list is filled and the screen opened, so that the switch
    // happens while the options are up.
    app_->settings.options &= ~uint32_t(C_settings::OPT_SHUFFLE);
    Play({u"a.mp3", u"b.mp3", u"c.mp3", u"d.mp3"}, 2);
    RegisterScreenEntry(SCREEN_OPTIONS, {ShuffleOnAndClose, nullptr, nullptr, false});
    OpenScreen(SCREEN_OPTIONS);
    Frame(10);
    const C_playlist& list = app_->playback.playlist;
    EXPECT_EQ(list.play_order.Count(), 4);
    // The entry index is asked for, not the place in play_order, which shuffling may change: c.mp3
    // is still entry 2 wherever it now stands in the order.
    EXPECT_EQ(list.GetCurrentEntryIndex(), 2);
    EXPECT_EQ(test::FakePlayers().opened.back(), u"\\Music\\c.mp3") << "nothing reopened";
}

TEST(RemainingMs, NeverBelowZero) {
    EXPECT_EQ(RemainingMs(60000, 1500), 58500u);
    EXPECT_EQ(RemainingMs(60000, 60000), 0u);
    // A plain unsigned subtraction would wrap here: 60000 - 61000 gives 4294966296 in 32 bits.
    EXPECT_EQ(RemainingMs(60000, 61000), 0u) << "a position past a short duration";
}

TEST_F(PlayerApp, ActivationClosesMiniPlayerDropsMenusAndPicksTheBackgroundMiniPlayer) {
    Start();
    const int32_t kNone = -1;
    for (int32_t id : {kNone, 0, 1, 4, 10, 12})
        for (bool now_active : {true, false})
            for (uint32_t option : {0u, uint32_t(C_settings::OPT_MINI_PLAYER_IN_BACKGROUND)}) {
                const std::string name = "screen " + std::to_string(id) +
                                         (now_active ? " active" : " inactive") +
                                         (option ? " with" : " without") + " the option";
                app_->current_screen = nullptr;
                // The playlist lies under the tested screen, so a screen that closes has something
                // to fall back to; with kNone it is taken away again.
                OpenScreen(SCREEN_PLAYLIST);
                if (id != kNone)
                    OpenScreen(E_screen_id(id));
                else
                    app_->current_screen = nullptr;
                OpenMenu();
                app_->settings.options =
                    (app_->settings.options & ~uint32_t(C_settings::OPT_MINI_PLAYER_IN_BACKGROUND)) | option;
                app_->OnActivate(now_active);
                EXPECT_EQ(app_->active, now_active) << name;
                EXPECT_EQ(app_->just_activated, now_active) << name;
                app_->just_activated = false;
                // Going inactive with the option set opens the mini player, except over ids 4 and
                // 10, which stay. So 12 gives the mini player and 4 gives 4.
                const bool mini = !now_active && option && id != 4 && id != 10;
                const int32_t expected_screen = mini ? SCREEN_MINI_PLAYER : id == 0 && now_active ? SCREEN_PLAYLIST : id;
                EXPECT_EQ(app_->current_screen ? int32_t(app_->current_screen->id) : kNone, expected_screen)
                    << name;
                EXPECT_EQ(bool(app_->main_menu), id != kNone)
                    << name << ": the main menu goes without a screen";
                // The function is asked again after the switch, when the mini player may already
                // be current, and must still give the same answer.
                EXPECT_EQ(!now_active &&
                              OpensMiniPlayerInBackground(app_->current_screen.Get(), app_->settings.options),
                          mini)
                    << name;
            }
}

// The return value decides whether the walk ends here or goes on to the parent's layout; the log
// shows how far it came.
E_layout_next LayoutAndStop(C_player_app&) {
    g_screen_calls.push_back("layout and stop");
    return LAYOUT_STOP;
}

E_layout_next LayoutAndGoOn(C_player_app&) {
    g_screen_calls.push_back("layout and go on");
    return LAYOUT_GO_ON_WITH_PARENT;
}

TEST_F(PlayerApp, RelayoutWalksFromTheCurrentScreenAsTheTableSays) {
    Start();
    RegisterScreenEntry(SCREEN_STATIONS, {nullptr, nullptr, LayoutAndStop, false});
    RegisterScreenEntry(SCREEN_FILE_BROWSER, {nullptr, nullptr, LayoutAndGoOn, false});
    RegisterScreenEntry(SCREEN_ABOUT, {nullptr, nullptr, LayoutAndGoOn, false});
    // In the last case the walk starts at the upper SCREEN_ABOUT and ends at SCREEN_UPDATE_CHECK,
    // whose entry Start emptied, so the lower SCREEN_ABOUT is not laid out and there is one call,
    // not two.
    const struct {
        std::vector<E_screen_id> stack; // bottom first
        std::vector<std::string> calls;
    } cases[] = {
        {{SCREEN_STATIONS}, {"layout and stop"}},
        {{SCREEN_FILE_BROWSER, SCREEN_ABOUT}, {"layout and go on", "layout and go on"}},
        // The walk goes on into the station list, which stops it; an id without entry stops it too.
        {{SCREEN_STATIONS, SCREEN_ABOUT}, {"layout and go on", "layout and stop"}},
        {{SCREEN_ABOUT, SCREEN_UPDATE_CHECK, SCREEN_ABOUT}, {"layout and go on"}},
    };
    for (const auto& c : cases) {
        app_->current_screen = nullptr;
        for (E_screen_id id : c.stack)
            OpenScreen(id);
        OpenMenu();
        g_screen_calls.clear();
        app_->Relayout(320, 240);
        EXPECT_EQ(g_screen_calls, c.calls) << c.stack.size();
        EXPECT_FALSE(app_->main_menu);
    }
}

void RecordDraw(C_player_app&, bool full) {
    g_screen_calls.push_back(full ? "draw full" : "draw");
}

TEST_F(PlayerApp, RedrawGoesToTheOpenScreenWithItsFullFlag) {
    Start();
    RegisterScreenEntry(SCREEN_PLAYLIST, {nullptr, RecordDraw, nullptr, false});
    RegisterScreenEntry(SCREEN_DOWNLOAD, {nullptr, RecordDraw, nullptr, true});
    // A partial redraw gives "draw" for the playlist and "draw full" for the download screen,
    // whose entry sets the flag; a full one gives "draw full" for both. The update check adds
    // nothing in either round, which makes four calls.
    for (bool full : {false, true})
        for (E_screen_id id : {SCREEN_PLAYLIST, SCREEN_DOWNLOAD, SCREEN_UPDATE_CHECK}) {
            app_->current_screen = nullptr;
            OpenScreen(id);
            app_->Redraw(full);
        }
    EXPECT_EQ(g_screen_calls, (std::vector<std::string>{"draw", "draw full", "draw full", "draw full"}))
        << "an id without entry draws nothing";
    app_->current_screen = nullptr;
    app_->main_screen.redraw_bits = 0x10;
    app_->Redraw(false);
    EXPECT_EQ(app_->main_screen.redraw_bits, 0u) << "the main screen drew everything";
}

TEST_F(PlayerApp, ExitDeletesOnlyTheProgramsOwnTemporaryFolder) {
    const fs::path tmp = dirs_.ProgramDir() / "Melodeck/tmp";
    const fs::path outside = dirs_.Root() / "outside";
    fs::create_directories(outside);
    app_test::Touch(outside / "keep.txt");
    struct {
        const char* name;
        bool forget, folder_is_link;
        bool tmp_gone;
    } cases[] = {
        {"a link inside", false, false, true},
        {"the folder as a link", false, true, true},
        {"forgotten", true, false, false},
    };
    for (const auto& c : cases) {
        if (c.folder_is_link) {
            fs::create_directory_symlink(outside, tmp);
        } else {
            fs::create_directories(tmp);
            app_test::Touch(tmp / "cover.jpg");
            // A deletion that followed this link would reach keep.txt in the outside folder.
            fs::create_directory_symlink(outside, tmp / "link");
        }
        Start();
        if (c.forget)
            app_->ForgetTempFolder();
        EXPECT_EQ(app_->GetTempFolder().Length(), c.forget ? 0u : 13u) << c.name;
        // Destroying the app is the exit under test; the deletion happens here unless the folder
        // was forgotten.
        app_.reset();
        // symlink_status looks at the link itself; exists(tmp) alone would follow it to the
        // outside folder.
        EXPECT_EQ(!fs::exists(fs::symlink_status(tmp)), c.tmp_gone) << c.name;
        EXPECT_TRUE(fs::exists(outside / "keep.txt")) << c.name;
        // Clears what a round leaves, so the next can build its own tmp. remove_all deletes links
        // without following them, so keep.txt outlives it.
        fs::remove_all(tmp);
    }
}

} // namespace
