// The script harness: which lines a script may hold, and, through the real program, that its
// input, snapshots and dumps reach the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/platform/script_harness.h"
#include "support/app_runner.h"

namespace {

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
        {"@1 pen hover 1 2", "expected pen down|move|up X Y"},
        {"@1 tap 1", "expected tap X Y"},
        {"@1 tap 1 y", "expected tap X Y"},
        {"@1 resize 100 400", "expected resize W H (240 to 8192 each)"},
        {"@1 snap", "expected snap FILE"},
        {"@1 dump a b", "expected dump FILE"},
        {"@1 quit now", "wrong number of arguments"},
        {"@1 text", "no text"},
        {"@1 text \xff", "text is not UTF-8"},
    };
    for (const auto& c : cases) {
        platform::C_script_harness script;
        std::string error;
        EXPECT_FALSE(script.Parse(std::string("# comment\n\n@0 quit\n") + c.line + "\n", error)) << c.line;
        EXPECT_EQ(error, std::string("script line 4: ") + c.why + ": " + c.line);
    }
}

TEST(ScriptTest, EveryCommandParses) {
    platform::C_script_harness script;
    std::string error;
    EXPECT_TRUE(script.Parse("@0 key down Left Shift\r\n@1 key up Left Shift\n  @2 press Ctrl+Shift+a\n"
                             "@2 press Shift++\n@3 text H\xc3\xa9 llo\n@4 pen down -3 5\n@4 pen move 9 9\n"
                             "@4 pen up 9 9\n@5 tap 10 20\n@6 minimize\n@7 restore\n@8 resize 480 640\n"
                             "@9 snap a.png\n@9 dump d.txt\n@10 close\n@11 quit\n",
                             error))
        << error;
    EXPECT_FALSE(script.Empty());
}

// Bounds for a loaded machine; nothing here measures speed.
constexpr auto kBound = std::chrono::seconds(120);

class HarnessEndToEndTest : public testing::Test {
protected:
    void SetUp() override {
        if (!test::C_app_runner::Available())
            GTEST_SKIP() << "the program or its data package is not built";
    }
    test::C_app_runner runner_;
};

TEST_F(HarnessEndToEndTest, SnapshotsEqualTheFrontAtEachSize) {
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
        for (uint16_t p : pixels)
            varied = varied || p != pixels[0];
        EXPECT_TRUE(varied) << s.name;
    }
}

// A close request and Escape ask first; Return confirms.
TEST_F(HarnessEndToEndTest, CloseQuitAndEscapeEndTheRun) {
    for (const char* line :
         {"@3 close\n@5 press Return\n", "@3 quit\n", "@3 press Escape\n@5 press Return\n"}) {
        test::C_app_runner runner;
        runner.SetScript(line);
        test::C_app_result r = runner.Run(kBound);
        EXPECT_FALSE(r.timed_out) << line;
        EXPECT_EQ(r.exit_code, 0) << line << r.error_output;
        EXPECT_EQ(r.events, (std::vector<std::string>{"ready", "exit"})) << line;
    }
}

TEST_F(HarnessEndToEndTest, BadScriptLineStopsTheStart) {
    runner_.SetScript("@0 dump early.txt\n@1 pen down 5\n@2 quit\n");
    test::C_app_result r = runner_.Run(kBound);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.error_output.find("script line 2: expected pen down|move|up X Y: @1 pen down 5"),
              std::string::npos)
        << r.error_output;
    EXPECT_FALSE(r.HasEvent("ready"));
    EXPECT_TRUE(r.dumps.empty());
}

TEST_F(HarnessEndToEndTest, MinimizeAndRestoreReachActivationAndDumpsWriteTheirLine) {
    runner_.SetScript("@1 dump shown.txt\n@2 minimize\n@4 dump minimized.txt\n@5 restore\n@7 dump restored.txt\n"
                      "@8 quit\n");
    test::C_app_result r = runner_.Run(kBound);
    EXPECT_EQ(r.exit_code, 0) << r.error_output;
    // The application appends its own fields after the base's.
    const auto starts = [&](const char* name, const std::string& begin) {
        return r.dumps[name].compare(0, begin.size(), begin) == 0;
    };
    EXPECT_TRUE(starts("shown.txt", "width=240 height=320 active=1 ")) << r.dumps["shown.txt"];
    EXPECT_TRUE(starts("minimized.txt", "width=240 height=320 active=0 ")) << r.dumps["minimized.txt"];
    EXPECT_TRUE(starts("restored.txt", "width=240 height=320 active=1 ")) << r.dumps["restored.txt"];
}

TEST_F(HarnessEndToEndTest, QuitSignalAfterADumpEndsTheRunNormally) {
    runner_.SetScript("@2 dump up.txt\n");
    runner_.SignalAfterFile(SIGTERM, "up.txt");
    test::C_app_result r = runner_.Run(kBound);
    EXPECT_EQ(r.exit_code, 0) << r.error_output;
    EXPECT_TRUE(r.HasEvent("exit"));
    EXPECT_TRUE(r.files.count("Melodeck/Data.dta"));
}

} // namespace
