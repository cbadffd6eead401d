// Flows through the real program from its main screen: the main menu and the shortcut keys open
// each screen and a back key closes it; short key paths inside the equalizer and the playlist leave
// their effect in config.bin and temp.playlist after the exit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/end_to_end_support.h"
#include "support/app_runner.h"
#include "ui/settings.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e;

// Bounds for a loaded machine; nothing here measures speed.
constexpr auto kBound = std::chrono::seconds(120);

class MenuFlowsEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        if (!test::C_app_runner::Available())
            GTEST_SKIP() << "the program or its data package is not built";
    }

    // The demo list with its first entry current, opened without playing: the album-art and
    // lyrics items of the main menu are disabled, so the arrows skip them.
    static std::vector<fs::path> Prepare(test::C_app_runner& runner) {
        runner.SetConfig(ConfigWithOptions(C_settings::OPT_START_WITHOUT_PLAYING));
        const std::vector<fs::path> demo = runner.AddDemoMedia();
        runner.SetPlaylist(ListOf(demo, 0));
        return demo;
    }

    // The keys pressed one every few frames from frame 4 ("Ctrl+X": the control key held from the
    // frame before X until after it), then "opened.txt" dumped, the back keys pressed,
    // "closed.txt" dumped and the program told to quit.
    static test::C_app_result RunKeys(test::C_app_runner& runner, const std::vector<std::string>& keys,
                                      const std::vector<std::string>& back = {"Escape"}) {
        std::string script;
        int frame = 4;
        const auto add = [&](const std::string& k) {
            const std::string at = "@" + std::to_string(frame);
            if (k.rfind("Ctrl+", 0) == 0) {
                script += at + " key down Left Ctrl\n";
                script += "@" + std::to_string(frame + 1) + " press " + k.substr(5) + "\n";
                script += "@" + std::to_string(frame + 3) + " key up Left Ctrl\n";
                frame += 5;
            } else {
                script += at + " press " + k + "\n";
                frame += 3;
            }
        };
        for (const auto& k : keys)
            add(k);
        frame += 3;
        script += "@" + std::to_string(frame++) + " dump opened.txt\n";
        for (const auto& k : back)
            add(k);
        frame += 3;
        script += "@" + std::to_string(frame) + " dump closed.txt\n";
        script += "@" + std::to_string(frame + 1) + " quit\n";
        runner.SetScript(script);
        test::C_app_result r = runner.Run(kBound);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0) << r.error_output;
        EXPECT_FALSE(r.HasError());
        return r;
    }
};

TEST_F(MenuFlowsEndToEnd, MenuAndKeysOpenEachScreenAndBackClosesIt) {
    struct Row {
        const char* name;
        std::vector<std::string> keys;
        int screen;
        std::vector<std::string> back;
    };
    // Main menu: entry, playlist, equalizer presets, album art, lyrics, tools, separator, exit;
    // the tools submenu: options, sleep timer, update check, colour scheme, about. The sleep screen
    // ignores the back keys while no timer runs: it closes by the Back item of its menu (the last).
    const std::vector<Row> rows = {
        {"menu equalizer", {"F1", "Down", "Down", "Return", "Return"}, 1, {"Escape"}},
        {"menu playlist", {"F1", "Down", "Return", "Return"}, 2, {"Escape"}},
        {"menu stations", {"F1", "Down", "Right", "Up", "Return"}, 8, {"Escape"}},
        {"menu options", {"F1", "Up", "Up", "Return", "Return"}, 12, {"Escape"}},
        {"menu sleep timer", {"F1", "Up", "Up", "Return", "Down", "Return"}, 3, {"F1", "Up", "Return"}},
        {"menu colour scheme", {"F1", "Up", "Up", "Right", "Up", "Up", "Return"}, 5, {"Escape"}},
        {"menu about", {"F1", "Up", "Up", "Return", "Up", "Return"}, 14, {"Escape"}},
        {"key equalizer", {"8"}, 1, {"F2"}},
        {"key playlist", {"7"}, 2, {"F2"}},
        {"key options", {"0"}, 12, {"F2"}},
        {"key sleep timer", {"Ctrl+s"}, 3, {"F1", "Up", "Return"}},
        {"key colour scheme", {"Ctrl+c"}, 5, {"F2"}},
        {"key about", {"Ctrl+a"}, 14, {"F2"}},
        {"key stations", {"Ctrl+i"}, 8, {"F2"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::C_app_runner runner;
        Prepare(runner);
        const test::C_app_result r = RunKeys(runner, row.keys, row.back);
        EXPECT_EQ(Field(r.dumps.at("opened.txt"), "screen"), std::to_string(row.screen))
            << r.dumps.at("opened.txt");
        EXPECT_EQ(Field(r.dumps.at("closed.txt"), "screen"), "-1") << r.dumps.at("closed.txt");
    }
}

TEST_F(MenuFlowsEndToEnd, EqualizerKeysSetBandsKeptAfterExit) {
    // Linking off, the selected band to the top and the one right of it to the bottom.
    test::C_app_runner runner;
    Prepare(runner);
    const test::C_app_result r = RunKeys(runner, {"8", "3", "1", "Right", "7"});
    ASSERT_EQ(Field(r.dumps.at("opened.txt"), "screen"), "1");
    const std::string& config = r.files.at("Melodeck/config.bin");
    ASSERT_EQ(config.size(), sizeof(C_settings));
    C_settings before{}, after{};
    before.SetDefaults();
    std::memcpy(&after, config.data(), sizeof after);
    int top = 0;
    while (top < C_settings::kNumEqBands - 1 && after.eq_levels[top] != 8)
        top++;
    ASSERT_EQ(after.eq_levels[top], 8);
    ASSERT_LT(top + 1, C_settings::kNumEqBands);
    EXPECT_EQ(after.eq_levels[top + 1], -8);
    for (int b = 0; b < C_settings::kNumEqBands; b++) {
        if (b != top && b != top + 1) {
            EXPECT_EQ(after.eq_levels[b], before.eq_levels[b]) << "band " << b;
        }
    }
    EXPECT_EQ(after.eq_link_mode, 0);
    EXPECT_EQ(after.eq_preset, 255);
}

TEST_F(MenuFlowsEndToEnd, PlaylistEntryMovedAndRemovedKeptAfterExit) {
    // The first entry moved down one, the last one removed (the question answered yes).
    test::C_app_runner runner;
    const std::vector<fs::path> demo = Prepare(runner);
    const test::C_app_result r = RunKeys(runner, {"7", "2", "Down", "Return", "Down", "Ctrl+d", "Return"});
    ASSERT_EQ(Field(r.dumps.at("opened.txt"), "screen"), "2");
    EXPECT_EQ(Field(r.dumps.at("opened.txt"), "entries"), "2");
    std::vector<std::string> entries;
    for (const auto& line : test::SplitLines(r.files.at("Melodeck/temp.playlist")))
        if (!line.empty() && line[0] != '#')
            entries.push_back(line);
    EXPECT_EQ(entries, (std::vector<std::string>{demo[1].string(), demo[0].string()}));
    EXPECT_TRUE(fs::exists(demo[2])) << "only the list entry goes, not its file";
}

} // namespace
