// Playback control: next and previous with repeat and shuffle, track ends and the sleep timer, the
// saved position, the volume curve, held volume and seek buttons, and the hold repeat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/playback_control.h"
#include "audio/codec_test_support.h"
#include "audio/module_fixtures.h"
#include "base/platform/sound_driver_fake.h"
#include "base/sound/sound_device.h"
#include "support/local_server.h"
#include "support/disk_output.h"
#include "support/fake_players.h"
#include "support/temp_dir.h"
#include "support/test_sound_device.h"

namespace {

namespace fs = std::filesystem;
using app_test::U;
using app_test::W;

// The application side: settings, a temporary folder, the exit request and the screen calls.
class C_recording_owner : public C_playback_owner, public C_host, public C_standalone_net_environment {
public:
    // The options and levels start from the defaults, and each test changes what it depends on.
    C_recording_owner() { settings.SetDefaults(); }

    C_settings& GetSettings() override { return settings; }
    // One object serves as owner, network environment and host, so a request made through any of
    // the three interfaces ends in the same fields.
    C_net_environment* GetNetEnvironment() override { return this; }
    C_host* GetHost() override { return this; }
    void LoadAlbumArt() override { calls.push_back("LoadAlbumArt"); }
    void LoadStationIcon() override { calls.push_back("LoadStationIcon"); }
    void DropAlbumArt() override { calls.push_back("DropAlbumArt"); }
    void DropStationIcon() override { calls.push_back("DropStationIcon"); }
    void BuildTitleLine() override { calls.push_back("BuildTitleLine"); }
    void LayoutMainScreen() override { calls.push_back("LayoutMainScreen"); }
    void RequestExit() override { exit_requested = true; }
    void RequestWait(int32_t) override {}

    C_settings settings;
    // The names of the screen calls in the order they came in; a test can compare the whole
    // sequence, which also shows calls that should not be there.
    std::vector<std::string> calls;
    bool exit_requested = false;
};

class Playback : public ::testing::Test {
protected:
    // The temporary folder is set and created before any entry is opened. The new device starts
    // with one reference: SetSoundDevice takes its own and Release gives up the first, so device_
    // stays usable as long as control_ holds the device. With 65536 steps the device can take any
    // gain of the curve exactly.
    Playback() : dirs_(true), control_(owner_) {
        owner_.temp_folder = W(dirs_.Device(dirs_.ProgramDir()) + u"\\Melodeck\\tmp\\");
        fs::create_directories(dirs_.ProgramDir() / "Melodeck" / "tmp");
        device_ = new test::C_test_sound_device(65536);
        control_.SetSoundDevice(device_);
        device_->Release();
        // Entries whose name says "missing" or "bad" do not open.
        test::FakePlayers().on_open = [](test::C_fake_player_state& s) {
            std::u16string p = U(s.path);
            s.open_result =
                p.find(u"missing") == std::u16string::npos && p.find(u"bad") == std::u16string::npos;
        };
    }

    void SetList(const std::vector<std::u16string>& paths, int32_t current = -1) {
        control_.playlist.Clear();
        for (const std::u16string& p : paths) {
            C_playlist_entry e;
            e.path = W(p.starts_with(u"http://") ? p : u"\\Music\\" + p);
            control_.playlist.AddEntry(e);
        }
        control_.playlist.current = current;
    }
    // Clears both bits before setting them, so that a call does not depend on the one before.
    void SetOptions(bool repeat, bool shuffle) {
        uint32_t& o = owner_.settings.options;
        o &= ~uint32_t(C_settings::OPT_REPEAT | C_settings::OPT_SHUFFLE);
        o |= (repeat ? C_settings::OPT_REPEAT : 0u) | (shuffle ? C_settings::OPT_SHUFFLE : 0u);
    }
    // The last fake player may be one that the control has let go, so it is given out only while
    // the control has a player. After a failed open this is null. Opening another entry makes a
    // new player, so ask again instead of keeping the pointer.
    test::C_fake_player_state* Player() { return control_.GetPlayer() ? test::LastFakePlayer() : nullptr; }

    test::ScopedProgramDir dirs_;
    test::ScopedFakePlayers fakes_;
    // The control is built on a reference to the owner and must be destroyed before it, which this
    // order of members ensures.
    C_recording_owner owner_;
    C_playback_control control_;
    test::C_test_sound_device* device_;
};

TEST_F(Playback, NothingOpensMeansOneTryEach) {
    SetList({u"missing.mp3", u"x.wav", u"bad.xm"});
    for (bool repeat : {false, true}) {
        SetOptions(repeat, false);
        // The pass before has moved the position. From -1 the next track is entry 0, so both
        // passes walk the whole list.
        control_.playlist.current = -1;
        test::FakePlayers().opened.clear();
        EXPECT_FALSE(control_.NextTrack(true));
        // x.wav is absent because no player takes its extension, so no open is tried. With repeat
        // on, the search must still end after one round.
        EXPECT_EQ(test::FakePlayers().opened,
                  (std::vector<std::u16string>{u"\\Music\\missing.mp3", u"\\Music\\bad.xm"}));
        EXPECT_EQ(control_.GetPlayer(), nullptr);
    }
    control_.playlist.Clear();
    EXPECT_FALSE(control_.OpenCurrentTrack(true)) << "an empty list";
}

TEST_F(Playback, PreviousRestartsAfterTwoSeconds) {
    for (bool paused : {false, true}) {
        SetList({u"a.mp3", u"b.mp3"}, 1);
        ASSERT_TRUE(control_.OpenCurrentTrack(!paused));
        // 2500 ms is past the two-second limit, so the entry starts again; the 1500 ms set after
        // the loop is below it and leads to the entry before.
        Player()->position = 2500;
        Player()->calls.clear();
        EXPECT_TRUE(control_.PreviousTrack(true));
        EXPECT_EQ(control_.playlist.current, 1);
        EXPECT_EQ(Player()->calls, (std::vector<std::string>{"Play", "Seek 0"}))
            << "a paused player ignores seeks";
        EXPECT_EQ(Player()->position, 0u);
    }
    Player()->position = 1500;
    EXPECT_TRUE(control_.PreviousTrack(true));
    EXPECT_EQ(control_.playlist.current, 0);

    SetList({u"a.mp3", u"http://radio.example/s"}, 1);
    ASSERT_TRUE(control_.OpenCurrentTrack(true));
    ASSERT_TRUE(control_.GetPlayer()->IsLiveStream());
    EXPECT_TRUE(control_.PreviousTrack(true)) << "a stream always goes back";
    EXPECT_EQ(control_.playlist.current, 0);
}

TEST_F(Playback, OpenSetsUpThePlayer) {
    owner_.settings.eq_levels[3] = -5;
    SetList({u"a.mp3", u"x.wav"}, 0);
    ASSERT_TRUE(control_.OpenCurrentTrack(false));
    EXPECT_FALSE(Player()->playing);
    EXPECT_EQ(Player()->calls, (std::vector<std::string>{"Open"}));
    // The picture of the old entry is dropped before the new one is loaded, and the title line is
    // built last.
    EXPECT_EQ(owner_.calls, (std::vector<std::string>{"DropAlbumArt", "LoadAlbumArt", "LoadStationIcon",
                                                      "BuildTitleLine"}));

    // An entry no player takes stops the old one.
    control_.playlist.current = 1;
    EXPECT_FALSE(control_.OpenCurrentTrack(true));
    EXPECT_EQ(control_.GetPlayer(), nullptr);
}

TEST_F(Playback, EndOfTrack) {
    SetList({u"a.mp3", u"b.mp3"}, 1);
    SetOptions(false, false);
    ASSERT_TRUE(control_.OpenCurrentTrack(true));
    EXPECT_EQ(control_.EndOfTrackStep(), 0u) << "still playing";
    Player()->finished = true;
    EXPECT_EQ(control_.EndOfTrackStep(), uint32_t(REDRAW_ALL));
    // Entry 1 is the last and repeat is off. No exit is asked for, because the sleep timer is not
    // set to the end of the list.
    EXPECT_EQ(control_.GetPlayer(), nullptr) << "the list has ended";
    EXPECT_FALSE(owner_.exit_requested);

    // Repeat on: the list starts again at 0, in a new order with shuffle.
    std::vector<std::u16string> twenty;
    for (int i = 0; i < 20; i++)
        twenty.push_back(u"t" + std::u16string(1, char16_t('a' + i)) + u".mp3");
    SetList(twenty, 19);
    SetOptions(true, true);
    // The order starts as 0 to 19, so position 19 is the last entry and any other value found
    // later proves a new shuffle. The chance that a shuffle of 20 gives the same order again is
    // negligible.
    control_.playlist.play_order.Resize(20);
    for (int i = 0; i < 20; i++)
        control_.playlist.play_order[i] = uint32_t(i);
    ASSERT_TRUE(control_.OpenCurrentTrack(true));
    Player()->finished = true;
    control_.EndOfTrackStep();
    EXPECT_EQ(control_.playlist.current, 0);
    ASSERT_NE(Player(), nullptr);
    EXPECT_TRUE(Player()->playing);
    bool reshuffled = false;
    for (int i = 0; i < 20; i++)
        reshuffled |= control_.playlist.play_order[i] != uint32_t(i);
    EXPECT_TRUE(reshuffled);

    // The sleep timer set to the list's end exits on the last entry, repeat or not.
    control_.playlist.current = 19;
    ASSERT_TRUE(control_.OpenCurrentTrack(true));
    control_.sleep_time = -1;
    Player()->finished = true;
    control_.EndOfTrackStep();
    EXPECT_TRUE(owner_.exit_requested);
    EXPECT_EQ(control_.GetPlayer(), nullptr);
}

TEST_F(Playback, SavedPositionOnlyOnItsEntry) {
    SetList({u"a.mp3", u"b.mp3"}, 1);
    control_.playlist.saved_position = 5000;
    ASSERT_TRUE(control_.PlayCurrent());
    // Play comes before the seek because a paused player ignores seeks.
    EXPECT_EQ(Player()->calls, (std::vector<std::string>{"Open", "Play", "Seek 5000"}));
    EXPECT_EQ(control_.playlist.saved_position, -1) << "used once";

    SetList({u"missing.mp3", u"b.mp3"}, 0);
    // The position is meant for entry 0, which does not open. Playing moves on to entry 1, which
    // must start at its beginning and not 5 seconds in.
    control_.playlist.saved_position = 5000;
    ASSERT_TRUE(control_.PlayCurrent());
    EXPECT_EQ(control_.playlist.current, 1);
    EXPECT_EQ(Player()->calls, (std::vector<std::string>{"Open", "Play"}))
        << "the position belonged to the missing file";
    EXPECT_EQ(control_.playlist.saved_position, -1);

    // Starting paused opens the entry and drops the position.
    owner_.settings.options |= C_settings::OPT_START_WITHOUT_PLAYING;
    SetList({u"a.mp3", u"b.mp3"}, 1);
    control_.playlist.saved_position = 5000;
    control_.StartPlayback();
    EXPECT_EQ(control_.playlist.current, 1);
    EXPECT_EQ(Player()->calls, (std::vector<std::string>{"Open"}));
    EXPECT_EQ(control_.playlist.saved_position, -1);
}

TEST_F(Playback, ShuffleOptionKeepsTheCurrentEntry) {
    std::vector<std::u16string> ten;
    for (int i = 0; i < 10; i++)
        ten.push_back(u"e" + std::u16string(1, char16_t('0' + i)) + u".mp3");
    SetList(ten, 5);
    SetOptions(false, true);
    control_.ApplyShuffleOption();
    ASSERT_EQ(control_.playlist.play_order.Count(), 10);
    // Shuffling may give the current entry a new position, so the check goes through the play
    // order to the index in the list. With shuffle off the order is empty and the position is the
    // index again.
    EXPECT_EQ(control_.playlist.GetCurrentEntryIndex(), 5);
    SetOptions(false, false);
    control_.ApplyShuffleOption();
    EXPECT_TRUE(control_.playlist.play_order.IsEmpty());
    EXPECT_EQ(control_.playlist.current, 5);

    SetList(ten, -1);
    SetOptions(false, true);
    control_.ApplyShuffleOption();
    EXPECT_EQ(control_.playlist.current, -1) << "nothing current, nothing swapped";
    EXPECT_EQ(control_.playlist.play_order.Count(), 10);
}

TEST_F(Playback, VolumeCurveAndFade) {
    SetList({u"a.mp3"}, 0);
    ASSERT_TRUE(control_.OpenCurrentTrack(false));
    struct {
        int32_t volume;
        uint32_t level;
    } cases[] = {{0, 0}, {48, 16099}, {49, 16790}, {50, 17482}, {100, 65536}};
    // The device has enough steps to take the gain alone, so the player stays at 0x10000, full
    // gain. Volume 49 lies midway between its neighbours: (16099 + 17482) / 2 = 16790.5, cut to
    // 16790.
    for (const auto& c : cases) {
        owner_.settings.volume = c.volume;
        control_.ApplyVolume();
        EXPECT_EQ(device_->level_, c.level) << c.volume;
        EXPECT_EQ(Player()->gain, 0x10000);
    }
    // The fade covers the last 20 seconds: 10000 / 20000 of 0x10000 is 0x8000. It goes to the
    // player's gain and leaves the device level to the volume.
    control_.sleep_time = 10000;
    control_.ApplyVolume();
    EXPECT_EQ(Player()->gain, 0x8000) << "half way through the fade";
    control_.sleep_time = 0;

    owner_.settings.volume = 101;
    // 7 is a level that no case above sets, so finding it again shows that a volume beyond 100
    // left the device alone.
    device_->level_ = 7;
    control_.ApplyVolume();
    EXPECT_EQ(device_->level_, 7u) << "never applied";

    // A device with 10 steps: the first step at or above the gain, the player makes up the rest.
    test::C_test_sound_device* coarse = new test::C_test_sound_device(10);
    C_playback_control other(owner_);
    other.SetSoundDevice(coarse);
    coarse->Release();
    other.playlist.AddEntry(control_.playlist.entries[0]);
    other.playlist.current = 0;
    ASSERT_TRUE(other.OpenCurrentTrack(false));
    owner_.settings.volume = 50;
    other.ApplyVolume();
    EXPECT_EQ(coarse->level_, 3u);
    // A step is 65536 / 10 = 6553. The gain 17482 lies between two and three steps, so the device
    // goes to step 3, which is 19659, and the player is turned down to 17482 / 19659, about 0.89.
    EXPECT_EQ(test::LastFakePlayer()->gain, 17482 * 65536 / (3 * 6553));
    owner_.settings.volume = 0;
    other.ApplyVolume();
    // At volume 0 this device stays on its first step, and the player's gain of 0 makes the
    // silence.
    EXPECT_EQ(coarse->level_, 1u);
    EXPECT_EQ(test::LastFakePlayer()->gain, 0);
}

TEST_F(Playback, SleepTimerCountsDownWhilePlaying) {
    SetList({u"a.mp3"}, 0);
    ASSERT_TRUE(control_.OpenCurrentTrack(false));
    control_.sleep_time = 21000;
    EXPECT_FALSE(control_.SleepCountdown(100));
    EXPECT_EQ(control_.sleep_time, 21000) << "paused";
    // Set on the fake directly: the countdown looks at whether the player plays, not at how it was
    // started.
    Player()->playing = true;
    std::vector<int32_t> fades;
    // The countdown returns true when the time has run out and the exit is requested, which ends
    // the loop. The fade step is called after it, so it sees the time already lowered for this
    // frame.
    while (!control_.SleepCountdown(100)) {
        if (control_.SleepFadeStep(100))
            fades.push_back(control_.sleep_time);
    }
    EXPECT_TRUE(owner_.exit_requested);
    // Once at each 1024-ms mark below 20 s.
    EXPECT_EQ(fades.size(), 19u);
    // The last fade happens at 1000 ms: 1000 / 20000 x 65536 = 3276, below 0x1000 = 4096.
    EXPECT_LT(Player()->gain, 0x1000);
}

TEST_F(Playback, SeekByHolding) {
    SetList({u"a.mp3"}, 0);
    ASSERT_TRUE(control_.OpenCurrentTrack(false));
    // A three-hour track left 2 h 20 min in: ms x 256 is past 32 bits.
    const uint32_t start = (2 * 60 + 20) * 60 * 1000;
    Player()->duration = 3 * 3600 * 1000;
    Player()->position = start;
    // The preview is kept in 1/256 ms. The start is 8400000 ms, and times 256 that is 2150400000,
    // above the largest signed 32-bit value, so the product needs 64 bits.
    int64_t expected = int64_t(start) * 256;
    for (int frame = 0; frame < 10; frame++) {
        EXPECT_EQ(control_.SeekByHolding(C_display::HELD_RIGHT, 100), uint32_t(REDRAW_PROGRESS_AND_TIME));
        // The speed starts at 500/256, about two milliseconds of track for each millisecond held,
        // and rises by 3000 for every 100-ms frame. Ten frames add 500 x 1000 + 3000 x 45 x 100 =
        // 14000000, which is 54687 ms.
        expected += int64_t(500 + 3000 * frame) * 100;
        EXPECT_EQ(control_.seek_preview, expected) << frame;
    }
    Player()->calls.clear();
    EXPECT_EQ(control_.SeekByHolding(0, 100), uint32_t(REDRAW_PLAY_BUTTON)) << "resumes the paused player";
    // The real seek comes when the button is released. Resume goes first, since the paused player
    // would ignore the seek.
    EXPECT_EQ(Player()->calls,
              (std::vector<std::string>{"Resume", "Seek " + std::to_string(expected / 256)}));
    EXPECT_EQ(expected / 256 - start, 54687) << "about a minute for a second held";
    EXPECT_EQ(control_.seek_preview, -1);

    // Left stops at 0; right at the end.
    Player()->position = 100;
    control_.SeekByHolding(C_display::HELD_LEFT, 100);
    // The first frame moves 500 x 100 / 256 = 195 ms, more than the 100 ms there are, so the
    // preview stops at 0. The right end is tested the same way with 10 ms left.
    EXPECT_EQ(control_.seek_preview, 0);
    // Releasing ends the hold, so the next one starts from the player's position at the first
    // speed again.
    control_.SeekByHolding(0, 100);
    Player()->position = Player()->duration - 10;
    control_.SeekByHolding(C_display::HELD_RIGHT, 100);
    EXPECT_EQ(control_.seek_preview, int64_t(Player()->duration) * 256);
    control_.SeekByHolding(0, 100);

    // Nothing to seek in: a track of unknown length or a stream.
    Player()->duration = 0;
    Player()->calls.clear();
    EXPECT_EQ(control_.SeekByHolding(C_display::HELD_RIGHT, 100), 0u);
    // No preview was begun, so the release has nothing to carry out and the player gets no call.
    EXPECT_EQ(control_.SeekByHolding(0, 100), 0u);
    EXPECT_TRUE(Player()->calls.empty());
    SetList({u"http://radio.example/s"}, 0);
    ASSERT_TRUE(control_.OpenCurrentTrack(true));
    EXPECT_EQ(control_.SeekByHolding(C_display::HELD_LEFT, 100), 0u);
    EXPECT_EQ(control_.seek_preview, -1);
}

TEST_F(Playback, VolumeKeys) {
    SetList({u"a.mp3"}, 0);
    ASSERT_TRUE(control_.OpenCurrentTrack(false));
    owner_.settings.volume = 99;
    EXPECT_TRUE(control_.VolumeKeys(KEY_VOLUME_UP, 0, 30, false));
    // A key press moves the volume by 2: 99 becomes 101 and is cut to 100, and the press down
    // below gives 98.
    EXPECT_EQ(owner_.settings.volume, 100);
    EXPECT_EQ(control_.volume_display_time, 970) << "shown for 1000 ms from this frame on";
    EXPECT_FALSE(control_.VolumeKeys(KEY_VOLUME_UP, 0, 30, false)) << "at the top already";
    EXPECT_TRUE(control_.VolumeKeys(KEY_VOLUME_DOWN, 0, 30, false));
    EXPECT_EQ(owner_.settings.volume, 98);

    // Held: 10 steps a second at first, faster by 5 raw units per ms held.
    owner_.settings.volume = 0;
    // volume_display holds the volume with its fraction, which settings.volume drops. Both are
    // reset, or the old value would add to the sum below.
    control_.volume_display = C_fixed(0);
    int32_t raw = 0;
    for (int frame = 0; frame < 10; frame++) {
        EXPECT_TRUE(control_.VolumeKeys(0, C_display::HELD_UP, 100, false));
        // In 16.16 units, 660 for each millisecond is about 10 steps a second, and each 100-ms
        // frame adds 500 to it. After ten frames the sum is 2910000, which is 44.4, so the volume
        // is 44.
        raw += 100 * (660 + 500 * frame);
    }
    EXPECT_EQ(control_.volume_display.Raw(), raw);
    EXPECT_EQ(owner_.settings.volume, raw >> 16);
    // The curve has an entry for every fourth volume, so 44 falls exactly on entry 11 and nothing
    // is interpolated.
    EXPECT_EQ(device_->level_, uint32_t(C_playback_control::kVolumeCurve[11])) << "volume 44";

    // Up and down count only on the main screen; the volume buttons everywhere.
    int32_t before = owner_.settings.volume;
    // A frame with nothing held ends the hold, so the speed gained above does not carry over.
    control_.VolumeKeys(0, 0, 100, true); // released
    EXPECT_FALSE(control_.VolumeKeys(0, C_display::HELD_UP, 100, true));
    EXPECT_EQ(owner_.settings.volume, before);
    EXPECT_TRUE(control_.VolumeKeys(0, HELD_VOLUME_DOWN, 100, true));
    EXPECT_LT(owner_.settings.volume, before);

    // Released: the number disappears after its time.
    int shown = 0;
    // Nine idle frames return false and the tenth returns true, as the number has gone and the
    // screen must be drawn again.
    while (!control_.VolumeKeys(0, 0, 100, false))
        shown++;
    EXPECT_EQ(shown, 9);
    EXPECT_EQ(control_.volume_display_time, 0);
}

TEST(HoldRepeat, TwoControls) {
    // The colour-scheme sliders: 50 a second, faster by 10 a second up to 200. The speed grows
    // every frame, so the first second gives 5 or 6 a frame.
    C_hold_state s;
    std::vector<int32_t> steps;
    for (int frame = 0; frame < 10; frame++)
        steps.push_back(HoldRepeatSteps(s, true, 100, 50, 200, 10));
    // The fraction of a step is carried from frame to frame. The rates of 50, 51, 52 and so on a
    // second give running sums of 5.0, 10.1, 15.3, 20.6 and 26.0, so the fifth frame is the first
    // to give 6.
    EXPECT_EQ(steps, (std::vector<int32_t>{5, 5, 5, 5, 6, 5, 6, 5, 6, 6}));
    for (int frame = 0; frame < 10; frame++)
        HoldRepeatSteps(s, true, 100, 50, 200, 10);
    // The speed field holds what has been gained over the starting rate: 10 a second for two
    // seconds.
    EXPECT_EQ(s.speed, 20);
    int32_t second = 0;
    for (int frame = 0; frame < 10; frame++)
        second += HoldRepeatSteps(s, true, 100, 50, 200, 10);
    EXPECT_NEAR(second, 75, 5) << "70 a second, rising";
    for (int frame = 0; frame < 300; frame++)
        HoldRepeatSteps(s, true, 100, 50, 200, 10);
    // 33 seconds of holding would give 330; the field stops at the limit.
    EXPECT_EQ(s.speed, 200);
    // Letting go gives no steps and clears the speed, so the next hold begins slowly again.
    EXPECT_EQ(HoldRepeatSteps(s, false, 100, 50, 200, 10), 0);
    EXPECT_EQ(s.speed, 0);

    // The lyrics screen: 300 steps in the first 100-ms frame, 10 more in each further one.
    C_hold_state l;
    for (int frame = 0; frame < 5; frame++)
        EXPECT_EQ(HoldRepeatSteps(l, true, 100, 3000, 30000, 1000), 300 + 10 * frame) << frame;
}

// Playback on the real players over a device on the fake driver.
struct C_real_rig {
    // Builds a stereo device at 44100 Hz on the fake driver. The members are complete when this
    // body runs, so the driver can be passed by address. The control takes its own reference and
    // the first one is released.
    C_real_rig() {
        C_sound_device* device = CreateSoundDevice(44100, 2, SOUND_DEVICE_WRITERS_OWN_BUFFER, &driver);
        control.SetSoundDevice(device);
        device->Release();
    }
    // Takes the full device path or address, without the prefix that SetList adds.
    void Add(const std::u16string& path) {
        C_playlist_entry e;
        e.path = W(path);
        control.playlist.AddEntry(e);
    }

    C_recording_owner owner;
    // Declared before the control, so it is destroyed after the control has let go of the device
    // that uses it.
    C_sound_driver_fake driver;
    C_playback_control control{owner};
};

// "\Music" with a.mp3, b.ogg and c.mod, a damaged bad.xm and an x.wav no player takes.
void MakeMusic(const test::ScopedProgramDir& dirs) {
    fs::path music = dirs.Root() / "Music";
    fs::create_directories(music);
    fs::copy_file(codec_test::Fixture("cbr.mp3"), music / "a.mp3");
    fs::copy_file(codec_test::Fixture("mix.ogg"), music / "b.ogg");
    fs::copy_file(module_test::FixtureDir() / "mod_basic.mod", music / "c.mod");
    // The extension leads to the module player, and the contents make its open fail. x.wav
    // differs: its extension already finds no player.
    std::ofstream(music / "bad.xm") << "not a module";
    std::ofstream(music / "x.wav") << "RIFF";
}

// Next and previous with repeat and shuffle from the first, a middle and the last entry: missing,
// damaged and unplayable files are passed over.
TEST(PlaybackRealPlayers, NextAndPreviousSkipWhatDoesNotOpen) {
    test::ScopedProgramDir dirs(true);
    MakeMusic(dirs);
    C_real_rig rig;
    C_playback_control& control_ = rig.control;
    // Positions 0, 2 and 4 play; 1, 3 and 5 do not. Next from 0 therefore lands on 2, and previous
    // from 5 on 4. Previous from 0 fails even with repeat on: the list wraps forwards but not
    // backwards.
    const std::vector<std::u16string> list = {u"a.mp3", u"missing.mp3", u"b.ogg",
                                              u"x.wav", u"c.mod",       u"bad.xm"};
    struct {
        const char* name;
        bool next;
        int32_t from;
        bool repeat;
        bool result;
        int32_t to; // position afterwards (after a new shuffled round: any entry that plays)
    } cases[] = {
        {"next first", true, 0, false, true, 2},
        {"next middle", true, 2, false, true, 4},
        {"next last, no repeat", true, 5, false, false, 5},
        {"next last, repeat", true, 5, true, true, 0},
        {"previous first", false, 0, true, false, 0},
        {"previous middle", false, 2, false, true, 0},
        {"previous last", false, 5, true, true, 4},
    };
    for (bool shuffle : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (shuffle ? ", shuffle" : ""));
            // Each case starts without a player and with a fresh list, so nothing is left from the
            // case before.
            rig.control.Stop();
            rig.control.playlist.Clear();
            for (const std::u16string& name : list)
                rig.Add(u"\\Music\\" + name);
            rig.control.playlist.current = c.from;
            uint32_t& options = rig.owner.settings.options;
            options &= ~uint32_t(C_settings::OPT_REPEAT | C_settings::OPT_SHUFFLE);
            options |= (c.repeat ? C_settings::OPT_REPEAT : 0u) | (shuffle ? C_settings::OPT_SHUFFLE : 0u);
            // A shuffled list holding the list order, so that positions stay readable until a
            // new round reshuffles it.
            if (shuffle) {
                control_.playlist.play_order.Resize(int(list.size()));
                for (int i = 0; i < int(list.size()); i++)
                    control_.playlist.play_order[i] = uint32_t(i);
            }
            bool r = c.next ? control_.NextTrack(true) : control_.PreviousTrack(false);
            EXPECT_EQ(r, c.result);
            // Of the cases, just the wrap at the end of the list with repeat meets this condition.
            // It reshuffles, so position 0 can hold any playable file, and the name is checked
            // instead of the position. substr(7) cuts off \Music\.
            if (shuffle && c.to == 0 && c.next) {
                std::u16string name = U(control_.playlist.GetCurrentEntry().path).substr(7);
                EXPECT_TRUE(name == u"a.mp3" || name == u"b.ogg" || name == u"c.mod")
                    << std::string(name.begin(), name.end());
            } else {
                EXPECT_EQ(control_.playlist.current, c.to);
            }
            if (c.result) {
                ASSERT_NE(control_.GetPlayer(), nullptr);
                EXPECT_TRUE(control_.GetPlayer()->IsPlaying());
            }
        }
    }
}

// The real players: each kind opens by its extension, missing and damaged files are passed over.
TEST(PlaybackRealPlayers, OpenEachKind) {
    test::ScopedProgramDir dirs(true);
    MakeMusic(dirs);
    C_real_rig rig;
    // With repeat on, the loop below would go round the list without end.
    rig.owner.settings.options &= ~uint32_t(C_settings::OPT_REPEAT | C_settings::OPT_SHUFFLE);
    C_playback_control& control = rig.control;
    {
        for (const char16_t* name :
             {u"missing.mp3", u"a.mp3", u"bad.xm", u"b.ogg", u"x.wav", u"c.mod", u"missing.ogg"})
            rig.Add(std::u16string(u"\\Music\\") + name);
        std::vector<int32_t> opened;
        std::vector<int> kinds;
        // The last entry, missing.ogg, fails with nothing after it, so the call returns false and
        // the loop ends with no player left.
        while (control.NextTrack(false)) {
            opened.push_back(control.playlist.current);
            kinds.push_back(control.GetPlayer()->GetKind());
        }
        EXPECT_EQ(opened, (std::vector<int32_t>{1, 3, 5}));
        EXPECT_EQ(kinds, (std::vector<int>{AUDIO_PLAYER_MP3, AUDIO_PLAYER_OGG, AUDIO_PLAYER_MODULE}));
        EXPECT_EQ(control.GetPlayer(), nullptr) << "the last entry failed";
    }
}

// An MP3 whose Xing frame claims three hours: the preview goes past 2 h 19 min, where ms x 256
// leaves 32 bits, and stops at the end.
TEST(PlaybackRealPlayers, SeekPreviewOfAThreeHourTrack) {
    test::ScopedProgramDir dirs(true);
    std::string bytes = codec_test::ReadFile(codec_test::Fixture("vbr.mp3"));
    size_t xing = bytes.find("Xing");
    // Also catches a tag that was not found, since npos is far above 200.
    ASSERT_LT(xing, 200u);
    ASSERT_TRUE(bytes[xing + 7] & 1) << "the frame count is there";
    const uint32_t frames = 420000; // 420000 x 1152 / 44100 s = 3 h 2 min
    // The count follows the tag and the four flag bytes, highest byte first: 420000 is written as
    // 00 06 68 A0.
    for (int i = 0; i < 4; i++)
        bytes[xing + 8 + size_t(i)] = char(frames >> (24 - 8 * i));
    codec_test::WriteFile(dirs.Root() / "long.mp3", bytes);

    C_real_rig rig;
    C_playback_control& control = rig.control;
    rig.Add(u"\\long.mp3");
    control.playlist.current = 0;
    ASSERT_TRUE(control.OpenCurrentTrack(false));
    C_audio_player* player = control.GetPlayer();
    // The duration can still be 0 right after opening, so the test waits for it before calculating
    // with it.
    test::C_disk_output::WaitUntil([&] { return player->GetDuration() != 0; });
    const uint32_t duration = player->GetDuration();
    ASSERT_NEAR(double(duration), double(frames) * 1152 * 1000 / 44100, 1000.0);

    const int64_t past_32_bits = int64_t(139) * 60 * 1000 * 256; // 2 h 19 min
    bool passed = false;
    for (int frame = 0; frame < 5000 && control.seek_preview < int64_t(duration) * 256; frame++) {
        control.SeekByHolding(C_display::HELD_RIGHT, 100);
        passed |= control.seek_preview > past_32_bits;
        // A preview that wrapped round in signed 32 bits would turn negative, and this stops at
        // the frame where it happens.
        ASSERT_GE(control.seek_preview, 0) << frame;
    }
    EXPECT_TRUE(passed);
    EXPECT_EQ(control.seek_preview, int64_t(duration) * 256);
    // The track was opened paused, so releasing the button both seeks and starts it.
    EXPECT_EQ(control.SeekByHolding(0, 100), uint32_t(REDRAW_PLAY_BUTTON));
    EXPECT_TRUE(player->IsPlaying());
}

// A stream from the ICY server stopped after the list was replaced: its lyrics file in the temporary
// folder goes, the lyrics beside the new entry's track stay.
TEST(PlaybackRealPlayers, StoppedStreamKeepsTheUsersLyrics) {
    test::TempDir log_dir;
    test::LocalServer server(
        {"/usr/bin/python3", std::string(TUNELOFT_TEST_SOURCE_DIR) + "/audio/icy_server.py",
         codec_test::Fixture("cbr.mp3").string(), codec_test::Fixture("mix.ogg").string(),
         (log_dir.Path() / "requests.log").string()});
    ASSERT_NE(server.Port(), 0) << "the ICY server did not start";
    test::ScopedProgramDir dirs(true);
    fs::path tmp = dirs.ProgramDir() / "Melodeck" / "tmp";
    fs::create_directories(tmp);
    fs::create_directories(dirs.Root() / "Music");
    std::ofstream(dirs.Root() / "Music" / "song.lrc") << "[00:01]mine\n";
    C_real_rig rig;
    C_playback_control& control = rig.control;
    std::string url = server.Url("/meta");
    rig.Add(std::u16string(url.begin(), url.end()));
    control.playlist.current = 0;
    ASSERT_TRUE(control.OpenCurrentTrack(true));
    // The cast relies on the http address having opened the stream player; the next line checks
    // that it is live.
    auto* stream = static_cast<C_net_stream_player*>(control.GetPlayer());
    ASSERT_TRUE(stream->IsLiveStream());
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The test has to do the work of the program's loop: Tick moves the stream on, CompleteNext
    // lets the fake driver finish a buffer, and the short sleep gives the server time to send.
    // After 30 seconds the loop gives up, and the check below reports the state.
    while (stream->GetStreamState() != STREAM_PLAYING && std::chrono::steady_clock::now() < until) {
        stream->Tick(33);
        rig.driver.CompleteNext();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(stream->GetStreamState(), STREAM_PLAYING);
    std::ofstream(tmp / "net_radio.lrc") << "[00:01]radio\n"; // as the lyrics screen keeps it

    // The list changes while the stream is still the open player. The current entry is now a local
    // track, so Stop has to go by the player it is closing, or it would take the wrong lyrics
    // file.
    control.playlist.Clear();
    rig.Add(u"\\Music\\song.mp3");
    control.playlist.current = 0;
    // Set by hand to show that Stop puts the preview back to -1.
    control.seek_preview = 1000;
    control.Stop();
    EXPECT_FALSE(fs::exists(tmp / "net_radio.lrc"));
    EXPECT_TRUE(fs::exists(dirs.Root() / "Music" / "song.lrc"));
    EXPECT_EQ(control.GetPlayer(), nullptr);
    EXPECT_EQ(control.seek_preview, -1);
    EXPECT_EQ(control.progress_knob_position, -1);
}

// A 1 kHz sine through the whole path to SDL's disk driver: volume 50 against 100 gives the curve's
// ratio.
TEST(PlaybackRealPlayers, VolumeCurveReachesTheOutput) {
    test::ScopedProgramDir dirs(true);
    fs::path music = dirs.Root() / "Music";
    fs::create_directories(music);
    std::string cmd = "cd '" + music.string() +
                      "' && sox -n -r 44100 -c 2 -b 16 sine.wav synth 4 sine 1000 vol 0.5 && "
                      "lame --quiet -b 192 sine.wav sine.mp3";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    auto rms = [&](int32_t volume) {
        test::C_disk_output output;
        // About real time, so that the decoder keeps up.
        test::C_scoped_env pace;
        // Set before playback starts, because SDL reads the variable when it opens its disk
        // device.
        pace.Set("SDL_DISKAUDIODELAY", "20");
        C_recording_owner owner;
        owner.settings.volume = volume;
        {
            C_playback_control control(owner);
            C_playlist_entry e;
            e.path = W(u"\\Music\\sine.mp3");
            control.playlist.AddEntry(e);
            EXPECT_TRUE(control.PlayCurrent());
            test::C_disk_output::WaitUntil([&] {
                // Three of the four seconds are enough; the second condition ends the wait if the
                // track is over sooner.
                return control.GetPlayer()->GetPosition() >= 3000 || control.GetPlayer()->IsFinished();
            });
        }
        // Over the windows of 0.05 s without a gap (the start is primed silence, underruns are padded).
        std::vector<int16_t> samples = output.Samples();
        double sum = 0;
        size_t count = 0;
        // 4410 samples are 2205 stereo frames, 0.05 s at 44100 Hz. A last, incomplete window is
        // left out.
        for (size_t w = 0; w + 4410 <= samples.size(); w += 4410) {
            double ws = 0;
            int zeros = 0, longest_zeros = 0;
            for (size_t i = w; i < w + 4410; i++) {
                ws += double(samples[i]) * samples[i];
                zeros = samples[i] == 0 ? zeros + 1 : 0;
                longest_zeros = std::max(longest_zeros, zeros);
            }
            // A 1 kHz tone crosses zero quickly, so 16 zero samples in a row are padding and not
            // sound. The second condition drops windows with an RMS of 100 or less. At volume 50
            // the tone has an RMS of about 3000, far above that.
            if (longest_zeros < 16 && ws / 4410 > 100.0 * 100.0) {
                sum += ws;
                count += 4410;
            }
        }
        EXPECT_GT(count, 2u * 44100) << "a second of sound at least, volume " << volume;
        // Returns 0 when no window qualified, which avoids a division by zero and fails the check
        // on full below.
        return count ? std::sqrt(sum / double(count)) : 0.0;
    };
    double full = rms(100), half = rms(50);
    ASSERT_GT(full, 0.0);
    // The ratio is about 0.267, and 3 percent of it is allowed for MP3 coding and rounding.
    EXPECT_NEAR(half / full, 17482.0 / 65536.0, 0.03 * 17482.0 / 65536.0);
}

} // namespace
