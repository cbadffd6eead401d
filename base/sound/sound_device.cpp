// The sound device: three buffers circulating through the driver, each refilled under the lock
// by the registered writers when the driver has played it.
#include "base/sound/sound_device.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "base/core/memory.h"
#include "base/sound/sound_source.h"
#include "base/sound/sound_voice.h"

namespace {

constexpr int kCloseWaits = 100;
constexpr std::chrono::milliseconds kCloseWaitStep(10);

} // namespace

uint32_t SoundValuesPerBuffer(uint32_t sample_rate, uint32_t channels, uint32_t flags) {
    uint32_t divisor = (flags & SOUND_DEVICE_SHORT_BUFFERS) ? 25 : 16;
    return (sample_rate * channels / divisor) & ~15u;
}

class C_sound_device_imp : public C_sound_device {
public:
    C_sound_device_imp(uint32_t sample_rate, uint32_t channels, uint32_t flags)
        : flags_(flags), sample_rate_(sample_rate),
          values_per_buffer_(SoundValuesPerBuffer(sample_rate, channels, flags)), channels_(channels) {}

    ~C_sound_device_imp() override {
        {
            // Under the lock, so a refill is either over or sees closing and does nothing.
            std::lock_guard<std::recursive_mutex> guard(lock_);
            for (C_sound_writer* w = head_; w; w = w->next_)
                w->device_ = nullptr;
            closing_.store(true, std::memory_order_release);
        }
        if (opened_.load(std::memory_order_acquire)) {
            // The queued buffers finish playing and are not queued again.
            for (int i = 0; i < kCloseWaits && AnyQueued(); i++)
                std::this_thread::sleep_for(kCloseWaitStep);
        }
        // Drops whatever is still queued; after this no callback can reach the device, so the
        // buffers and the lock can go.
        if (driver_)
            driver_->Close();
        opened_.store(0, std::memory_order_release);
        for (int i = kSoundDriverSlots - 1; i >= 0; i--)
            MemFree(buffers_[i]);
    }

    void Open(C_sound_driver* driver) {
        if (values_per_buffer_ == 0 || !driver || !driver->Open(sample_rate_, channels_, &OnDone, this))
            return;
        driver_ = driver;
        opened_.store(1, std::memory_order_release);
        driver_->Pause();
        for (uint32_t i = 0; i < kSoundDriverSlots; i++) {
            buffers_[i] = static_cast<int16_t*>(MemAlloc(values_per_buffer_ * 2));
            RefillAndQueue(i);
        }
        driver_->Restart();
    }

    C_sound_source* CreateSource() override { return CreateSoundSource(); }
    C_sound* CreateSound() override { return CreateSoundVoice(this); }

    void Register(C_sound_writer* writer) override {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        // A tail writer has a null link too, so the list itself is searched as well: linking
        // a listed writer again would make the list a loop.
        if (writer->next_ || IsListed(writer))
            FatalError("Can't snd reg.", 0);
        writer->next_ = head_;
        head_ = writer;
        writer_count_++;
    }

    void Unregister(C_sound_writer* writer, bool lock) override {
        if (lock)
            lock_.lock();
        bool found = false;
        if (head_ == writer) {
            head_ = writer->next_;
            found = true;
        } else {
            for (C_sound_writer* p = head_; p; p = p->next_) {
                if (p->next_ == writer) {
                    p->next_ = writer->next_;
                    found = true;
                    break;
                }
            }
        }
        writer->next_ = nullptr;
        if (found)
            writer_count_--;
        if (lock)
            lock_.unlock();
    }

    uint32_t GetSampleRate() const override { return sample_rate_; }
    uint32_t GetNumChannels() const override { return channels_; }

    void Pause(bool resume) override {
        if (!driver_)
            return;
        if (resume)
            driver_->Restart();
        else
            driver_->Pause();
    }

    void SetVolume(C_fixed volume) override {
        requested_volume_.store(volume.Raw(), std::memory_order_relaxed);
    }

    void GetBuffer(int16_t*& values, uint32_t& count) override {
        values = buffers_[0];
        count = values_per_buffer_;
    }

    uint32_t GetVolumeSteps() const override { return 0x10000; }
    void SetVolumeLevel(uint32_t level) override {
        requested_volume_.store(static_cast<int32_t>(level), std::memory_order_relaxed);
    }

    void Lock() override { lock_.lock(); }
    void Unlock() override { lock_.unlock(); }

private:
    static void OnDone(void* context, uint32_t slot) {
        static_cast<C_sound_device_imp*>(context)->RefillAndQueue(slot);
    }

    bool IsListed(const C_sound_writer* writer) const {
        for (const C_sound_writer* p = head_; p; p = p->next_)
            if (p == writer)
                return true;
        return false;
    }

    bool AnyQueued() const {
        for (uint32_t i = 0; i < kSoundDriverSlots; i++)
            if (driver_->IsQueued(i))
                return true;
        return false;
    }

    // Runs on the driver's thread (and at opening): a closing device lets the buffer leave the
    // queue.
    void RefillAndQueue(uint32_t slot) {
        if (closing_.load(std::memory_order_acquire))
            return;
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (closing_.load(std::memory_order_relaxed))
            return;
        Refill(slot);
        driver_->Queue(slot, buffers_[slot], values_per_buffer_ * 2);
    }

    void Refill(uint32_t slot) {
        int16_t* buffer = buffers_[slot];
        if (writer_count_ == 0 || !(flags_ & SOUND_DEVICE_WRITERS_OWN_BUFFER))
            MemSet(buffer, 0, values_per_buffer_ * 2);
        int32_t requested = requested_volume_.load(std::memory_order_relaxed);
        if (requested != applied_volume_) {
            applied_volume_ = requested;
            // 1.0 or more is full volume; a negative request is silence, not a huge value.
            uint32_t v = requested < 0 ? 0 : requested > 0xFFFF ? 0xFFFF : static_cast<uint32_t>(requested);
            driver_->SetVolume(v | v << 16);
        }
        // The link is read before the call, so a writer may unregister itself in its Write.
        for (C_sound_writer* w = head_; w;) {
            C_sound_writer* next = w->next_;
            w->Write(buffer, values_per_buffer_, C_fixed::FromRaw(kSoundWriterGain));
            w = next;
        }
    }

    const uint32_t flags_;
    const uint32_t sample_rate_;
    const uint32_t values_per_buffer_;
    const uint32_t channels_;
    int16_t* buffers_[kSoundDriverSlots] = {};
    std::recursive_mutex lock_;
    // The writer list, its count and the applied volume belong to the lock.
    C_sound_writer* head_ = nullptr;
    int32_t writer_count_ = 0;
    // Starts at 2.0, so the first refill always sets the driver's volume.
    int32_t applied_volume_ = 0x20000;
    std::atomic<int32_t> requested_volume_{0x10000};
    std::atomic<bool> closing_{false};
    std::atomic<uint32_t> opened_{0};
    // Null on a silent device: then no driver call is made.
    C_smart_ptr<C_sound_driver> driver_;
};

C_sound_device* CreateSoundDevice(uint32_t sample_rate, uint32_t channels, uint32_t flags,
                                  C_sound_driver* driver) {
    auto* device = new C_sound_device_imp(sample_rate, channels, flags);
    device->Open(driver);
    return device;
}

C_sound_device* CreateSoundDevice(uint32_t sample_rate, uint32_t channels, uint32_t flags) {
    C_smart_ptr<C_sound_driver> driver;
    driver.Attach(CreateSdlSoundDriver());
    return CreateSoundDevice(sample_rate, channels, flags, driver);
}
