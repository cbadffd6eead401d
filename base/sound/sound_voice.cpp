// Voices: a sound source resampled to the device rate (nearest sample) and added into the
// device's buffers while the voice is registered as a writer.
#include "base/sound/sound_voice.h"

#include <algorithm>
#include <atomic>

#include "base/sound/sound_device.h"

namespace {

const int8_t kDeltaSteps[16] = {-33, -25, -19, -13, -9, -5, -3, -1, 0, 1, 3, 5, 9, 13, 19, 25};

int16_t AddSaturated(int16_t a, int64_t b) {
    return int16_t(std::clamp<int64_t>(a + b, INT16_MIN, INT16_MAX));
}

class C_sound_imp : public C_sound {
public:
    explicit C_sound_imp(C_sound_device* device) { device_ = device; }
    ~C_sound_imp() override { Stop(); }

    void SetSource(C_sound_source* source) override {
        Stop();
        source_ = source;
        TakeSource();
    }

    void Play() override {
        if (!source_ || !device_)
            return;
        // Under the lock, so the refill cannot end the voice between the test and the rewind.
        device_->Lock();
        TakeSource();
        position_ = 0;
        delta_value_ = 0;
        decoded_ = 0;
        if (!playing_.load(std::memory_order_relaxed)) {
            playing_.store(true, std::memory_order_relaxed);
            device_->Register(this);
        }
        device_->Unlock();
    }

    void Stop() override {
        // Acquire: when the refill has ended the voice, everything it did with the voice comes
        // before whatever the caller does next (a new source, the release).
        if (!playing_.load(std::memory_order_acquire))
            return;
        if (device_)
            device_->Unregister(this, true);
        playing_.store(false, std::memory_order_relaxed);
    }

    bool IsPlaying() const override { return playing_.load(std::memory_order_acquire); }
    void SetVolume(C_fixed volume) override { volume_.store(volume.Raw(), std::memory_order_relaxed); }
    C_fixed GetVolume() const override { return C_fixed::FromRaw(volume_.load(std::memory_order_relaxed)); }

    void Write(int16_t* values, uint32_t count, C_fixed gain) override {
        if (!device_)
            return;
        int64_t g = (C_fixed::FromRaw(volume_.load(std::memory_order_relaxed)) * gain).Raw();
        uint32_t channels = device_->GetNumChannels() == 2 ? 2 : 1;
        uint32_t frames = count / channels;
        int shift = samples_.format == SOUND_SAMPLES_S16 ? 16 : 8;
        for (uint32_t f = 0; f < frames; f++) {
            uint64_t index = position_ >> 8;
            if (index >= samples_.count) {
                Finish();
                return;
            }
            int64_t contribution = (g * SampleAt(uint32_t(index))) >> shift;
            for (uint32_t c = 0; c < channels; c++)
                values[f * channels + c] = AddSaturated(values[f * channels + c], contribution);
            position_ += step_;
        }
        if ((position_ >> 8) >= samples_.count)
            Finish();
    }

private:
    // Runs inside the refill, which holds the device lock.
    void Finish() {
        device_->Unregister(this, false);
        // The last access to the voice in this pass; release pairs with Stop and IsPlaying.
        playing_.store(false, std::memory_order_release);
    }

    // The samples and the step (source samples per device frame, 8.8, at least 1) of the source.
    void TakeSource() {
        if (!source_)
            return;
        samples_ = source_->GetSamples();
        if (!device_)
            return;
        uint64_t device_rate = std::max<uint32_t>(device_->GetSampleRate(), 1);
        step_ = std::max<uint64_t>(((uint64_t(samples_.rate) << 16) / device_rate) >> 8, 1);
    }

    int32_t SampleAt(uint32_t index) {
        if (samples_.format == SOUND_SAMPLES_S16)
            return static_cast<const int16_t*>(samples_.data)[index];
        if (samples_.format == SOUND_SAMPLES_S8)
            return static_cast<const int8_t*>(samples_.data)[index];
        // Delta codes are decoded as the position passes them, up to and including index.
        const uint8_t* codes = static_cast<const uint8_t*>(samples_.data);
        for (; decoded_ <= index; decoded_++) {
            uint8_t byte = codes[decoded_ / 2];
            delta_value_ += kDeltaSteps[(decoded_ & 1) ? byte >> 4 : byte & 15];
        }
        return delta_value_;
    }

    C_smart_ptr<C_sound_source> source_;
    C_sound_samples samples_;
    // Written by Play, Stop and the refill's end of the voice; read by IsPlaying without the lock.
    std::atomic<bool> playing_{false};
    // 8.8 fixed point in 64 bits, so no source is long enough to overflow it.
    uint64_t position_ = 0;
    uint64_t step_ = 0x100;
    std::atomic<int32_t> volume_{0x10000};
    int32_t delta_value_ = 0;
    // Delta codes folded into delta_value_ so far.
    uint32_t decoded_ = 0;
};

} // namespace

C_sound* CreateSoundVoice(C_sound_device* device) {
    return new C_sound_imp(device);
}
