// The main screen, its menu and the colour scheme screen in the real program: pictures of time-free
// states (option 0x4000 opens the entry without playing), and the keys and taps that change state.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "audio/codec_test_support.h"
#include "support/app_runner.h"
#include "support/golden.h"
#include "support/local_server.h"
#include "support/temp_dir.h"
#include "ui/settings.h"
#include "ui/theme_colour.h"

namespace {

namespace fs = std::filesystem;

// Upper limit on one run. A program that never reaches the end of its script comes back as
// timed_out instead of hanging the suite.
constexpr auto kBound = std::chrono::seconds(120);

// Builds the content of a settings file. The colours are pinned to preset 0, so the goldens
// compare against one fixed scheme whatever SetDefaults picks.
std::string Config(uint32_t options) {
    C_settings s;
    s.SetDefaults();
    for (int i = 0; i < C_settings::kNumColours; i++)
        s.colours[i] = {kColourPresets[0].entries[i][0], kColourPresets[0].entries[i][1],
                        kColourPresets[0].entries[i][2], 0};
    // The bits are added to the defaults, not put in their place. Without the start option
    // playback would begin and the time in the pictures would depend on the speed of the machine.
    s.options |= options | C_settings::OPT_START_WITHOUT_PLAYING;
    // The raw bytes of the struct are the file format, so the test and the program must be built
    // with the same C_settings layout.
    return std::string(reinterpret_cast<const char*>(&s), sizeof s);
}

// current is a zero-based index into files: 2 makes the third path the current entry.
std::string ListOf(const std::vector<fs::path>& files, int current) {
    std::string text = "#EXTM3U\n";
    for (const auto& f : files)
        text += f.string() + "\n";
    text += "#CURRINDEX: " + std::to_string(current) + "\n";
    return text;
}

using app_test::DumpField;

class MainScreenEndToEnd : public testing::Test {
protected:
    // A skip in SetUp also keeps the test body from running.
    void SetUp() override {
        if (!test::C_app_runner::Available())
            GTEST_SKIP() << "the program or its data package is not built";
    }

    // Runs the script and compares each snapshot with its golden.
    test::C_app_result RunAndCompare(const std::string& script, const std::vector<std::string>& snaps) {
        runner_.SetScript(script);
        test::C_app_result r = runner_.Run(kBound);
        // EXPECT, not ASSERT: the fatal form returns without a value and does not compile in a
        // function that returns a result.
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0) << r.error_output;
        for (const auto& name : snaps) {
            std::vector<uint16_t> pixels;
            int32_t w = 0, h = 0;
            if (!r.Snapshot(name + ".png", pixels, w, h)) {
                // A missing picture fails the test, but the remaining snapshots are still
                // compared.
                ADD_FAILURE() << "no snapshot " << name;
                continue;
            }
            test::ExpectGolden("app/" + name, pixels.data(), w, h);
        }
        return r;
    }

    // GoogleTest builds a new fixture for each test, so settings, playlist and script set here do
    // not reach the next one.
    test::C_app_runner runner_;
};

TEST_F(MainScreenEndToEnd, EmptyList) {
    runner_.SetConfig(Config(0));
    RunAndCompare("@4 snap main_empty.png\n@5 quit\n", {"main_empty"});
}

TEST_F(MainScreenEndToEnd, Mp3WithArtSmallAndBig) {
    runner_.SetConfig(Config(0));
    runner_.SetPlaylist(ListOf(runner_.AddDemoMedia(), 0));
    // Four frames lie between the resize and the second picture, which leaves time for the new
    // layout to be drawn.
    RunAndCompare("@4 snap main_mp3.png\n@5 resize 480 640\n@9 snap main_mp3_big.png\n@10 quit\n",
                  {"main_mp3", "main_mp3_big"});
}

TEST_F(MainScreenEndToEnd, OggRemainingTimeWithRepeatAndShuffle) {
    runner_.SetConfig(Config(C_settings::OPT_SHOW_REMAINING_TIME | C_settings::OPT_REPEAT));
    // The Ogg file alone, so that shuffling leaves one order.
    runner_.SetPlaylist(ListOf({runner_.AddDemoMedia()[1]}, 0));
    // Repeat comes from the settings file, while shuffle is switched on by the key 6, so the
    // picture shows both a loaded and a toggled state.
    RunAndCompare("@2 resize 320 240\n@6 press 6\n@9 snap main_ogg.png\n@10 quit\n", {"main_ogg"});
}

TEST_F(MainScreenEndToEnd, MenuWithPresetsAndAlbumArtSubmenus) {
    runner_.SetConfig(Config(0));
    // The script's Escapes come before Ctrl+C so that the menu no longer takes the keys. Ctrl goes
    // down one frame before c and up two frames after it, because c without Ctrl has no command on
    // the main screen.
    runner_.SetPlaylist(ListOf(runner_.AddDemoMedia(), 2));
    // Menu, down twice to the equalizer, right into its presets.
    RunAndCompare(
        "@4 press F1\n@6 press Down\n@8 press Down\n@10 press Right\n@13 snap menu_presets.png\n"
        "@14 press Escape\n@16 press Escape\n@17 key down Left Ctrl\n@18 press c\n@20 key up Left Ctrl\n"
        "@22 press Down\n@24 press F1\n@26 press Right\n@29 snap colours.png\n"
        "@31 quit\n",
        {"menu_presets", "colours"});
}

TEST_F(MainScreenEndToEnd, AlbumArtSubmenuWithoutArtAndTheInformationBox) {
    // The demo MP3 in a folder of its own, so no picture is found for it.
    const fs::path demo = runner_.AddDemoMedia()[0];
    std::ifstream in(demo, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    runner_.AddFile("alone/track.mp3", bytes);
    runner_.SetConfig(Config(0));
    // AddFile took a path relative to the program's folder; the playlist needs the full path of
    // the same file.
    runner_.SetPlaylist(ListOf({runner_.ProgramDir() / "alone" / "track.mp3"}, 0));
    RunAndCompare("@4 press F8\n@7 snap menu_art.png\n@8 press Escape\n@10 press Escape\n@12 press 5\n"
                  "@15 snap info.png\n@16 quit\n",
                  {"menu_art", "info"});
}

// The server answers "full": the stream ends in its final state. The title line (the URL with the
// server's port) is left out of the comparison.
TEST_F(MainScreenEndToEnd, StreamInItsFinalState) {
    // Declared before the server so that it is destroyed after it: the server's log lies in this
    // folder.
    test::TempDir log_dir;
    test::LocalServer server(
        {"/usr/bin/python3", std::string(TUNELOFT_TEST_SOURCE_DIR) + "/audio/icy_server.py",
         codec_test::Fixture("cbr.mp3").string(), codec_test::Fixture("mix.ogg").string(),
         (log_dir.Path() / "requests.log").string()});
    // Fatal, because without a port the URL in the playlist would lead nowhere and the run would
    // only waste its frames.
    ASSERT_NE(server.Port(), 0) << "the ICY server did not start";
    // Filled by hand instead of through Config(), which would add OPT_START_WITHOUT_PLAYING; the
    // pinned colours are the same.
    C_settings s;
    s.SetDefaults();
    for (int i = 0; i < C_settings::kNumColours; i++)
        s.colours[i] = {kColourPresets[0].entries[i][0], kColourPresets[0].entries[i][1],
                        kColourPresets[0].entries[i][2], 0};
    runner_.SetConfig(std::string(reinterpret_cast<const char*>(&s), sizeof s));
    runner_.SetPlaylist("#EXTM3U\n" + server.Url("/full") + "\n#CURRINDEX: 0\n");
    // The long wait of 150 frames gives the connection and the server's answer time to reach the
    // state that no longer changes.
    runner_.SetScript("@150 snap stream.png\n@151 dump stream.txt\n@152 quit\n");
    test::C_app_result r = runner_.Run(kBound);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.error_output;
    std::vector<uint16_t> pixels;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(r.Snapshot("stream.png", pixels, w, h));
    // The rectangle left out covers columns 0 to 183 and rows 108 to 129.
    test::ExpectGolden("app/stream_full", pixels.data(), w, h, {C_rect(0, 108, 184, 22)});
}

TEST_F(MainScreenEndToEnd, KeysChangeTheState) {
    runner_.SetConfig(Config(0));
    runner_.SetPlaylist(ListOf(runner_.AddDemoMedia(), 0));
    // There is no quit line: Escape raises the exit question and Return answers it, so a normal
    // end of the run is itself part of the test.
    runner_.SetScript(
        "@3 press 3\n@6 dump next.txt\n@7 press 1\n@10 dump previous.txt\n@11 press 6\n@12 press 9\n"
        "@14 dump toggled.txt\n@15 press Space\n@18 dump spaced.txt\n@26 press Escape\n"
        "@28 dump asked.txt\n@29 press Return\n");
    test::C_app_result r = runner_.Run(kBound);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.error_output;
    EXPECT_EQ(DumpField(r.dumps["next.txt"], "current"), "1");
    EXPECT_EQ(DumpField(r.dumps["previous.txt"], "current"), "0");
    // The dump writes the options in hexadecimal. next.txt can serve as the state before the
    // toggles, since the only key between it and them is 1, which goes to the previous entry.
    const unsigned before = std::stoul(DumpField(r.dumps["next.txt"], "options"), nullptr, 16);
    const unsigned after = std::stoul(DumpField(r.dumps["toggled.txt"], "options"), nullptr, 16);
    // The exclusive or keeps just the bits that differ, so equality proves that both flags flipped
    // and no other option changed.
    EXPECT_EQ(before ^ after, unsigned(C_settings::OPT_SHUFFLE | C_settings::OPT_REPEAT));
    EXPECT_NE(DumpField(r.dumps["spaced.txt"], "player"), DumpField(r.dumps["toggled.txt"], "player"));
    // Dumped two frames after Escape and one before Return, while the question is still open.
    EXPECT_EQ(DumpField(r.dumps["asked.txt"], "screen"), "11");
    // Read after the exit: leaving through the question must have written both the settings and
    // the list.
    EXPECT_TRUE(r.files.count("Melodeck/config.bin"));
    EXPECT_TRUE(r.files.count("Melodeck/temp.playlist"));
}

TEST_F(MainScreenEndToEnd, TapsOnPlayTimeAndWedgeChangeTheState) {
    runner_.SetConfig(Config(0));
    runner_.SetPlaylist(ListOf(runner_.AddDemoMedia(), 0));
    // The tap positions fit the layout the program starts with, so the script must not resize. A
    // dump follows each tap, and each check compares neighbouring dumps to tie one change to one
    // tap.
    runner_.SetScript("@3 dump start.txt\n@4 tap 120 280\n@7 dump play.txt\n@8 tap 35 40\n@11 dump time.txt\n"
                      "@12 tap 212 75\n@15 dump wedge.txt\n@16 quit\n");
    test::C_app_result r = runner_.Run(kBound);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.error_output;
    EXPECT_NE(DumpField(r.dumps["play.txt"], "player"), DumpField(r.dumps["start.txt"], "player"));
    const unsigned before = std::stoul(DumpField(r.dumps["play.txt"], "options"), nullptr, 16);
    const unsigned after = std::stoul(DumpField(r.dumps["time.txt"], "options"), nullptr, 16);
    // Exactly one bit may differ, so a tap on the time that also touched another option would fail
    // here.
    EXPECT_EQ(before ^ after, unsigned(C_settings::OPT_SHOW_REMAINING_TIME));
    EXPECT_NE(DumpField(r.dumps["wedge.txt"], "volume"), DumpField(r.dumps["time.txt"], "volume"));
}

} // namespace
