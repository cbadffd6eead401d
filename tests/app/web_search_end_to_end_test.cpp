// The web search in the real program against the fixture server: a lyrics search opened from the
// lyrics screen's menu and saved beside the track, and a cover search from the album art menu
// whose first picture becomes the album art and is shown. The track is an MP3 tagged by lame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/end_to_end_support.h"
#include "support/app_runner.h"
#include "support/host_tools.h"
#include "support/local_server.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e;

constexpr auto kBound = std::chrono::seconds(150);

class WebSearchEndToEnd : public testing::Test {
protected:
    WebSearchEndToEnd()
        : server_({"/usr/bin/python3", "-u", std::string(TUNELOFT_TEST_SOURCE_DIR) + "/app/web_fixture_server.py",
                   files_.Path().string(), (files_.Path() / "requests.log").string()}) {}

    void SetUp() override {
        if (!test::C_app_runner::Available())
            GTEST_SKIP() << "the program or its data package is not built";
        ASSERT_NE(server_.Port(), 0) << "the fixture server did not start";
        // Two seconds of silence, tagged.
        const fs::path raw = files_.Path() / "silence.raw";
        files_.Write("silence.raw", std::string(44100 * 4 * 2, '\0'));
        track_ = files_.Path() / "track.mp3";
        test::CommandOutput("lame --quiet -r -s 44.1 --bitwidth 16 --signed --little-endian --ta 'The Band' "
                            "--tl 'First Album' --tt 'Open Road' '" + raw.string() + "' '" + track_.string() + "'");
        ASSERT_TRUE(fs::exists(track_)) << "lame is missing";
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(server_.Port()); }
    // The program folder with the services file, the track playing from the list.
    fs::path Prepare(test::C_app_runner& runner) {
        runner.AddFile("Melodeck/services.txt", "access=" + Host() + "\n");
        runner.SetConfig(ConfigWithOptions(0));
        const fs::path track = runner.AddMedia("Album/track.mp3", test::TempDir::Read(track_));
        runner.SetPlaylist(ListOf({track}, 0));
        return track;
    }
    static void ExpectCleanEnd(const test::C_app_result& r) {
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0) << r.error_output;
        EXPECT_FALSE(r.HasError()) << testing::PrintToString(r.events);
    }
    // The screen of each dump, in the order named ("" for a dump that was not written).
    static std::vector<std::string> ScreensOf(const test::C_app_result& r, const std::vector<std::string>& dumps) {
        std::vector<std::string> screens;
        for (const std::string& d : dumps)
            screens.push_back(r.dumps.count(d) ? Field(r.dumps.at(d), "screen") : "");
        return screens;
    }
    static bool TempFilesLeft(const test::C_app_result& r) {
        for (const auto& [name, bytes] : r.files)
            if (name.rfind("Melodeck/tmp/", 0) == 0)
                return true;
        return false;
    }

    test::TempDir files_;
    test::LocalServer server_;
    fs::path track_;
};

TEST_F(WebSearchEndToEnd, LyricsFromTheLyricsScreenAreSavedBesideTheTrack) {
    const std::string host = Host();
    files_.Write("internal/tuneloft/access.php?lrc=0&pl=PPC&v=210&sh=en",
                 "1\n1 0\n" + host + "/find?a=@0&t=@2\n<a href=@\n" + host + "\n<pre>@\n</pre>\n");
    files_.Write("find?a=The+Band&t=Open+Road", "<a href=\"http://" + host + "/song\">");
    files_.Write("song", "<pre>Out on the open road\nwe drive all night</pre>");
    test::C_app_runner runner;
    const fs::path track = Prepare(runner);
    // Lyrics from the main menu, then the lyrics screen's menu: its first item searches the web.
    // The preview's first link saves.
    runner.SetScript("@6 press F1\n@8 press Down\n@10 press Down\n@12 press Down\n@14 press Down\n@16 press Right\n"
                     "@18 press Return\n@30 dump lyrics.txt\n@32 press F1\n@36 press Return\n@40 dump search.txt\n"
                     "@400 dump page.txt\n@402 press Return\n@420 dump saved.txt\n@422 quit\n");
    const test::C_app_result r = runner.Run(kBound);
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(r));
    // Lyrics, search, its page, then back on the lyrics screen.
    EXPECT_EQ(ScreensOf(r, {"lyrics.txt", "search.txt", "page.txt", "saved.txt"}),
              (std::vector<std::string>{"7", "6", "6", "7"}));
    EXPECT_EQ(test::TempDir::Read(track.parent_path() / "track.lrc"), "Out on the open road\nwe drive all night");
    EXPECT_FALSE(TempFilesLeft(r));
}

TEST_F(WebSearchEndToEnd, CoverFromTheAlbumArtMenuBecomesTheAlbumArt) {
    const std::string host = Host();
    test::CommandOutput("/usr/bin/python3 -c \"from PIL import Image; import sys; "
                        "Image.new('RGB', (80, 80), (230, 160, 40)).save(sys.argv[1], quality=90)\" '" +
                        (files_.Path() / "cover.jpg").string() + "'");
    const std::string cover = test::TempDir::Read(files_.Path() / "cover.jpg");
    ASSERT_FALSE(cover.empty()) << "no picture: python3-pil missing";
    files_.Write("internal/tuneloft/access.php?cc=1&pl=PPC&v=210&sh=en",
                 "1\n1\n" + host + "/covers?q=@1\n<img src=@\n");
    files_.Write("covers?q=First+Album", "<img src=\"cover.jpg\">");
    test::C_app_runner runner;
    const fs::path track = Prepare(runner);
    // Album art (without a picture "show" is disabled and the search is selected), then the first
    // picture's link.
    runner.SetScript("@6 press F1\n@8 press Down\n@10 press Down\n@12 press Down\n@14 press Right\n"
                     "@16 press Return\n@24 dump search.txt\n@400 dump page.txt\n@402 press Return\n"
                     "@420 dump shown.txt\n@422 quit\n");
    const test::C_app_result r = runner.Run(kBound);
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(r));
    // The search, its page, then the picture viewer with the new art.
    EXPECT_EQ(ScreensOf(r, {"search.txt", "page.txt", "shown.txt"}), (std::vector<std::string>{"6", "6", "9"}));
    EXPECT_EQ(test::TempDir::Read(track.parent_path() / "The Band - First Album.jpg"), cover);
    EXPECT_FALSE(TempFilesLeft(r));
}

} // namespace
