// The sleep timer and About screens in process: minute keys and the stored byte, start and cancel,
// the fade and exit driven from the screen, the hidden log switch and the sound parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/about_screen.h"
#include "app/headless_player_fixture.h"
#include "app/sleep_screen.h"
#include "text_ids.h"
#include "ui/message_box.h"

namespace {

// Drives the sleep timer and About screens through simulated frames, keys and taps, and checks the
// results in the settings, config.bin, the playback state and a fake player. For the sleep tests
// SetUp starts one track, since the fade is read from that player's gain. The timer lives in
// app_->playback, not in the screen, so it goes on while the screen is closed, and the tests close
// and reopen the screen freely.
class SleepScreen : public app_test::HeadlessPlayer {
protected:
    void SetUp() override {
        Start();
        PlayOne();
    }
    // Saves before opening, so config.bin already holds the start value and a later difference can
    // only come from the key.
    void OpenAt(int minutes) {
        app_->settings.sleep_minutes = uint8_t(minutes);
        app_->SaveSettings();
        C_sleep_screen::Open(*app_);
        ASSERT_EQ(ScreenId(), SCREEN_SLEEP_TIMER);
    }
    C_sleep_screen* Sleep() { return static_cast<C_sleep_screen*>(Screen()); }
    std::string Config() { return Read(Data() / "config.bin"); }
    // Opens the menu and picks its item by text id with the arrow keys.
    void Pick(int32_t id) {
        Frame(33, C_display::KEY_SOFT_LEFT);
        PickItem(Sleep()->menu.Get(), id);
    }
    // A reference to the live timer, used for reading and setting: 0 is off, -1 stops at the end
    // of the playlist, and a positive value is the milliseconds left.
    int32_t& Remaining() { return app_->playback.sleep_time; }
    test::C_fake_player_state* Player() { return test::LastFakePlayer(); }
};

TEST_F(SleepScreen, MinuteKeysStoreTheByteOnlyWhenTheyChangeIt) {
    // The minutes stop at 0 and 60 without wrapping. For the stored 200 the right key is already
    // at the upper end and leaves the byte alone, while the left key steps from 60 to 59.
    struct Case {
        int start, key, minutes;
    } cases[] = {
        {60, C_display::KEY_RIGHT, 60}, {0, C_display::KEY_LEFT, 0},  {15, C_display::KEY_RIGHT, 16},
        {15, C_display::KEY_LEFT, 14},  {1, C_display::KEY_LEFT, 0},  {59, C_display::KEY_RIGHT, 60},
        // A damaged byte counts as 60.
        {200, C_display::KEY_RIGHT, 200}, {200, C_display::KEY_LEFT, 59},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " key " << c.key);
        OpenAt(c.start);
        const std::string before = Config();
        Frame(33, c.key);
        EXPECT_EQ(app_->settings.sleep_minutes, c.minutes);
        const std::string after = Config();
        if (c.start == c.minutes) {
            EXPECT_EQ(after, before) << "config.bin untouched";
        } else {
            // The size is checked first because the next line reads the minutes at offset 313 of
            // the file.
            ASSERT_GT(after.size(), 313u);
            EXPECT_EQ(uint8_t(after[313]), c.minutes);
        }
        app_->CloseScreen();
    }
}

TEST_F(SleepScreen, TapsOnTheBoxHalvesStepTheMinutes) {
    OpenAt(10);
    const C_rect box = Sleep()->box;
    // The left half takes a minute off and the right half adds one: 10, 9, 10, 11.
    Tap(box.x + 2, box.y + box.h / 2);
    EXPECT_EQ(app_->settings.sleep_minutes, 9);
    Tap(box.x + box.w - 2, box.y + box.h / 2);
    Tap(box.x + box.w - 2, box.y + box.h / 2);
    EXPECT_EQ(app_->settings.sleep_minutes, 11);
}

TEST_F(SleepScreen, CloseKeysWhileOffAndRunning) {
    OpenAt(5);
    for (int32_t key : {4, 27, 31}) {
        Frame(33, key);
        EXPECT_EQ(ScreenId(), SCREEN_SLEEP_TIMER) << key << " does nothing while the timer is off";
    }
    Frame(33, C_display::KEY_SOFT_LEFT);
    ASSERT_TRUE(Sleep()->menu);
    EXPECT_EQ(Sleep()->menu->items[0].id, TXT_START);
    EXPECT_EQ(Sleep()->menu->items[1].id, TXT_CANCEL_TIMER);
    EXPECT_TRUE(Sleep()->menu->items[1].flags & C_menu_item::DISABLED) << "cancel disabled while off";
    Frame(33, 27);
    EXPECT_FALSE(Sleep()->menu);

    // Setting the value directly makes the timer run without going through the menu.
    Remaining() = 90000;
    for (int32_t key : {4, 27}) {
        C_sleep_screen::Open(*app_);
        Frame(33, key);
        EXPECT_EQ(ScreenId(), -1) << key << " closes while the timer runs";
    }
    C_sleep_screen::Open(*app_);
    Frame(33, C_display::KEY_SOFT_LEFT);
    EXPECT_FALSE(Sleep()->menu->items[1].flags & C_menu_item::DISABLED);
}

TEST_F(SleepScreen, StartAtZeroStopsAtTheEndOfThePlaylist) {
    OpenAt(0);
    Pick(TXT_START);
    EXPECT_EQ(Remaining(), -1);
    EXPECT_EQ(ScreenId(), -1) << "start closes the screen";
    C_sleep_screen::Open(*app_);
    EXPECT_EQ(Sleep()->shown_second, -1);
    // Starting again replaces the running timer.
    app_->settings.sleep_minutes = 3;
    Pick(TXT_START);
    // The frame that started it counted down already.
    EXPECT_GT(Remaining(), 179900);
    EXPECT_LE(Remaining(), 180000);
}

TEST_F(SleepScreen, OneMinuteTimerFadesStepwiseAndExits) {
    OpenAt(1);
    Pick(TXT_START);
    ASSERT_GT(Remaining(), 59900);
    C_sleep_screen::Open(*app_);
    // The screen draws each whole second of the remaining time once.
    std::vector<int32_t> seconds;
    while (Remaining() > 50000) {
        Frame(100);
        // Frames of 100 ms show the same second several times, so only changes are recorded. The
        // loop below then finds a skipped second as a step larger than one.
        if (seconds.empty() || seconds.back() != Sleep()->shown_second)
            seconds.push_back(Sleep()->shown_second);
    }
    ASSERT_GE(seconds.size(), 10u);
    for (size_t i = 1; i < seconds.size(); i++)
        EXPECT_EQ(seconds[i], seconds[i - 1] - 1);
    app_->CloseScreen();

    int32_t changes = 0, last_gain = Player()->gain;
    while (Remaining() > 20000) {
        Frame(100);
        // 0x10000 is full gain in 16.16 fixed point, so the 0x8000 checked later is half.
        EXPECT_EQ(Player()->gain, 0x10000) << "full gain above 20 s, at " << Remaining();
    }
    bool half_seen = false;
    while (!host_.exit_requested) {
        const int32_t before = Remaining();
        Frame(100);
        // The frame that requests the exit is left out of the step count.
        if (host_.exit_requested)
            break;
        if (Player()->gain != last_gain) {
            ++changes;
            // Gain depends on the remaining time divided by 1024 in whole numbers. Going from
            // 19500 to 19400 moves from block 19 to 18 and lowers it, while 19400 to 19300 stays
            // in block 18 and must not.
            EXPECT_NE(before / 1024, Remaining() / 1024) << "steps only at a new 1024-ms block";
            EXPECT_LT(Player()->gain, last_gain);
            last_gain = Player()->gain;
        }
        if (Remaining() <= 10000 && !half_seen) {
            half_seen = true;
            EXPECT_NEAR(Player()->gain, 0x8000, 0x800) << "half gain at 10 s";
        }
    }
    // At 20000 ms the timer is in block 19 with the gain still full. Passing through blocks 18
    // down to 0 gives 19 changes.
    EXPECT_EQ(changes, 19) << "one step per block of the last 20 s";
    EXPECT_LE(Remaining(), 0);
}

TEST_F(SleepScreen, CancelInTheFadeRestoresTheGain) {
    OpenAt(1);
    Pick(TXT_START);
    while (Remaining() > 5000)
        Frame(100);
    // With a quarter of the fade left the gain is below a quarter, so the restored value below
    // cannot be a gain that never dropped.
    ASSERT_LT(Player()->gain, 0x4000);
    C_sleep_screen::Open(*app_);
    Pick(TXT_CANCEL_TIMER);
    EXPECT_EQ(Remaining(), 0);
    EXPECT_EQ(Player()->gain, 0x10000);
    EXPECT_EQ(ScreenId(), SCREEN_SLEEP_TIMER) << "cancel keeps the screen";
}

class AboutScreen : public app_test::HeadlessPlayer {
protected:
    C_about_screen* About() { return static_cast<C_about_screen*>(Screen()); }
    void TapSquare() {
        const C_rect r = About()->SecretSquare(*app_);
        Tap(r.x + 5, r.y + 5);
    }
    // The id is checked before the unchecked cast; null makes ASSERT_TRUE(Box()) fail cleanly when
    // another screen is on top.
    const C_message_box* Box() const {
        return ScreenId() == SCREEN_MESSAGE_BOX ? static_cast<const C_message_box*>(Screen()) : nullptr;
    }
};

TEST_F(AboutScreen, HiddenSequenceSwitchesTheNetworkLog) {
    Start();
    // t: a tap on the square, x: a tap elsewhere, digits: keys. A key out of order changes nothing,
    // so a second '0' leaves the sequence where it was.
    struct Case {
        // Three taps in a row on the square or the keys 7, 0, 9 in order work. A tap elsewhere
        // restarts the tap count, so "ttxt" fails, but it does not disturb the keys, so "x709"
        // works.
        const char* steps;
        bool toggled;
    } cases[] = {
        {"ttt", true}, {"ttxt", false}, {"709", true}, {"79", false}, {"7009", true}, {"0709", true}, {"97", false}, {"x709", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        // The sequence flips the flag, so each case has to start from false.
        app_->net_log = false;
        C_about_screen::Open(*app_);
        ASSERT_EQ(ScreenId(), SCREEN_ABOUT);
        for (const char* p = c.steps; *p; ++p) {
            // Checked before every step, so a switch that comes too early fails the case.
            ASSERT_EQ(ScreenId(), SCREEN_ABOUT);
            if (*p == 't')
                TapSquare();
            else if (*p == 'x')
                Tap(5, app_->screen_height / 2);
            else
                Frame(33, *p);
        }
        EXPECT_EQ(app_->net_log, c.toggled);
        EXPECT_EQ(ScreenId(), c.toggled ? -1 : SCREEN_ABOUT) << "the switch closes the screen";
        if (ScreenId() == SCREEN_ABOUT)
            app_->CloseScreen();
    }
}

TEST_F(AboutScreen, CloseKeys) {
    Start();
    for (int32_t key : {3, 4, 27, 31}) {
        C_about_screen::Open(*app_);
        Frame(33, key);
        EXPECT_EQ(ScreenId(), -1) << key;
    }
}

TEST_F(AboutScreen, SoundParametersBeforeAndAfterATrack) {
    Start(false);
    C_about_screen::Open(*app_);
    Frame(33, '4');
    ASSERT_TRUE(Box());
    EXPECT_EQ(app_test::U(Box()->message), u"Sound not playing");
    EXPECT_EQ(Box()->title, TXT_SOUND_INFO);
    EXPECT_EQ(Box()->title_colour, 0xFF4040FFu);
    EXPECT_EQ(Box()->icon, NO_ICON);
    // Two calls are needed: the first closes the message box, the second the About screen below
    // it.
    app_->CloseScreen();
    app_->CloseScreen();

    PlayOne();
    ASSERT_TRUE(app_->playback.sound_device);
    C_about_screen::Open(*app_);
    Frame(33, '4');
    ASSERT_TRUE(Box());
    EXPECT_EQ(app_test::U(Box()->message), u"Sound driver parameters:\nFrequency: 44100\nChannels: 2");
}

} // namespace

namespace {

class ScreenLayoutWalk : public app_test::HeadlessPlayer {};

// The registered layouts: the sleep screen drops its menu and loads its pictures again, and stops
// the walk; the About screen lays out and goes on to its parent.
TEST_F(ScreenLayoutWalk, EntriesDropWhatTheyShould) {
    Start();
    C_sleep_screen::Open(*app_);
    auto* sleep = static_cast<C_sleep_screen*>(Screen());
    Frame(33, C_display::KEY_SOFT_LEFT);
    ASSERT_TRUE(sleep->menu);
    app_->Relayout(320, 240);
    EXPECT_FALSE(sleep->menu);
    ASSERT_TRUE(sleep->pictures[0] && sleep->pictures[1]) << "the pictures are loaded again";
    EXPECT_GT(sleep->pictures[0]->GetWidth(), 0);

    // About over the sleep screen: its layout goes on, and the sleep screen's menu goes too.
    Frame(33, C_display::KEY_SOFT_LEFT);
    // The first relayout dropped the menu, so it is opened again to make a second drop visible.
    ASSERT_TRUE(sleep->menu);
    C_about_screen::Open(*app_);
    auto* about = static_cast<C_about_screen*>(Screen());
    // Cleared so that the width checked below can only come from the new layout.
    about->text_box = C_rect();
    app_->Relayout(320, 240);
    EXPECT_EQ(about->text_box.w, app_->screen_width - 6);
    EXPECT_FALSE(sleep->menu) << "the walk went on to the parent";
}

} // namespace
