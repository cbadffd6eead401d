// The sound device under two threads: a driver thread completing buffers while the main thread
// registers and unregisters writers and plays and stops a voice.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "base/platform/host_path.h"
#include "base/platform/sound_driver_fake.h"
#include "base/sound/sound_device.h"
#include "base/sound/sound_voice.h"
#include "support/temp_dir.h"

namespace {

// Counts its calls and every call made while the test says it is not registered.
class C_guarded_writer : public C_sound_writer {
public:
    explicit C_guarded_writer(C_sound_device* device) { device_ = device; }
    void Write(int16_t* values, uint32_t, C_fixed) override {
        if (!registered.load())
            late_calls++;
        values[0] = 1;
        calls++;
    }
    std::atomic<bool> registered{false};
    std::atomic<int> calls{0};
    std::atomic<int> late_calls{0};
};

// Waits (without a time bound: the driver thread keeps refilling) until the writer has been
// called once more, so every stretch of the loop really meets the refill.
void AwaitOneMoreCall(const C_guarded_writer& w) {
    int before = w.calls.load();
    while (w.calls.load() == before)
        std::this_thread::yield();
}

TEST(SoundDeviceStress, NoWriterIsEnteredAfterUnregisterReturned) {
    C_smart_ptr<C_sound_driver_fake> driver;
    driver.Attach(new C_sound_driver_fake);
    C_smart_ptr<C_sound_device> device;
    device.Attach(CreateSoundDevice(44100, 2, 2, driver));
    C_guarded_writer writer(device), other(device);
    other.registered = true;
    device->Register(&other);
    driver->CompleteWhile([&] {
        for (int i = 0; i < 10000; i++) {
            writer.registered = true;
            device->Register(&writer);
            if (i % 100 == 0)
                AwaitOneMoreCall(writer);
            if (i % 7 == 0)
                device->SetVolume(C_fixed::FromRaw(0x1000 * (i % 17)));
            device->Unregister(&writer, true);
            writer.registered = false;
        }
        device->Unregister(&other, true);
        other.registered = false;
        device = nullptr;
    });
    EXPECT_EQ(writer.late_calls.load(), 0);
    EXPECT_EQ(other.late_calls.load(), 0);
    EXPECT_GE(writer.calls.load(), 100);
}

TEST(SoundDeviceStress, VoicePlayAndStopMeetTheRefillEndingIt) {
    test::TempDir dir;
    // 32 samples at 8000 Hz, mono 8-bit: the voice ends within one refill, so Play and Stop
    // often meet a voice that the refill is just ending.
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    std::string fmt =
        std::string("\x01\x00\x01\x00", 4) + le32(8000) + le32(8000) + std::string("\x01\x00\x08\x00", 4);
    std::string wave =
        "RIFF" + le32(68) + "WAVEfmt " + le32(16) + fmt + "data" + le32(32) + std::string(32, '\x90');
    Cstr_w name(platform::HostPathToDevice(dir.Write("short.wav", wave).string()).c_str());

    C_smart_ptr<C_sound_driver_fake> driver;
    driver.Attach(new C_sound_driver_fake);
    C_smart_ptr<C_sound_device> device;
    device.Attach(CreateSoundDevice(8000, 1, 0, driver));
    C_smart_ptr<C_sound_source> source;
    source.Attach(device->CreateSource());
    ASSERT_TRUE(source->Load(name, nullptr, nullptr));
    C_smart_ptr<C_sound> voice;
    voice.Attach(device->CreateSound());
    voice->SetSource(source);
    driver->CompleteWhile([&] {
        for (int i = 0; i < 5000; i++) {
            voice->Play();
            if (i % 3 == 0)
                voice->Play();
            (void)voice->IsPlaying(); // read without the lock while the refill may end it
            voice->SetVolume(C_fixed::FromRaw(0x100 * (i % 300)));
            if (i % 5 == 0)
                voice->Stop();
            else
                std::this_thread::yield();
        }
        voice->Stop();
        device = nullptr;
    });
    EXPECT_FALSE(voice->IsPlaying());
}

// A voice that the refill has just ended is taken over by the main thread at once: a new source
// for it, or its release, must come after everything the refill did with the old one.
TEST(SoundDeviceStress, AVoiceEndedByTheRefillIsReusedAndReleasedAtOnce) {
    test::TempDir dir;
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto wave = [&](const char* file, uint32_t samples) {
        std::string fmt =
            std::string("\x01\x00\x01\x00", 4) + le32(8000) + le32(8000) + std::string("\x01\x00\x08\x00", 4);
        std::string bytes = "RIFF" + le32(36 + samples) + "WAVEfmt " + le32(16) + fmt + "data" +
                            le32(samples) + std::string(samples, '\x90');
        return Cstr_w(platform::HostPathToDevice(dir.Write(file, bytes).string()).c_str());
    };
    C_smart_ptr<C_sound_driver_fake> driver;
    driver.Attach(new C_sound_driver_fake);
    C_smart_ptr<C_sound_device> device;
    device.Attach(CreateSoundDevice(8000, 1, 0, driver));
    C_smart_ptr<C_sound_source> sources[2];
    for (int i = 0; i < 2; i++) {
        sources[i].Attach(device->CreateSource());
        ASSERT_TRUE(sources[i]->Load(wave(i ? "b.wav" : "a.wav", 16 + 8 * i), nullptr, nullptr));
    }
    driver->CompleteWhile([&] {
        C_smart_ptr<C_sound> kept;
        kept.Attach(device->CreateSound());
        for (int i = 0; i < 2000; i++) {
            C_smart_ptr<C_sound> brief;
            brief.Attach(device->CreateSound());
            brief->SetSource(sources[i % 2]);
            kept->SetSource(sources[(i + 1) % 2]);
            brief->Play();
            kept->Play();
            while (brief->IsPlaying() || kept->IsPlaying())
                std::this_thread::yield();
            // The refill ended both inside its pass; neither is registered any more.
            brief = nullptr;
        }
        kept = nullptr;
        device = nullptr;
    });
}

} // namespace
