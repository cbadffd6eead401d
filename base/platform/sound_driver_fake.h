// A sound driver for tests: nothing plays by itself; each CompleteNext finishes the oldest queued
// buffer and calls the done handler on the calling thread, as the real driver does on its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "base/platform/sound_driver.h"

class C_sound_driver_fake : public C_sound_driver {
public:
    // Makes Open fail, as when no output takes the format.
    void SetOpenFails(bool fails);

    // Takes the oldest queued buffer off the queue, copies its values into played when given,
    // and calls the done handler. False (nothing done) when the queue is empty, paused or the
    // driver is not open.
    bool CompleteNext(std::vector<int16_t>* played = nullptr);
    // Runs fn while a second thread completes every buffer as soon as it is queued, as a real
    // output would: for example around the release of a device, whose close then need not wait
    // for its time-out.
    void CompleteWhile(const std::function<void()>& fn);

    bool IsOpen() const;
    bool IsPaused() const;
    bool WasClosed() const;
    uint32_t GetRate() const;
    uint32_t GetChannels() const;
    // The queued slots, oldest first.
    std::vector<uint32_t> GetQueuedSlots() const;
    // The values of the buffer queued last (after a CompleteNext: what the refill wrote); empty
    // when nothing is queued.
    std::vector<int16_t> GetLastQueuedValues() const;
    // Every SetVolume value in order.
    std::vector<uint32_t> GetVolumeCalls() const;
    // Calls of each kind, Open included.
    int GetCallCount() const;

    bool Open(uint32_t rate, uint32_t channels, T_done done, void* context) override;
    void Pause() override;
    void Restart() override;
    void SetVolume(uint32_t left_right) override;
    void Queue(uint32_t slot, const int16_t* values, uint32_t bytes) override;
    bool IsQueued(uint32_t slot) const override;
    void Close() override;

private:
    struct S_entry {
        uint32_t slot;
        const int16_t* values;
        uint32_t bytes;
    };

    // A copy of a field, taken under the lock.
    template <typename T> T Locked(const T& field) const {
        std::lock_guard<std::mutex> guard(lock_);
        return field;
    }

    mutable std::mutex lock_;
    std::condition_variable idle_;
    bool open_fails_ = false;
    bool open_ = false;
    bool paused_ = false;
    bool closed_ = false;
    uint32_t rate_ = 0, channels_ = 0;
    T_done done_ = nullptr;
    void* context_ = nullptr;
    std::deque<S_entry> queue_;
    std::vector<uint32_t> volume_calls_;
    int calls_ = 0;
    // Done handlers running right now, which Close waits for.
    int in_done_ = 0;
};
