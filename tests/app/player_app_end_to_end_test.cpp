// The real player through the runner: how it starts from the files it finds, the demo playing and
// pausing, and what every way of ending a run leaves in config.bin and temp.playlist.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "app/end_to_end_support.h"
#include "support/app_runner.h"
#include "ui/settings.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Bounds for a loaded machine; nothing here measures speed.
constexpr auto kBound = std::chrono::seconds(120);

using namespace e2e;

class PlayerEndToEnd : public testing::Test {
protected:
    // A skip raised in SetUp keeps the test body from running, so without the built program the
    // tests report as skipped and do not fail one by one.
    void SetUp() override {
        if (!test::C_app_runner::Available())
            GTEST_SKIP() << "the program or its data package is not built";
    }
};

TEST_F(PlayerEndToEnd, WithoutThePackageTheStartFailsAndWritesNothing) {
    test::C_app_runner runner;
    runner.WithoutPackage();
    runner.SetScript("@3 quit\n");
    test::C_app_result r = runner.Run(kBound);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.error_output.find("Can't open data file"), std::string::npos) << r.error_output;
    EXPECT_TRUE(r.files.empty()) << testing::PrintToString(r.files);
}

TEST_F(PlayerEndToEnd, WithoutStateTheListIsEmptyAndTheExitWritesTheFiles) {
    test::C_app_runner runner;
    // The file makes Melodeck/tmp exist before the start, so its absence at the end shows that it
    // was deleted and not just never made. The list still counts 0 entries, so nothing found there
    // is added.
    runner.AddFile("Melodeck/tmp/found.lrc", "[00:01.00]la\n");
    runner.SetScript("@3 dump d.txt\n@4 quit\n");
    test::C_app_result r = runner.Run(kBound);
    EXPECT_EQ(r.exit_code, 0) << r.error_output;
    EXPECT_EQ(Field(r.dumps["d.txt"], "entries"), "0") << r.dumps["d.txt"];
    EXPECT_EQ(Field(r.dumps["d.txt"], "player"), "none");
    EXPECT_EQ(Field(r.dumps["d.txt"], "screen"), "-1");
    EXPECT_EQ(r.files["Melodeck/config.bin"].size(), 1116u);
    EXPECT_TRUE(r.files.count("Melodeck/temp.playlist"));
    EXPECT_FALSE(fs::exists(runner.ProgramDir() / "Melodeck/tmp"));
}

TEST_F(PlayerEndToEnd, StoredListResumesItsEntryAtItsTime) {
    test::C_app_runner runner;
    const auto demo = runner.AddDemoMedia();
    ASSERT_EQ(demo.size(), 3u);
    // Entry 1 at 5000 ms: a start from nothing would give neither value, so both must come from
    // the stored list. The position below is a lower bound, as the entry plays on until the dump.
    runner.SetPlaylist(ListOf(demo, 1, 5000));
    runner.SetScript("@10 dump d.txt\n@11 quit\n");
    test::C_app_result r = runner.Run(kBound);
    EXPECT_EQ(r.exit_code, 0) << r.error_output;
    const std::string& d = r.dumps["d.txt"];
    EXPECT_EQ(Field(d, "entries"), "3") << d;
    EXPECT_EQ(Field(d, "current"), "1") << d;
    EXPECT_EQ(Field(d, "player"), "playing") << d;
    EXPECT_GE(Position(d), 5000) << d;
}

TEST_F(PlayerEndToEnd, OptionToStartWithoutPlayingOpensSilently) {
    test::C_app_runner runner;
    const auto demo = runner.AddDemoMedia();
    runner.SetConfig(ConfigWithOptions(C_settings::OPT_START_WITHOUT_PLAYING));
    // The list stores 5000 ms, so the position 0 below shows that the stored time is passed over
    // and that nothing played up to the dump.
    runner.SetPlaylist(ListOf(demo, 0, 5000));
    runner.SetScript("@30 dump d.txt\n@31 quit\n");
    test::C_app_result r = runner.Run(kBound);
    EXPECT_EQ(r.exit_code, 0) << r.error_output;
    EXPECT_EQ(Field(r.dumps["d.txt"], "player"), "paused") << r.dumps["d.txt"];
    EXPECT_EQ(Position(r.dumps["d.txt"]), 0) << "opened without its position";
    EXPECT_TRUE(AllSilent(r.samples));
}

TEST_F(PlayerEndToEnd, CommandLineFileLeavesTheStoredListUntilTheExit) {
    for (bool killed : {true, false}) {
        test::C_app_runner runner;
        const auto demo = runner.AddDemoMedia();
        // The stored list leaves out demo[0], so an entry naming that file can come only from the
        // command line.
        const std::string stored = ListOf({demo[1], demo[2]}, 1, 1000);
        runner.SetPlaylist(stored);
        runner.SetArguments({demo[0].string()});
        // In the killed round the script has no quit: SIGKILL follows the dump, and the program
        // gets no chance to write. The folder then shows the list as it was during the run, while
        // the other round shows what the exit wrote.
        runner.SetScript(killed ? "@10 dump d.txt\n" : "@10 dump d.txt\n@11 quit\n");
        if (killed)
            runner.SignalAfterFile(SIGKILL, "d.txt");
        test::C_app_result r = runner.Run(kBound);
        const std::string& d = r.dumps["d.txt"];
        EXPECT_EQ(Field(d, "entries"), "1") << d;
        EXPECT_EQ(Field(d, "player"), "playing") << d;
        const std::string& list = r.files["Melodeck/temp.playlist"];
        if (killed) {
            EXPECT_EQ(list, stored) << "untouched while running";
        } else {
            EXPECT_EQ(r.exit_code, 0) << r.error_output;
            EXPECT_EQ(CountEntries(list), 1) << list;
            EXPECT_NE(list.find(demo[0].string()), std::string::npos) << list;
        }
    }
}

TEST_F(PlayerEndToEnd, DemoPlaysAndSpaceSilencesIt) {
    test::C_app_runner runner;
    const auto demo = runner.AddDemoMedia();
    runner.SetPlaylist(ListOf(demo));
    runner.SetScript(
        "@30 dump playing.txt\n@31 press space\n@40 dump paused.txt\n@70 dump later.txt\n@71 quit\n");
    test::C_app_result r = runner.Run(kBound);
    EXPECT_EQ(r.exit_code, 0) << r.error_output;
    EXPECT_EQ(Field(r.dumps["playing.txt"], "player"), "playing") << r.dumps["playing.txt"];
    EXPECT_EQ(Field(r.dumps["playing.txt"], "current"), "0");
    EXPECT_EQ(Field(r.dumps["paused.txt"], "player"), "paused") << r.dumps["paused.txt"];
    EXPECT_EQ(Position(r.dumps["paused.txt"]), Position(r.dumps["later.txt"])) << "it stands still";
    EXPECT_FALSE(AllSilent(r.samples)) << "the demo was heard";
    // Paused for about a second before the quit: its last 0.2 s are silent.
    const size_t tail = 44100 / 5 * 2;
    // 44100 / 5 is 8820 frames, or 17640 samples for two channels. The check must stop the test
    // here, since with a shorter recording the unsigned subtraction below would wrap round.
    ASSERT_GT(r.samples.size(), tail);
    EXPECT_TRUE(AllSilent(r.samples, r.samples.size() - tail));
}

TEST_F(PlayerEndToEnd, QuitSignalsSaveTheEntryAndItsPosition) {
    // 0 stands for the scripted quit, so it and the three signals are held to the same results.
    for (int sig : {SIGTERM, SIGINT, SIGHUP, 0}) {
        SCOPED_TRACE(sig ? strsignal(sig) : "quit");
        test::C_app_runner runner;
        const auto demo = runner.AddDemoMedia();
        runner.SetPlaylist(ListOf(demo, 1, 2000));
        runner.SetScript(sig ? "@20 dump d.txt\n" : "@20 dump d.txt\n@21 quit\n");
        if (sig)
            runner.SignalAfterFile(sig, "d.txt");
        test::C_app_result r = runner.Run(kBound);
        EXPECT_EQ(r.exit_code, 0) << r.error_output;
        const std::string& list = r.files["Melodeck/temp.playlist"];
        EXPECT_NE(list.find("#CURRINDEX: 1\n"), std::string::npos) << list;
        const size_t at = list.find("#CURRTIME: ");
        // Without a match, at + 11 would wrap from npos to 10 and read from the wrong place. The
        // 11 is the length of "#CURRTIME: ", and stol stops at the line's end. The saved time may
        // exceed the dumped one because playback goes on between the dump and the exit.
        ASSERT_NE(at, std::string::npos) << list;
        EXPECT_GE(std::stol(list.substr(at + 11)), Position(r.dumps["d.txt"])) << list;
        EXPECT_EQ(r.files["Melodeck/config.bin"].size(), 1116u);
    }
}

TEST_F(PlayerEndToEnd, KillWhilePlayingKeepsTheFilesAndTheNextStartResumes) {
    const std::string config = ConfigWithOptions(C_settings::OPT_NO_UPDATE_REMINDER);
    test::C_app_runner runner;
    const auto demo = runner.AddDemoMedia();
    // Entry 150 lies well inside the 200, so a list cut short or reset to its start would show in
    // the next run's dump.
    const std::string list = ListOf(std::vector<fs::path>(200, demo[0]), 150, 3000);
    runner.SetConfig(config);
    runner.SetPlaylist(list);
    runner.SetScript("@15 dump d.txt\n");
    runner.SignalAfterFile(SIGKILL, "d.txt");
    test::C_app_result r = runner.Run(kBound);
    EXPECT_EQ(r.signal, SIGKILL);
    EXPECT_EQ(Field(r.dumps["d.txt"], "player"), "playing") << r.dumps["d.txt"];
    EXPECT_EQ(r.files["Melodeck/config.bin"], config);
    EXPECT_EQ(r.files["Melodeck/temp.playlist"], list);

    // The next start in the same folder.
    runner.ClearSignals();
    // The runner is used again, so this start reads the folder the kill left behind. The dump has
    // a new name, which keeps it apart from the first run's d.txt.
    runner.SetScript("@10 dump next.txt\n@11 quit\n");
    r = runner.Run(kBound);
    EXPECT_EQ(r.exit_code, 0) << r.error_output;
    const std::string& d = r.dumps["next.txt"];
    EXPECT_EQ(Field(d, "entries"), "200") << d;
    EXPECT_EQ(Field(d, "current"), "150") << d;
    EXPECT_EQ(Field(d, "player"), "playing") << d;
    EXPECT_GE(Position(d), 3000) << d;
}

TEST_F(PlayerEndToEnd, KillAcrossTheExitLeavesEachFileWholeOldOrNew) {
    // SIGTERM begins the exit and SIGKILL, which cannot be caught, cuts it off; the range of
    // delays aims at different points of the saving. How the process ended is left unchecked,
    // since either signal may decide it.
    for (auto delay : {0ms, 2ms, 10ms, 30ms, 100ms, 300ms}) {
        SCOPED_TRACE(std::to_string(delay.count()) + " ms");
        test::C_app_runner runner;
        const auto demo = runner.AddDemoMedia();
        const std::string config = ConfigWithOptions(C_settings::OPT_REPEAT);
        const std::string list = ListOf(std::vector<fs::path>(200, demo[1]), 7, 1000);
        runner.SetConfig(config);
        runner.SetPlaylist(list);
        runner.SetScript("@10 dump d.txt\n");
        runner.SignalAfterFile(SIGTERM, "d.txt");
        runner.SignalAfterDelay(SIGKILL, delay);
        test::C_app_result r = runner.Run(kBound);
        const std::string& new_config = r.files["Melodeck/config.bin"];
        ASSERT_EQ(new_config.size(), 1116u);
        // The remaining bytes may differ between an old and a new file, so just the first 8 are
        // compared with the stored ones.
        EXPECT_EQ(new_config.compare(0, 8, config, 0, 8), 0) << "version and options as stored";
        const std::string& new_list = r.files["Melodeck/temp.playlist"];
        // An unchanged list is the old file and needs no more. A changed one must be complete: 200
        // entries, index 7 and a newline at the end, which a file cut off in its last line would
        // lack.
        if (new_list != list) {
            EXPECT_EQ(CountEntries(new_list), 200) << new_list;
            EXPECT_NE(new_list.find("#CURRINDEX: 7\n"), std::string::npos) << new_list;
            EXPECT_EQ(new_list.back(), '\n');
        }
    }
}

} // namespace
