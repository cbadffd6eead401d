// The script harness: which lines a script may hold, and, through the real program, that its
// input, snapshots and dumps reach the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <memory>

#include "base/display/display.h"
#include "base/platform/script_harness.h"
#include "base/shell/application.h"
#include "support/app_runner.h"
#include "support/golden.h"
#include "support/sdl_fixture.h"
#include "support/temp_dir.h"

namespace {

// Scripts are checked at three depths: by parsing alone, by stepping a harness frame by frame on a
// dummy SDL display, and by running the whole program. In the middle group the fixture is both
// host and event sink: the harness takes its window and pixels from the fixture, and what the
// popup receives comes back as strings to compare. The script must be parsed before any frame is
// run, and the popup is released before the display that made it. The program tests set a script,
// wait for the run to end, and then judge its exit code, event log, snapshots and dumps.
TEST(ScriptTest, BadLinesAreNamed) {
    struct {
        const char* line;
        const char* why;
    } cases[] = {
        {"0 quit", "no frame number"},
        {"@x quit", "no frame number"},
        {"@1", "no command"},
        {"@1 jump", "unknown command"},
        {"@1 key sideways a", "expected key down|up NAME"},
        {"@1 key down NoSuchKey", "unknown key name"},
        {"@1 press Ctrl+", "unknown key name"},
        {"@1 pen hover 1 2", "expected pen down|move|up X Y [mini] [double]"},
        {"@1 pen up 1 2 double", "expected pen down|move|up X Y [mini] [double]"},
        {"@1 tap 1", "expected tap X Y [mini] [double]"},
        {"@1 tap 1 y", "expected tap X Y [mini] [double]"},
        {"@1 tap 1 2 mini mini", "expected tap X Y [mini] [double]"},
        {"@1 close main", "expected close [mini]"},
        {"@1 resize 100 400", "expected resize W H (240 to 8192 each)"},
        {"@1 snap", "expected snap FILE [mini]"},
        {"@1 snap a.png main", "expected snap FILE [mini]"},
        {"@1 dump a b", "expected dump FILE"},
        {"@1 quit now", "wrong number of arguments"},
        {"@1 text", "no text"},
        {"@1 text \xff", "text is not UTF-8"},
    };
    for (const auto& c : cases) {
        platform::C_script_harness script;
        std::string error;
        // The comment, the empty line and the valid quit all count as lines, so the bad one is
        // number 4. One bad line fails the parse even after a good one.
        EXPECT_FALSE(script.Parse(std::string("# comment\n\n@0 quit\n") + c.line + "\n", error)) << c.line;
        EXPECT_EQ(error, std::string("script line 4: ") + c.why + ": " + c.line);
    }
}

// Only acceptance is tested here, not the effect. The lines cover CRLF endings, leading blanks,
// key names with a space, plus as the key after a plus separator, a negative coordinate, several
// commands in one frame, gaps between frames, and mini and double in either order.
TEST(ScriptTest, EveryCommandParses) {
    platform::C_script_harness script;
    std::string error;
    EXPECT_TRUE(script.Parse("@0 key down Left Shift\r\n@1 key up Left Shift\n  @2 press Ctrl+Shift+a\n"
                             "@2 press Shift++\n@3 text H\xc3\xa9 llo\n@4 pen down -3 5\n@4 pen move 9 9\n"
                             "@4 pen up 9 9\n@5 tap 10 20\n@6 minimize\n@7 restore\n@8 resize 480 640\n"
                             "@9 snap a.png\n@9 dump d.txt\n@10 close\n@11 quit\n@12 tap 1 2 mini double\n"
                             "@16 pen down 3 4 double mini\n@17 close mini\n@18 snap m.png mini\n",
                             error))
        << error;
    EXPECT_FALSE(script.Empty());
}

// The harness on a real SDL display with a popup beside it, without the program.
class MiniScriptTest : public test::SdlDummyVideoTest,
                       public platform::C_script_host,
                       public platform::C_window_sink {
protected:
    void SetUp() override {
        SdlDummyVideoTest::SetUp();
        // The log goes to the test's own folder, so that a test can search it for errors
        // afterwards.
        setenv("TUNELOFT_EVENT_LOG", (dir_.Path() / "events.txt").c_str(), 1);
        Open();
    }
    // Can be called again within a test to build the display under changed settings. Clearing the
    // events lets each pass compare its own list from the start.
    void Open() {
        events_.clear();
        popup_.reset();
        display_ = nullptr;
        display_.Attach(CreateDisplay(240, 320, 0x700));
        ASSERT_NE(display_.Get(), nullptr);
        // Later checks rely on these numbers: the dump line reports the place 20,30 and the
        // snapshot measures 50 by 40.
        popup_.reset(display_->GetHwnd()->CreatePopup(C_rect(20, 30, 50, 40)));
        ASSERT_NE(popup_, nullptr);
        popup_->SetSink(this);
    }
    // Takes things down in the reverse order of their making: popup, display, then the SDL
    // fixture.
    void TearDown() override {
        unsetenv("TUNELOFT_EVENT_LOG");
        popup_.reset();
        display_ = nullptr;
        SdlDummyVideoTest::TearDown();
    }
    // Runs the next frames as the frame loop does.
    void Run(platform::C_script_harness& script, uint32_t frames) {
        // The frame number lives in the script, so calls continue each other: Run with 2, 2 and 1
        // covers frames 0 to 1, 2 to 3 and 4.
        for (uint32_t f = 0; f < frames; ++f) {
            script.BeforePump(*this);
            display_->PopKey(nullptr);
            script.AfterTick(*this);
        }
    }

    platform::C_window* GetScriptWindow() override { return display_->GetHwnd(); }
    // Hands out the display's own buffer without a copy, so the pointer must not be kept beyond
    // the life of the display.
    bool GetBackBuffer(const uint16_t*& pixels, int32_t& width, int32_t& height) override {
        pixels = static_cast<const uint16_t*>(display_->GetBackBuffer());
        width = display_->GetWidth();
        height = display_->GetHeight();
        return true;
    }
    // A fixed text is enough, since no script run on this fixture has a dump line.
    std::string DumpState() override { return "state"; }
    void OnWindowEvent(const platform::C_window_event& e) override {
        // Kind, position and the double flag go into one string, so a single vector comparison
        // checks content and order together. A double tap at 3,4 ends in " 3 4 double".
        events_.push_back(std::to_string(e.kind) + " " + std::to_string(e.x) + " " + std::to_string(e.y) +
                          (e.double_tap ? " double" : ""));
    }

    test::TempDir dir_;
    C_smart_ptr<C_display> display_;
    std::unique_ptr<platform::C_popup_window> popup_;
    std::vector<std::string> events_;
};

// Running at zoom 1 and 3 with the same expectations shows that script coordinates and snapshot
// sizes do not depend on the zoom.
TEST_F(MiniScriptTest, MiniLinesReachTheMiniWindowOnly) {
    for (const char* zoom : {"1", "3"}) {
        setenv("TUNELOFT_ZOOM", zoom, 1);
        Open();
        const std::string png = (dir_.Path() / "mini.png").string();
        platform::C_script_harness script;
        std::string error;
        // The double tap has frames 0 to 3 to itself before the pen goes down at frame 4. The x of
        // -2 lies outside the popup and must arrive unclipped.
        ASSERT_TRUE(script.Parse("@0 tap 3 4 mini double\n@4 pen down -2 5 mini\n@4 pen move 7 8 mini\n"
                                 "@4 pen up 7 8 mini\n@5 close mini\n@5 snap " +
                                     png + " mini\n",
                                 error))
            << error;
        // Six frames are numbered 0 to 5, just enough to reach the close and snap lines.
        Run(script, 6);
        const std::string down = std::to_string(platform::WINDOW_PEN_DOWN) + " ";
        const std::string move = std::to_string(platform::WINDOW_PEN_MOVE) + " ";
        const std::string up = std::to_string(platform::WINDOW_PEN_UP) + " ";
        // A double tap is two full taps, down and up twice, with the flag on the second down only.
        // Close carries no position and so reads 0 0.
        EXPECT_EQ(events_, (std::vector<std::string>{down + "3 4", up + "3 4", down + "3 4 double",
                                                     up + "3 4", down + "-2 5", move + "7 8", up + "7 8",
                                                     std::to_string(platform::WINDOW_CLOSE) + " 0 0"}))
            << "zoom " << zoom;
        EXPECT_EQ(display_->TakePointerEvents(), 0u) << "nothing for the main window";
        std::vector<uint16_t> pixels, front;
        int32_t w = 0, h = 0, fw = 0, fh = 0;
        ASSERT_TRUE(test::ReadPng565(png, pixels, w, h));
        ASSERT_TRUE(popup_->ReadFront(front, fw, fh));
        // The picture stays 50 by 40 at zoom 3 as well, not 150 by 120.
        EXPECT_EQ(w, 50);
        EXPECT_EQ(h, 40);
        EXPECT_EQ(pixels, front);
    }
}

TEST_F(MiniScriptTest, DumpLineGivesTheMiniWindowsPlace) {
    // The smallest application that can be made: Init and Tick do nothing, so DumpState gives the
    // base class's fields alone.
    struct C_dump_app : C_application {
        explicit C_dump_app(C_display* d) { display_ = d; }
        void Init(bool, C_host*) override {}
        void Tick() override {}
    } app(display_);
    EXPECT_EQ(app.DumpState(), "width=240 height=320 active=1 mini=20,30");
    // The place is looked up at each dump rather than remembered, and a negative coordinate is
    // printed as it is.
    popup_->SetPosition(-7, 300);
    EXPECT_EQ(app.DumpState(), "width=240 height=320 active=1 mini=-7,300");
    popup_.reset();
    // Without a popup the whole field disappears, instead of showing an empty or old place.
    EXPECT_EQ(app.DumpState(), "width=240 height=320 active=1");
}

TEST_F(MiniScriptTest, InputForAGoneMiniWindowIsDropped) {
    platform::C_script_harness script;
    std::string error;
    ASSERT_TRUE(script.Parse("@0 tap 1 1 mini\n@2 tap 5 6 mini\n@4 tap 9 9\n", error)) << error;
    Run(script, 2);
    // The tap at frame 0 has delivered its down and its up within two frames, so the popup was
    // known to the script before it goes away.
    EXPECT_EQ(events_.size(), 2u);
    popup_.reset();
    Run(script, 2); // frames 2 and 3: the taps go to the old id
    // Input for the lost popup must not fall through to the main window.
    EXPECT_EQ(display_->TakePointerEvents(), 0u);
    Run(script, 1); // frame 4: a tap of the main window still arrives
    // Only the down is expected, because the run stops after the tap's first frame.
    EXPECT_EQ(display_->TakePointerEvents(), uint32_t(C_display::POINTER_DOWN));
    // A popup that closes during the script is no error, unlike a mini line in a program run that
    // has no mini window.
    EXPECT_EQ(test::TempDir::Read(dir_.Path() / "events.txt").find("error"), std::string::npos);
}

// Bounds for a loaded machine; nothing here measures speed.
constexpr auto kBound = std::chrono::seconds(120);

class HarnessEndToEndTest : public testing::Test {
protected:
    // Skipping in SetUp also keeps the test body from running, so a build without the program
    // reports skips and not failures.
    void SetUp() override {
        if (!test::C_app_runner::Available())
            GTEST_SKIP() << "the program or its data package is not built";
    }
    test::C_app_runner runner_;
};

TEST_F(HarnessEndToEndTest, SnapshotsEqualTheFrontAtEachSize) {
    // The second snapshot waits three frames after the resize, which leaves time to draw at the
    // new size.
    runner_.SetScript("@2 snap small.png\n@3 resize 480 640\n@6 snap large.png\n@7 quit\n");
    test::C_app_result r = runner_.Run(kBound);
    EXPECT_EQ(r.exit_code, 0) << r.error_output;
    EXPECT_FALSE(r.HasError()) << testing::PrintToString(r.events);
    struct {
        const char* name;
        int32_t width, height;
    } shots[] = {{"small.png", 240, 320}, {"large.png", 480, 640}};
    for (const auto& s : shots) {
        std::vector<uint16_t> pixels;
        int32_t w = 0, h = 0;
        ASSERT_TRUE(r.Snapshot(s.name, pixels, w, h)) << s.name;
        EXPECT_EQ(w, s.width) << s.name;
        EXPECT_EQ(h, s.height) << s.name;
        // Something was drawn: not one colour all over.
        bool varied = false;
        // One pixel that differs from the first is enough. An empty picture would leave the flag
        // false and fail too.
        for (uint16_t p : pixels)
            varied = varied || p != pixels[0];
        EXPECT_TRUE(varied) << s.name;
    }
}

// A close request and Escape ask first; Return confirms.
TEST_F(HarnessEndToEndTest, CloseQuitAndEscapeEndTheRun) {
    // Close and Escape need the Return two frames later to get past the question, while quit ends
    // the run without one.
    for (const char* line :
         {"@3 close\n@5 press Return\n", "@3 quit\n", "@3 press Escape\n@5 press Return\n"}) {
        // Each ending gets a runner of its own, so no state passes from one run to the next.
        test::C_app_runner runner;
        runner.SetScript(line);
        test::C_app_result r = runner.Run(kBound);
        EXPECT_FALSE(r.timed_out) << line;
        EXPECT_EQ(r.exit_code, 0) << line << r.error_output;
        // Comparing the whole list also rules out error entries and a second ready or exit.
        EXPECT_EQ(r.events, (std::vector<std::string>{"ready", "exit"})) << line;
    }
}

TEST_F(HarnessEndToEndTest, BadScriptLineStopsTheStart) {
    runner_.SetScript("@0 dump early.txt\n@1 pen down 5\n@2 quit\n");
    test::C_app_result r = runner_.Run(kBound);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(
        r.error_output.find("script line 2: expected pen down|move|up X Y [mini] [double]: @1 pen down 5"),
        std::string::npos)
        << r.error_output;
    EXPECT_FALSE(r.HasEvent("ready"));
    EXPECT_TRUE(r.dumps.empty());
}

TEST_F(HarnessEndToEndTest, MinimizeAndRestoreReachActivationAndDumpsWriteTheirLine) {
    runner_.SetScript(
        "@1 dump shown.txt\n@2 minimize\n@4 dump minimized.txt\n@5 restore\n@7 dump restored.txt\n"
        "@8 quit\n");
    test::C_app_result r = runner_.Run(kBound);
    EXPECT_EQ(r.exit_code, 0) << r.error_output;
    // The application appends its own fields after the base's.
    const auto starts = [&](const char* name, const std::string& begin) {
        // A dump that was not written becomes an empty string through operator[], which compares
        // unequal, so the check fails instead of throwing.
        return r.dumps[name].compare(0, begin.size(), begin) == 0;
    };
    EXPECT_TRUE(starts("shown.txt", "width=240 height=320 active=1 ")) << r.dumps["shown.txt"];
    // Only the active field changes; the size stays that of the window before it was minimized.
    EXPECT_TRUE(starts("minimized.txt", "width=240 height=320 active=0 ")) << r.dumps["minimized.txt"];
    EXPECT_TRUE(starts("restored.txt", "width=240 height=320 active=1 ")) << r.dumps["restored.txt"];
}

// Mistakes found while running are logged and the script goes on: the dump at frame 4 is still
// written and the exit code stays 0.
TEST_F(HarnessEndToEndTest, MiniLinesWithoutAMiniWindowAreErrors) {
    runner_.SetScript("@1 tap 5 5 mini\n@2 snap m.png mini\n@3 close mini\n@4 dump d.txt\n@5 quit\n");
    test::C_app_result r = runner_.Run(kBound);
    EXPECT_EQ(r.exit_code, 0) << r.error_output;
    EXPECT_TRUE(r.HasEvent("error frame 1: no mini window"));
    // A failed snapshot is named by its file, the other two failures by their frame.
    EXPECT_TRUE(r.HasEvent("error snap m.png: no mini window"));
    EXPECT_TRUE(r.HasEvent("error frame 3: no mini window"));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(r.dumps["d.txt"].rfind("width=240 height=320 active=1 ", 0), 0u) << r.dumps["d.txt"];
    EXPECT_EQ(r.dumps["d.txt"].find("mini="), std::string::npos) << "no mini window, no place";
}

TEST_F(HarnessEndToEndTest, QuitSignalAfterADumpEndsTheRunNormally) {
    runner_.SetScript("@2 dump up.txt\n");
    // The script has no quit line, so the signal has to end the run. Waiting for the dump file
    // makes sure that frames are already running when it is sent.
    runner_.SignalAfterFile(SIGTERM, "up.txt");
    test::C_app_result r = runner_.Run(kBound);
    EXPECT_EQ(r.exit_code, 0) << r.error_output;
    EXPECT_TRUE(r.HasEvent("exit"));
    // The data file must be there after the signal, as part of a normal end.
    EXPECT_TRUE(r.files.count("Melodeck/Data.dta"));
}

} // namespace
