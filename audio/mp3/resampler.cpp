// C_resampler: linear interpolation in 16.16 with integer arithmetic.
#include "audio/mp3/resampler.h"

#include "base/core/memory.h"

namespace {

// Converts blocks of samples between rates by walking a 16.16 position through the input and
// blending the two neighbours it falls between. The position, and the block's last sample where an
// output still needs it, are kept for the next call, so blocks must arrive in stream order. The
// stereo class runs one converter per channel and points the caller's left and right at the
// converted samples.
constexpr int32_t ONE = 0x10000;

int32_t Interpolate(int32_t a, int32_t b, uint32_t fraction) {
    return int32_t(a + ((int64_t(b) - a) * int64_t(fraction) >> 16));
}

} // namespace

void C_resampler::Init(uint32_t input_rate, uint32_t output_rate) {
    uint32_t out = output_rate >> 4;
    // The step is input samples per output: 22050 to 44100 gives (1378 << 16) / 2756 = 32768, half
    // a sample.
    step = out ? C_fixed::FromRaw(int32_t((uint64_t(input_rate >> 4) << 16) / out)) : C_fixed(1);
    position = 0;
    last = 0;
}

uint32_t C_resampler::Process(uint32_t count, const int32_t* input, int32_t* output, uint32_t capacity) {
    int32_t s = step.Raw();
    if (s == ONE || s <= 0) {
        uint32_t n = count < capacity ? count : capacity;
        MemCopy(output, input, n * sizeof(int32_t));
        return n;
    }
    if (count == 0)
        return 0;
    uint32_t n = 0;
    int32_t pos = position;
    if (pos < 0) {
        int32_t f = (-pos) & 0xFFFF;
        for (; f < ONE; f += s) {
            if (n == capacity)
                return position = 0, n;
            output[n++] = Interpolate(last, input[0], uint32_t(f));
        }
        // f was measured from last; taking off one whole sample measures it from input[0].
        pos = f - ONE;
    }
    const int32_t* base = input;
    uint32_t left = count;
    for (;;) {
        uint32_t whole = uint32_t(pos) >> 16;
        // Blending reads base[whole + 1], so the walk stops as soon as that sample lies outside
        // the block.
        if (whole + 1 >= left) {
            if (whole + 1 == left) {
                // The next output falls between this block's last sample and the next block's first.
                last = base[whole];
                position = -pos;
            } else {
                position = pos - int32_t(left << 16);
            }
            return n;
        }
        base += whole;
        left -= whole;
        pos &= 0xFFFF;
        if (n == capacity)
            return position = 0, n;
        output[n++] = Interpolate(base[0], base[1], uint32_t(pos));
        pos += s;
    }
}

uint32_t C_stereo_resampler::Convert(uint32_t in_rate, uint32_t out_rate, uint32_t count, int32_t*& left,
                                     int32_t*& right, int32_t* out_left, int32_t* out_right,
                                     uint32_t capacity) {
    if (in_rate == out_rate)
        return count;
    if (rate_ != in_rate) {
        channels_[0].Init(in_rate, out_rate);
        channels_[1].Init(in_rate, out_rate);
        rate_ = in_rate;
    }
    uint32_t n = channels_[0].Process(count, left, out_left, capacity);
    left = out_left;
    if (right) {
        uint32_t m = channels_[1].Process(count, right, out_right, capacity);
        // A mono stretch advances only the left converter, so the two counts can differ; the
        // smaller one is filled in both outputs.
        n = m < n ? m : n;
        right = out_right;
    }
    return n;
}
