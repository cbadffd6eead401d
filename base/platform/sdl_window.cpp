// The SDL window with its streaming-texture presenter, and SDL video start-up.
#include "base/platform/sdl_window.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/core/memory.h"
#include "base/platform/edit_control.h"
#include "base/platform/events.h"
#include "base/platform/host_path.h"

namespace platform {

namespace {

int g_video_users = 0;

// Division rounding toward minus infinity, so a pen just left of the window stays negative.
int32_t FloorDiv(int32_t v, int32_t d) {
    return v >= 0 ? v / d : -((-v + d - 1) / d);
}

int32_t AtLeastMin(int32_t v) {
    return v < kMinWindowSide ? kMinWindowSide : v;
}

// Parses a whole decimal number in [lo, hi]; false for anything else.
bool ParseNumber(const char* s, const char** end, int32_t lo, int32_t hi, int32_t& out) {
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
    return name.empty() ? std::string("Tuneloft") : name;
}

class C_sdl_window_imp : public C_window, public C_event_target {
public:
    ~C_sdl_window_imp() override {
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

    bool Create(int32_t width, int32_t height, int32_t zoom) {
        zoom_ = zoom;
        window_ = SDL_CreateWindow(WindowTitle().c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                   width * zoom, height * zoom, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
        if (!window_)
            return Fail("window");
        SDL_SetWindowMinimumSize(window_, kMinWindowSide * zoom, kMinWindowSide * zoom);
        // No vsync: the frame loop paces itself and must not block in a present.
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer_)
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_)
            return Fail("renderer");
        if (!SetBufferSize(width, height))
            return false;
        AddEventTarget(SDL_GetWindowID(window_), this);
        active_ = IsActive();
        return true;
    }

    void SetSink(C_window_sink* sink) override { sink_ = sink; }

    bool SetBufferSize(int32_t width, int32_t height) override {
        if (texture_ && width == width_ && height == height_)
            return true;
        if (texture_)
            SDL_DestroyTexture(texture_);
        texture_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, width, height);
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
        if (!texture_ || width != width_ || height != height_)
            return;
        if (count <= 0 || !rects) {
            SDL_UpdateTexture(texture_, nullptr, pixels, width * 2);
        } else {
            for (int32_t i = 0; i < count; ++i) {
                C_rect c;
                if (!ClipToBuffer(rects[i], width, height, c))
                    continue;
                SDL_Rect r = {c.x, c.y, c.w, c.h};
                SDL_UpdateTexture(texture_, &r, pixels + size_t(r.y) * size_t(width) + size_t(r.x),
                                  width * 2);
            }
        }
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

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
            if (!emulated_minimized_) {
                emulated_minimized_ = true;
                PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
            }
            return;
        }
        SDL_MinimizeWindow(window_);
    }

    void SetScreenSaverInhibited(bool inhibit) override {
        if (inhibit)
            SDL_DisableScreenSaver();
        else
            SDL_EnableScreenSaver();
    }

    void KeepAlivePoke() override {}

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
        width = width_;
        height = height_;
        pixels.assign(size_t(width_) * size_t(height_), 0);
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t x = 0; x < width_; ++x) {
                // The centre of the screen pixels that show back-buffer pixel (x, y).
                int32_t sx = int32_t((int64_t(2 * x + 1) * ow) / (2 * width_));
                int32_t sy = int32_t((int64_t(2 * y + 1) * oh) / (2 * height_));
                pixels[size_t(y) * size_t(width_) + size_t(x)] = out[size_t(sy) * size_t(ow) + size_t(sx)];
            }
        return true;
    }

    uint32_t GetSystemId() const override { return SDL_GetWindowID(window_); }

    void OnSdlEvent(const SDL_Event& e) override {
        switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            uint32_t vk = VirtualKeyFromSdl(e.key.keysym.sym);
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

    static bool DriverMinimizes() {
        const char* driver = SDL_GetCurrentVideoDriver();
        return !driver || (std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0);
    }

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
            bool now = IsActive();
            if (now != active_) {
                active_ = now;
                Send({WINDOW_ACTIVATE, 0, now});
            }
            break;
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            Send({WINDOW_FOCUS, 0, w.event == SDL_WINDOWEVENT_FOCUS_GAINED});
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            Send({WINDOW_EXPOSED});
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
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
    int32_t width_ = 0, height_ = 0, zoom_ = 1;
    bool active_ = false, captured_ = false, emulated_minimized_ = false;
};

} // namespace

bool InitVideo() {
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
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "Cannot start SDL video: %s\n", SDL_GetError());
        return false;
    }
    ++g_video_users;
    return true;
}

void QuitVideo() {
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
        if (ParseNumber(p, &p, 1, 8, z) && *p == 0)
            zoom = z;
    }
}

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
    if (!driver) {
        driver = std::getenv("SDL_VIDEODRIVER");
    }
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0))
        return;
    uint32_t kind = icon_flags == MESSAGE_ICON_ERROR ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    SDL_ShowSimpleMessageBox(kind, DeviceTextToHost(caption).c_str(), DeviceTextToHost(text).c_str(),
                             nullptr);
}

} // namespace platform
