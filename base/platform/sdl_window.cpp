// The SDL window with its streaming-texture presenter, and SDL video start-up.
#include "base/platform/sdl_window.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/core/memory.h"
#include "base/platform/edit_control.h"
#include "base/platform/events.h"
#include "base/platform/host_path.h"

namespace platform {

namespace {

// Opens the main window and its popups through SDL and starts and stops SDL video. InitVideo must
// come first; this counts its users, and CreateSdlWindow returns null at zero. Each window
// registers under its SDL id, and its OnSdlEvent divides positions by the zoom and passes events
// to the sink. Pixels go the other way: the main window uploads RGB565 to a texture that SDL
// stretches, a popup blits to its window surface. The main window keeps plain pointers to its
// popups and each popup one to its owner; the destructors clear them, so either may go first.
int g_video_users = 0;

// Division rounding toward minus infinity, so a pen just left of the window stays negative.
int32_t FloorDiv(int32_t v, int32_t d) {
    // d must be positive. At zoom 2 a pen at -1 gives -((1 + 1) / 2) = -1, where plain division
    // would give 0, a position inside the window.
    return v >= 0 ? v / d : -((-v + d - 1) / d);
}

int32_t AtLeastMin(int32_t v) {
    return v < kMinWindowSide ? kMinWindowSide : v;
}

// Parses a whole decimal number in [lo, hi]; false for anything else.
bool ParseNumber(const char* s, const char** end, int32_t lo, int32_t hi, int32_t& out) {
    // Counts in 64 bits and stops once v passes hi, so a long run of digits cannot overflow: with
    // hi 8192, "99999" stops at 9999 and is refused. end and out stay untouched on failure.
    int64_t v = 0;
    const char* p = s;
    while (*p >= '0' && *p <= '9' && v <= hi)
        v = v * 10 + (*p++ - '0');
    if (p == s || v < lo || v > hi)
        return false;
    *end = p;
    out = int32_t(v);
    return true;
}

// The executable's file name without its folder, cut at its first '.'.
std::string WindowTitle() {
    std::string path = GetExecutablePath();
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.resize(dot);
    // A file name that starts with '.' is cut to nothing and gets the fixed title.
    return name.empty() ? std::string("Tuneloft") : name;
}

// Declared ahead because the popup keeps a pointer to its owner. The popup's destructor calls into
// this class, so its body stands after the full definition.
class C_sdl_window_imp;

// The popup: a second SDL window drawn through its window surface.
class C_sdl_popup : public C_popup_window, public C_event_target {
public:
    C_sdl_popup(C_sdl_window_imp* owner, int32_t zoom) : owner_(owner), zoom_(zoom) {}
    ~C_sdl_popup() override;

    // rect is in back-buffer pixels, counted from the corner of the display's usable area and not
    // from the main window. On false the caller deletes the object, and the destructor cleans up.
    bool Create(SDL_Window* main, const C_rect& rect) {
        rect_ = rect;
        display_index_ = main ? SDL_GetWindowDisplayIndex(main) : 0;
        if (display_index_ < 0)
            display_index_ = 0;
        int32_t sx, sy;
        ToScreen(rect.x, rect.y, sx, sy);
        // Created hidden, so the event target and the no-focus hint are in place before it
        // appears.
        window_ = SDL_CreateWindow("Tuneloft", sx, sy, rect.w * zoom_, rect.h * zoom_,
                                   SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP |
                                       SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_UTILITY);
        if (!window_) {
            std::fprintf(stderr, "Cannot create the SDL mini window: %s\n", SDL_GetError());
            return false;
        }
        AddEventTarget(SDL_GetWindowID(window_), this);
        // White until the first draw; shown without taking the focus where the system allows it.
        SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
        SDL_ShowWindow(window_);
        // Without a surface the popup is merely not painted white; creation still succeeds.
        if (SDL_Surface* surface = SDL_GetWindowSurface(window_)) {
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 255, 255, 255));
            SDL_UpdateWindowSurface(window_);
        }
        return true;
    }

    void SetSink(C_window_sink* sink) override { sink_ = sink; }

    // Draws only the part of rect that lies inside both the given buffer and the popup, and
    // updates only that part of the screen.
    void Draw(const uint16_t* pixels, int32_t width, int32_t height, const C_rect& rect) override {
        C_rect r;
        if (!window_ ||
            !ClipToBuffer(rect, width < rect_.w ? width : rect_.w, height < rect_.h ? height : rect_.h, r))
            return;
        SDL_Surface* target = SDL_GetWindowSurface(window_);
        // A view of the caller's pixels, not a copy: it starts at the clip's first pixel and steps
        // by full buffer rows. At width 100, a clip at (10, 2) starts 210 pixels in. It is freed
        // before returning, so it does not outlive the buffer.
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint16_t*>(pixels + size_t(r.y) * size_t(width) + size_t(r.x)), r.w, r.h, 16,
            width * 2, SDL_PIXELFORMAT_RGB565);
        // Only source is freed here; the target surface belongs to the SDL window.
        if (!target || !source) {
            if (source)
                SDL_FreeSurface(source);
            return;
        }
        // The blits write the rectangle they really covered back into to, and that is what gets
        // updated on screen.
        SDL_Rect to = {r.x * zoom_, r.y * zoom_, r.w * zoom_, r.h * zoom_};
        if (zoom_ == 1)
            SDL_BlitSurface(source, nullptr, target, &to);
        else
            SDL_BlitScaled(source, nullptr, target, &to);
        SDL_FreeSurface(source);
        SDL_UpdateWindowSurfaceRects(window_, &to, 1);
    }

    void SetPosition(int32_t x, int32_t y) override {
        rect_.x = x;
        rect_.y = y;
        int32_t sx, sy;
        ToScreen(x, y, sx, sy);
        SDL_SetWindowPosition(window_, sx, sy);
    }

    // Asks SDL instead of returning rect_, so a move made by the system is seen. It undoes
    // ToScreen: with the usable area starting at 24 and zoom 2, y 10 is placed at 44 and comes
    // back as (44 - 24) / 2 = 10.
    void GetPosition(int32_t& x, int32_t& y) const override {
        int sx = 0, sy = 0;
        SDL_GetWindowPosition(window_, &sx, &sy);
        SDL_Rect b = UsableBounds();
        x = FloorDiv(sx - b.x, zoom_);
        y = FloorDiv(sy - b.y, zoom_);
    }

    bool HasFocus() const override { return focused_; }

    bool ReadFront(std::vector<uint16_t>& pixels, int32_t& width, int32_t& height) override {
        SDL_Surface* surface = window_ ? SDL_GetWindowSurface(window_) : nullptr;
        if (!surface || surface->w <= 0 || surface->h <= 0)
            return false;
        std::vector<uint16_t> all(size_t(surface->w) * size_t(surface->h));
        // The surface may have any pixel format and padded rows; the copy is RGB565 with rows
        // packed tight.
        if (SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels,
                              surface->pitch, SDL_PIXELFORMAT_RGB565, all.data(), surface->w * 2) != 0)
            return false;
        width = rect_.w;
        height = rect_.h;
        // Pixels that fall outside the surface keep this black.
        pixels.assign(size_t(width) * size_t(height), 0);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                // Samples the middle of each zoomed block: at zoom 3, x 4 covers screen pixels 12
                // to 14 and reads 13.
                int32_t sx = x * zoom_ + zoom_ / 2, sy = y * zoom_ + zoom_ / 2;
                if (sx < surface->w && sy < surface->h)
                    pixels[size_t(y) * size_t(width) + size_t(x)] =
                        all[size_t(sy) * size_t(surface->w) + size_t(sx)];
            }
        return true;
    }

    uint32_t GetSystemId() const override { return window_ ? SDL_GetWindowID(window_) : 0; }

    void OnSdlEvent(const SDL_Event& e) override {
        switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button != SDL_BUTTON_LEFT)
                break;
            // Pen events keep coming while it is held outside the window.
            SDL_CaptureMouse(SDL_TRUE);
            // Remembered so that the button release, or the destructor if none comes, lets the
            // mouse go.
            captured_ = true;
            // Exactly two clicks make a double tap; the third of a quick row counts as a single
            // one again.
            Send(PenDown(FloorDiv(e.button.x, zoom_), FloorDiv(e.button.y, zoom_), e.button.clicks == 2));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button != SDL_BUTTON_LEFT)
                break;
            if (captured_) {
                SDL_CaptureMouse(SDL_FALSE);
                captured_ = false;
            }
            Send({WINDOW_PEN_UP, 0, false, 0, FloorDiv(e.button.x, zoom_), FloorDiv(e.button.y, zoom_)});
            break;
        case SDL_MOUSEMOTION:
            // Mere hovering is dropped here, while the main window passes on motion with no button
            // held too.
            if (e.motion.state & SDL_BUTTON_LMASK)
                Send(
                    {WINDOW_PEN_MOVE, 0, false, 0, FloorDiv(e.motion.x, zoom_), FloorDiv(e.motion.y, zoom_)});
            break;
        // A focus change is only noted for HasFocus; unlike the main window, the popup sends its
        // sink nothing for it.
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED)
                Send({WINDOW_EXPOSED});
            else if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                Send({WINDOW_CLOSE});
            else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                     e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                focused_ = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            break;
        default:
            // Keys and text of this window are not the program's input.
            break;
        }
    }

    // Called by the main window's destructor, so that a popup that outlives it does not call
    // RemovePopup on a dead object.
    void Forget() { owner_ = nullptr; }

private:
    SDL_Rect UsableBounds() const {
        SDL_Rect b = {0, 0, 0, 0};
        // With no bounds, positions count from the desktop's origin.
        if (SDL_GetDisplayUsableBounds(display_index_, &b) != 0)
            b = {0, 0, 0, 0};
        return b;
    }

    void ToScreen(int32_t x, int32_t y, int32_t& sx, int32_t& sy) const {
        SDL_Rect b = UsableBounds();
        sx = b.x + x * zoom_;
        sy = b.y + y * zoom_;
    }

    static C_window_event PenDown(int32_t x, int32_t y, bool double_tap) {
        C_window_event down{WINDOW_PEN_DOWN, 0, false, 0, x, y};
        down.double_tap = double_tap;
        return down;
    }
    void Send(const C_window_event& event) {
        // Events that arrive before a sink is set are dropped.
        if (sink_)
            sink_->OnWindowEvent(event);
    }

    C_sdl_window_imp* owner_;
    SDL_Window* window_ = nullptr;
    C_window_sink* sink_ = nullptr;
    // Size and last requested position in back-buffer pixels. The position does not follow moves
    // by the system; GetPosition asks SDL for those.
    C_rect rect_;
    int32_t zoom_ = 1;
    // Chosen once in Create, so positions keep referring to that display even if the main window
    // moves to another.
    int display_index_ = 0;
    bool focused_ = false, captured_ = false;
};

// The texture has the size of the back buffer and SDL stretches it to the window, so a resized
// window shows the old buffer scaled until SetBufferSize is called.
class C_sdl_window_imp : public C_window, public C_event_target {
public:
    // Also runs after a Create that failed halfway, hence the checks. The popups are told first,
    // while the list is still there. The texture must go before its renderer, because destroying
    // the renderer frees its textures, and the renderer before its window.
    ~C_sdl_window_imp() override {
        for (C_sdl_popup* p : popups_)
            p->Forget();
        RemoveEventTarget(this);
        if (captured_)
            SDL_CaptureMouse(SDL_FALSE);
        if (texture_)
            SDL_DestroyTexture(texture_);
        if (renderer_)
            SDL_DestroyRenderer(renderer_);
        if (window_)
            SDL_DestroyWindow(window_);
    }

    // Each failure just returns false; CreateSdlWindow then deletes the object, which releases
    // whatever was made up to that point.
    bool Create(int32_t width, int32_t height, int32_t zoom) {
        zoom_ = zoom;
        window_ = SDL_CreateWindow(WindowTitle().c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                   width * zoom, height * zoom, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
        if (!window_)
            return Fail("window");
        SDL_SetWindowMinimumSize(window_, kMinWindowSide * zoom, kMinWindowSide * zoom);
        // No vsync: the frame loop paces itself and must not block in a present.
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        // If no default renderer can be had, falls back to SDL's software one.
        if (!renderer_)
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_)
            return Fail("renderer");
        if (!SetBufferSize(width, height))
            return false;
        AddEventTarget(SDL_GetWindowID(window_), this);
        // The starting state is read straight from the window, so that later window events are
        // reported only when they change it.
        active_ = IsActive();
        focused_ = (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
        return true;
    }

    void SetSink(C_window_sink* sink) override { sink_ = sink; }

    bool SetBufferSize(int32_t width, int32_t height) override {
        // The same size keeps the texture and its picture. A lost texture is made again even at
        // the same size.
        if (texture_ && width == width_ && height == height_)
            return true;
        if (texture_)
            SDL_DestroyTexture(texture_);
        texture_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, width, height);
        // The old texture is gone by now, so after a failure Present does nothing and ReadFront
        // returns false until a later call succeeds.
        if (!texture_)
            return Fail("texture");
        width_ = width;
        height_ = height;
        // Black until the first upload, never left-over video memory.
        std::vector<uint16_t> black(size_t(width) * size_t(height), 0);
        SDL_UpdateTexture(texture_, nullptr, black.data(), width * 2);
        return true;
    }

    void Present(const uint16_t* pixels, int32_t width, int32_t height, const C_rect* rects,
                 int32_t count) override {
        // A buffer of another size is ignored; after a size change SetBufferSize must come before
        // the next Present.
        if (!texture_ || width != width_ || height != height_)
            return;
        // No rectangles means the whole buffer has changed.
        if (count <= 0 || !rects) {
            SDL_UpdateTexture(texture_, nullptr, pixels, width * 2);
        } else {
            for (int32_t i = 0; i < count; ++i) {
                C_rect c;
                if (!ClipToBuffer(rects[i], width, height, c))
                    continue;
                SDL_Rect r = {c.x, c.y, c.w, c.h};
                // The pointer moves to the rectangle's first pixel, while the pitch stays that of
                // the whole buffer.
                SDL_UpdateTexture(texture_, &r, pixels + size_t(r.y) * size_t(width) + size_t(r.x),
                                  width * 2);
            }
        }
        // Only the changed parts are uploaded, but the whole texture is drawn each time, because
        // SDL does not promise to keep the render target's content after a present.
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

    // The qualified name reaches the function of the namespace; without it this method would call
    // itself.
    void PumpEvents() override { platform::PumpEvents(); }

    bool IsActive() const override {
        uint32_t flags = SDL_GetWindowFlags(window_);
        return (flags & SDL_WINDOW_SHOWN) && !(flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) &&
               !emulated_minimized_;
    }

    void SetCapture(bool on) override {
        // Not every video driver can capture; the pen still works inside the window.
        SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
        captured_ = on;
    }

    void Raise() override {
        if (emulated_minimized_) {
            // Cleared before the event is pushed: OnWindowEvent asks IsActive again when the event
            // arrives and reports a change only if the answer differs.
            emulated_minimized_ = false;
            PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
        }
        SDL_RestoreWindow(window_);
        SDL_RaiseWindow(window_);
    }

    void Minimize() override {
        // The dummy and offscreen drivers ignore minimising: the window keeps a flag of its own,
        // which IsActive honours, and reports the change as the system would.
        if (!DriverMinimizes()) {
            // A repeated Minimize pushes no second event.
            if (!emulated_minimized_) {
                emulated_minimized_ = true;
                PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
            }
            return;
        }
        SDL_MinimizeWindow(window_);
    }

    // InitVideo's hint leaves the screen saver allowed, so it is held off only between a true and
    // a false call.
    void SetScreenSaverInhibited(bool inhibit) override {
        if (inhibit)
            SDL_DisableScreenSaver();
        else
            SDL_EnableScreenSaver();
    }

    void KeepAlivePoke() override {}

    // The usable area in back-buffer pixels: 1920 x 1040 at zoom 2 gives 960 x 520. If SDL cannot
    // tell, the current buffer size stands in.
    void GetScreenSize(int32_t& width, int32_t& height) const override {
        SDL_Rect r;
        int index = SDL_GetWindowDisplayIndex(window_);
        if (index < 0 || SDL_GetDisplayUsableBounds(index, &r) != 0) {
            width = width_;
            height = height_;
            return;
        }
        width = r.w / zoom_;
        height = r.h / zoom_;
    }

    bool ReadFront(std::vector<uint16_t>& pixels, int32_t& width, int32_t& height) override {
        int ow = 0, oh = 0;
        if (!texture_ || SDL_GetRendererOutputSize(renderer_, &ow, &oh) != 0 || ow <= 0 || oh <= 0)
            return false;
        // The texture holds exactly what was presented; draw it again and read the target.
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        std::vector<uint16_t> out(size_t(ow) * size_t(oh));
        if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB565, out.data(), ow * 2) != 0)
            return false;
        // The result has the back buffer's size whatever the window's real size, so a caller can
        // compare the two pixel by pixel.
        width = width_;
        height = height_;
        pixels.assign(size_t(width_) * size_t(height_), 0);
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t x = 0; x < width_; ++x) {
                // The centre of the screen pixels that show back-buffer pixel (x, y).
                int32_t sx = int32_t((int64_t(2 * x + 1) * ow) / (2 * width_));
                // Works for any ratio, not just whole zooms: 240 columns shown on 360 put x 1 at 3
                // * 360 / 480 = 2. The last column gives 479 * 360 / 480 = 359, still inside.
                int32_t sy = int32_t((int64_t(2 * y + 1) * oh) / (2 * height_));
                pixels[size_t(y) * size_t(width_) + size_t(x)] = out[size_t(sy) * size_t(ow) + size_t(sx)];
            }
        return true;
    }

    uint32_t GetSystemId() const override { return SDL_GetWindowID(window_); }

    bool HasFocus() const override { return focused_; }

    // The popup is listed only once it works; deleting a failed one calls RemovePopup, which then
    // finds nothing. This class does not delete its popups: that is left to whoever asked for
    // them.
    C_popup_window* CreatePopup(const C_rect& rect) override {
        auto* p = new C_sdl_popup(this, zoom_);
        if (!p->Create(window_, rect)) {
            delete p;
            return nullptr;
        }
        popups_.push_back(p);
        return p;
    }

    // The newest popup still alive; when it goes, the one before it takes its place.
    C_popup_window* GetPopup() const override { return popups_.empty() ? nullptr : popups_.back(); }

    void RemovePopup(C_sdl_popup* popup) {
        for (size_t i = 0; i < popups_.size(); ++i)
            if (popups_[i] == popup) {
                popups_.erase(popups_.begin() + ptrdiff_t(i));
                return;
            }
    }

    void OnSdlEvent(const SDL_Event& e) override {
        switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            uint32_t vk = VirtualKeyFromSdl(e.key.keysym.sym);
            // Keys without a virtual key are dropped here; the text they type still arrives
            // through SDL_TEXTINPUT.
            if (vk)
                Send({WINDOW_KEY, vk, e.type == SDL_KEYDOWN, uint8_t(e.key.repeat ? 1 : 0), 0, 0,
                      EditModifiersFromSdl(e.key.keysym.mod)});
            break;
        }
        case SDL_TEXTINPUT: {
            C_window_event text{WINDOW_TEXT};
            text.text = e.text.text;
            Send(text);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Unlike the popup, a press does not capture the mouse here; that is left to
            // SetCapture.
            if (e.button.button == SDL_BUTTON_LEFT)
                Send({e.type == SDL_MOUSEBUTTONDOWN ? WINDOW_PEN_DOWN : WINDOW_PEN_UP, 0, false, 0,
                      FloorDiv(e.button.x, zoom_), FloorDiv(e.button.y, zoom_)});
            break;
        case SDL_MOUSEMOTION:
            Send({WINDOW_PEN_MOVE, 0, false, 0, FloorDiv(e.motion.x, zoom_), FloorDiv(e.motion.y, zoom_)});
            break;
        case SDL_WINDOWEVENT:
            OnWindowEvent(e.window);
            break;
        default:
            break;
        }
    }

private:
    bool Fail(const char* what) {
        std::fprintf(stderr, "Cannot create the SDL %s: %s\n", what, SDL_GetError());
        return false;
    }

    // An unknown driver counts as one that can minimise.
    static bool DriverMinimizes() {
        const char* driver = SDL_GetCurrentVideoDriver();
        return !driver || (std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0);
    }

    // Goes through SDL's queue, so it reaches OnWindowEvent in order with the other events, as a
    // real one would.
    void PushWindowEvent(uint8_t what) {
        SDL_Event e = {};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(window_);
        e.window.event = what;
        SDL_PushEvent(&e);
    }

    void Send(const C_window_event& event) {
        if (sink_)
            sink_->OnWindowEvent(event);
    }

    void OnWindowEvent(const SDL_WindowEvent& w) {
        switch (w.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED: {
            // Five kinds of event come down to one question. The sink hears only real changes:
            // SHOWN followed by RESTORED on a window already active sends nothing.
            bool now = IsActive();
            if (now != active_) {
                active_ = now;
                Send({WINDOW_ACTIVATE, 0, now});
            }
            break;
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            focused_ = w.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            Send({WINDOW_FOCUS, 0, focused_});
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            Send({WINDOW_EXPOSED});
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // Reports the new size in back-buffer pixels and leaves the buffer to the sink. At
            // zoom 2, 500 x 700 gives 250 x 350, and a width of 400 gives 200, which is raised to
            // 240.
            Send({WINDOW_RESIZED, 0, false, 0, AtLeastMin(w.data1 / zoom_), AtLeastMin(w.data2 / zoom_)});
            break;
        case SDL_WINDOWEVENT_CLOSE:
            Send({WINDOW_CLOSE});
            break;
        default:
            break;
        }
    }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    C_window_sink* sink_ = nullptr;
    // Plain pointers in order of creation; each popup takes itself out in its destructor.
    std::vector<C_sdl_popup*> popups_;
    // The size of the texture, not of the window, changed only when SetBufferSize succeeds.
    int32_t width_ = 0, height_ = 0, zoom_ = 1;
    bool active_ = false, focused_ = false, captured_ = false, emulated_minimized_ = false;
};

// owner_ is null when the main window went first.
C_sdl_popup::~C_sdl_popup() {
    if (owner_)
        owner_->RemovePopup(this);
    RemoveEventTarget(this);
    if (captured_)
        SDL_CaptureMouse(SDL_FALSE);
    if (window_)
        SDL_DestroyWindow(window_);
}

} // namespace

bool InitVideo() {
    // Only the first user sets the hints and starts SDL; later ones just raise the count, and each
    // needs its own QuitVideo.
    if (g_video_users > 0) {
        ++g_video_users;
        return true;
    }
    // Our own handlers turn SIGTERM, SIGINT and SIGHUP into a quit.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The close button is a key of the program, never an exit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // SDL would otherwise keep the screen saver off for the whole run; the keep-alive decides.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    // On failure the count stays 0, so a later call tries again from the start.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "Cannot start SDL video: %s\n", SDL_GetError());
        return false;
    }
    ++g_video_users;
    return true;
}

void QuitVideo() {
    // An extra call at zero does not lower the count. After two InitVideo calls the first
    // QuitVideo only goes from 2 to 1, and the second shuts SDL down.
    if (g_video_users == 0 || --g_video_users > 0)
        return;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    SDL_Quit();
}

const char* GetVideoDriverName() {
    return g_video_users > 0 ? SDL_GetCurrentVideoDriver() : nullptr;
}

void GetScreenSettings(int32_t default_width, int32_t default_height, int32_t& width, int32_t& height,
                       int32_t& zoom) {
    width = AtLeastMin(default_width);
    height = AtLeastMin(default_height);
    zoom = 1;
    if (const char* s = std::getenv("TUNELOFT_SCREEN")) {
        // The first parse leaves p at the 'x', the second starts just after it and must reach the
        // end. "100x800" gives 240 x 800; "480x" or "480x800a" is ignored as a whole and the
        // defaults stay.
        const char* p = s;
        int32_t w, h;
        // Small enough that the buffer and its texture stay sane; raised to 240 x 240 at least.
        if (ParseNumber(p, &p, 1, 8192, w) && (*p == 'x' || *p == 'X') &&
            ParseNumber(p + 1, &p, 1, 8192, h) && *p == 0) {
            width = AtLeastMin(w);
            height = AtLeastMin(h);
        }
    }
    if (const char* s = std::getenv("TUNELOFT_ZOOM")) {
        const char* p = s;
        int32_t z;
        // Values from 1 to 8 with nothing behind them; "9" or "2x" leaves the zoom at 1.
        if (ParseNumber(p, &p, 1, 8, z) && *p == 0)
            zoom = z;
    }
}

// The zoom is raised to at least 1 because the window divides by it. The caller owns the returned
// window.
C_window* CreateSdlWindow(int32_t width, int32_t height, int32_t zoom) {
    if (g_video_users == 0)
        return nullptr;
    auto* w = new C_sdl_window_imp;
    if (!w->Create(width, height, zoom < 1 ? 1 : zoom)) {
        delete w;
        return nullptr;
    }
    return w;
}

void ShowSystemMessageBox(const char16_t* caption, const char16_t* text, uint32_t icon_flags) {
    const char* driver = GetVideoDriverName();
    // May run before InitVideo; then the driver asked for in the environment decides.
    if (!driver) {
        driver = std::getenv("SDL_VIDEODRIVER");
    }
    // These drivers show nothing, so nobody could close the box and the call would wait for an
    // answer.
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0))
        return;
    uint32_t kind = icon_flags == MESSAGE_ICON_ERROR ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    SDL_ShowSimpleMessageBox(kind, DeviceTextToHost(caption).c_str(), DeviceTextToHost(text).c_str(),
                             nullptr);
}

} // namespace platform
