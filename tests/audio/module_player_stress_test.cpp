// The module player under two threads: the device's refills render while the main thread plays,
// pauses, seeks, jumps between orders and reads the position, the queries and the snapshots.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "audio/module/module_player.h"
#include "module_fixtures.h"
#include "refill_race.h"

namespace {

TEST(ModulePlayerStress, ControlsRacingRefills) {
    C_refill_race race;
    C_smart_ptr<C_module_player> player;
    player.Attach(CreateModulePlayer(race.Device()));
    ASSERT_TRUE(player->Open(module_test::FixturePath("fx_instruments.xm")));
    player->SetEqualizerBand(3, 6);
    ASSERT_TRUE(player->Play());

    race.Start();
    uint32_t duration = player->GetDuration();
    uint32_t sum = 0;
    for (uint32_t i = 0; i < 400; ++i) {
        switch (i % 7) {
        case 0:
            player->Seek((i * 37) % (duration + 500));
            break;
        case 1:
            EXPECT_FALSE(player->Play());
            break;
        case 2:
            player->SetOrder(i % 3);
            break;
        case 3:
            player->Pause();
            player->SetGain(C_fixed::FromRaw(int32_t(0x8000 + i)));
            EXPECT_TRUE(player->Resume());
            break;
        default:
            sum += player->GetPosition() + player->GetCurrentRow() + uint32_t(player->GetCurrentOrder()) +
                   player->GetChannelVolume(i % 4) + player->GetChannelNote(i % 4) +
                   (player->IsFinished() ? 1 : 0);
            if (C_sound_history_block* block = player->GetHistoryBlock())
                sum += uint32_t(block->GetSample(0));
            break;
        }
    }
    // Let some refills run on the last state before stopping.
    race.AwaitRefills(20);
    race.Stop();
    EXPECT_GT(race.Refills(), 20u);
    EXPECT_TRUE(player->IsPlaying());
    (void)sum;
    player->Close();
    player = nullptr;
}

} // namespace
