// C_sound_history_block: one visualiser snapshot, the first 128 decoded samples of a batch.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/core/unknown.h"

// Written by the decoding thread while the visualiser reads it, so every field is a relaxed atomic:
// a frame may show a block that is being refilled, but never a torn word.
class C_sound_history_block : public core::C_unknown {
public:
    static constexpr int SAMPLES = 128;

    // A sample at format bits f gives its 16-bit value shifted right by f - 16.
    int32_t GetSample(int i) const { return samples_[i].load(std::memory_order_relaxed); }
    void CopySamples(int32_t out[SAMPLES]) const {
        for (int i = 0; i < SAMPLES; ++i)
            out[i] = GetSample(i);
    }
    uint32_t GetTime() const { return time_.load(std::memory_order_relaxed); }
    int GetFormatBits() const { return format_bits_.load(std::memory_order_relaxed); }
    uint32_t GetSerial() const { return serial_.load(std::memory_order_relaxed); }
    // SAMPLES when filled, 0 while being taken.
    int GetCount() const { return count_.load(std::memory_order_relaxed); }

    // Takes the block for a new capture.
    void Begin(uint32_t serial) {
        serial_.store(serial, std::memory_order_relaxed);
        count_.store(0, std::memory_order_relaxed);
    }
    void Fill(const int32_t* samples, int format_bits, uint32_t time) {
        for (int i = 0; i < SAMPLES; ++i)
            samples_[i].store(samples[i], std::memory_order_relaxed);
        format_bits_.store(format_bits, std::memory_order_relaxed);
        time_.store(time, std::memory_order_relaxed);
        count_.store(SAMPLES, std::memory_order_relaxed);
    }

private:
    std::atomic<int32_t> samples_[SAMPLES] = {};
    std::atomic<uint32_t> time_{0};
    std::atomic<int> format_bits_{0};
    std::atomic<uint32_t> serial_{0};
    std::atomic<int> count_{0};
};
