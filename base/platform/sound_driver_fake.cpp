// The test sound driver: buffers finish only when a test completes them.
#include "base/platform/sound_driver_fake.h"

#include <atomic>
#include <cstring>
#include <thread>

// Stands in for an audio device: queued buffers stay in place until a test takes the oldest one
// out and runs the done handler for it, on the test's thread or on a helper thread. One mutex
// guards the queue and the state, but it is released while the handler runs, so the handler may
// queue again. A count of running handlers lets closing wait for them to finish.
void C_sound_driver_fake::SetOpenFails(bool fails) {
    std::lock_guard<std::mutex> guard(lock_);
    open_fails_ = fails;
}

// Returns false without calling the handler when closed, paused or empty. Otherwise the entry
// leaves the queue first, so IsQueued no longer counts it once the handler is entered.
bool C_sound_driver_fake::CompleteNext(std::vector<int16_t>* played) {
    S_entry e;
    T_done done;
    void* context;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!open_ || paused_ || queue_.empty())
            return false;
        e = queue_.front();
        queue_.pop_front();
        // Copied before the handler runs, as the handler may refill the same buffer. Bytes become
        // 16-bit values: 4096 bytes give 2048.
        if (played)
            played->assign(e.values, e.values + e.bytes / 2);
        done = done_;
        context = context_;
        // Raised under the same lock as the removal, so Close cannot see an empty queue and a zero
        // count while this handler is still to be called.
        in_done_++;
    }
    done(context, e.slot);
    std::lock_guard<std::mutex> guard(lock_);
    if (--in_done_ == 0)
        idle_.notify_all();
    return true;
}

void C_sound_driver_fake::CompleteWhile(const std::function<void()>& fn) {
    std::atomic<bool> stop{false};
    std::thread player([&] {
        while (!stop.load())
            if (!CompleteNext())
                std::this_thread::yield();
    });
    fn();
    // The player ends its current completion before the join returns; buffers may still be queued
    // then.
    stop = true;
    player.join();
}

bool C_sound_driver_fake::IsOpen() const {
    return Locked(open_);
}

bool C_sound_driver_fake::IsPaused() const {
    return Locked(paused_);
}

bool C_sound_driver_fake::WasClosed() const {
    return Locked(closed_);
}

uint32_t C_sound_driver_fake::GetRate() const {
    return Locked(rate_);
}

uint32_t C_sound_driver_fake::GetChannels() const {
    return Locked(channels_);
}

std::vector<uint32_t> C_sound_driver_fake::GetQueuedSlots() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<uint32_t> slots;
    for (const S_entry& e : queue_)
        slots.push_back(e.slot);
    return slots;
}

std::vector<int16_t> C_sound_driver_fake::GetLastQueuedValues() const {
    std::lock_guard<std::mutex> guard(lock_);
    if (queue_.empty())
        return {};
    const S_entry& e = queue_.back();
    return std::vector<int16_t>(e.values, e.values + e.bytes / 2);
}

std::vector<uint32_t> C_sound_driver_fake::GetVolumeCalls() const {
    return Locked(volume_calls_);
}

int C_sound_driver_fake::GetCallCount() const {
    return Locked(calls_);
}

bool C_sound_driver_fake::Open(uint32_t rate, uint32_t channels, T_done done, void* context) {
    std::lock_guard<std::mutex> guard(lock_);
    calls_++;
    if (open_fails_ || open_)
        return false;
    rate_ = rate;
    channels_ = channels;
    done_ = done;
    context_ = context;
    open_ = true;
    // Like the real output, the driver opens paused.
    paused_ = true;
    return true;
}

void C_sound_driver_fake::Pause() {
    std::lock_guard<std::mutex> guard(lock_);
    calls_++;
    paused_ = true;
}

void C_sound_driver_fake::Restart() {
    std::lock_guard<std::mutex> guard(lock_);
    calls_++;
    paused_ = false;
}

void C_sound_driver_fake::SetVolume(uint32_t left_right) {
    std::lock_guard<std::mutex> guard(lock_);
    calls_++;
    volume_calls_.push_back(left_right);
}

void C_sound_driver_fake::Queue(uint32_t slot, const int16_t* values, uint32_t bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    calls_++;
    // A call with slot 3 or above, or while closed, is counted but queues nothing.
    if (open_ && slot < kSoundDriverSlots)
        queue_.push_back({slot, values, bytes});
}

bool C_sound_driver_fake::IsQueued(uint32_t slot) const {
    std::lock_guard<std::mutex> guard(lock_);
    for (const S_entry& e : queue_)
        if (e.slot == slot)
            return true;
    return false;
}

void C_sound_driver_fake::Close() {
    std::unique_lock<std::mutex> guard(lock_);
    calls_++;
    // A real driver may touch the buffers it holds until it has closed: read them all, so a
    // buffer freed too early shows up under AddressSanitizer.
    volatile int16_t sink = 0;
    for (const S_entry& e : queue_) {
        int16_t v[1];
        // An odd last byte is left out: 5 bytes give reads at offsets 0 and 2.
        for (uint32_t i = 0; i + 2 <= e.bytes; i += 2) {
            std::memcpy(v, reinterpret_cast<const char*>(e.values) + i, 2);
            sink = sink + v[0];
        }
    }
    queue_.clear();
    open_ = false;
    closed_ = true;
    // The wait releases the lock, which CompleteNext needs to lower the count. A done handler must
    // not call Close, as its own count would never reach zero.
    idle_.wait(guard, [this] { return in_done_ == 0; });
}
