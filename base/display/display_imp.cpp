// The display's creation, back buffer, drawing primitives, present and window events.
#include "base/display/display_imp.h"

#include "base/core/int_helpers.h"
#include "base/platform/clock.h"
#include "base/platform/sdl_window.h"

namespace {

// Quarter-step blends of the pixel c over the background d, by format (level 1-3; 4 is c itself).
uint32_t Blend444(uint32_t d, uint32_t c, uint32_t level) {
    // Each term is masked before or after its shift so that no bit slides into the neighbouring
    // 4-bit channel, and the truncated parts cannot carry. At level 1 a channel gets d/4 + d/2 +
    // c/4, so 15 over 15 gives 3 + 7 + 3 = 13, slightly dark but within the nibble.
    switch (level) {
    case 1:
        return ((d & 0xCCC) >> 2) + ((d & 0xEEE) >> 1) + ((c >> 2) & 0x333);
    case 2:
        // Red and blue are averaged apart from green, so each sum has an empty channel above it to
        // carry into; the added ones round halves up.
        return ((((c & 0xF0F) + (d & 0xF0F) + 0x101) >> 1) & 0xF0F) |
               ((((c & 0xF0) + (d & 0xF0) + 0x10) >> 1) & 0xF0);
    case 3:
        return ((c >> 1) & 0x777) + ((c >> 2) & 0x333) + ((d & 0xCCC) >> 2);
    default:
        return c;
    }
}

// Same scheme for 5-6-5 pixels. Level 2 of white 0xFFFF over black gives 0x8410, which is 16, 32
// and 16 after rounding up.
uint32_t Blend565(uint32_t d, uint32_t c, uint32_t level) {
    switch (level) {
    case 1:
        return ((d & 0xF7DF) >> 1) + ((d & 0xE79F) >> 2) + ((c >> 2) & 0x39E7);
    case 2:
        return ((((c & 0xF81F) + (d & 0xF81F) + 0x801) >> 1) & 0xF81F) |
               ((((c & 0x7E0) + (d & 0x7E0) + 0x20) >> 1) & 0x7E0);
    case 3:
        return ((c >> 1) & 0x7BEF) + ((c >> 2) & 0x39E7) + ((d & 0xE79F) >> 2);
    default:
        return c;
    }
}

// The masks also drop the top byte, so levels 1 to 3 leave it 0. Level 2 truncates both halves:
// 0xFF over 0xFF gives 0xFE.
uint32_t Blend888(uint32_t d, uint32_t c, uint32_t level) {
    switch (level) {
    case 1:
        return ((d >> 1) & 0x7F7F7F) + ((d >> 2) & 0x3F3F3F) + ((c >> 2) & 0x3F3F3F);
    case 2:
        return ((c >> 1) & 0x7F7F7F) + ((d >> 1) & 0x7F7F7F);
    case 3:
        return ((c >> 1) & 0x7F7F7F) + ((c >> 2) & 0x3F3F3F) + ((d >> 2) & 0x3F3F3F);
    default:
        return c;
    }
}

// The 15-bit format has no blend: every level is opaque.
uint32_t Opaque(uint32_t, uint32_t c, uint32_t) {
    return c;
}

// T must have the size of one pixel, since the row step is counted in T. The area is not checked
// here, so the caller must have clipped it to the buffer.
template <typename T>
void FillArea(uint8_t* pixels, int32_t width, const C_clip_rect& area, uint32_t c, uint32_t level,
              uint32_t (*blend)(uint32_t, uint32_t, uint32_t)) {
    for (int32_t y = area.top; y < area.bottom; ++y) {
        T* p = reinterpret_cast<T*>(pixels) + size_t(y) * size_t(width);
        for (int32_t x = area.left; x < area.right; ++x)
            p[x] = T(blend(p[x], c, level));
    }
}

} // namespace

// The keep-alive is switched off through the window, so that comes before the delete, and the
// video reference goes last, after the window that depends on it.
C_display_imp::~C_display_imp() {
    if (window_) {
        SetKeepAlive(0);
        delete window_;
    }
    MemFree(pixels_);
    if (holds_video_)
        platform::QuitVideo();
}

bool C_display_imp::Create(platform::C_window* window, int32_t width, int32_t height, uint32_t bits_per_pixel,
                           bool holds_video) {
    // Ownership is recorded before the first failure return, so that the destructor gives back the
    // video reference and the window even when Create fails.
    holds_video_ = holds_video;
    window_ = window;
    if (!window_)
        return false;
    width_ = width;
    height_ = height;
    SetupKeys();
    format_.Init(bits_per_pixel);
    if (!MakeBackBuffer())
        return false;
    SetClipRect({0, 0, width_, height_});
    ResetTimeDelta();
    converter_.Attach(new C_pixel_converter);
    converter_->Init(format_);

    creation_tick_ = GetTickMs();
    active_ = window_->IsActive();
    // Events can resize, clear or present, so the sink is set only once the buffer, clip and
    // converter exist.
    window_->SetSink(this);
    PumpMessages();

    SetKeepAlive(1);
    // creation_tick_ has moved the zero point of GetTime since the earlier reset, so last_time_
    // must be taken again or the first delta would be meaningless.
    ResetTimeDelta();
    return true;
}

bool C_display_imp::MakeBackBuffer() {
    // Pitch exactly width x bytes per pixel, whatever the width: every drawing routine steps rows so.
    size_t bytes = size_t(width_) * size_t(height_) * format_.bytes_per_pixel;
    pixels_ = static_cast<uint8_t*>(MemAlloc(bytes));
    if (pixels_)
        MemSet(pixels_, 0, bytes);
    return pixels_ != nullptr;
}

// Pointers from an earlier GetBackBuffer call dangle after this, and the old picture and clip are
// lost. If the allocation fails, pixels_ stays null, which FillRect and Present check for.
void C_display_imp::Resize(int32_t width, int32_t height) {
    MemFree(pixels_);
    pixels_ = nullptr;
    width_ = width;
    height_ = height;
    MakeBackBuffer();
    SetClipRect({0, 0, width_, height_});
    Clear(0);
    window_->SetBufferSize(width_, height_);
}

void C_display_imp::SetClipRect(const C_rect& r) {
    clip_.left = r.x > 0 ? r.x : 0;
    clip_.top = r.y > 0 ? r.y : 0;
    // The sum is made in 64 bits so that a huge width cannot overflow. With a width of 240, x =
    // -10 and w = 50 give 0 to 40, while x = 300 gives left 300 and right 240, an empty clip.
    clip_.right = Clamp(int64_t(r.x) + r.w, INT32_MIN, width_);
    clip_.bottom = Clamp(int64_t(r.y) + r.h, INT32_MIN, height_);
}

void C_display_imp::Clear(uint32_t argb) {
    FillRect({0, 0, width_, height_}, argb | 0xFF000000u);
}

void C_display_imp::FillRect(const C_rect& r, uint32_t argb) {
    // Rounds alpha to the nearest quarter: 0x1F gives 0, 0x20 gives 1, 0x60 gives 2, 0xA0 gives 3,
    // and 0xE0 and above give 4, the opaque case.
    const uint32_t level = ((argb >> 24) + 32) >> 6;
    if (level == 0 || !pixels_)
        return;
    const uint32_t c = converter_->RgbToPixel(argb & 0xFFFFFF);
    C_clip_rect area;
    area.left = r.x > clip_.left ? r.x : clip_.left;
    area.top = r.y > clip_.top ? r.y : clip_.top;
    area.right = Clamp(int64_t(r.x) + r.w, INT32_MIN, clip_.right);
    area.bottom = Clamp(int64_t(r.y) + r.h, INT32_MIN, clip_.bottom);
    if (area.right <= area.left || area.bottom <= area.top)
        return;
    switch (format_.bits_per_pixel) {
    case 12:
        FillArea<uint16_t>(pixels_, width_, area, c, level, Blend444);
        break;
    case 15:
        FillArea<uint16_t>(pixels_, width_, area, c, level, Opaque);
        break;
    case 16:
        FillArea<uint16_t>(pixels_, width_, area, c, level, Blend565);
        break;
    case 32:
        FillArea<uint32_t>(pixels_, width_, area, c, level, Blend888);
        break;
    default: // 8 and 24 bits: nothing is drawn
        break;
    }
}

// The smaller coordinate starts the rectangle and the larger one is left out: y from 4 to 10
// covers rows 4 to 9. Equal points and slanted lines draw nothing.
void C_display_imp::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t argb) {
    if (x1 == x2)
        FillRect({x1, y1 < y2 ? y1 : y2, 1, y1 < y2 ? y2 - y1 : y1 - y2}, argb);
    else if (y1 == y2)
        FillRect({x1 < x2 ? x1 : x2, y1, x1 < x2 ? x2 - x1 : x1 - x2, 1}, argb);
}

void C_display_imp::Present(const C_rect* rects, int32_t count) {
    state_ &= ~uint32_t(STATE_PANEL_RESIZED);
    // The window takes 16-bit pixels, so only the 12, 15 and 16-bit formats are shown. The
    // keep-alive poke below runs even when nothing is shown.
    if (active_ && pixels_ && format_.bytes_per_pixel == 2)
        window_->Present(reinterpret_cast<const uint16_t*>(pixels_), width_, height_, rects, count);
    KeepAlivePoke();
}

void C_display_imp::GetScreenSize(int32_t& width, int32_t& height) const {
    window_->GetScreenSize(width, height);
}

void C_display_imp::PumpMessages() {
    window_->PumpEvents();
}

void C_display_imp::OnWindowEvent(const platform::C_window_event& e) {
    switch (e.kind) {
    case platform::WINDOW_KEY:
        // The active field is asked first; only a key it declines reaches the held bits and the
        // queue.
        if (!text_target_ || !OfferKeyToField(e))
            OnKey(e.key, e.on, e.repeat, true);
        break;
    case platform::WINDOW_TEXT:
        if (text_target_)
            text_target_->OnFieldText(e.text.c_str());
        break;
    case platform::WINDOW_PEN_DOWN:
        // Event bits pile up until TakePointerEvents, but only the latest position is kept, so a
        // quick tap reads as down and up at the release point.
        pointer_events_ |= POINTER_DOWN;
        pointer_x_ = e.x;
        pointer_y_ = e.y;
        pen_down_ = true;
        window_->SetCapture(true);
        break;
    case platform::WINDOW_PEN_MOVE:
        if (pen_down_) {
            pointer_events_ |= POINTER_MOVE;
            pointer_x_ = e.x;
            pointer_y_ = e.y;
        }
        break;
    case platform::WINDOW_PEN_UP:
        pointer_events_ |= POINTER_UP;
        pointer_x_ = e.x;
        pointer_y_ = e.y;
        pen_down_ = false;
        window_->SetCapture(false);
        break;
    case platform::WINDOW_ACTIVATE:
        // Deactivation ends a drag without a POINTER_UP bit; moves are then ignored until the next
        // pen down.
        active_ = e.on;
        if (!active_)
            pen_down_ = false;
        break;
    case platform::WINDOW_FOCUS:
        focused_ = e.on;
        break;
    case platform::WINDOW_EXPOSED:
        if (pixels_ && !(state_ & STATE_PANEL_RESIZED))
            Present(nullptr, 0);
        break;
    case platform::WINDOW_RESIZED:
        // An unchanged size is skipped, which keeps the picture.
        if ((flags_ & FLAG_WORK_AREA) && (e.x != width_ || e.y != height_))
            Resize(e.x, e.y);
        break;
    case platform::WINDOW_CLOSE:
        // The close request is the escape key; the window stays.
        OnKey(27, true, 0, false);
        break;
    }
}

// The window belongs to the display even on failure: Release drops the only reference and the
// destructor deletes the window, so the caller must not use it after a null return.
C_display* CreateDisplayOnWindow(platform::C_window* window, int32_t width, int32_t height, uint32_t flags,
                                 uint32_t bits_per_pixel) {
    auto* d = new C_display_imp(flags);
    if (!d->Create(window, width, height, bits_per_pixel, false)) {
        d->Release();
        return nullptr;
    }
    return d;
}

// A successful InitVideo is balanced by the QuitVideo in the destructor, on failure as well.
C_display* CreateDisplay(int32_t width, int32_t height, uint32_t flags) {
    if (!platform::InitVideo())
        return nullptr;
    int32_t w, h, zoom;
    platform::GetScreenSettings(width, height, w, h, zoom);
    platform::C_window* window = platform::CreateSdlWindow(w, h, zoom);
    auto* d = new C_display_imp(flags);
    // The display holds the video reference from here on, also when the window is missing.
    if (!d->Create(window, w, h, 16, true)) {
        d->Release();
        return nullptr;
    }
    return d;
}

C_display* CreateDisplayDefault(int32_t width, int32_t height, uint32_t flags) {
    return CreateDisplay(width, height, flags);
}
