// C_decode_thread: a player's decoding thread that parks at safe points while paused and is
// always stopped by its flag and joined, never suspended or killed from outside.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class C_decode_thread {
public:
    using T_entry = void (*)(void* context);

    C_decode_thread() = default;
    C_decode_thread(const C_decode_thread&) = delete;
    C_decode_thread& operator=(const C_decode_thread&) = delete;
    // Stops and joins a thread that is still there.
    ~C_decode_thread() { Stop(); }

    // Main thread. Starts entry(context) running; false when a thread is still there.
    bool Start(T_entry entry, void* context);
    // Lets the thread go on from its safe point.
    void Resume();
    // The thread stops at its next safe point; returns once it is parked there (or has ended),
    // so it makes no progress from then until Resume. Every sleep of the thread should be a Wait,
    // so that this takes effect at once.
    void Pause();
    // Waits until the thread has parked (or ended) without asking it to: for a thread that
    // parks itself once it is ready. A Resume after this is never lost.
    void WaitUntilParked();
    // Asks the thread to end, lets it run to see that, and joins it. Nothing when none was started.
    void Stop();
    // Ends a timed Wait early, for a request the thread should see at once (a seek).
    void Wake();
    // Waits until done() holds or the thread has ended (or was never started): checked at every
    // NotifyProgress of the thread, and every poll_ms for conditions it does not announce.
    template <typename F> void WaitUntil(F done, uint32_t poll_ms) {
        if (!IsStarted())
            return;
        std::unique_lock<std::mutex> lock(lock_);
        while (!done() && !IsFinished())
            changed_.wait_for(lock, std::chrono::milliseconds(poll_ms));
    }

    // Decoding thread. Parks while paused; false when the thread is asked to end.
    bool SafePoint();
    // Parks here until Resume, as if the main thread had paused it; false when asked to end.
    bool ParkSelf();
    // Sleeps up to ms, returning early on Wake, a pause (after parking) or a stop request;
    // false when asked to end.
    bool Wait(uint32_t ms);
    // The thread has made progress (written data): a WaitUntil checks its condition again.
    void NotifyProgress();

    bool StopRequested() const { return stop_.load(std::memory_order_acquire); }
    // The entry has returned (on every path, a failed open included).
    bool IsFinished() const { return finished_.load(std::memory_order_acquire); }
    bool IsStarted() const { return thread_.joinable(); }

private:
    static void Main(C_decode_thread* self);
    // With the lock held: parks while paused and not stopping.
    void ParkLocked(std::unique_lock<std::mutex>& lock);

    std::thread thread_;
    T_entry entry_ = nullptr;
    void* context_ = nullptr;
    std::mutex lock_;
    std::condition_variable changed_;
    bool run_ = false;
    bool parked_ = false;
    bool woken_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
};
