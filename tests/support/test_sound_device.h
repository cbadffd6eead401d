// A sound device for tests of what drives it: a chosen number of volume steps, the level set
// recorded, no sound.
#pragma once

#include <cstdint>

#include "base/sound/sound_device.h"

namespace test {

class C_test_sound_device : public C_sound_device {
public:
    explicit C_test_sound_device(uint32_t steps) : steps_(steps) {}
    C_sound_source* CreateSource() override { return nullptr; }
    C_sound* CreateSound() override { return nullptr; }
    void Register(C_sound_writer*) override {}
    void Unregister(C_sound_writer*, bool) override {}
    uint32_t GetSampleRate() const override { return 44100; }
    uint32_t GetNumChannels() const override { return 2; }
    void Pause(bool) override {}
    void SetVolume(C_fixed) override {}
    void GetBuffer(int16_t*& values, uint32_t& count) override {
        values = nullptr;
        count = 0;
    }
    uint32_t GetVolumeSteps() const override { return steps_; }
    void SetVolumeLevel(uint32_t level) override { level_ = level; }
    void Lock() override {}
    void Unlock() override {}

    uint32_t level_ = 0xFFFFFFFFu;

private:
    uint32_t steps_;
};

} // namespace test
