// The module mixer: one voice at a time into 32-bit channel buffers, 64-bit positions with 16
// fraction bits, no interpolation.
#include "audio/module/mixer.h"

namespace {

constexpr uint32_t SHIFT = MODULE_POSITION_SHIFT;

// The playable part of the voice's sample: the end (the loop end when it loops) and the loop start.
// A loop of no length plays as no loop.
struct C_voice_span {
    uint64_t end = 0;
    uint64_t loop_start = 0;
    bool loop = false;
    bool ping_pong = false;
};

C_voice_span SpanOf(const C_module_sample& s) {
    C_voice_span span;
    uint32_t data = uint32_t(s.data.Count());
    uint32_t length = s.length < data ? s.length : data;
    uint32_t end = length;
    if ((s.flags & C_module_sample::FLAG_LOOP) && s.loop_start < s.loop_end) {
        end = s.loop_end < length ? s.loop_end : length;
        span.loop = s.loop_start < end;
        span.ping_pong = span.loop && (s.flags & C_module_sample::FLAG_PING_PONG);
        span.loop_start = uint64_t(s.loop_start) << SHIFT;
    }
    span.end = uint64_t(end) << SHIFT;
    return span;
}

// Brings a position that left the loop back into it. The loop is unfolded from its start: a
// forward loop repeats every loop length; a ping-pong loop goes forward over one length and back
// over the next. back is the distance a backward voice went past the loop start (0 otherwise).
void Fold(uint64_t& position, uint8_t& backward, const C_voice_span& span, uint64_t ahead, uint64_t back) {
    uint64_t length = span.end - span.loop_start;
    if (!span.ping_pong) {
        position = span.loop_start + ahead % length;
        return;
    }
    // A backward voice at the start has come 2 x length - 1 unfolded units from it.
    uint64_t u = back ? 2 * length - 1 + back : ahead;
    u %= 2 * length;
    if (u < length) {
        position = span.loop_start + u;
        backward = 0;
    } else {
        position = span.loop_start + (2 * length - 1 - u);
        backward = 1;
    }
}

// False when the voice ends here; otherwise the position lies within the playable part.
bool Settle(C_module_voice& voice, uint64_t& position, const C_voice_span& span) {
    if (!voice.backward) {
        if (position < span.end)
            return true;
        if (!span.loop)
            return false;
        Fold(position, voice.backward, span, position - span.loop_start, 0);
    }
    return true;
}

// Walks the voice over n frames as runs that stay within the playable part, calling
// mix(data, position, delta, first, count) for each to add count frames from frame first on and move
// the position on by count x delta. A sample that ends stops the voice.
template <typename T_mix> void MixRuns(C_module_voice& voice, uint32_t n, T_mix mix) {
    C_voice_span span = SpanOf(*voice.sample);
    const int8_t* data = voice.sample->data.Data();
    uint64_t position = voice.position;
    uint64_t step = voice.step;
    uint32_t i = 0;
    if (!Settle(voice, position, span)) {
        voice.sample = nullptr;
        return;
    }
    while (i < n) {
        // The frames before the position leaves the playable part: going forward the last one
        // reads below the end, going back the last one reads at or above the loop start.
        uint64_t run;
        if (voice.backward)
            run = step ? (position - span.loop_start) / step + 1 : n - i;
        else
            run = step ? (span.end - position + step - 1) / step : n - i;
        uint32_t count = run < n - i ? uint32_t(run) : n - i;
        uint64_t delta = voice.backward ? uint64_t(-int64_t(step)) : step;
        mix(data, position, delta, i, count);
        i += count;
        if (voice.backward) {
            if (count == run && step) {
                // Past the loop start: the position wrapped below it (possibly below 0).
                uint64_t back = span.loop_start - position;
                Fold(position, voice.backward, span, 0, back);
            }
        } else if (!Settle(voice, position, span)) {
            voice.sample = nullptr;
            return;
        }
    }
    voice.position = position;
}

// The voice's amplitude for the left and right channel (left alone when mono) over the next n
// frames. False when it adds nothing: it has then only been moved on.
bool Amplitudes(C_module_voice& voice, C_fixed gain, bool stereo, uint32_t n, int32_t& left, int32_t& right) {
    int32_t amp = (gain.Raw() * int32_t(voice.volume) + 32) >> 6;
    left = amp;
    right = 0;
    if (stereo) {
        left = ((256 - voice.panning) * amp) >> 8;
        right = (amp * voice.panning) >> 8;
    }
    if (left || right)
        return true;
    SkipVoice(voice, n);
    return false;
}

} // namespace

void MixVoice(C_module_voice& voice, int32_t* left, int32_t* right, uint32_t n, C_fixed gain) {
    if (!voice.sample)
        return;
    int32_t amp_left, amp_right;
    if (!Amplitudes(voice, gain, right != nullptr, n, amp_left, amp_right))
        return;
    MixRuns(voice, n,
            [&](const int8_t* __restrict data, uint64_t& position, uint64_t delta, uint32_t first,
                uint32_t count) {
                int32_t* __restrict l = left + first;
                if (right) {
                    int32_t* __restrict r = right + first;
                    for (uint32_t k = 0; k < count; ++k) {
                        int32_t s = data[position >> SHIFT];
                        l[k] += amp_left * s;
                        r[k] += amp_right * s;
                        position += delta;
                    }
                } else {
                    for (uint32_t k = 0; k < count; ++k) {
                        l[k] += amp_left * data[position >> SHIFT];
                        position += delta;
                    }
                }
            });
}

void MixVoicePacked(C_module_voice& voice, uint64_t* frames, uint32_t n, C_fixed gain) {
    if (!voice.sample)
        return;
    int32_t amp_left, amp_right;
    if (!Amplitudes(voice, gain, true, n, amp_left, amp_right))
        return;
    // One product adds both channels: s x (right x 2^32 + left) = s x right x 2^32 + s x left.
    const uint64_t amp = uint64_t(uint32_t(amp_right)) << 32 | uint32_t(amp_left);
    MixRuns(voice, n,
            [&](const int8_t* __restrict data, uint64_t& position, uint64_t delta, uint32_t first,
                uint32_t count) {
                uint64_t* __restrict f = frames + first;
#pragma GCC unroll 4
                for (uint32_t k = 0; k < count; ++k) {
                    f[k] += amp * uint64_t(int64_t(data[position >> SHIFT]));
                    position += delta;
                }
            });
}

void UnpackFrames(const uint64_t* frames, int32_t* left, int32_t* right, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) {
        uint64_t v = frames[k];
        int32_t l = int32_t(uint32_t(v));
        left[k] = l;
        right[k] = int32_t(uint32_t((v - uint64_t(int64_t(l))) >> 32));
    }
}

void SkipVoice(C_module_voice& voice, uint32_t n) {
    if (!voice.sample)
        return;
    C_voice_span span = SpanOf(*voice.sample);
    uint64_t distance = uint64_t(voice.step) * n;
    uint64_t position = voice.position;
    if (voice.backward) {
        if (position >= span.loop_start + distance) {
            voice.position = position - distance;
            return;
        }
        Fold(position, voice.backward, span, 0, span.loop_start + distance - position);
        voice.position = position;
        return;
    }
    position += distance;
    if (!Settle(voice, position, span)) {
        voice.sample = nullptr;
        return;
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
