// The display on a platform window: a back buffer drawn by software, the key queue, held keys,
// pen events, the display clock and the keep-alive.
#pragma once

#include "base/display/display.h"
#include "base/platform/window.h"

class C_display_imp : public C_display, public platform::C_window_sink {
public:
    // State bits.
    enum : uint32_t {
        STATE_LANDSCAPE = 2,
        STATE_LANDSCAPE_ROTATED = 4,
        STATE_PANEL_RESIZED = 8, // just resized by an input-panel change: an expose does not present
    };

    explicit C_display_imp(uint32_t flags) : flags_(flags) {}
    ~C_display_imp() override;

    // Takes over the window; sets up the buffer, input and clock. False when the window is missing.
    bool Create(platform::C_window* window, int32_t width, int32_t height, uint32_t bits_per_pixel,
                bool holds_video);

    void Clear(uint32_t argb) override;
    void Present(const C_rect* rects, int32_t count) override;
    void FillRect(const C_rect& rect, uint32_t argb) override;
    int32_t GetWidth() const override { return width_; }
    int32_t GetHeight() const override { return height_; }
    bool IsRotated() const override { return (state_ & STATE_LANDSCAPE) != 0; }
    void SetClipRect(const C_rect& rect) override;
    void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t argb) override;

    uint32_t TakeLastKey() override;
    uint32_t GetKeyBits() const override { return held_keys_; }
    void ClearKeyBits(uint32_t mask) override { held_keys_ &= ~mask; }
    uint32_t PopKey(uint8_t* repeat) override;
    uint32_t GetTimeDelta() override { return GetTimeDeltaMax(0); }
    uint32_t GetTimeDeltaMax(uint32_t max) override;
    uint32_t GetTime() const override;

    // Nothing in the program draws system-font text; it all goes through the bitmap fonts.
    void DrawText(const char16_t*, int32_t, int32_t, uint32_t, uint32_t) override {}
    void* GetBackBuffer() override { return pixels_; }
    C_pixel_converter* GetPixelConverter() override { return converter_.Get(); }
    uint32_t TakePointerEvents() override;
    void GetPointerPos(int32_t& x, int32_t& y) const override {
        x = pointer_x_;
        y = pointer_y_;
    }
    void SetKeepAlive(uint32_t value) override;
    platform::C_window* GetHwnd() override { return window_; }
    void GetScreenSize(int32_t& width, int32_t& height) const override;
    const C_pixel_format* GetPixelFormat() const override { return &format_; }
    bool MeasureText(const char16_t*, int32_t& width, int32_t& height, uint32_t) override {
        width = height = 0;
        return false;
    }
    C_clip_rect GetClipRect() const override { return clip_; }
    void SetTextInputTarget(C_text_input_target* target) override { text_target_ = target; }
    C_text_input_target* GetTextInputTarget() const override { return text_target_; }

    // The window procedure.
    void OnWindowEvent(const platform::C_window_event& event) override;

    bool IsActive() const { return active_; }
    bool IsFocused() const { return focused_; }
    uint32_t GetState() const { return state_; }

private:
    struct C_queued_key {
        uint32_t code;
        uint8_t repeat;
    };

    bool MakeBackBuffer();
    void Resize(int32_t width, int32_t height);
    void ResetTimeDelta() { last_time_ = GetTime(); }
    void PumpMessages();
    void SetupKeys();
    // The key routine: held bits, translation to a key code, the queue.
    void OnKey(uint32_t virtual_key, bool pressed, uint8_t repeat, bool update_held);
    void UpdateHeldKeys(uint32_t virtual_key, bool pressed);
    // Gives the key to the active text field when it is the field's; false when it goes on to the
    // application.
    bool OfferKeyToField(const platform::C_window_event& event);
    uint32_t TranslateKey(uint32_t virtual_key, bool pressed);
    void KeepAlivePoke();

    C_pixel_format format_;
    C_clip_rect clip_;
    uint32_t flags_;
    bool active_ = true;
    bool focused_ = true;
    bool pen_down_ = false;
    bool holds_video_ = false;
    C_smart_ptr<C_pixel_converter> converter_;
    int32_t width_ = 0, height_ = 0;
    uint8_t* pixels_ = nullptr;

    uint8_t keep_alive_ = 0;
    uint32_t last_poke_ = 0;

    uint32_t state_ = 0;
    uint32_t creation_tick_ = 0;
    uint32_t last_time_ = 0;
    uint32_t held_keys_ = 0;
    uint32_t last_key_ = 0;
    C_queued_key key_queue_[16] = {};
    uint8_t key_write_ = 0;
    uint8_t key_count_ = 0;
    uint8_t key_bytes_[32] = {};
    uint32_t pointer_events_ = 0;
    int32_t pointer_x_ = 0, pointer_y_ = 0;

    platform::C_window* window_ = nullptr;
    C_text_input_target* text_target_ = nullptr;
};
