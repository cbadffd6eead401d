// The display's window: its events and the interface that the SDL window (sdl_window.h) and the
// headless test window (headless_window.h) implement.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/core/rect.h"

namespace platform {

enum E_window_event : uint32_t {
    WINDOW_KEY,      // key: virtual key; on: pressed; repeat; modifiers
    WINDOW_PEN_DOWN, // x, y: back-buffer pixels (may lie outside the buffer)
    WINDOW_PEN_MOVE,
    WINDOW_PEN_UP,
    WINDOW_ACTIVATE, // on: shown and not minimised
    WINDOW_FOCUS,    // on: has the keyboard focus
    WINDOW_EXPOSED,  // the screen lost what was shown
    WINDOW_RESIZED,  // x, y: the new back-buffer size (at least 240 x 240)
    WINDOW_CLOSE,    // the close button or the window manager's close request
    WINDOW_TEXT,     // text: typed text as UTF-8
};

struct C_window_event {
    E_window_event kind = WINDOW_EXPOSED;
    uint32_t key = 0;
    bool on = false;
    uint8_t repeat = 0;
    int32_t x = 0, y = 0;
    uint32_t modifiers = 0; // EDIT_MOD_SHIFT, _CTRL and _ALT of edit_control.h
    std::string text = {};
    bool double_tap = false; // a pen down that is the second click of a double click
};

// Receives a window's events while they are pumped.
class C_window_sink {
public:
    virtual void OnWindowEvent(const C_window_event& event) = 0;

protected:
    ~C_window_sink() = default;
};

// A small borderless window beside the main one (the mini player's panel): always on top, out of
// the taskbar, shown without taking the focus. It shows a rectangle of the back buffer at the same
// coordinates and passes its pen events, exposes and close request to its sink; keys are ignored.
// Positions are back-buffer pixels from the top-left corner of the usable desktop.
class C_popup_window {
public:
    virtual ~C_popup_window() = default;

    virtual void SetSink(C_window_sink* sink) = 0;
    // Copies the rectangle (clipped to the buffer and the window) of the RGB565 buffer, pitch
    // width x 2, to the same place of the window.
    virtual void Draw(const uint16_t* pixels, int32_t width, int32_t height, const C_rect& rect) = 0;
    // Moves the window without resizing or restacking it.
    virtual void SetPosition(int32_t x, int32_t y) = 0;
    virtual void GetPosition(int32_t& x, int32_t& y) const = 0;
    // Has the keyboard focus (from its own focus events).
    virtual bool HasFocus() const = 0;
    // What the window shows, as RGB565 pixels at back-buffer size.
    virtual bool ReadFront(std::vector<uint16_t>& pixels, int32_t& width, int32_t& height) = 0;
    virtual uint32_t GetSystemId() const = 0;
};

// The smallest back buffer a window may be resized to.
constexpr int32_t kMinWindowSide = 240;

class C_window {
public:
    virtual ~C_window() = default;

    virtual void SetSink(C_window_sink* sink) = 0;
    // Prepares the screen side for a back buffer of the size (after a resize).
    virtual bool SetBufferSize(int32_t width, int32_t height) = 0;
    // Shows the RGB565 buffer (pitch exactly width x 2): only the rectangles (clipped to the buffer),
    // or all of it when count is 0.
    virtual void Present(const uint16_t* pixels, int32_t width, int32_t height, const C_rect* rects,
                         int32_t count) = 0;
    // Delivers the pending events to the sinks (those of other windows too).
    virtual void PumpEvents() = 0;
    // Shown and not minimised.
    virtual bool IsActive() const = 0;
    // Keeps pen events coming while the pen is down outside the window.
    virtual void SetCapture(bool on) = 0;
    // Brings the window to the front (a second start asks for it); best effort.
    virtual void Raise() = 0;
    virtual void Minimize() = 0;
    // While on, the screen saver and screen blanking stay off.
    virtual void SetScreenSaverInhibited(bool inhibit) = 0;
    // Called while the keep-alive is on, at most every 4900 ms; the system keeps its inhibition
    // alive by itself, so no input is ever injected.
    virtual void KeepAlivePoke() = 0;
    // The usable desktop size in back-buffer pixels.
    virtual void GetScreenSize(int32_t& width, int32_t& height) const = 0;
    // What the window shows now, as RGB565 pixels at back-buffer size; false when unreadable.
    virtual bool ReadFront(std::vector<uint16_t>& pixels, int32_t& width, int32_t& height) = 0;
    // The system's id of the window (0 for the headless one).
    virtual uint32_t GetSystemId() const = 0;
    // Has the keyboard focus (from its own focus events).
    virtual bool HasFocus() const = 0;
    // A popup of w x h back-buffer pixels at (x, y) on this window's desktop, shown and white;
    // null when the system cannot make one (the error goes to stderr). The caller deletes it.
    virtual C_popup_window* CreatePopup(const C_rect& rect) = 0;
    // The newest popup still alive, else null (the script harness reaches it through this).
    virtual C_popup_window* GetPopup() const = 0;
};

// True while the desktop or the program is in front: Linux cannot name the program in front, so
// this holds while the main window is not active (minimised or hidden) or one of the windows has
// the keyboard focus.
bool IsDesktopOrSelfInFront(const C_window* main, const C_popup_window* popup);

// Clips a rectangle to a width x height buffer; false when nothing is left.
bool ClipToBuffer(const C_rect& r, int32_t width, int32_t height, C_rect& out);

} // namespace platform
