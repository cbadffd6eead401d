// C_resampler: the linear sample-rate converter of the MP3 players, carrying its position across
// blocks.
#pragma once

#include <cstdint>

#include "base/core/fixed.h"

struct C_resampler {
    // step = input rate / output rate, both counted in whole multiples of 16 Hz; position 0.
    void Init(uint32_t input_rate, uint32_t output_rate);
    // Converts count input samples into at most capacity outputs and answers their number. A step
    // of exactly 1.0 copies.
    uint32_t Process(uint32_t count, const int32_t* input, int32_t* output, uint32_t capacity);

    // The last input sample of the previous block.
    int32_t last = 0;
    C_fixed step = C_fixed(1);
    // 16.16: the index of the current input sample in the block over its fraction. A negative word
    // is an output pending between the previous block's last sample and this block's first.
    int32_t position = 0;
};

// The left and right resamplers of one stream, set up again whenever the input rate changes (a
// stream may join files of different rates) and passed by while it equals the output rate.
class C_stereo_resampler {
public:
    // count samples of left and right (null for mono) at in_rate: when that is not out_rate they
    // are converted into out_left and out_right (capacity values each), which left and right then
    // point at. Answers the samples per channel.
    uint32_t Convert(uint32_t in_rate, uint32_t out_rate, uint32_t count, int32_t*& left, int32_t*& right,
                     int32_t* out_left, int32_t* out_right, uint32_t capacity);
    // Forgets the rate, so the next converted frame sets the resamplers up afresh.
    void Reset() { rate_ = 0; }

private:
    C_resampler channels_[2];
    uint32_t rate_ = 0;
};
