// A station played from the list against Debian's icecast2 on 127.0.0.1, fed by ffmpeg with the
// demo MP3: the real radio player and sound device in process, the screen opened and the station
// picked with OK; the stream plays, the playlist holds it, and the network log goes to the home
// folder with mode 0600 while it is switched on.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "app/headless_player_fixture.h"
#include "app/local_station.h"
#include "app/station_list_screen.h"

namespace {

namespace fs = std::filesystem;

// Generous: it only bounds a test that has gone wrong.
constexpr auto kDeadline = std::chrono::seconds(60);

class StationPlay : public app_test::HeadlessPlayer {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(station_.Start("/station.mp3", kDeadline));
        // The player goes to the server itself: the real players, not the fakes.
        SetPlayerFactory(nullptr);
    }
    void TearDown() override {
        app_.reset();
        station_.Stop();
    }
    // Frames of real time until done holds or the deadline passes.
    bool RunUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            Frame(20);
        }
        return true;
    }
    C_net_stream_player* Stream() {
        C_audio_player* p = app_->playback.GetPlayer();
        return p && p->IsLiveStream() ? static_cast<C_net_stream_player*>(p) : nullptr;
    }

    app_test::C_local_station station_;
};

TEST_F(StationPlay, StationFromTheListPlaysTheLocalMount) {
    const std::string url = station_.Url("/station.mp3");
    app_test::Touch(Data() / "Stations.txt",
                    "1 ;version\r\n\"Local \xc3\xa9 radio\" \"" + url + "\" 128\r\n");
    Start(false);
    app_->net_log = true;
    C_station_list_screen::Open(*app_);
    ASSERT_EQ(ScreenId(), SCREEN_STATIONS);
    Frame(33, '\r');
    EXPECT_EQ(ScreenId(), -1);
    C_playlist& list = app_->playback.playlist;
    ASSERT_EQ(list.entries.Count(), 1);
    EXPECT_EQ(app_test::U(list.entries[0].path), std::u16string(url.begin(), url.end()));
    EXPECT_EQ(app_test::U(list.entries[0].artist), u"Local \u00e9 radio");
    ASSERT_TRUE(RunUntil([&] {
        C_net_stream_player* s = Stream();
        return s && s->GetStreamState() == STREAM_PLAYING && s->GetBytesReceived() > 32000;
    })) << "no sound before the deadline: state " << (Stream() ? int(Stream()->GetStreamState()) : -1);
    EXPECT_TRUE(app_->playback.GetPlayer()->IsPlaying());

    // The log was written in the device root, the test's home, for the user only.
    const fs::path log = dirs_.Home() / "Tuneloft.txt";
    struct stat st {};
    ASSERT_EQ(stat(log.c_str(), &st), 0) << log;
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_GT(st.st_size, 0);

    // At exit the playlist file holds the station.
    app_.reset();
    const std::string saved = Read(Data() / "temp.playlist");
    EXPECT_NE(saved.find(url), std::string::npos) << saved;
    // The list's name goes in as the artist; once the stream names itself, the main screen's track
    // refresh takes the stream's name.
    EXPECT_NE(saved.find("#TRACKARTIST: Icecast Radio"), std::string::npos) << saved;
}

} // namespace
