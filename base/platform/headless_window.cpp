// The headless window of the tests: keeps what was presented and delivers pushed events.
#include "base/platform/headless_window.h"

#include "base/core/memory.h"

namespace platform {

// Copies presented pixels into a 16-bit front buffer and replays queued events to the sink when
// pumped. Popups are handed out as raw pointers, and the window keeps a list of them without
// deleting them. A destroyed popup takes itself off that list, while a window destroyed first
// clears each popup's back pointer, so either may go first.
C_headless_window::C_headless_window(int32_t width, int32_t height)
    : width_(width), height_(height), front_(size_t(width) * size_t(height), 0) {}

C_headless_window::~C_headless_window() {
    for (C_headless_popup* p : popups_)
        p->Forget();
}

C_popup_window* C_headless_window::CreatePopup(const C_rect& rect) {
    if (fail_popups_)
        return nullptr;
    ++popups_made_;
    auto* p = new C_headless_popup(this, rect);
    popups_.push_back(p);
    return p;
}

void C_headless_window::RemovePopup(C_headless_popup* popup) {
    for (size_t i = 0; i < popups_.size(); ++i)
        if (popups_[i] == popup) {
            popups_.erase(popups_.begin() + ptrdiff_t(i));
            return;
        }
}

// The buffer starts at 0xffff, white in RGB 565, whereas the window's own buffer starts at 0.
C_headless_popup::C_headless_popup(C_headless_window* owner, const C_rect& rect)
    : owner_(owner), rect_(rect), front_(size_t(rect.w) * size_t(rect.h), 0xffff) {}

C_headless_popup::~C_headless_popup() {
    if (owner_)
        owner_->RemovePopup(this);
}

void C_headless_popup::Draw(const uint16_t* pixels, int32_t width, int32_t height, const C_rect& rect) {
    ++draws_;
    C_rect r;
    // The limits are the smaller of source and popup in each direction, so neither buffer is
    // overrun: a 100x20 source on an 80x30 popup is clipped to 80x20.
    if (!ClipToBuffer(rect, width < rect_.w ? width : rect_.w, height < rect_.h ? height : rect_.h, r))
        return;
    // Source rows are width pixels apart and popup rows rect_.w, so each row is copied on its own,
    // at two bytes a pixel.
    for (int y = r.y; y < r.y + r.h; ++y)
        MemCopy(&front_[size_t(y) * size_t(rect_.w) + size_t(r.x)],
                pixels + size_t(y) * size_t(width) + size_t(r.x), size_t(r.w) * 2);
}

bool C_headless_popup::ReadFront(std::vector<uint16_t>& pixels, int32_t& width, int32_t& height) {
    pixels = front_;
    width = rect_.w;
    height = rect_.h;
    return true;
}

bool C_headless_popup::DeliverOne() {
    if (pending_.empty())
        return false;
    C_window_event e = pending_.front();
    // The event is copied out and removed first, because no member may be touched after the sink
    // has run.
    pending_.erase(pending_.begin());
    if (e.kind == WINDOW_FOCUS)
        focused_ = e.on;
    // The sink may delete this popup.
    if (sink_)
        sink_->OnWindowEvent(e);
    return true;
}

bool C_headless_window::SetBufferSize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
    front_.assign(size_t(width) * size_t(height), 0);
    return true;
}

void C_headless_window::Present(const uint16_t* pixels, int32_t width, int32_t height, const C_rect* rects,
                                int32_t count) {
    ++presents_;
    // A frame of another size is counted in presents_ but leaves the front buffer as it was.
    if (width != width_ || height != height_)
        return;
    C_rect whole(0, 0, width, height);
    // No rectangles means the whole frame.
    if (count <= 0 || !rects) {
        rects = &whole;
        count = 1;
    }
    for (int32_t i = 0; i < count; ++i) {
        C_rect r;
        if (!ClipToBuffer(rects[i], width, height, r))
            continue;
        for (int y = r.y; y < r.y + r.h; ++y)
            MemCopy(&front_[size_t(y) * size_t(width) + size_t(r.x)],
                    pixels + size_t(y) * size_t(width) + size_t(r.x), size_t(r.w) * 2);
    }
}

void C_headless_window::PumpEvents() {
    // Events pushed while a handler runs wait for the next pump.
    std::vector<C_window_event> events;
    events.swap(pending_);
    for (const C_window_event& e : events) {
        if (e.kind == WINDOW_ACTIVATE)
            active_ = e.on;
        if (e.kind == WINDOW_FOCUS)
            focused_ = e.on;
        if (sink_)
            sink_->OnWindowEvent(e);
    }
    // A popup may go away while its events are delivered: one event at a time, each time checked
    // against the live list. Events pushed meanwhile wait for the next pump.
    std::vector<std::pair<C_headless_popup*, size_t>> counts;
    // Counted after the window's own events went out, so popup events pushed by those handlers
    // still go out in this pump. A popup with 3 pending events that pushes one more gets 3 now.
    for (C_headless_popup* p : popups_)
        counts.push_back({p, p->PendingCount()});
    for (auto& [p, n] : counts) {
        // The check compares addresses only, so p is not dereferenced once its popup is gone.
        for (; n > 0 && IsPopupAlive(p); --n)
            p->DeliverOne();
    }
}

bool C_headless_window::IsPopupAlive(const C_headless_popup* popup) const {
    for (const C_headless_popup* p : popups_)
        if (p == popup)
            return true;
    return false;
}

void C_headless_window::SetScreenSaverInhibited(bool inhibit) {
    inhibited_ = inhibit;
    // Counts calls, including those that leave the state unchanged.
    ++inhibit_changes_;
}

void C_headless_window::GetScreenSize(int32_t& width, int32_t& height) const {
    width = width_;
    height = height_;
}

bool C_headless_window::ReadFront(std::vector<uint16_t>& pixels, int32_t& width, int32_t& height) {
    pixels = front_;
    width = width_;
    height = height_;
    return true;
}

void C_headless_window::Push(const C_window_event& event) {
    pending_.push_back(event);
}

} // namespace platform
