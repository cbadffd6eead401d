// The equalizer presets against levels worked out by hand from their recipes, neighbour linking in
// each mode, and what reaches the player's filter when levels are set, previewed and chosen.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "app/equalizer_presets.h"
#include "base/platform/sound_driver_fake.h"
#include "base/sound/sound_device.h"
#include "support/fake_players.h"

namespace {

using T_levels = std::array<int8_t, C_settings::kNumEqBands>;

T_levels Flat() {
    return T_levels{};
}

// A fake file player whose stored levels are what the filter gets, over one device on the fake
// driver for the whole suite (making a device takes a while).
class EqualizerPresets : public testing::Test {
protected:
    static void SetUpTestSuite() {
        driver_ = new C_sound_driver_fake;
        device_ = CreateSoundDevice(44100, 2, SOUND_DEVICE_WRITERS_OWN_BUFFER, driver_);
    }
    static void TearDownTestSuite() {
        // The device was created on the driver, so it is released before the driver is deleted.
        device_->Release();
        delete driver_;
    }
    void SetUp() override {
        // Each test gets its own player and default settings; only the device and driver carry
        // over from one test to the next.
        player.Attach(new test::C_fake_player(device_));
        settings.SetDefaults();
    }
    // Sent is what the player holds and Stored what the settings hold. Comparing the two shows
    // whether a call changed one, both or neither.
    T_levels Sent() const {
        T_levels out;
        player->GetEqualizerLevels(out.data());
        return out;
    }
    T_levels Stored() const {
        T_levels out;
        std::copy(settings.eq_levels, settings.eq_levels + out.size(), out.begin());
        return out;
    }

    static C_sound_driver_fake* driver_;
    static C_sound_device* device_;
    C_smart_ptr<test::C_fake_player> player;
    C_settings settings{};
};

C_sound_driver_fake* EqualizerPresets::driver_ = nullptr;
C_sound_device* EqualizerPresets::device_ = nullptr;

TEST_F(EqualizerPresets, LevelsMatchTheRecipesWorkedByHand) {
    const struct {
        const char* name;
        T_levels levels;
    } cases[kNumEqualizerPresets] = {
        {"Flat", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Bass+Trebble", {4, 2, 0, -2, -3, -3, -2, 0, 2, 4}},
        {"Super Bass", {7, 5, 3, 1, -1, -2, -2, -2, -1, 0}},
        {"Rock", {0, -1, -3, -1, 1, 3, 5, 5, 3, 1}},
        {"Classical", {0, 0, 0, 0, 0, 0, -3, -3, -3, -3}},
        {"Dance", {3, 2, 1, 0, -1, -2, -3, -2, -1, 0}},
        {"Pop", {-1, 0, 1, 2, 1, 0, -1, -2, -2, -2}},
        {"Club", {0, 0, 0, 1, 2, 2, 1, 0, 0, 0}},
        {"Raggae", {0, 0, -1, -1, 0, 1, 2, 1, 0, 0}},
    };
    for (int i = 0; i < kNumEqualizerPresets; ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_STREQ(kEqualizerPresets[i].name, cases[i].name);
        T_levels levels;
        // No recipe contains 99, so a band that the load failed to write would show up in the
        // comparison.
        levels.fill(99);
        ASSERT_TRUE(LoadEqualizerPreset(i, levels.data()));
        EXPECT_EQ(levels, cases[i].levels);
    }
    T_levels untouched;
    untouched.fill(5);
    // The indexes just below and just past the table are refused, as is the custom marker, which
    // has no recipe. A refused load must leave the caller's levels alone.
    for (int index : {-1, kNumEqualizerPresets, int(kCustomEqualizerPreset)}) {
        EXPECT_FALSE(LoadEqualizerPreset(index, untouched.data()));
        EXPECT_EQ(untouched[0], 5);
    }
}

// In mode 1 the first neighbour ends 2 from the moved band and the next 4 from that one: 8, 6, 2.
// The following band at 0 is only 2 away and stays. Mode 2 uses gaps of 1 and then 2: 8, 7, 5, 3,
// 1. Negative levels are mirrored, and the walk ends at the edge of the table.
TEST_F(EqualizerPresets, LinkModesPullNeighboursAlong) {
    const struct {
        int band, level, link_mode;
        T_levels expected;
    } cases[] = {
        {5, 8, 1, {0, 0, 0, 2, 6, 8, 6, 2, 0, 0}},
        {5, 8, 2, {0, 1, 3, 5, 7, 8, 7, 5, 3, 1}},
        {5, 8, 0, {0, 0, 0, 0, 0, 8, 0, 0, 0, 0}},
        // A mode that is none of the three moves the band alone.
        {5, 8, 7, {0, 0, 0, 0, 0, 8, 0, 0, 0, 0}},
        {0, -8, 1, {-8, -6, -2, 0, 0, 0, 0, 0, 0, 0}},
        {9, 8, 2, {0, 0, 0, 0, 0, 1, 3, 5, 7, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "band " << c.band << " mode " << c.link_mode);
        settings.SetDefaults();
        // The player lives through all the cases, so the default levels are sent to it again;
        // otherwise it would start with those of the previous case.
        ApplyEqualizerLevels(settings.eq_levels, -1, 0, player.Get());
        settings.eq_link_mode = c.link_mode;
        // Starting from a named preset makes the switch to custom visible after the level is set.
        settings.eq_preset = 3;
        EXPECT_TRUE(SetEqualizerLevel(settings, c.band, c.level, player.Get()));
        EXPECT_EQ(Stored(), c.expected);
        EXPECT_EQ(Sent(), c.expected);
        EXPECT_EQ(settings.eq_preset, kCustomEqualizerPreset);
    }
}

TEST_F(EqualizerPresets, LinkingStopsAtTheFirstNeighbourWithinTheStep) {
    // Band 3 at -1 is within 4 of band 4's new 1, so bands 3 down to 0 keep their levels.
    T_levels levels = {5, -7, -3, -1, 0, 0, 0, 0, 0, 0};
    levels[5] = 5;
    // Band 4 rises from 0 to 3, which is 2 below band 5. Band 3 at -1 is then exactly 4 away, and
    // that already ends the walk. Band 1 at -7 is much farther off but is never reached.
    LinkEqualizerNeighbours(levels.data(), 10, 5, 4, 2, false);
    EXPECT_EQ(levels, (T_levels{5, -7, -3, -1, 3, 5, 0, 0, 0, 0}));
    // With true the bands above follow: band 6 goes to 3, and band 7 at 0 is then within 4 and
    // stays.
    LinkEqualizerNeighbours(levels.data(), 10, 5, 4, 2, true);
    EXPECT_EQ(levels, (T_levels{5, -7, -3, -1, 3, 5, 3, 0, 0, 0}));
}

TEST_F(EqualizerPresets, SettingALevelThatIsAlreadyStoredChangesNothing) {
    settings.eq_preset = 2;
    // The preset goes straight into the settings, past the player, so the player is still flat
    // when checked below. Its band 0 is 7, the level set next.
    LoadEqualizerPreset(2, settings.eq_levels);
    EXPECT_FALSE(SetEqualizerLevel(settings, 0, 7, player.Get()));
    EXPECT_EQ(settings.eq_preset, 2);
    EXPECT_EQ(Sent(), Flat());
    // Out of range levels are clamped before the comparison; bands outside 0-9 are refused.
    EXPECT_TRUE(SetEqualizerLevel(settings, 0, 20, player.Get()));
    EXPECT_EQ(settings.eq_levels[0], 8);
    // 9 is clamped to 8, which band 0 already holds, so this counts as no change.
    EXPECT_FALSE(SetEqualizerLevel(settings, 0, 9, player.Get()));
    EXPECT_FALSE(SetEqualizerLevel(settings, 10, 3, player.Get()));
    EXPECT_FALSE(SetEqualizerLevel(settings, -1, 3, player.Get()));
    // Without a player the levels are still stored.
    EXPECT_TRUE(SetEqualizerLevel(settings, 4, -8, nullptr));
    EXPECT_EQ(settings.eq_levels[4], -8);
}

TEST_F(EqualizerPresets, PreviewSendsWithoutStoringAndLeavingRestoresExactly) {
    settings.eq_link_mode = 2;
    ChooseEqualizerPreset(settings, 1, player.Get());
    // Changing one band after choosing a preset, with linking on, gives stored levels that the
    // previews below must not disturb.
    SetEqualizerLevel(settings, 6, 8, player.Get());
    const T_levels stored = Stored();
    ASSERT_EQ(Sent(), stored);
    for (int index = 0; index < kNumEqualizerPresets; ++index) {
        PreviewEqualizerPreset(settings, index, player.Get());
        T_levels preset;
        LoadEqualizerPreset(index, preset.data());
        EXPECT_EQ(Sent(), preset) << index;
        EXPECT_EQ(Stored(), stored);
    }
    EXPECT_EQ(settings.eq_preset, kCustomEqualizerPreset);
    // The index -1 ends a preview by sending the stored levels again.
    PreviewEqualizerPreset(settings, -1, player.Get());
    EXPECT_EQ(Sent(), stored);

    ChooseEqualizerPreset(settings, 3, player.Get());
    EXPECT_EQ(settings.eq_preset, 3);
    EXPECT_EQ(Stored(), (T_levels{0, -1, -3, -1, 1, 3, 5, 5, 3, 1}));
    EXPECT_EQ(Sent(), Stored());
    // A choice outside the table keeps the preset and the levels.
    ChooseEqualizerPreset(settings, 9, player.Get());
    // 9 is the first index past the table, so preset 3 stays chosen.
    EXPECT_EQ(settings.eq_preset, 3);
    EXPECT_EQ(Sent(), Stored());
}

TEST_F(EqualizerPresets, DamagedPresetBytesCountAsCustom) {
    // The stored byte may hold any value. Indexes 0 to 8 name presets and are returned unchanged,
    // and from 9 up the result is 255.
    const struct {
        uint8_t stored, shown;
    } cases[] = {{0, 0}, {8, 8}, {9, 255}, {200, 255}, {254, 255}, {255, 255}};
    for (const auto& c : cases)
        EXPECT_EQ(ShownEqualizerPreset(c.stored), c.shown) << int(c.stored);
}

} // namespace
