// The mini player in the real program through the runner: minimising opens it in a second window
// whose taps and drags drive the player, its place is kept in config.bin, and a double tap or a
// close request brings the main window back.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/end_to_end_support.h"
#include "support/app_runner.h"
#include "support/golden.h"
#include "support/host_tools.h"
#include "ui/settings.h"

namespace {

using namespace e2e;

constexpr auto kBound = std::chrono::seconds(120);

// Places inside the panel at 240 x 320 (mini-window pixels): the arrows, the play area, and a spot
// of the title, outside every button.
constexpr int kNextX = 107, kPreviousX = 46, kPlayX = 77, kButtonsY = 23;
constexpr int kTitleX = 50, kTitleY = 8;

class MiniPlayerEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        if (!test::C_app_runner::Available())
            GTEST_SKIP() << "the program or its data package is not built";
        ASSERT_EQ(test::MissingPrograms({{"sox", "sox"}, {"lame", "lame"}}), "");
    }

    // Tagged MP3 files made by lame in the runner's media folder: names, seconds, artist, title.
    struct C_track {
        const char* name;
        int seconds;
        const char* artist;
        const char* title;
    };
    std::vector<fs::path> MakeTracks(test::C_app_runner& runner, const std::vector<C_track>& tracks) {
        const fs::path media = runner.Root() / "media";
        fs::create_directories(media);
        std::vector<fs::path> paths;
        for (const C_track& t : tracks) {
            const std::string cmd = "cd '" + media.string() + "' && sox -n -r 44100 -c 2 -b 16 t.wav synth " +
                                    std::to_string(t.seconds) +
                                    " sine 440 vol 0.5 && lame --quiet -b 128 --ta '" + t.artist +
                                    "' --tt '" + t.title + "' t.wav '" + t.name + "' && rm t.wav";
            EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
            paths.push_back(media / t.name);
        }
        return paths;
    }
    // The two 16-bit fields of the mini window's place in config.bin.
    static void StoredPlace(const std::string& config, int& x, int& y) {
        int16_t v[2] = {0, 0};
        ASSERT_GE(config.size(), 1112u);
        std::memcpy(v, config.data() + 1108, sizeof v);
        x = v[0];
        y = v[1];
    }
};

TEST_F(MiniPlayerEndToEnd, MinimisedPanelDrivesThePlayerMovesAndComesBack) {
    test::C_app_runner runner;
    const auto files = MakeTracks(runner, {{"one.mp3", 20, "First Artist", "Opening"},
                                           {"two.mp3", 20, "Second Artist", "Middle"},
                                           {"three.mp3", 20, "Third", "Closing"}});
    runner.SetConfig(
        ConfigWithOptions(C_settings::OPT_MINI_PLAYER_IN_BACKGROUND | C_settings::OPT_START_WITHOUT_PLAYING));
    runner.SetPlaylist(ListOf(files, 0));
    const std::string n = std::to_string(kNextX), p = std::to_string(kPreviousX),
                      play = std::to_string(kPlayX), b = std::to_string(kButtonsY);
    runner.SetScript(
        "@5 snap before.png\n@6 minimize\n@20 snap panel.png mini\n@20 dump start.txt\n"
        "@21 tap " +
        n + " " + b +
        " mini\n@35 dump next.txt\n@35 snap next.png mini\n"
        "@36 tap " +
        p + " " + b +
        " mini\n@50 dump previous.txt\n"
        "@51 tap " +
        play + " " + b +
        " mini\n@58 dump paused0.txt\n@65 dump paused.txt\n"
        "@66 tap " +
        play + " " + b +
        " mini\n@95 dump playing.txt\n"
        "@96 pen down 50 8 mini\n@97 pen move 70 3 mini\n@98 pen up 70 3 mini\n@105 dump moved.txt\n"
        "@106 tap 50 8 mini double\n@125 dump restored.txt\n@125 snap after.png\n"
        "@126 tap " +
        play + " " + b + " mini\n@140 dump gone.txt\n@141 quit\n");
    test::C_app_result r = runner.Run(kBound);
    ASSERT_EQ(r.exit_code, 0) << r.error_output;
    EXPECT_FALSE(r.HasError());

    const std::string& start = r.dumps["start.txt"];
    EXPECT_EQ(Field(start, "screen"), "0") << start;
    EXPECT_EQ(Field(start, "active"), "0") << start;
    // First use: near the bottom right of the desktop, then clamped so a quarter stays on it.
    const std::string place = Field(start, "mini");
    ASSERT_FALSE(place.empty()) << start;

    std::vector<uint16_t> pixels;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(r.Snapshot("panel.png", pixels, w, h));
    test::ExpectGolden("app/mini_player_panel", pixels.data(), w, h);
    std::vector<uint16_t> next_pixels;
    ASSERT_TRUE(r.Snapshot("next.png", next_pixels, w, h));
    EXPECT_NE(pixels, next_pixels) << "the counter and the title changed";

    EXPECT_EQ(Field(r.dumps["start.txt"], "player"), "paused") << r.dumps["start.txt"];
    EXPECT_EQ(Field(r.dumps["next.txt"], "current"), "1") << r.dumps["next.txt"];
    // The arrows start the entry they move to.
    EXPECT_EQ(Field(r.dumps["previous.txt"], "current"), "0") << r.dumps["previous.txt"];
    EXPECT_EQ(Field(r.dumps["previous.txt"], "player"), "playing") << r.dumps["previous.txt"];
    EXPECT_EQ(Field(r.dumps["paused.txt"], "player"), "paused") << r.dumps["paused.txt"];
    EXPECT_EQ(Position(r.dumps["paused0.txt"]), Position(r.dumps["paused.txt"])) << "it stands still";
    EXPECT_EQ(Field(r.dumps["playing.txt"], "player"), "playing") << r.dumps["playing.txt"];
    EXPECT_FALSE(AllSilent(r.samples)) << "the tap on the play area was heard";

    // The drag moved the window by the pen's way.
    const std::string moved = Field(r.dumps["moved.txt"], "mini");
    const int x0 = std::stoi(place), y0 = std::stoi(place.substr(place.find(',') + 1));
    const int x1 = std::stoi(moved), y1 = std::stoi(moved.substr(moved.find(',') + 1));
    EXPECT_EQ(x1, x0 + 20) << moved;
    EXPECT_EQ(y1, y0 - 5) << moved;

    const std::string& restored = r.dumps["restored.txt"];
    EXPECT_EQ(Field(restored, "screen"), "-1") << restored;
    EXPECT_EQ(Field(restored, "active"), "1") << restored;
    EXPECT_EQ(Field(restored, "mini"), "") << restored;
    std::vector<uint16_t> before, after;
    ASSERT_TRUE(r.Snapshot("before.png", before, w, h));
    ASSERT_TRUE(r.Snapshot("after.png", after, w, h));
    // The title band is what stands still on the main screen (time and visualiser move on).
    const size_t band = size_t(w) * 16;
    ASSERT_GE(before.size(), band);
    ASSERT_EQ(before.size(), after.size());
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + band, after.begin()))
        << "the main screen was drawn again over the panel";
    // The tap for the gone window did not reach the player or the main screen.
    EXPECT_EQ(Field(r.dumps["gone.txt"], "player"), "playing") << r.dumps["gone.txt"];

    int sx = 0, sy = 0;
    StoredPlace(r.files["Melodeck/config.bin"], sx, sy);
    EXPECT_EQ(sx, x1);
    EXPECT_EQ(sy, y1);

    // The next start shows the window at the stored place.
    runner.SetScript("@5 minimize\n@20 dump again.txt\n@21 close mini\n@35 dump closed.txt\n@36 quit\n");
    test::C_app_result again = runner.Run(kBound);
    ASSERT_EQ(again.exit_code, 0) << again.error_output;
    EXPECT_EQ(Field(again.dumps["again.txt"], "mini"), moved) << again.dumps["again.txt"];
    // A close request on the mini window restores the main window as a double tap does.
    const std::string& closed = again.dumps["closed.txt"];
    EXPECT_EQ(Field(closed, "screen"), "-1") << closed;
    EXPECT_EQ(Field(closed, "active"), "1") << closed;
    EXPECT_EQ(Field(closed, "mini"), "") << closed;
}

TEST_F(MiniPlayerEndToEnd, TrackEndingInTheBackgroundRebuildsThePanel) {
    test::C_app_runner runner;
    const auto files =
        MakeTracks(runner, {{"short.mp3", 3, "Brief", "Short"}, {"long.mp3", 30, "Later", "Long"}});
    runner.SetConfig(ConfigWithOptions(C_settings::OPT_MINI_PLAYER_IN_BACKGROUND));
    runner.SetPlaylist(ListOf(files, 0));
    // The first track ends within a few seconds; the frames give it ample time.
    runner.SetScript("@2 minimize\n@8 snap first.png mini\n@8 dump first.txt\n@300 snap second.png mini\n"
                     "@300 dump second.txt\n@301 quit\n");
    test::C_app_result r = runner.Run(kBound);
    ASSERT_EQ(r.exit_code, 0) << r.error_output;
    EXPECT_EQ(Field(r.dumps["first.txt"], "current"), "0") << r.dumps["first.txt"];
    EXPECT_EQ(Field(r.dumps["second.txt"], "current"), "1") << r.dumps["second.txt"];
    EXPECT_EQ(Field(r.dumps["second.txt"], "screen"), "0") << r.dumps["second.txt"];
    std::vector<uint16_t> first, second;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(r.Snapshot("first.png", first, w, h));
    ASSERT_TRUE(r.Snapshot("second.png", second, w, h));
    EXPECT_NE(first, second);
}

TEST_F(MiniPlayerEndToEnd, WithoutTheOptionNoSecondWindow) {
    test::C_app_runner runner;
    const auto files = MakeTracks(runner, {{"one.mp3", 5, "A", "B"}});
    runner.SetConfig(
        ConfigWithOptions(C_settings::OPT_START_WITHOUT_PLAYING, C_settings::OPT_MINI_PLAYER_IN_BACKGROUND));
    runner.SetPlaylist(ListOf(files, 0));
    runner.SetScript("@5 minimize\n@20 dump d.txt\n@21 quit\n");
    test::C_app_result r = runner.Run(kBound);
    ASSERT_EQ(r.exit_code, 0) << r.error_output;
    EXPECT_EQ(Field(r.dumps["d.txt"], "active"), "0") << r.dumps["d.txt"];
    EXPECT_EQ(Field(r.dumps["d.txt"], "screen"), "-1") << r.dumps["d.txt"];
    EXPECT_EQ(Field(r.dumps["d.txt"], "mini"), "") << r.dumps["d.txt"];
}

} // namespace
