// C_module_player: the player of MOD, S3M, XM and IT files. It has no thread and no ring: the
// sound device's refill calls its Write, which runs the engine tick by tick and mixes the voices.
#pragma once

#include <cstdint>

#include "audio/player/audio_player.h"
#include "base/sound/sound_device.h"

class C_module_player : public C_audio_player {
public:
    explicit C_module_player(C_sound_device* device) : C_audio_player(device) {}

    // Starts the order from its first row at its stored speed and tempo; false for an order that is
    // not in the list.
    virtual bool SetOrder(uint32_t order) = 0;
    virtual uint32_t GetPatternCount() = 0;
    virtual uint32_t GetOrderCount() = 0;
    virtual uint32_t GetInstrumentCount() = 0;
    // -1 when no module is open; the order count once the song has ended.
    virtual int32_t GetCurrentOrder() = 0;
    virtual uint32_t GetCurrentRow() = 0;
    // Always 0.
    virtual uint32_t GetStatusWord() = 0;
    // The channel's output volume (0..64), last note and trigger flag; 0 outside 0..63.
    virtual uint32_t GetChannelVolume(uint32_t channel) = 0;
    virtual uint32_t GetChannelNote(uint32_t channel) = 0;
    virtual uint32_t GetChannelTriggered(uint32_t channel) = 0;
    // Pauses and frees the module (order -1).
    virtual void Close() = 0;
    virtual bool IsLooping() = 0;
    virtual C_fixed GetGain() = 0;
};

// A closed player (order -1) on the device, count 1; null without a device.
C_module_player* CreateModulePlayer(C_sound_device* device);
