// A station played from the running program's station list against icecast2 on 127.0.0.1: the
// list is opened from the main menu, or from the playlist screen, and the station picked with the
// keys; the stream is heard on the disk device and temp.playlist keeps what the flow left.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/end_to_end_support.h"
#include "app/local_station.h"
#include "support/app_runner.h"
#include "ui/settings.h"

namespace {

using namespace e2e;

// Generous bounds for a loaded machine; nothing here measures speed.
constexpr auto kDeadline = std::chrono::seconds(60);
constexpr auto kBound = std::chrono::seconds(150);

class StationFlows : public testing::Test {
protected:
    void SetUp() override {
        if (!test::C_app_runner::Available())
            GTEST_SKIP() << "the program or its data package is not built";
        ASSERT_NO_FATAL_FAILURE(station_.Start("/station.mp3", kDeadline));
    }
    void TearDown() override { station_.Stop(); }

    app_test::C_local_station station_;
};

TEST_F(StationFlows, StationPickedWithTheKeys) {
    struct S_case {
        const char* name;
        // Opens the station list by "open.txt" and picks the station; "played.txt" and "heard.txt"
        // come after.
        std::string script;
        int parent; // the screen shown once the station was picked
    };
    const std::string tail = "@40 dump played.txt\n@400 dump heard.txt\n@401 quit\n";
    const std::vector<S_case> cases = {
        // Main menu: Playlist, its submenu, the third item (Stations); Return plays the first row.
        {"main menu",
         "@5 press F1\n@8 press Down\n@11 press Right\n@14 press Down\n@17 press Down\n@20 press Return\n"
         "@30 dump open.txt\n@31 press Return\n" +
             tail,
         -1},
        // The playlist screen ('7') opens the list with '6' and is shown again with the new row.
        {"playlist screen", "@5 press 7\n@10 press 6\n@20 dump open.txt\n@21 press Return\n" + tail, 2},
    };
    for (const S_case& c : cases) {
        SCOPED_TRACE(c.name);
        test::C_app_runner runner;
        const std::vector<fs::path> demo = runner.AddDemoMedia();
        runner.SetConfig(ConfigWithOptions(C_settings::OPT_START_WITHOUT_PLAYING));
        runner.SetPlaylist(ListOf({demo[0]}, 0));
        const std::string url = station_.Url("/station.mp3");
        runner.AddFile("Melodeck/Stations.txt", "1 ;version\r\n\"Local radio\" \"" + url + "\" 128\r\n");
        runner.SetScript(c.script);
        test::C_app_result r = runner.Run(kBound);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0) << r.error_output;
        EXPECT_EQ(Field(r.dumps["open.txt"], "screen"), "8") << r.dumps["open.txt"];
        const std::string& played = r.dumps["played.txt"];
        EXPECT_EQ(Field(played, "screen"), std::to_string(c.parent)) << played;
        EXPECT_EQ(Field(played, "entries"), "2") << played;
        EXPECT_EQ(Field(played, "current"), "1") << played;
        EXPECT_EQ(Field(r.dumps["heard.txt"], "player"), "playing") << r.dumps["heard.txt"];
        // The demo entry never started: any sound is the stream's.
        EXPECT_FALSE(AllSilent(r.samples)) << "the station was not heard";
        const std::string& list = r.files["Melodeck/temp.playlist"];
        EXPECT_NE(list.find(url), std::string::npos) << list;
        EXPECT_NE(list.find(demo[0].string()), std::string::npos) << list;
    }
}

} // namespace
