// What the audio thread stress tests share: a device on the fake driver whose buffers a thread of
// its own completes as fast as it can, and the reads the screen makes of a player meanwhile.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "audio/player/audio_player.h"
#include "base/platform/sound_driver_fake.h"
#include "base/sound/sound_device.h"

class C_refill_race {
public:
    explicit C_refill_race(uint32_t rate = 44100, uint32_t channels = 2) {
        driver_.Attach(new C_sound_driver_fake);
        device_.Attach(CreateSoundDevice(rate, channels, SOUND_DEVICE_WRITERS_OWN_BUFFER, driver_));
    }
    // Every player on the device must be gone by now.
    ~C_refill_race() {
        Stop();
        driver_->CompleteWhile([&] { device_ = nullptr; });
    }

    void Start() {
        thread_ = std::thread([this] {
            while (!done_.load()) {
                if (driver_->CompleteNext())
                    refills_++;
                else
                    std::this_thread::yield();
            }
        });
    }
    void Stop() {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    // Waits until n more buffers have been completed.
    void AwaitRefills(uint32_t n) {
        uint32_t target = refills_.load() + n;
        while (refills_.load() < target)
            std::this_thread::yield();
    }

    C_sound_device* Device() const { return device_; }
    uint32_t Refills() const { return refills_.load(); }

private:
    C_smart_ptr<C_sound_driver_fake> driver_;
    C_smart_ptr<C_sound_device> device_;
    std::thread thread_;
    std::atomic<bool> done_{false};
    std::atomic<uint32_t> refills_{0};
};

// One round of what the screen asks of a playing player: the clock, a snapshot's sample and an
// equalizer band (which reaches the filter the decoder runs).
inline void ReadLikeTheScreen(C_audio_player& player, uint32_t round) {
    player.GetPosition();
    if (C_sound_history_block* block = player.GetHistoryBlock())
        block->GetSample(int(round % C_sound_history_block::SAMPLES));
    player.SetEqualizerBand(int(round % EQUALIZER_BANDS), int(round % 17) - 8);
}
