// The radio player on real sockets against servers on 127.0.0.1 that the tests start and stop: a
// small Python ICY server for metadata at block boundaries and awkward answers, and Debian's
// icecast2 fed by ffmpeg with MP3 and Ogg Vorbis, with title updates and a restarted source.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/radio/radio_player.h"
#include "codec_test_support.h"
#include "support/local_server.h"
#include "support/temp_dir.h"

namespace {

using codec_test::CommandOutput;
using codec_test::Fixture;
using codec_test::Samples;
namespace fs = std::filesystem;

// Generous: these only bound a test that has gone wrong.
constexpr auto kDeadline = std::chrono::seconds(60);

fs::path Script(const char* name) {
    return fs::path(TUNELOFT_TEST_SOURCE_DIR) / "audio" / name;
}

// A player on the real connection manager and a 44100 Hz stereo device over the fake driver. Step
// gives Tick the real time elapsed (plus any time the test skips ahead) and hands the device every
// whole buffer the ring holds.
struct C_live_rig {
    // The player is handed a bare pointer to the environment, so the environment must be made
    // before it and outlive it. GetBuffer is called here for the buffer size it puts in
    // per_buffer; the pointer it returns is not used. The clock starts last, so the first Step
    // does not count the time spent on setup.
    C_live_rig() {
        environment = std::make_unique<C_standalone_net_environment>();
        driver.Attach(new C_sound_driver_fake);
        device.Attach(CreateSoundDevice(44100, 2, SOUND_DEVICE_WRITERS_OWN_BUFFER, driver));
        player.Attach(static_cast<C_radio_player*>(CreateRadioPlayer(device, environment.get())));
        int16_t* first;
        device->GetBuffer(first, per_buffer);
        last = std::chrono::steady_clock::now();
    }
    // Order matters: the player is let go before the device and environment it was made with, and
    // the device is dropped inside CompleteWhile while the driver is still there. The members left
    // then go in reverse order of declaration, which puts the environment after the driver.
    ~C_live_rig() {
        player = nullptr;
        driver->CompleteWhile([&] { device = nullptr; });
    }

    // True means that Open and Play accepted the request, not that the server did. The tests of
    // refused streams also expect true here and then wait for the state that tells the outcome.
    // Play is not called when Open fails.
    bool Start(const std::string& url) {
        Cstr_w wide;
        wide.AssignOtherWidth(url.c_str());
        return player->Open(wide) && player->Play();
    }

    void Step(uint32_t skip_ms = 0) {
        auto now = std::chrono::steady_clock::now();
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
        last = now;
        player->Tick(uint32_t(elapsed) + skip_ms);
        // The flags hold one bit for a title change, so a step adds at most one entry to titles.
        uint32_t f = player->TakeChangeFlags();
        if (f & STREAM_CHANGED_TITLE) {
            Cstr_w title;
            player->GetTitle(title);
            titles.push_back(std::u16string(title.Text()));
        }
        // Less than a whole buffer stays in the ring for a later step, so played grows in whole
        // driver buffers.
        while (player->GetBufferedValues() >= per_buffer) {
            // A failed ASSERT leaves Step but not its caller, which is why RunUntil looks at
            // HasFatalFailure.
            ASSERT_TRUE(driver->CompleteNext());
            Samples v = driver->GetLastQueuedValues();
            played.insert(played.end(), v.begin(), v.end());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Steps until done holds; a connection waiting to reconnect is moved on a second per step.
    bool RunUntil(const std::function<bool()>& done) {
        // The deadline starts anew with each call, so a test with several waits can take several
        // times kDeadline. The condition is checked before the first step: if it already holds, no
        // time passes for the player.
        auto end = std::chrono::steady_clock::now() + kDeadline;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end || testing::Test::HasFatalFailure())
                return false;
            // With a reconnect delay of 5000 ms, about five steps of 1000 ms plus the real 5 ms
            // sleep use up the wait, so it takes a few hundredths of a second and not five
            // seconds. In other states the player sees real time, as the sockets do.
            Step(State() == STREAM_WAITING ? 1000 : 0);
        }
        return true;
    }
    // Searches the whole history, not the current title: once a title has been seen this stays
    // true, also across a reconnect.
    bool HasTitle(const std::u16string& title) const {
        for (const auto& t : titles)
            if (t == title)
                return true;
        return false;
    }
    // Values are interleaved stereo, so 88200 of them make one second. This holds for the 44100 Hz
    // device made in the constructor.
    double PlayedSeconds() const { return double(played.size()) / (2 * 44100); }
    E_stream_state State() const { return player->GetStreamState(); }
    // The artist text carries the station's name on the ICY streams; for Ogg Vorbis the tests
    // expect the stream's own artist there.
    std::u16string Station() const {
        Cstr_w s;
        player->GetArtist(s);
        return std::u16string(s.Text());
    }

    std::unique_ptr<C_standalone_net_environment> environment;
    C_smart_ptr<C_sound_driver_fake> driver;
    C_smart_ptr<C_sound_device> device;
    C_smart_ptr<C_radio_player> player;
    uint32_t per_buffer = 0;
    std::chrono::steady_clock::time_point last;
    std::vector<std::u16string> titles;
    Samples played;
};

// The tone on the right channel over the last second: the fixtures' mix has 500 Hz there.
double RightToneAtEnd(const Samples& s) {
    // With a second or less of audio the result is 0. That keeps the start index from wrapping
    // below zero and makes a check for a tone near 500 Hz fail.
    Samples right = codec_test::Channel(s, 1, 2);
    return right.size() > 44100 ? codec_test::ToneFrequency(right, right.size() - 44100, 44100, 44100) : 0;
}

// --- The Python ICY server ---

class RadioIcyServer : public testing::Test {
protected:
    // One server and one request log serve the whole suite. The directory comes first because the
    // log's path is on the server's command line. A server that did not start shows as port 0,
    // which SetUp checks before each test.
    static void SetUpTestSuite() {
        log_dir_ = new test::TempDir;
        server_ = new test::LocalServer({"/usr/bin/python3", Script("icy_server.py").string(),
                                         Fixture("cbr.mp3").string(), Fixture("mix.ogg").string(),
                                         (log_dir_->Path() / "requests.log").string()});
    }
    static void TearDownTestSuite() {
        // The server goes before the directory that holds its log.
        delete server_;
        delete log_dir_;
        server_ = nullptr;
        log_dir_ = nullptr;
    }
    void SetUp() override { ASSERT_NE(server_->Port(), 0) << "the ICY server did not start"; }

    static std::string Url(const char* path) { return server_->Url(path); }
    // The log gathers the requests of the tests run so far in the suite, so look for a request in
    // it and do not compare the whole text.
    static std::string Requests() { return codec_test::ReadFile(log_dir_->Path() / "requests.log"); }

    test::ScopedProgramDir dirs_;
    static test::TempDir* log_dir_;
    static test::LocalServer* server_;
};
test::TempDir* RadioIcyServer::log_dir_ = nullptr;
test::LocalServer* RadioIcyServer::server_ = nullptr;

TEST_F(RadioIcyServer, MetadataAtBlockBoundariesBecomesTitles) {
    C_live_rig rig;
    ASSERT_TRUE(rig.Start(Url("/meta")));
    ASSERT_TRUE(rig.RunUntil([&] { return rig.HasTitle(u"Block 3") && rig.PlayedSeconds() > 3; }));
    EXPECT_EQ(rig.State(), STREAM_PLAYING);
    // An empty block keeps the title and a repeated one changes nothing.
    ASSERT_GE(rig.titles.size(), 3u);
    EXPECT_EQ(rig.titles[0], u"Block 1");
    EXPECT_EQ(rig.titles[1], u"Block 2");
    EXPECT_EQ(rig.titles[2], u"Block 3");
    EXPECT_EQ(rig.player->GetMp3ErrorCount(), 0u);
    EXPECT_EQ(rig.Station(), u"Python Radio");
    EXPECT_EQ(rig.player->GetInputCapacity(), 48000);
    EXPECT_NEAR(RightToneAtEnd(rig.played), 500, 5);
    // The text runs from the request line to the blank line, so an added, missing or reordered
    // header fails here. Host is expected without the port.
    EXPECT_NE(Requests().find(
                  "GET /meta HTTP/1.0\r\nHost: 127.0.0.1\r\nIcy-MetaData: 1\r\nUser-Agent: Tuneloft\r\n\r\n"),
              std::string::npos);
}

TEST_F(RadioIcyServer, UnusableAnswersEndTheAttempt) {
    struct {
        const char* path;
        E_stream_state state;
    } cases[] = {{"/full", STREAM_SERVER_FULL},
                 {"/html", STREAM_UNSUPPORTED},
                 {"/https", STREAM_UNUSABLE},
                 {"/loop", STREAM_UNUSABLE},
                 {"/nothing", STREAM_ERROR_STATUS}};
    for (const auto& c : cases) {
        C_live_rig rig;
        ASSERT_TRUE(rig.Start(Url(c.path)));
        // EXPECT lets the remaining paths run after one fails, but a state that is not reached
        // costs the full deadline. A new rig for each path keeps one outcome from reaching the
        // next.
        EXPECT_TRUE(rig.RunUntil([&] { return rig.State() == c.state; })) << c.path;
    }
}

TEST_F(RadioIcyServer, ARedirectShowsWhereTheStreamMoved) {
    C_live_rig rig;
    ASSERT_TRUE(rig.Start(Url("/moved")));
    ASSERT_TRUE(rig.RunUntil([&] { return rig.HasTitle(u"Block 1"); }));
    std::string moved = "127.0.0.1:" + std::to_string(server_->Port()) + "/meta";
    // The new address is shown as a title, host, port and path without the scheme, and comes
    // before the first title of the stream itself.
    EXPECT_EQ(rig.titles[0], std::u16string(moved.begin(), moved.end()));
    EXPECT_EQ(rig.player->GetMp3ErrorCount(), 0u);
}

TEST_F(RadioIcyServer, AStreamCutInItsMetadataReconnectsCleanly) {
    C_live_rig rig;
    ASSERT_TRUE(rig.Start(Url("/drop")));
    ASSERT_TRUE(rig.RunUntil([&] { return rig.State() == STREAM_WAITING; }));
    // RunUntil returns without another step once the state holds, so the delay is read before any
    // skipped time is spent on it. The next RunUntil then steps through the wait.
    EXPECT_EQ(rig.player->GetReconnectDelay(), 5000);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.State() == STREAM_PLAYING && rig.HasTitle(u"Block 2"); }));
    EXPECT_EQ(rig.player->GetMp3ErrorCount(), 0u);
}

TEST_F(RadioIcyServer, BareLineEndsLoseTheConnection) {
    C_live_rig rig;
    ASSERT_TRUE(rig.Start(Url("/bare")));
    // The player goes to the waiting state, from which it tries again, and not to one of the final
    // states in UnusableAnswersEndTheAttempt.
    EXPECT_TRUE(rig.RunUntil([&] { return rig.State() == STREAM_WAITING; }));
}

TEST_F(RadioIcyServer, AudioOggPlays) {
    C_live_rig rig;
    ASSERT_TRUE(rig.Start(Url("/ogg")));
    ASSERT_TRUE(rig.RunUntil([&] { return rig.PlayedSeconds() > 4; }));
    EXPECT_EQ(rig.player->GetStreamFormat(), STREAM_FORMAT_OGG);
    EXPECT_NEAR(RightToneAtEnd(rig.played), 500, 5);
}

// tuneloft-render records a station for the seconds asked and prints each title as it changes.
void ExpectRecording(const std::string& url, const std::vector<std::string>& titles, const fs::path& wav) {
    std::string out = CommandOutput("'" + codec_test::RenderTool().string() + "' '" + url + "' '" +
                                    wav.string() + "' --seconds 3");
    size_t at = 0;
    for (const std::string& title : titles) {
        // Searching on from the previous match checks the order of the titles. The position is not
        // moved past the match, so the same title listed twice would match one line. After a
        // missing title the position is npos and the later ones fail too.
        at = out.find("title: " + title + "\n", at);
        EXPECT_NE(at, std::string::npos) << title << " in:\n" << out;
    }
    Samples samples = codec_test::ReadRenderedWav(wav);
    // The length must be exact: 3 seconds of stereo at 44100 Hz are 264600 values.
    EXPECT_EQ(samples.size(), 3u * 44100 * 2);
    EXPECT_NEAR(RightToneAtEnd(samples), 500, 5);
}

TEST_F(RadioIcyServer, TheRenderToolRecordsAStationWithItsTitles) {
    test::TempDir out;
    ExpectRecording(Url("/meta"), {"Block 1", "Block 2"}, out.Path() / "meta.wav");
}

// --- icecast2 fed by ffmpeg ---

class RadioIcecast : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::random_device random;
        char text[17];
        // Two 32-bit numbers of eight hex digits and the closing null fill the 17 chars. Hex
        // digits need no quoting in the shell command of SetTitle.
        std::snprintf(text, sizeof text, "%08x%08x", random(), random());
        password_ = text;
        server_ = new test::LocalServer({"/bin/bash", Script("icecast_server.sh").string(), password_});
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(test::MissingPrograms(
                      {{"/usr/bin/icecast2", "icecast2"}, {"ffmpeg", "ffmpeg"}, {"curl", "curl"}}),
                  "");
        ASSERT_NE(server_->Port(), 0) << "icecast2 did not start";
    }

    // A source for the mount; stopped when the pointer goes.
    std::unique_ptr<test::LocalServer> StartSource(const char* mount, const char* file, const char* type,
                                                   const char* format) {
        // Returning does not mean that the mount is up: call WaitForMount before setting a title
        // or connecting. The type and format must suit the file.
        return std::make_unique<test::LocalServer>(std::vector<std::string>{
            "/bin/bash", Script("icecast_source.sh").string(), std::to_string(server_->Port()), password_,
            mount, Fixture(file).string(), type, format});
    }
    static bool MountListed(const char* mount) {
        std::string status =
            CommandOutput("curl -s http://127.0.0.1:" + std::to_string(server_->Port()) + "/status-json.xsl");
        // The quotes are part of the search, so a mount whose name merely begins the same does not
        // match.
        return status.find(std::string("\"listenurl\":\"") + server_->Url(mount) + "\"") != std::string::npos;
    }
    static bool WaitForMount(const char* mount, bool listed) {
        auto end = std::chrono::steady_clock::now() + kDeadline;
        while (MountListed(mount) != listed) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    // The song goes into the query as it stands, so it must already be URL-encoded:
    // "First+-+Title" arrives as "First - Title". The single quotes keep the shell from splitting
    // the command at the ampersands.
    static bool SetTitle(const char* mount, const char* song) {
        std::string answer = CommandOutput(
            "curl -s -u admin:" + password_ + " 'http://127.0.0.1:" + std::to_string(server_->Port()) +
            "/admin/metadata?mount=" + mount + "&mode=updinfo&song=" + song + "'");
        return answer.find("successful") != std::string::npos;
    }

    test::ScopedProgramDir dirs_;
    static std::string password_;
    static test::LocalServer* server_;
};
std::string RadioIcecast::password_;
test::LocalServer* RadioIcecast::server_ = nullptr;

TEST_F(RadioIcecast, Mp3PlaysWithItsTitlesAndSurvivesARestartedSource) {
    auto source = StartSource("/live.mp3", "cbr.mp3", "audio/mpeg", "mp3");
    ASSERT_TRUE(WaitForMount("/live.mp3", true));
    ASSERT_TRUE(SetTitle("/live.mp3", "First+-+Title"));

    C_live_rig rig;
    ASSERT_TRUE(rig.Start(server_->Url("/live.mp3")));
    ASSERT_TRUE(rig.RunUntil([&] { return rig.HasTitle(u"First - Title") && rig.PlayedSeconds() > 3; }));
    EXPECT_EQ(rig.State(), STREAM_PLAYING);
    EXPECT_EQ(rig.Station(), u"Icecast Radio");
    ASSERT_TRUE(SetTitle("/live.mp3", "Second+-+Title"));
    ASSERT_TRUE(rig.RunUntil([&] { return rig.HasTitle(u"Second - Title"); }));
    EXPECT_EQ(rig.player->GetMetadataInterval(), 16000);
    // Metadata leaking into the audio would show as lost sync at once.
    EXPECT_EQ(rig.player->GetMp3ErrorCount(), 0u);
    EXPECT_NEAR(RightToneAtEnd(rig.played), 500, 5);

    // The source stops and is back within a second; the player reconnects once it is.
    source.reset();
    // Waiting for the old mount to go keeps the next wait from being met by it. The rig is not
    // stepped until the new source is listed, so the player's reconnect finds a mount to join.
    ASSERT_TRUE(WaitForMount("/live.mp3", false));
    source = StartSource("/live.mp3", "cbr.mp3", "audio/mpeg", "mp3");
    ASSERT_TRUE(WaitForMount("/live.mp3", true));
    ASSERT_TRUE(rig.RunUntil([&] { return rig.State() == STREAM_WAITING; }));
    ASSERT_TRUE(rig.RunUntil([&] { return rig.State() == STREAM_PLAYING; }));
    ASSERT_TRUE(SetTitle("/live.mp3", "Third+-+Title"));
    size_t before = rig.played.size();
    // More than 176400 further values, two seconds of stereo, must be played, so the last second
    // measured below was handed to the device after the reconnect.
    ASSERT_TRUE(rig.RunUntil(
        [&] { return rig.HasTitle(u"Third - Title") && rig.played.size() > before + 2 * 44100 * 2; }));
    EXPECT_EQ(rig.player->GetMp3ErrorCount(), 0u);
    EXPECT_NEAR(RightToneAtEnd(rig.played), 500, 5);
}

TEST_F(RadioIcecast, TheRenderToolRecordsAStationWithItsTitle) {
    auto source = StartSource("/render.mp3", "cbr.mp3", "audio/mpeg", "mp3");
    ASSERT_TRUE(WaitForMount("/render.mp3", true));
    // The title is set before the tool connects, so that it falls within the three seconds
    // recorded. The plus sign comes back as a blank.
    ASSERT_TRUE(SetTitle("/render.mp3", "Recorded+Title"));
    test::TempDir out;
    ExpectRecording(server_->Url("/render.mp3"), {"Recorded Title"}, out.Path() / "render.wav");
}

TEST_F(RadioIcecast, OggVorbisPlaysWithItsComments) {
    auto source = StartSource("/live.ogg", "mix.ogg", "application/ogg", "ogg");
    ASSERT_TRUE(WaitForMount("/live.ogg", true));
    C_live_rig rig;
    ASSERT_TRUE(rig.Start(server_->Url("/live.ogg")));
    ASSERT_TRUE(rig.RunUntil([&] { return rig.PlayedSeconds() > 3; }));
    EXPECT_EQ(rig.State(), STREAM_PLAYING);
    EXPECT_EQ(rig.player->GetStreamFormat(), STREAM_FORMAT_OGG);
    // No SetTitle is called here: title and artist come with the stream. They are checked without
    // a wait of their own, so they must be known by the time three seconds have played.
    EXPECT_TRUE(rig.HasTitle(u"Ogg Title"));
    EXPECT_EQ(rig.Station(), u"Ogg Artist");
    EXPECT_EQ(rig.player->GetSampleRate(), 44100);
    EXPECT_NEAR(RightToneAtEnd(rig.played), 500, 5);
}

} // namespace
