// C_sound: a voice that plays a sound source through the sound device, added into its buffers.
#pragma once

#include <cstdint>

#include "base/core/fixed.h"
#include "base/sound/sound_source.h"
#include "base/sound/sound_writer.h"

class C_sound_device;

class C_sound : public C_sound_writer {
public:
    // Stops the voice and takes the source (a reference; null for none).
    virtual void SetSource(C_sound_source* source) = 0;
    // Plays the source from its start; on a playing voice, starts it again. Nothing without a
    // source or a device.
    virtual void Play() = 0;
    virtual void Stop() = 0;
    // True while the voice is registered with the device; false once it has played to the end.
    virtual bool IsPlaying() const = 0;
    virtual void SetVolume(C_fixed volume) = 0;
    virtual C_fixed GetVolume() const = 0;
};

// A new voice bound to the device (reference count 1), at volume 1.0 and without a source.
C_sound* CreateSoundVoice(C_sound_device* device);
