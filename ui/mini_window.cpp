// The mini player's popup window and its placement.
#include "ui/mini_window.h"

#include "base/display/display.h"

C_mini_window_imp::C_mini_window_imp(const C_rect& rect, C_display* display, T_mini_window_callback callback,
                                     void* user_data)
    : callback_(callback), user_data_(user_data), rect_(rect), display_(display) {}

C_mini_window_imp::~C_mini_window_imp() {
    // The window goes first, then the display reference.
    delete popup_;
    popup_ = nullptr;
    display_ = nullptr;
}

bool C_mini_window_imp::Create() {
    platform::C_window* main = display_ ? display_->GetHwnd() : nullptr;
    popup_ = main ? main->CreatePopup(rect_) : nullptr;
    if (!popup_)
        return false;
    popup_->SetSink(this);
    return true;
}

void C_mini_window_imp::SetPosition(int32_t x, int32_t y) {
    rect_.x = x;
    rect_.y = y;
    popup_->SetPosition(x, y);
}

void C_mini_window_imp::Draw(const C_rect& rect) {
    const void* pixels = display_->GetBackBuffer();
    // The popup shows 16-bit pixels only.
    if (!pixels || display_->GetPixelFormat()->bytes_per_pixel != 2)
        return;
    popup_->Draw(static_cast<const uint16_t*>(pixels), display_->GetWidth(), display_->GetHeight(), rect);
}

void C_mini_window_imp::OnWindowEvent(const platform::C_window_event& event) {
    C_input_state input;
    switch (event.kind) {
    case platform::WINDOW_PEN_DOWN:
        input.pen_events = C_display::POINTER_DOWN;
        input.double_tap = event.double_tap;
        break;
    case platform::WINDOW_PEN_MOVE:
        input.pen_events = C_display::POINTER_MOVE;
        break;
    case platform::WINDOW_PEN_UP:
        input.pen_events = C_display::POINTER_UP;
        break;
    case platform::WINDOW_EXPOSED:
        Draw(C_rect(0, 0, rect_.w, rect_.h));
        return;
    case platform::WINDOW_CLOSE:
        // As a double tap: the main window comes back, and its activation closes the mini player.
        if (platform::C_window* main = display_->GetHwnd())
            main->Raise();
        return;
    default:
        return;
    }
    input.pen_x = event.x;
    input.pen_y = event.y;
    // The callback may drop the last other reference (the screen releases the window when the
    // player is no longer in front); this one keeps the window alive until it returns.
    AddRef();
    if (callback_)
        callback_(&input, user_data_);
    Release();
}

C_mini_window* CreateMiniWindow(const C_rect& rect, C_display* display, T_mini_window_callback callback,
                                void* user_data) {
    if (!display)
        return nullptr;
    auto* w = new C_mini_window_imp(rect, display, callback, user_data);
    if (!w->Create()) {
        w->Release();
        return nullptr;
    }
    return w;
}

void GetFirstMiniWindowPlace(int32_t screen_width, int32_t screen_height, int32_t panel_width, int32_t& x,
                             int32_t& y) {
    x = screen_width - screen_width / 32 - panel_width;
    y = int32_t(int64_t(screen_height) * 15 / 16);
}

void ClampMiniWindowPlace(int32_t screen_width, int32_t screen_height, int32_t panel_width,
                          int32_t panel_height, int32_t& x, int32_t& y) {
    auto clamp = [](int32_t v, int32_t screen, int32_t panel) {
        const int32_t high = screen - panel / 4, low = -(3 * panel / 4);
        if (v > high)
            v = high;
        if (v < low)
            v = low;
        return v;
    };
    x = clamp(x, screen_width, panel_width);
    y = clamp(y, screen_height, panel_height);
}

bool IsDesktopOrSelfInFront(C_display* display) {
    platform::C_window* main = display ? display->GetHwnd() : nullptr;
    return platform::IsDesktopOrSelfInFront(main, main ? main->GetPopup() : nullptr);
}
