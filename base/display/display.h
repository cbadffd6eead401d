// The display and input device: the window, its back buffer and drawing primitives, keys, pen,
// elapsed time and the keep-alive.
#pragma once

#include <cstdint>

#include "base/core/rect.h"
#include "base/core/unknown.h"
#include "base/gfx/pixel_format.h"

namespace platform {
class C_window;
}

// Left, top, right, bottom; right and bottom exclusive.
struct C_clip_rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const C_clip_rect&) const = default;
};

// A text field that takes keys and typed text before the key queue while it is active; the
// display decides which keys stay with the field (display_input.cpp).
class C_text_input_target {
public:
    virtual bool IsMultiLine() const = 0;
    // A key press that belongs to the field: the virtual key with the EDIT_MOD_ bits of
    // base/platform/edit_control.h.
    virtual void OnFieldKey(uint32_t virtual_key, uint32_t modifiers) = 0;
    // Typed text as UTF-8.
    virtual void OnFieldText(const char* utf8) = 0;
    // Return in a multi-line field.
    virtual void OnFieldLineFeed() = 0;

protected:
    ~C_text_input_target() = default;
};

// Reference counted like every object (the count starts at 1; the last Release deletes it).
class C_display : public core::C_unknown {
public:
    // CreateDisplay flags. On Linux every display is in GDI mode and follows its window's size.
    enum : uint32_t {
        FLAG_CLIENT_SIZE = 0x100,
        FLAG_WORK_AREA = 0x200,
        FLAG_GDI = 0x400,
        FLAG_LANDSCAPE_SWAP = 0x40,
        FLAG_LANDSCAPE_KEYS = 0x8000,
    };
    // TakePointerEvents bits.
    enum : uint32_t {
        POINTER_DOWN = 0x1,
        POINTER_MOVE = 0x100,
        POINTER_UP = 0x10000,
    };
    // Key codes that are not characters.
    enum : uint32_t {
        KEY_F3 = 1,
        KEY_F4 = 2,
        KEY_SOFT_LEFT = 3,
        KEY_SOFT_RIGHT = 4,
        KEY_DELETE = 7,
        KEY_LEFT = 20,
        KEY_UP = 21,
        KEY_RIGHT = 22,
        KEY_DOWN = 23,
        KEY_ESCAPE = 31, // also the window's close request
        KEY_APP_1 = 128,
        KEY_APP_2 = 129,
        KEY_APP_3 = 130,
        KEY_APP_4 = 131,
        // The media keys; they are queued whatever else has the keyboard.
        KEY_VOLUME_UP = 133,
        KEY_VOLUME_DOWN = 134,
        KEY_MEDIA_STOP = 135,
        KEY_MEDIA_PLAY = 136,
        KEY_MEDIA_NEXT = 137,
        KEY_MEDIA_PREVIOUS = 138,
    };
    // GetKeyBits bits.
    enum : uint32_t {
        HELD_LEFT = 1u << 0,
        HELD_UP = 1u << 1,
        HELD_RIGHT = 1u << 2,
        HELD_DOWN = 1u << 3,
        HELD_ENTER = 1u << 4,
        HELD_SOFT_LEFT = 1u << 5,
        HELD_SOFT_RIGHT = 1u << 6,
        HELD_SHIFT = 1u << 11,
        HELD_DIGIT_0 = 1u << 12, // digit d is bit 12 + d
        HELD_VOLUME_UP = 1u << 24,
        HELD_VOLUME_DOWN = 1u << 25,
        HELD_CONTROL = 1u << 30,
    };

    C_display() = default;

    // Fills the clip rectangle with the colour (0x..RRGGBB) at full alpha.
    virtual void Clear(uint32_t argb) = 0;
    // Shows the back buffer: the rectangles, or all of it when count is 0.
    virtual void Present(const C_rect* rects = nullptr, int32_t count = 0) = 0;
    // Blends the colour 0xAARRGGBB into the rectangle in quarter steps of alpha (below 0x20 nothing).
    virtual void FillRect(const C_rect& rect, uint32_t argb) = 0;
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual bool IsRotated() const = 0;
    virtual void SetClipRect(const C_rect& rect) = 0;
    // Horizontal or vertical lines; the end point is not drawn.
    virtual void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t argb) = 0;

    virtual uint32_t TakeLastKey() = 0;
    virtual uint32_t GetKeyBits() const = 0;
    virtual void ClearKeyBits(uint32_t mask) = 0;
    // Pumps events, then takes the oldest queued key code (0 when none; repeat then untouched).
    virtual uint32_t PopKey(uint8_t* repeat = nullptr) = 0;
    virtual uint32_t GetTimeDelta() = 0;
    // Pumps events, then gives the ms since the previous call, at most max when max is not 0.
    virtual uint32_t GetTimeDeltaMax(uint32_t max) = 0;
    // Ms since the display was created.
    virtual uint32_t GetTime() const = 0;

    virtual void DrawText(const char16_t* text, int32_t x, int32_t y, uint32_t rgb, uint32_t style) = 0;
    // The first pixel of the back buffer: rows top first, pitch exactly width x bytes per pixel.
    virtual void* GetBackBuffer() = 0;
    virtual C_pixel_converter* GetPixelConverter() = 0;
    virtual void Reserved() {}
    // The pointer event bits since the last call; clears them.
    virtual uint32_t TakePointerEvents() = 0;
    virtual void GetPointerPos(int32_t& x, int32_t& y) const = 0;
    // 0 switches the keep-alive off; anything else keeps the screen from blanking.
    virtual void SetKeepAlive(uint32_t value) = 0;
    // The window (activation, raise, minimise).
    virtual platform::C_window* GetHwnd() = 0;
    virtual bool UseAltLayout() const { return false; }
    // The usable desktop size in back-buffer pixels.
    virtual void GetScreenSize(int32_t& width, int32_t& height) const = 0;
    virtual const C_pixel_format* GetPixelFormat() const = 0;
    virtual bool MeasureText(const char16_t* text, int32_t& width, int32_t& height, uint32_t style) = 0;
    // The clip rectangle that the drawing code of bitmaps, sprites and fonts honours.
    virtual C_clip_rect GetClipRect() const = 0;
    // The active text field, or null; the display does not own it.
    virtual void SetTextInputTarget(C_text_input_target*) {}
    virtual C_text_input_target* GetTextInputTarget() const { return nullptr; }
};

// The display in its own SDL window of 240 x 320 pixels unless TUNELOFT_SCREEN says otherwise
// (width and height are the defaults), zoomed by TUNELOFT_ZOOM; null when no window can be made.
C_display* CreateDisplay(int32_t width, int32_t height, uint32_t flags);
C_display* CreateDisplayDefault(int32_t width, int32_t height, uint32_t flags);

// A display on a window the caller made (the headless window in tests), which it then owns;
// bits per pixel 8, 12, 15, 16, 24 or 32.
C_display* CreateDisplayOnWindow(platform::C_window* window, int32_t width, int32_t height, uint32_t flags,
                                 uint32_t bits_per_pixel = 16);
