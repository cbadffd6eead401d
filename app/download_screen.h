// C_download_screen (screen 4): fetches one URL in a framed box over the screen it was opened from,
// one download step per frame, and hands the arrived file to the update screen.
#pragma once

#include <cstdint>

#include "base/core/rect.h"
#include "base/core/str.h"
#include "base/file/file.h"
#include "base/gfx/bitmap.h"
#include "net/http/http_download.h"
#include "ui/screen.h"

class C_player_app;
struct C_input_state;

class C_download_screen : public C_screen {
public:
    explicit C_download_screen(C_screen* parent_) : C_screen(SCREEN_DOWNLOAD, parent_) {}

    // Opens the screen over the current one and starts fetching the URL into the temporary folder;
    // an empty name shows the URL instead. limit: the largest body (0 none).
    static void Start(C_player_app& app, const Cstr_c& url, const Cstr_w& name, int32_t title,
                      uint32_t limit);
    static void Layout(C_player_app& app, C_download_screen& screen);
    static void Draw(C_player_app& app, C_download_screen& screen);
    static void ProcessInput(C_player_app& app, C_download_screen& screen, C_input_state* input);

    Cstr_c url;
    C_file out;
    C_rect box;
    C_http_download download;
    Cstr_w name;
    int32_t title = 0;
    C_smart_ptr<C_bitmap> traffic_background;
    bool full_redraw = true;
};

// Adds the screen's entry to the screen table.
void RegisterDownloadScreen();
