// C_equalizer: the 10-band graphic equalizer the decoders run over their samples before the ring.
#pragma once

#include <cstdint>

#include "base/core/fixed.h"
#include "base/core/unknown.h"

constexpr int EQUALIZER_BANDS = 10;
constexpr int EQUALIZER_MIN_LEVEL = -8;
constexpr int EQUALIZER_MAX_LEVEL = 8;
// Samples leave the filter with this many format bits (shifting right by bits - 16 gives the
// 16-bit value).
constexpr int EQUALIZER_OUTPUT_BITS = 24;

class C_equalizer : public core::C_unknown {
public:
    // A band outside 0..9 is ignored; the level is clamped to -8..+8. Safe to call from another
    // thread than Process: the coefficients are rebuilt by the next Process.
    virtual void SetBand(int band, int level) = 0;
    // Clears the filter history of both channels; levels and coefficients stay.
    virtual void Reset() = 0;
    // Filters count samples of the first min(channels, the filter's channels) buffers; in and out
    // may be the same buffers. The output has EQUALIZER_OUTPUT_BITS format bits. Callers skip it
    // while IsActive is false, so a flat equalizer changes nothing.
    virtual void Process(int32_t* const* in, int32_t* const* out, uint32_t count, int channels) = 0;
    virtual bool IsActive() const = 0;
};

// channels 1 or 2 (more are filtered as 2), format bits of the incoming samples (at least 24); the
// rate is kept but not used. Count 1.
C_equalizer* CreateEqualizerFilter(int channels, int rate, int format_bits);

// The input attenuation for the ten band levels: 1.0 unless some level is above 0, down to 0.08
// with every band at +8.
C_fixed EqualizerPreGain(const int32_t levels[EQUALIZER_BANDS]);
