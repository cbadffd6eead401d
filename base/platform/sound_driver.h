// The sound output driver: 16-bit PCM played from a short queue of caller-owned buffers, with a
// done handler called on the driver's own thread each time a buffer has been played.
#pragma once

#include <cstdint>

#include "base/core/unknown.h"

// Buffers are named by their slot number, below kSoundDriverSlots.
constexpr uint32_t kSoundDriverSlots = 3;

class C_sound_driver : public core::C_unknown {
public:
    // Called on the driver's thread when the buffer of a slot has been played and has left the
    // queue; the handler may queue it again from inside the call.
    using T_done = void (*)(void* context, uint32_t slot);

    // Opens the output for interleaved signed 16-bit samples, paused. False when no output
    // takes the format; the driver then must not be used any further.
    virtual bool Open(uint32_t rate, uint32_t channels, T_done done, void* context) = 0;
    // Stops taking samples from the queue / goes on taking them.
    virtual void Pause() = 0;
    virtual void Restart() = 0;
    // Left volume in the low 16 bits, right in the high 16 bits; 0xFFFF passes samples unchanged.
    // Applied while the samples are played, never to the buffers themselves.
    virtual void SetVolume(uint32_t left_right) = 0;
    // Appends a slot's buffer to the queue; it stays the caller's memory and must not change
    // until the done handler has been called for the slot.
    virtual void Queue(uint32_t slot, const int16_t* values, uint32_t bytes) = 0;
    // True from Queue until the slot's done handler has been entered.
    virtual bool IsQueued(uint32_t slot) const = 0;
    // Drops what is still queued and closes; returns only when no done handler runs or can run
    // any more, so the buffers and the handler's context may be freed right after.
    virtual void Close() = 0;
};

// The driver on the SDL2 audio output (the device SDL picks, or SDL_AUDIODRIVER's).
C_sound_driver* CreateSdlSoundDriver();
