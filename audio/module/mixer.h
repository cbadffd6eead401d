// The module mixer: nearest-sample mixing of one voice into the channel buffers, the silent form
// that a seek uses, and the per-voice gain for a channel count.
#pragma once

#include <cstdint>

#include "audio/module/engine.h"
#include "base/core/fixed.h"

// Adds n frames of the voice into left (and right; null for a mono output) with the channel gain.
// An unlooped sample that ends stops the voice (its sample becomes null) and leaves the rest of the
// block; otherwise the voice's position moves on by the n frames.
void MixVoice(C_module_voice& voice, int32_t* left, int32_t* right, uint32_t n, C_fixed gain);
// The stereo form of MixVoice that the player uses: each frame holds right x 2^32 + left, so that
// one product adds both channels; UnpackFrames takes the two channels apart again.
void MixVoicePacked(C_module_voice& voice, uint64_t* frames, uint32_t n, C_fixed gain);
void UnpackFrames(const uint64_t* frames, int32_t* left, int32_t* right, uint32_t n);
// Moves the voice on by n frames as MixVoice would, without output.
void SkipVoice(C_module_voice& voice, uint32_t n);
// The gain of each voice for a module of this many channels: 0.25 up to 4 channels, then falling
// to 0.25 again at 32, and 0.25 above.
C_fixed ModuleChannelGain(uint32_t channels);
