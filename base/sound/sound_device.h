// C_sound_device: the one sound output, three buffers refilled by the registered writers.
#pragma once

#include <cstdint>

#include "base/core/fixed.h"
#include "base/core/unknown.h"
#include "base/platform/sound_driver.h"
#include "base/sound/sound_writer.h"

class C_sound_source;
class C_sound;

enum E_sound_device_flags : uint32_t {
    // Buffers of 1/25 s instead of 1/16 s.
    SOUND_DEVICE_SHORT_BUFFERS = 0x1,
    // While a writer is registered the refill does not clear a buffer first.
    SOUND_DEVICE_WRITERS_OWN_BUFFER = 0x2,
};

// The gain that the device hands every writer: one third, so three full writers do not clip.
constexpr int32_t kSoundWriterGain = 0x5555;

class C_sound_device : public core::C_unknown {
public:
    // A new, empty sound source, and a new voice bound to this device (reference count 1).
    virtual C_sound_source* CreateSource() = 0;
    virtual C_sound* CreateSound() = 0;

    // Adds the writer at the head of the list, so it is called first; registering a writer that
    // is registered already ends the program with "Can't snd reg.".
    virtual void Register(C_sound_writer* writer) = 0;
    // Removes the writer (an unregistered one changes nothing). With lock true this returns only
    // when no refill runs, so the writer is never called again; lock false is for a writer's
    // own Write, which already runs under the lock.
    virtual void Unregister(C_sound_writer* writer, bool lock) = 0;

    virtual uint32_t GetSampleRate() const = 0;
    virtual uint32_t GetNumChannels() const = 0;
    // Stops (resume false) or goes on playing; nothing on a silent device.
    virtual void Pause(bool resume) = 0;
    // The volume for the next refill; 1.0 or more is full volume.
    virtual void SetVolume(C_fixed volume) = 0;
    // The first buffer and the number of values in each buffer.
    virtual void GetBuffer(int16_t*& values, uint32_t& count) = 0;
    virtual uint32_t GetVolumeSteps() const = 0;
    // A level from 0 to GetVolumeSteps as the requested volume.
    virtual void SetVolumeLevel(uint32_t level) = 0;

    // The device's lock (recursive), which every refill holds for its whole pass. Never hold
    // it across Pause or the release of the device.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

// The number of 16-bit values in each of the device's buffers.
uint32_t SoundValuesPerBuffer(uint32_t sample_rate, uint32_t channels, uint32_t flags);

// Opens the sound output for 16-bit PCM. The device is returned even when no output takes the
// format; it then stays silent and every operation on it is harmless.
C_sound_device* CreateSoundDevice(uint32_t sample_rate, uint32_t channels, uint32_t flags);
// The same on a given driver, which the device holds a reference to (tests pass a fake).
C_sound_device* CreateSoundDevice(uint32_t sample_rate, uint32_t channels, uint32_t flags,
                                  C_sound_driver* driver);
