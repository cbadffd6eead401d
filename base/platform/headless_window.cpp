// The headless window of the tests: keeps what was presented and delivers pushed events.
#include "base/platform/headless_window.h"

#include "base/core/memory.h"

namespace platform {

C_headless_window::C_headless_window(int32_t width, int32_t height)
    : width_(width), height_(height), front_(size_t(width) * size_t(height), 0) {}

bool C_headless_window::SetBufferSize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
    front_.assign(size_t(width) * size_t(height), 0);
    return true;
}

void C_headless_window::Present(const uint16_t* pixels, int32_t width, int32_t height, const C_rect* rects,
                                int32_t count) {
    ++presents_;
    if (width != width_ || height != height_)
        return;
    C_rect whole(0, 0, width, height);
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
        if (sink_)
            sink_->OnWindowEvent(e);
    }
}

void C_headless_window::SetScreenSaverInhibited(bool inhibit) {
    inhibited_ = inhibit;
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
