// A window without a screen for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/platform/png_writer.h"
#include "base/platform/window.h"

namespace platform {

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
