// The sound driver on SDL2 audio: SDL's callback plays the queue of slot buffers through a byte
// cursor and calls the done handler on SDL's audio thread when a slot is used up.
#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/platform/sound_driver.h"

namespace {

// About 23 ms at 44100 Hz: SDL's period adds to the latency of the queue itself.
constexpr Uint16 kFramesPerPeriod = 1024;
constexpr uint32_t kNoSlot = ~0u;

class C_sound_driver_sdl : public C_sound_driver {
public:
    ~C_sound_driver_sdl() override { Close(); }

    bool Open(uint32_t rate, uint32_t channels, T_done done, void* context) override {
        if (device_ || rate == 0 || rate > INT_MAX || channels == 0 || channels > 2)
            return false;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            std::fprintf(stderr, "No sound output: %s\n", SDL_GetError());
            return false;
        }
        done_ = done;
        context_ = context;
        channels_ = channels;
        SDL_AudioSpec want{}, have{};
        want.freq = static_cast<int>(rate);
        want.format = AUDIO_S16SYS;
        want.channels = static_cast<Uint8>(channels);
        want.samples = kFramesPerPeriod;
        want.callback = &C_sound_driver_sdl::Callback;
        want.userdata = this;
        // No allowed changes: SDL converts to whatever the output takes. The device opens
        // paused.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!device_) {
            std::fprintf(stderr, "No sound output: %s\n", SDL_GetError());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        return true;
    }

    void Pause() override {
        if (device_)
            SDL_PauseAudioDevice(device_, 1);
    }
    void Restart() override {
        if (device_)
            SDL_PauseAudioDevice(device_, 0);
    }
    void SetVolume(uint32_t left_right) override { volume_.store(left_right, std::memory_order_relaxed); }

    void Queue(uint32_t slot, const int16_t* values, uint32_t bytes) override {
        // Whole frames only, so the cursor always stands at a left sample.
        bytes -= bytes % (2 * channels_);
        if (slot >= kSoundDriverSlots || !values || bytes == 0)
            return;
        std::lock_guard<std::mutex> guard(queue_lock_);
        if (!device_ || queued_[slot].load(std::memory_order_relaxed))
            return;
        fifo_[(fifo_head_ + fifo_count_) % kSoundDriverSlots] = {slot, values, bytes};
        fifo_count_++;
        queued_[slot].store(true, std::memory_order_release);
    }

    bool IsQueued(uint32_t slot) const override {
        return slot < kSoundDriverSlots && queued_[slot].load(std::memory_order_acquire);
    }

    void Close() override {
        if (!device_)
            return;
        // Joins SDL's audio thread: no callback runs after this returns.
        SDL_CloseAudioDevice(device_);
        {
            std::lock_guard<std::mutex> guard(queue_lock_);
            device_ = 0;
            fifo_count_ = 0;
            cursor_ = 0;
            for (auto& q : queued_)
                q.store(false, std::memory_order_release);
        }
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

private:
    struct S_entry {
        uint32_t slot;
        const int16_t* values;
        uint32_t bytes;
    };

    static void SDLCALL Callback(void* user, Uint8* stream, int len) {
        static_cast<C_sound_driver_sdl*>(user)->Fill(stream, static_cast<uint32_t>(len));
    }

    // Copies n bytes of samples, starting at a left sample, scaled by the volume.
    void CopyScaled(uint8_t* out, const uint8_t* in, uint32_t n, uint32_t volume) const {
        if (volume == 0xFFFFFFFF) {
            std::memcpy(out, in, n);
            return;
        }
        uint32_t gains[2] = {volume & 0xFFFF, volume >> 16};
        if (channels_ == 1)
            gains[1] = gains[0];
        for (uint32_t i = 0; i < n / 2; i++) {
            int16_t s;
            std::memcpy(&s, in + 2 * i, 2);
            int32_t g = static_cast<int32_t>(gains[i & 1]);
            int16_t v = g == 0xFFFF ? s : static_cast<int16_t>((s * g) >> 16);
            std::memcpy(out + 2 * i, &v, 2);
        }
    }

    void Fill(uint8_t* out, uint32_t len) {
        uint32_t volume = volume_.load(std::memory_order_relaxed);
        while (len > 0) {
            uint32_t finished = kNoSlot;
            uint32_t n;
            {
                std::lock_guard<std::mutex> guard(queue_lock_);
                if (fifo_count_ == 0) {
                    // Only while closing, when the slots are not queued again: play silence.
                    std::memset(out, 0, len);
                    return;
                }
                const S_entry& e = fifo_[fifo_head_];
                n = std::min(len, e.bytes - cursor_);
                CopyScaled(out, reinterpret_cast<const uint8_t*>(e.values) + cursor_, n, volume);
                cursor_ += n;
                if (cursor_ == e.bytes) {
                    finished = e.slot;
                    cursor_ = 0;
                    fifo_head_ = (fifo_head_ + 1) % kSoundDriverSlots;
                    fifo_count_--;
                    queued_[finished].store(false, std::memory_order_release);
                }
            }
            out += n;
            len -= n;
            // The handler refills and may queue the slot again, so the queue lock is not held.
            if (finished != kNoSlot)
                done_(context_, finished);
        }
    }

    SDL_AudioDeviceID device_ = 0;
    uint32_t channels_ = 1;
    T_done done_ = nullptr;
    void* context_ = nullptr;
    std::atomic<uint32_t> volume_{0xFFFFFFFF};
    // Guards the queue and the cursor, which the callback and Queue share.
    std::mutex queue_lock_;
    S_entry fifo_[kSoundDriverSlots] = {};
    uint32_t fifo_head_ = 0;
    uint32_t fifo_count_ = 0;
    uint32_t cursor_ = 0;
    std::atomic<bool> queued_[kSoundDriverSlots] = {};
};

} // namespace

C_sound_driver* CreateSdlSoundDriver() {
    return new C_sound_driver_sdl;
}
