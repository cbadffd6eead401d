// The radio player's two threads: the device's refills (with their underruns, which turn playing
// into buffering) race the main thread's Tick, which decodes and turns buffering into playing.
#include <gtest/gtest.h>

#include <string>

#include "audio/radio/radio_player.h"
#include "base/platform/net_connection_manager_fake.h"
#include "base/platform/sound_driver_fake.h"
#include "base/sound/sound_device.h"
#include "codec_test_support.h"
#include "support/temp_dir.h"

namespace {

TEST(RadioStress, UnderrunsOnTheDeviceThreadRaceTick) {
    test::ScopedProgramDir dirs;
    C_smart_ptr<C_fake_connection_manager> manager;
    manager.Attach(new C_fake_connection_manager);
    C_standalone_net_environment environment(manager.Get());
    C_smart_ptr<C_sound_driver_fake> driver;
    driver.Attach(new C_sound_driver_fake);
    C_smart_ptr<C_sound_device> device;
    device.Attach(CreateSoundDevice(44100, 2, SOUND_DEVICE_WRITERS_OWN_BUFFER, driver));
    C_smart_ptr<C_radio_player> player;
    player.Attach(static_cast<C_radio_player*>(CreateRadioPlayer(device, &environment)));

    std::string audio = codec_test::ReadFile(codec_test::Fixture("cbr.mp3"));
    auto peer = manager->AddPeer();
    peer->Deliver("ICY 200 OK\r\ncontent-type: audio/mpeg\r\n\r\n");
    // Small chunks keep the stream arriving over many Ticks while the device drains the ring.
    for (size_t i = 0; i < audio.size(); i += 700) {
        peer->Deliver(audio.substr(i, 700));
        peer->Pause();
    }
    ASSERT_TRUE(player->Open(u"http://radio.test/live"));
    ASSERT_TRUE(player->Play());
    uint32_t flags = 0;
    driver->CompleteWhile([&] {
        for (int i = 0; i < 3000; ++i) {
            player->Tick(33);
            flags |= player->TakeChangeFlags();
        }
        player->Pause();
    });
    // The whole stream went through the decoder.
    EXPECT_TRUE(peer->incoming.empty());
    EXPECT_TRUE(flags & STREAM_CHANGED_STATE);
    E_stream_state state = player->GetStreamState();
    EXPECT_TRUE(state == STREAM_BUFFERING || state == STREAM_PLAYING) << state;
    EXPECT_EQ(player->GetMp3ErrorCount(), 0u);
    player = nullptr;
    driver->CompleteWhile([&] { device = nullptr; });
}

} // namespace
