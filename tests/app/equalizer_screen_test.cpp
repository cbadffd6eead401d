// The equalizer screen in process: pen positions to levels, the held-key repeat on the tick clock,
// the preset menu's preview in the player's levels, custom after a manual change, damaged levels
// clamped, and a golden of the screen with its preset menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "app/equalizer_presets.h"
#include "app/equalizer_screen.h"
#include "app/headless_player.h"
#include "support/golden.h"

namespace {

using Levels = std::array<int8_t, C_settings::kNumEqBands>;

// Runs the app headless through t_, with levels, preset and link mode set to zero after Start, so
// a test can state the whole level array it expects. Settings that a test wants damaged or preset
// must be written before Open, because Open is where levels out of range are clamped.
class EqualizerScreen : public ::testing::Test {
protected:
    void SetUp() override {
        t_.Start();
        C_settings& s = t_.app_->settings;
        std::fill(std::begin(s.eq_levels), std::end(s.eq_levels), int8_t(0));
        s.eq_preset = 0;
        s.eq_link_mode = 0;
    }
    // Gives the playback a player for Sounding to ask, so it has to run before Sounding is used. A
    // failed assertion leaves this helper, not the calling test.
    void PlayOneTrack() {
        C_playlist_entry e;
        e.path = u"\\Music\\a.mp3";
        t_.app_->playback.playlist.AddEntry(e);
        t_.app_->playback.playlist.current = 0;
        ASSERT_TRUE(t_.app_->OpenCurrentTrack(true));
    }
    // The static_cast checks nothing itself, so the screen id is tested first. That test is an
    // EXPECT because ASSERT macros cannot be used in a function that returns a value.
    C_equalizer_screen& Open() {
        C_equalizer_screen::Open(*t_.app_);
        EXPECT_EQ(t_.ScreenId(), SCREEN_EQUALIZER);
        return *static_cast<C_equalizer_screen*>(t_.app_->current_screen.Get());
    }
    Levels Stored() const {
        Levels l;
        std::copy(std::begin(t_.app_->settings.eq_levels), std::end(t_.app_->settings.eq_levels), l.begin());
        return l;
    }
    Levels Sounding() const {
        Levels l;
        t_.app_->playback.GetPlayer()->GetEqualizerLevels(l.data());
        return l;
    }
    static Levels Preset(int index) {
        Levels l;
        LoadEqualizerPreset(index, l.data());
        return l;
    }

    test::C_headless_player t_;
};

TEST_F(EqualizerScreen, PenHeightGivesTheLevelClampedBeyondTheTrack) {
    C_equalizer_screen& s = Open();
    const int32_t top = s.track_top, h = s.slider_height;
    const struct {
        int32_t y, level;
    } cases[] = {
        {top, 8}, {top + h / 2, 0}, {top + h, -8}, {top - 3 * h, 8}, {top + 3 * h, -8},
    };
    // The track spans 16 levels, so half its height lies 8 levels below +8, which is 0. Positions
    // three heights outside it give +8 or -8 instead of values beyond the range.
    for (const auto& c : cases)
        EXPECT_EQ(s.PenLevel(c.y), c.level) << "y " << c.y;

    // A drag on band 3 stores that band only (link mode 0) and makes the preset custom.
    const int32_t x = s.first_x + 2 * s.spacing;
    t_.Pen(C_display::POINTER_DOWN, x, top);
    t_.Pen(C_display::POINTER_MOVE, x, top + h);
    t_.Pen(C_display::POINTER_UP, x, top + h);
    Levels want{};
    want[2] = -8;
    EXPECT_EQ(Stored(), want);
    EXPECT_EQ(s.selected_band, 2);
    EXPECT_EQ(t_.app_->settings.eq_preset, kCustomEqualizerPreset);
}

TEST_F(EqualizerScreen, HeldArrowStepsAtOnceThenAfter200ThenEvery30Ms) {
    C_equalizer_screen& s = Open();
    const int8_t& level = t_.app_->settings.eq_levels[s.selected_band];
    const struct {
        int32_t elapsed;
        int8_t level; // after the frame
    } frames[] = {{33, 1}, {199, 1}, {1, 2}, {29, 2}, {1, 3}, {30, 4}};
    // The first frame steps at once and its 33 ms do not count towards the delay: 199 ms later the
    // level is still 1, and 1 ms more completes 200 and gives 2. After that 29 + 1 ms gives 3 and
    // another 30 ms gives 4.
    for (const auto& f : frames) {
        t_.Frame(f.elapsed, 0, C_display::HELD_UP);
        EXPECT_EQ(level, f.level) << "after " << f.elapsed << " ms";
    }
    // A frame with nothing held ends the repeat, so the next key steps at once, from band 4 to 5.
    // The following 100 ms are short of the 200 ms delay and move nothing.
    t_.Frame(33, 0, 0);
    t_.Frame(33, 0, C_display::HELD_RIGHT);
    EXPECT_EQ(s.selected_band, 5);
    t_.Frame(100, 0, C_display::HELD_RIGHT);
    EXPECT_EQ(s.selected_band, 5);
}

TEST_F(EqualizerScreen, PresetMenuPreviewsInThePlayerAndRestoresWithoutAChoice) {
    PlayOneTrack();
    // Gives the stored levels a mark of their own, so the check after the cancel can tell that
    // they were restored and not left on a preset.
    t_.app_->settings.eq_levels[0] = 5;
    C_equalizer_screen& s = Open();
    const Levels stored = Stored();
    // Releasing the pen on the preset line opens the menu.
    const int32_t x = s.info_box.x + 10, y = s.info_box.y + 2;
    t_.Pen(C_display::POINTER_DOWN, x, y);
    t_.Pen(C_display::POINTER_UP, x, y);
    ASSERT_TRUE(s.menu);
    ASSERT_EQ(s.menu_kind, C_equalizer_screen::MENU_PRESETS);
    for (int i = 0; i < 6; i++) // Flat -> Pop
        t_.Key(C_display::KEY_DOWN);
    EXPECT_EQ(Sounding(), Preset(6));
    EXPECT_EQ(Stored(), stored);
    // Key 27 drops the menu without a choice and leaves the preset at 0, which is why three steps
    // down reach preset 3 the next time.
    t_.Key(27);
    EXPECT_FALSE(s.menu);
    EXPECT_EQ(Sounding(), stored);
    EXPECT_EQ(Stored(), stored);

    // Choosing stores the preset.
    t_.Pen(C_display::POINTER_DOWN, x, y);
    t_.Pen(C_display::POINTER_UP, x, y);
    for (int i = 0; i < 3; i++) // Flat -> Rock
        t_.Key(C_display::KEY_DOWN);
    t_.Key(13);
    EXPECT_EQ(t_.app_->settings.eq_preset, 3);
    EXPECT_EQ(Stored(), Preset(3));
    EXPECT_EQ(Sounding(), Preset(3));
}

TEST_F(EqualizerScreen, KeysSetLevelsAndLinkModesAndCloseKeepingTheBand) {
    PlayOneTrack();
    C_equalizer_screen& s = Open();
    t_.Key('6'); // link mode 1
    EXPECT_EQ(t_.app_->settings.eq_link_mode, 1);
    // One press takes the selected band from 0 to +8. The link mode has to be set before it, since
    // mode 0 would leave the neighbours alone.
    t_.Key('1');
    // Band 5 (index 4) at +8 pulls its neighbours to 6 and 2.
    EXPECT_EQ(Stored(), (Levels{0, 0, 2, 6, 8, 6, 2, 0, 0, 0}));
    EXPECT_EQ(Sounding(), Stored());
    EXPECT_EQ(ShownEqualizerPreset(t_.app_->settings.eq_preset), kCustomEqualizerPreset);
    // Moves the selection from band 4 to 3, so the band kept on closing differs from the one the
    // screen opened with.
    t_.Frame(33, 0, C_display::HELD_LEFT);
    // The preset line says custom.
    test::ExpectGolden("app/equalizer_custom",
                       static_cast<const uint16_t*>(t_.app_->GetDisplay()->GetBackBuffer()),
                       t_.app_->screen_width, t_.app_->screen_height);
    t_.Key(31);
    EXPECT_EQ(t_.ScreenId(), -1);
    EXPECT_EQ(t_.app_->selected_eq_band, 3);
    (void)s;
}

TEST_F(EqualizerScreen, DamagedLevelsAndPresetAreTakenInRange) {
    t_.app_->settings.eq_levels[4] = 100;
    t_.app_->settings.eq_levels[5] = -77;
    t_.app_->settings.eq_preset = 42;
    Open();
    EXPECT_EQ(t_.app_->settings.eq_levels[4], 8);
    EXPECT_EQ(t_.app_->settings.eq_levels[5], -8);
    t_.Frame(33, 0, C_display::HELD_UP);
    EXPECT_EQ(t_.app_->settings.eq_levels[4], 8);
    EXPECT_EQ(ShownEqualizerPreset(t_.app_->settings.eq_preset), kCustomEqualizerPreset);
}

TEST_F(EqualizerScreen, GoldenWithThePresetMenu) {
    LoadEqualizerPreset(3, t_.app_->settings.eq_levels);
    t_.app_->settings.eq_preset = 3;
    t_.app_->settings.eq_link_mode = 1;
    C_equalizer_screen& s = Open();
    // '3' + 3 is '6', the key that the test above uses for link mode 1.
    t_.Key('3' + 3 * 1); // link mode 1 again: a redraw without a change
    t_.Key(3);
    t_.Key(13); // the screen menu's preset entry
    ASSERT_EQ(s.menu_kind, C_equalizer_screen::MENU_PRESETS);
    t_.app_->Redraw(true);
    test::ExpectGolden("app/equalizer_preset_menu",
                       static_cast<const uint16_t*>(t_.app_->GetDisplay()->GetBackBuffer()),
                       t_.app_->screen_width, t_.app_->screen_height);
}

} // namespace
