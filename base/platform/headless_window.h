// A window without a screen for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/platform/png_writer.h"
#include "base/platform/window.h"

namespace platform {

class C_headless_window;

// The headless stand-in of a popup: keeps what was drawn, its place and its pending events, which
// the headless window's pump delivers.
class C_headless_popup : public C_popup_window {
public:
    C_headless_popup(C_headless_window* owner, const C_rect& rect);
    ~C_headless_popup() override;

    void SetSink(C_window_sink* sink) override { sink_ = sink; }
    void Draw(const uint16_t* pixels, int32_t width, int32_t height, const C_rect& rect) override;
    void SetPosition(int32_t x, int32_t y) override {
        rect_.x = x;
        rect_.y = y;
    }
    void GetPosition(int32_t& x, int32_t& y) const override {
        x = rect_.x;
        y = rect_.y;
    }
    bool HasFocus() const override { return focused_; }
    bool ReadFront(std::vector<uint16_t>& pixels, int32_t& width, int32_t& height) override;
    uint32_t GetSystemId() const override { return 0; }

    // Queues an event for the owner's next pump; a focus event also sets the focus.
    void Push(const C_window_event& event) { pending_.push_back(event); }
    size_t PendingCount() const { return pending_.size(); }
    // Delivers the oldest pending event; false when there is none.
    bool DeliverOne();
    void Forget() { owner_ = nullptr; }
    int draws() const { return draws_; }

private:
    C_headless_window* owner_;
    C_window_sink* sink_ = nullptr;
    C_rect rect_;
    std::vector<uint16_t> front_;
    std::vector<C_window_event> pending_;
    bool focused_ = false;
    int draws_ = 0;
};

// A window without a screen for tests: keeps the presented front buffer, takes pushed events and
// counts what the display asked of it.
class C_headless_window : public C_window {
public:
    C_headless_window(int32_t width, int32_t height);
    ~C_headless_window() override;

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
    bool HasFocus() const override { return focused_; }
    // Fails while a failure is set (a window the system cannot make).
    C_popup_window* CreatePopup(const C_rect& rect) override;
    C_popup_window* GetPopup() const override { return popups_.empty() ? nullptr : popups_.back(); }
    void SetPopupFailure(bool fail) { fail_popups_ = fail; }
    void RemovePopup(C_headless_popup* popup);
    bool IsPopupAlive(const C_headless_popup* popup) const;
    int popups_made() const { return popups_made_; }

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
    std::vector<C_headless_popup*> popups_;
    bool active_ = true, focused_ = true, captured_ = false, inhibited_ = false, fail_popups_ = false;
    int popups_made_ = 0;
    int presents_ = 0, pokes_ = 0, raises_ = 0, inhibit_changes_ = 0;
};

} // namespace platform
