// The module mixer: one voice at a time into 32-bit channel buffers, 22.10 positions, no
// interpolation.
#include "audio/module/mixer.h"

namespace {

// The playable part of the voice's sample in 22.10: the end (the loop end when it loops) and the
// loop start. A loop of no length plays as no loop.
struct C_voice_span {
    uint64_t end = 0;
    uint64_t loop_start = 0;
    bool loop = false;
};

C_voice_span SpanOf(const C_module_sample& s) {
    C_voice_span span;
    uint32_t data = uint32_t(s.data.Count());
    uint32_t length = s.length < data ? s.length : data;
    uint32_t end = length;
    if ((s.flags & C_module_sample::FLAG_LOOP) && s.loop_start < s.loop_end) {
        end = s.loop_end < length ? s.loop_end : length;
        span.loop = s.loop_start < end;
        span.loop_start = uint64_t(s.loop_start) << 10;
    }
    span.end = uint64_t(end) << 10;
    return span;
}

// The position after it reached the end of a loop: back by the loop's length until it is inside.
uint64_t Wrap(uint64_t position, const C_voice_span& span) {
    return span.loop_start + (position - span.loop_start) % (span.end - span.loop_start);
}

} // namespace

void MixVoice(C_module_voice& voice, int32_t* left, int32_t* right, uint32_t n, C_fixed gain) {
    if (!voice.sample)
        return;
    C_voice_span span = SpanOf(*voice.sample);
    const int8_t* data = voice.sample->data.Data();
    int32_t amp = (gain.Raw() * int32_t(voice.volume) + 32) >> 6;
    int32_t amp_left = amp, amp_right = 0;
    if (right) {
        amp_left = ((256 - voice.panning) * amp) >> 8;
        amp_right = (amp * voice.panning) >> 8;
    }
    uint64_t position = voice.position;
    uint64_t step = voice.step;
    uint32_t i = 0;
    while (i < n) {
        if (position >= span.end) {
            // Only a sample offset past the loop end starts here.
            if (!span.loop) {
                voice.sample = nullptr;
                return;
            }
            position = Wrap(position, span);
        }
        // The frames before the position passes the end: the last one reads below the end.
        uint64_t run = step ? (span.end - position + step - 1) / step : n - i;
        uint32_t count = run < n - i ? uint32_t(run) : n - i;
        if (right) {
            for (uint32_t k = 0; k < count; ++k) {
                int32_t s = data[position >> 10];
                left[i + k] += amp_left * s;
                right[i + k] += amp_right * s;
                position += step;
            }
        } else {
            for (uint32_t k = 0; k < count; ++k) {
                left[i + k] += amp_left * data[position >> 10];
                position += step;
            }
        }
        i += count;
        if (position >= span.end) {
            if (!span.loop) {
                voice.sample = nullptr;
                return;
            }
            position = Wrap(position, span);
        }
    }
    voice.position = position;
}

void SkipVoice(C_module_voice& voice, uint32_t n) {
    if (!voice.sample)
        return;
    C_voice_span span = SpanOf(*voice.sample);
    uint64_t position = voice.position + uint64_t(voice.step) * n;
    if (position >= span.end || voice.position >= span.end) {
        if (!span.loop) {
            voice.sample = nullptr;
            return;
        }
        position = Wrap(position, span);
    }
    voice.position = position;
}

C_fixed ModuleChannelGain(uint32_t channels) {
    if (channels <= 4 || channels >= 32)
        return C_fixed::FromRaw(0x4000);
    // (32 - channels) x 1755 + 0.25: 63769 for 5 channels, 16384 at 32. Past 32 the formula would
    // fall below 0.25 and turn negative from 42 channels on, so those keep the value of 32.
    return C_fixed(int(32 - channels)) * C_fixed::FromRaw(1755) + C_fixed::FromHundredths(25);
}
