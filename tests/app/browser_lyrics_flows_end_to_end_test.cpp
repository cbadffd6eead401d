// Flows from the main screen into other screens in the real program: the add-folder command through
// the file browser, the lyrics screen of a track with its .lrc, and the picture viewer of the
// track's album art (a picture named after the track's folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/end_to_end_support.h"
#include "support/app_runner.h"
#include "support/temp_dir.h"
#include "ui/settings.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e;

constexpr auto kBound = std::chrono::seconds(120);

struct C_flow {
    const char* name;
    const char* script; // dumps "open.txt" with the screen reached, then "after.txt" when it goes on
    const char* screen; // the screen id in open.txt
    int entries_after;  // the list's length in after.txt and temp.playlist; -1: not checked
};

// The main menu: Entry, Playlist (Edit playlist, Add folder, Stations), Equalizer presets, Album art
// (Show, Search web, Delete; opened on Show), Lyrics (Show), Tools. The album art sits
// right of the play time.
const C_flow kFlows[] = {
    {"add folder from the menu",
     "@6 press F1\n@8 press Down\n@10 press Right\n@12 press Down\n@14 press Return\n@20 dump open.txt\n"
     "@22 press Return\n@30 dump after.txt\n@32 quit\n",
     "15", 2},
    {"add folder by its key",
     "@6 press 4\n@12 dump open.txt\n@14 press Return\n@22 dump after.txt\n@24 quit\n", "15", 2},
    {"lyrics from the menu",
     "@6 press F1\n@8 press Down\n@10 press Down\n@12 press Down\n@14 press Down\n@16 press Right\n"
     "@18 press Return\n@26 dump open.txt\n@28 quit\n",
     "7", -1},
    {"album art by a tap", "@10 tap 81 50\n@18 dump open.txt\n@20 quit\n", "9", -1},
    {"album art from the menu",
     "@10 press F1\n@12 press Down\n@14 press Down\n@16 press Down\n@18 press Right\n"
     "@22 press Return\n@30 dump open.txt\n@32 quit\n",
     "9", -1},
};

class BrowserLyricsFlows : public testing::Test {
protected:
    void SetUp() override {
        if (!test::C_app_runner::Available())
            GTEST_SKIP() << "the program or its data package is not built";
    }
};

TEST_F(BrowserLyricsFlows, MainScreenCommandsReachTheirScreens) {
    for (const C_flow& flow : kFlows) {
        SCOPED_TRACE(flow.name);
        test::C_app_runner runner;
        const std::vector<fs::path> demo = runner.AddDemoMedia();
        ASSERT_GE(demo.size(), 2u);
        const std::string mp3 = test::TempDir::Read(demo[0]), ogg = test::TempDir::Read(demo[1]);
        ASSERT_FALSE(mp3.empty());
        ASSERT_FALSE(ogg.empty());
        std::string cover;
        for (const auto& e : fs::directory_iterator(demo[0].parent_path()))
            if (e.path().extension() == ".jpg")
                cover = test::TempDir::Read(e.path());
        ASSERT_FALSE(cover.empty()) << "the demo media have no cover";
        // The playing track: its lyrics beside it and a picture named as its folder.
        const fs::path track = runner.AddMedia("Album/track.mp3", mp3);
        runner.AddMedia("Album/track.lrc", "[00:00.50]first line\n[00:02.00]second line\n");
        runner.AddMedia("Album/Album.jpg", cover);
        // The folder that the browser opens at (the stored last folder) and that is chosen.
        runner.AddMedia("two/a.mp3", mp3);
        runner.AddMedia("two/b.ogg", ogg);
        C_settings s{};
        std::string config = ConfigWithOptions(0);
        std::memcpy(&s, config.data(), sizeof s);
        const std::u16string last = u"\\media\\two";
        std::copy(last.begin(), last.end(), s.last_folder);
        s.last_folder[last.size()] = 0;
        runner.SetConfig(std::string(reinterpret_cast<const char*>(&s), sizeof s));
        runner.SetPlaylist(ListOf({track}, 0));
        runner.SetScript(flow.script);

        test::C_app_result r = runner.Run(kBound);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0) << r.error_output;
        EXPECT_FALSE(r.HasError()) << testing::PrintToString(r.events);
        EXPECT_EQ(Field(r.dumps["open.txt"], "screen"), flow.screen) << r.dumps["open.txt"];
        if (flow.entries_after < 0)
            continue;
        const std::string& after = r.dumps["after.txt"];
        EXPECT_EQ(Field(after, "screen"), "-1") << after;
        EXPECT_EQ(Field(after, "entries"), std::to_string(flow.entries_after)) << after;
        EXPECT_EQ(Field(after, "current"), "0") << after;
        const std::string list = r.files["Melodeck/temp.playlist"];
        EXPECT_EQ(CountEntries(list), flow.entries_after) << list;
        EXPECT_NE(list.find("two/a.mp3"), std::string::npos) << list;
        EXPECT_NE(list.find("two/b.ogg"), std::string::npos) << list;
        EXPECT_EQ(list.find("Album/track.mp3"), std::string::npos) << list;
    }
}

} // namespace
