// The mini player's window: a small always-on-top popup that shows the top-left corner of the
// back buffer and hands its pen events to a callback, and the rules that place it on the desktop.
#pragma once

#include <cstdint>

#include "base/core/rect.h"
#include "base/core/unknown.h"
#include "base/platform/window.h"
#include "ui/application_ui.h"

class C_display;

// Gets one pen event of the window at a time: pen_events holds only that event (down with the
// double-tap flag on a double click, moved while the left button is held, up).
using T_mini_window_callback = void (*)(C_input_state* input, void* user_data);

class C_mini_window : public core::C_unknown {
public:
    // Moves the window without resizing or restacking it.
    virtual void SetPosition(int32_t x, int32_t y) = 0;
    // Copies the rectangle of the back buffer to the same place of the window.
    virtual void Draw(const C_rect& rect) = 0;
};

class C_mini_window_imp : public C_mini_window, private platform::C_window_sink {
public:
    C_mini_window_imp(const C_rect& rect, C_display* display, T_mini_window_callback callback,
                      void* user_data);
    ~C_mini_window_imp() override;

    // Makes the system window; false when it cannot be made.
    bool Create();
    void SetPosition(int32_t x, int32_t y) override;
    void Draw(const C_rect& rect) override;
    platform::C_popup_window* GetPopup() const { return popup_; }

private:
    void OnWindowEvent(const platform::C_window_event& event) override;

    platform::C_popup_window* popup_ = nullptr;
    T_mini_window_callback callback_;
    void* user_data_;
    C_rect rect_;
    C_smart_ptr<C_display> display_;
};

// Makes the window at once (shown, white until the first draw); null with one line on stderr when
// the system cannot make it. The window holds a reference on the display.
C_mini_window* CreateMiniWindow(const C_rect& rect, C_display* display, T_mini_window_callback callback,
                                void* user_data);

// The first place of a window never placed (stored y kMiniWindowUnplaced): near the bottom right
// of the usable desktop of screen_width x screen_height.
void GetFirstMiniWindowPlace(int32_t screen_width, int32_t screen_height, int32_t panel_width, int32_t& x,
                             int32_t& y);
// Keeps at least a quarter of the panel on the screen.
void ClampMiniWindowPlace(int32_t screen_width, int32_t screen_height, int32_t panel_width,
                          int32_t panel_height, int32_t& x, int32_t& y);

// True while the desktop or the player is in front (the mini window may show): the display's
// window is not active, or it or its popup has the keyboard focus.
bool IsDesktopOrSelfInFront(C_display* display);
