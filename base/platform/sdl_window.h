// The SDL window that shows the RGB565 back buffer through a streaming texture, SDL video start-up
// and SDL message boxes.
#pragma once

#include <cstdint>

#include "base/platform/window.h"

namespace platform {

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

} // namespace platform
