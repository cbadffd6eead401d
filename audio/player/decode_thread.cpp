// C_decode_thread: start, park at safe points, resume, stop and join.
#include "audio/player/decode_thread.h"

bool C_decode_thread::Start(T_entry entry, void* context) {
    // A thread whose entry has returned is still joinable, so Stop must be called before another
    // Start.
    if (thread_.joinable())
        return false;
    entry_ = entry;
    context_ = context;
    {
        std::lock_guard<std::mutex> guard(lock_);
        run_ = true;
        parked_ = false;
        woken_ = false;
    }
    stop_.store(false, std::memory_order_release);
    finished_.store(false, std::memory_order_release);
    thread_ = std::thread(Main, this);
    return true;
}

void C_decode_thread::Main(C_decode_thread* self) {
    self->entry_(self->context_);
    {
        // Set under the lock, so a waiter cannot check its condition, miss the change and then
        // sleep through the notification.
        std::lock_guard<std::mutex> guard(self->lock_);
        self->finished_.store(true, std::memory_order_release);
    }
    self->changed_.notify_all();
}

void C_decode_thread::Resume() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        run_ = true;
    }
    changed_.notify_all();
}

void C_decode_thread::Pause() {
    if (!thread_.joinable())
        return;
    std::unique_lock<std::mutex> lock(lock_);
    run_ = false;
    changed_.notify_all();
    // Must be called from another thread, since the decoder cannot park while it waits here. A
    // finished thread never parks, so its end counts too.
    changed_.wait(lock, [this] { return parked_ || IsFinished(); });
}

void C_decode_thread::WaitUntilParked() {
    if (!thread_.joinable())
        return;
    std::unique_lock<std::mutex> lock(lock_);
    changed_.wait(lock, [this] { return parked_ || IsFinished(); });
}

void C_decode_thread::Stop() {
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_.store(true, std::memory_order_release);
        // A parked thread has to be let go, or the join below would never return.
        run_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void C_decode_thread::Wake() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The flag is kept until the next Wait, so a wake that comes before the decoder sleeps is
        // not lost.
        woken_ = true;
    }
    changed_.notify_all();
}

void C_decode_thread::NotifyProgress() {
    // Taking the lock orders this after a waiter's check of its condition.
    { std::lock_guard<std::mutex> guard(lock_); }
    // woken_ stays unset, so this does not cut short the decoder's own Wait.
    changed_.notify_all();
}

void C_decode_thread::ParkLocked(std::unique_lock<std::mutex>& lock) {
    if (run_ || StopRequested())
        return;
    parked_ = true;
    changed_.notify_all();
    // The wait releases the lock, which lets Pause see parked_ and Resume set run_.
    changed_.wait(lock, [this] { return run_ || StopRequested(); });
    parked_ = false;
}

bool C_decode_thread::SafePoint() {
    std::unique_lock<std::mutex> lock(lock_);
    ParkLocked(lock);
    return !StopRequested();
}

bool C_decode_thread::ParkSelf() {
    std::unique_lock<std::mutex> lock(lock_);
    // The thread stays parked until Resume or Stop sets run_ again.
    run_ = false;
    ParkLocked(lock);
    return !StopRequested();
}

bool C_decode_thread::Wait(uint32_t ms) {
    std::unique_lock<std::mutex> lock(lock_);
    changed_.wait_for(lock, std::chrono::milliseconds(ms),
                      [this] { return woken_ || !run_ || StopRequested(); });
    // Cleared after a timeout as well, so one wake ends at most one wait. A pause that ended the
    // wait is then obeyed before returning.
    woken_ = false;
    ParkLocked(lock);
    return !StopRequested();
}
