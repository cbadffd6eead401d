// The MP3 and Ogg Vorbis players on real files with their real decode threads: open, seek, pause,
// resume, close and equalizer changes in a seeded random order, racing the fake driver's refills
// on a thread of their own and a reader of the clock and the snapshots.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "audio/mp3/mp3_player.h"
#include "audio/ogg/ogg_player.h"
#include "codec_test_support.h"
#include "refill_race.h"

namespace {

using namespace codec_test;

template <typename T> void RaceControls(const std::vector<const char*>& files, uint32_t seed) {
    C_refill_race race;
    C_smart_ptr<T> player;
    player.Attach(new T(race.Device()));
    race.Start();
    std::atomic<bool> done{false};
    std::thread reader([&] {
        for (uint32_t round = 0; !done.load(); ++round) {
            ReadLikeTheScreen(*player, round);
            std::this_thread::yield();
        }
    });

    std::mt19937 random(seed);
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", step " << step);
        switch (random() % 8) {
        case 0:
            player->Open(DeviceName(Fixture(files[random() % files.size()])));
            break;
        case 1:
        case 2:
            player->Play();
            break;
        case 3:
            player->Seek(random() % 8000);
            break;
        case 4:
            player->Pause();
            break;
        case 5:
            player->Resume();
            break;
        case 6:
            player->SetGain(C_fixed::FromRaw(int32_t(random() % 0x20000)));
            break;
        default:
            if (random() % 4 == 0)
                player->Close();
            break;
        }
        if (step % 4 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Whatever the race left, a fresh open plays again: the refills take decoded values, which
    // move the clock (the bound only ends a wedged player's test).
    ASSERT_TRUE(player->Open(DeviceName(Fixture(files[0]))));
    ASSERT_TRUE(player->Play());
    uint32_t start = race.Refills();
    while (player->GetPosition() < 100 && race.Refills() - start < 1000000 && !player->IsFinished())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(player->GetPosition(), 100u);
    done = true;
    reader.join();
    race.Stop();
    player = nullptr;
}

TEST(FilePlayerStress, Mp3ControlsRacingRefills) {
    for (uint32_t seed : {1u, 2u, 3u})
        RaceControls<C_mp3_player>({"cbr.mp3", "vbr.mp3", "mono22.mp3", "monostereo.mp3"}, seed);
}

TEST(FilePlayerStress, OggControlsRacingRefills) {
    for (uint32_t seed : {1u, 2u, 3u})
        RaceControls<C_ogg_player>({"mix.ogg", "chained.ogg", "mono22.ogg", "monostereo.ogg"}, seed);
}

} // namespace
