// The system event pump shared by the frame loop and the display: SDL events go to the window they
// belong to, and a quit (SDL_QUIT or a quit signal) is latched so no inner pump can lose it.
#pragma once

#include <cstdint>

union SDL_Event;

namespace platform {

// A window that takes the SDL events addressed to it.
class C_event_target {
public:
    virtual void OnSdlEvent(const SDL_Event& event) = 0;

protected:
    ~C_event_target() = default;
};

// Registers the target for the SDL window id; events of windows that are not registered (or of no
// window, such as keys while nothing has the focus) go to the first target registered.
void AddEventTarget(uint32_t window_id, C_event_target* target);
void RemoveEventTarget(C_event_target* target);

// Takes every pending event and hands it to its target. Does nothing before InitVideo.
void PumpEvents();

enum E_wait_result {
    WAIT_TIMEOUT, // the time ran out
    WAIT_INPUT,   // a key, text, pen or mouse event ended the wait (it is not dispatched)
    WAIT_QUIT,    // a quit was met
};
// Dispatches events other than input until ms have passed, input arrives or a quit is met.
E_wait_result WaitForInput(uint32_t ms);

// True once SDL_QUIT was taken out by any pump or a quit signal arrived.
bool IsQuitRequested();
// Tests: forgets a latched quit.
void ResetQuitForTest();

// The Win32-style virtual key for an SDL key code, 0 for keys the program does not use.
// Application keys 1-4 (virtual keys 0xC1-0xC4) are F5, F6, F7 and F10; the media keys give the
// volume (0xAE down, 0xAF up) and media (0xB0 next, 0xB1 previous, 0xB2 stop, 0xB3 play) keys.
uint32_t VirtualKeyFromSdl(int32_t sdl_key);

} // namespace platform
