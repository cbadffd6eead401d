// The demo media that tools/start.sh plays and the end-to-end tests use: each file decodes with
// the program's own players to sound, with the tags the generator wrote.
#include <gtest/gtest.h>

#include <cmath>

#include "base/core/str.h"
#include "codec_test_support.h"
#include "support/app_runner.h"

namespace {

using namespace codec_test;

#ifdef TUNELOFT_RUNNER_DEMO

TEST(DemoMedia, EveryListedFileDecodesToSoundWithItsTags) {
    const fs::path demo = TUNELOFT_RUNNER_DEMO;
    EXPECT_EQ(test::SplitLines(test::TempDir::Read(demo / "demo.m3u")),
              (std::vector<std::string>{"melody.mp3", "melody.ogg", "tune.mod"}));
    EXPECT_TRUE(fs::exists(demo / "Tuneloft Demo - Demo Tunes.jpg"));
    struct {
        const char* name;
        const char* tags; // part of the render tool's line
    } cases[] = {
        {"melody.mp3", "title=\"Melody\" artist=\"Tuneloft Demo\" album=\"Demo Tunes\""},
        {"melody.ogg", "title=\"Melody (Vorbis)\" artist=\"Tuneloft Demo\" album=\"Demo Tunes\""},
        {"tune.mod", "title=\"tuneloft demo\""},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        const fs::path wav = dir.Path() / "out.wav";
        std::string line = CommandOutput("'" + RenderTool().string() + "' '" + (demo / c.name).string() + "' '" +
                                         wav.string() + "' --seconds 3");
        EXPECT_NE(line.find(c.tags), std::string::npos) << c.name << ": " << line;
        Samples s = ReadRenderedWav(wav);
        ASSERT_FALSE(s.empty()) << c.name;
        double sum = 0;
        for (int16_t v : s)
            sum += double(v) * v;
        EXPECT_GT(std::sqrt(sum / double(s.size())), 500.0) << c.name << " is silent";
    }
}

#endif

} // namespace
