// The SDL event pump: dispatch by window, the quit latch, waiting for input and the key table.
#include "base/platform/events.h"

#include <SDL2/SDL.h>

#include <atomic>

#include "base/platform/clock.h"
#include "base/platform/signals.h"

namespace {

struct C_target_entry {
    uint32_t window_id;
    platform::C_event_target* target;
};

constexpr int kMaxTargets = 8;
C_target_entry g_targets[kMaxTargets];
int g_target_count = 0;
// Ids of windows that were registered and are gone (the newest kept): their late input is dropped.
constexpr int kMaxGone = 16;
uint32_t g_gone_ids[kMaxGone] = {};
int g_gone_next = 0;

bool IsGone(uint32_t id) {
    if (id == 0)
        return false;
    for (uint32_t gone : g_gone_ids)
        if (gone == id)
            return true;
    return false;
}
std::atomic<bool> g_quit_latched{false};

// Whether the event is window input, and the id of the window it is addressed to (0 for none).
bool WindowOf(const SDL_Event& e, uint32_t& id) {
    switch (e.type) {
    case SDL_WINDOWEVENT:
        id = e.window.windowID;
        return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        id = e.key.windowID;
        return true;
    case SDL_TEXTINPUT:
        id = e.text.windowID;
        return true;
    case SDL_TEXTEDITING:
        id = e.edit.windowID;
        return true;
    case SDL_MOUSEMOTION:
        id = e.motion.windowID;
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        id = e.button.windowID;
        return true;
    case SDL_MOUSEWHEEL:
        id = e.wheel.windowID;
        return true;
    default:
        return false;
    }
}

void Dispatch(const SDL_Event& e) {
    if (e.type == SDL_QUIT) {
        g_quit_latched = true;
        return;
    }
    uint32_t id = 0;
    if (!WindowOf(e, id) || g_target_count == 0)
        return;
    platform::C_event_target* target = nullptr;
    for (int i = 0; i < g_target_count && !target; ++i)
        if (g_targets[i].window_id == id)
            target = g_targets[i].target;
    // Input of no known window (keys while nothing has the focus, pushed events) goes to the main
    // window; anything addressed to a window that is gone is no one's (the last clicks on a closed
    // popup must not become pen events of the main window).
    if (!target && e.type != SDL_WINDOWEVENT && !IsGone(id))
        target = g_targets[0].target;
    if (!target)
        return;
    target->OnSdlEvent(e);
}

bool IsInputThatEndsWait(uint32_t type) {
    return type == SDL_KEYDOWN || type == SDL_TEXTINPUT || type == SDL_MOUSEMOTION ||
           type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP;
}

} // namespace

namespace platform {

void AddEventTarget(uint32_t window_id, C_event_target* target) {
    if (g_target_count < kMaxTargets)
        g_targets[g_target_count++] = {window_id, target};
    for (uint32_t& gone : g_gone_ids)
        if (gone == window_id)
            gone = 0;
}

void RemoveEventTarget(C_event_target* target) {
    int n = 0;
    for (int i = 0; i < g_target_count; ++i) {
        if (g_targets[i].target != target) {
            g_targets[n++] = g_targets[i];
        } else if (g_targets[i].window_id != 0) {
            g_gone_ids[g_gone_next] = g_targets[i].window_id;
            g_gone_next = (g_gone_next + 1) % kMaxGone;
        }
    }
    g_target_count = n;
}

void PumpEvents() {
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        Dispatch(e);
}

E_wait_result WaitForInput(uint32_t ms) {
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return WAIT_TIMEOUT;
    const uint32_t start = GetTickMs();
    for (;;) {
        if (IsQuitRequested())
            return WAIT_QUIT;
        uint32_t passed = GetTickMs() - start;
        if (passed >= ms)
            return WAIT_TIMEOUT;
        SDL_Event e;
        // Short slices so a quit signal is seen promptly.
        uint32_t slice = ms - passed < 50 ? ms - passed : 50;
        if (!SDL_WaitEventTimeout(&e, int(slice)))
            continue;
        if (IsInputThatEndsWait(e.type))
            return WAIT_INPUT;
        Dispatch(e);
    }
}

bool IsQuitRequested() {
    return g_quit_latched.load() || IsQuitSignalled();
}

void ResetQuitForTest() {
    g_quit_latched = false;
    ResetQuitSignalForTest();
}

uint32_t VirtualKeyFromSdl(int32_t key) {
    if (key >= SDLK_a && key <= SDLK_z)
        return uint32_t('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9)
        return uint32_t(key);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return uint32_t('1' + (key - SDLK_KP_1));
    switch (key) {
    case SDLK_KP_0:
        return '0';
    case SDLK_BACKSPACE:
        return 8;
    case SDLK_TAB:
        return 9;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return 13;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return 16;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return 17;
    case SDLK_LALT:
    case SDLK_RALT:
        return 18;
    case SDLK_ESCAPE:
        return 27;
    case SDLK_SPACE:
        return 32;
    case SDLK_END:
        return 35;
    case SDLK_HOME:
        return 36;
    case SDLK_LEFT:
        return 37;
    case SDLK_UP:
        return 38;
    case SDLK_RIGHT:
        return 39;
    case SDLK_DOWN:
        return 40;
    case SDLK_DELETE:
        return 46;
    case SDLK_F1:
        return 112;
    case SDLK_F2:
        return 113;
    case SDLK_F3:
        return 114;
    case SDLK_F4:
        return 115;
    case SDLK_F8:
        return 119;
    case SDLK_F9:
        return 120;
    case SDLK_F5:
        return 0xC1;
    case SDLK_F6:
        return 0xC2;
    case SDLK_F7:
        return 0xC3;
    case SDLK_F10:
        return 0xC4;
    // The media keys as the system's volume and media virtual keys.
    case SDLK_VOLUMEDOWN:
        return 0xAE;
    case SDLK_VOLUMEUP:
        return 0xAF;
    case SDLK_AUDIONEXT:
        return 0xB0;
    case SDLK_AUDIOPREV:
        return 0xB1;
    case SDLK_AUDIOSTOP:
        return 0xB2;
    case SDLK_AUDIOPLAY:
        return 0xB3;
    default:
        return 0;
    }
}

} // namespace platform
