// The display's window on the screen: an SDL window that shows the RGB565 back buffer through a
// streaming texture, and a headless stand-in for tests that keeps what was presented.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/core/memory.h"

namespace platform {

enum E_window_event : uint32_t {
    WINDOW_KEY,      // key: virtual key; on: pressed; repeat
    WINDOW_PEN_DOWN, // x, y: back-buffer pixels (may lie outside the buffer)
    WINDOW_PEN_MOVE,
    WINDOW_PEN_UP,
    WINDOW_ACTIVATE, // on: shown and not minimised
    WINDOW_FOCUS,    // on: has the keyboard focus
    WINDOW_EXPOSED,  // the screen lost what was shown
    WINDOW_RESIZED,  // x, y: the new back-buffer size (at least 240 x 240)
    WINDOW_CLOSE,    // the close button or the window manager's close request
};

struct C_window_event {
    E_window_event kind = WINDOW_EXPOSED;
    uint32_t key = 0;
    bool on = false;
    uint8_t repeat = 0;
    int32_t x = 0, y = 0;
};

// Receives a window's events while they are pumped.
class C_window_sink {
public:
    virtual void OnWindowEvent(const C_window_event& event) = 0;

protected:
    ~C_window_sink() = default;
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
};

// Sets the SDL hints (own signal handlers, no quit on the last window's close, the screen saver
// allowed unless the keep-alive is on, no vsync) and starts SDL video and events. Counted: every
// successful call needs one QuitVideo.
bool InitVideo();
void QuitVideo();
// Null before InitVideo.
const char* GetVideoDriverName();

// The display size from TUNELOFT_SCREEN ("WxH", each side at least 240), else the defaults; the
// zoom from TUNELOFT_ZOOM (1-8, default 1).
void GetScreenSettings(int32_t default_width, int32_t default_height, int32_t& width, int32_t& height,
                       int32_t& zoom);

// An SDL window of width x height back-buffer pixels, each shown as zoom x zoom; null when SDL
// cannot make one (the error goes to stderr). Needs InitVideo.
C_window* CreateSdlWindow(int32_t width, int32_t height, int32_t zoom);

// A message box through SDL (the hook of SetMessageBoxHook); skipped under the dummy and offscreen
// video drivers, where no one could close it.
void ShowSystemMessageBox(const char16_t* caption, const char16_t* text, uint32_t icon_flags);

// Writes RGB565 pixels as an 8-bit RGB PNG file.
bool SaveRgb565Png(const std::string& path, const uint16_t* pixels, int32_t width, int32_t height);

// A window without a screen for tests: keeps the presented front buffer, takes pushed events and
// counts what the display asked of it.
class C_headless_window : public C_window {
public:
    C_headless_window(int32_t width, int32_t height);

    void SetSink(C_window_sink* sink) override { sink_ = sink; }
    bool SetBufferSize(int32_t width, int32_t height) override;
    void Present(const uint16_t* pixels, int32_t width, int32_t height, const C_rect* rects,
                 int32_t count) override;
    void PumpEvents() override;
    bool IsActive() const override { return active_; }
    void SetCapture(bool on) override { captured_ = on; }
    void Raise() override { ++raises_; }
    void Minimize() override { Push({WINDOW_ACTIVATE, 0, false}); }
    void SetScreenSaverInhibited(bool inhibit) override;
    void KeepAlivePoke() override { ++pokes_; }
    void GetScreenSize(int32_t& width, int32_t& height) const override;
    bool ReadFront(std::vector<uint16_t>& pixels, int32_t& width, int32_t& height) override;
    uint32_t GetSystemId() const override { return 0; }

    // Queues an event for the next pump.
    void Push(const C_window_event& event);
    const std::vector<uint16_t>& Front() const { return front_; }
    int32_t FrontWidth() const { return width_; }
    bool SaveFrontPng(const std::string& path) const {
        return SaveRgb565Png(path, front_.data(), width_, height_);
    }

    int presents() const { return presents_; }
    int pokes() const { return pokes_; }
    int raises() const { return raises_; }
    int inhibit_changes() const { return inhibit_changes_; }
    bool inhibited() const { return inhibited_; }
    bool captured() const { return captured_; }

private:
    C_window_sink* sink_ = nullptr;
    int32_t width_, height_;
    std::vector<uint16_t> front_;
    std::vector<C_window_event> pending_;
    bool active_ = true, captured_ = false, inhibited_ = false;
    int presents_ = 0, pokes_ = 0, raises_ = 0, inhibit_changes_ = 0;
};

} // namespace platform
