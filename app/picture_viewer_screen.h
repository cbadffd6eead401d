// The picture viewer: the current track's album art over the whole screen, loaded to fit the view,
// with zoom steps of 10 % up to full size and panning by keys, scroll bars and dragging.
#pragma once

#include <cstdint>

#include "app/web_view_screen.h"
#include "base/core/fixed.h"
#include "base/core/rect.h"
#include "base/core/str.h"
#include "ui/draw.h"
#include "ui/image/image.h"

class C_player_app;
struct C_input_state;

class C_picture_viewer_screen : public C_web_view_screen {
public:
    explicit C_picture_viewer_screen(C_screen* parent) : C_web_view_screen(SCREEN_PICTURE_VIEWER, parent) {}

    // A picture file, or an audio file with the byte offset of a picture in its tags. False when the
    // path is neither or the picture does not load (the screen is gone again then).
    static bool Open(C_player_app& app, const Cstr_w& path, const Cstr_w& caption, uint32_t offset);
    static void Layout(C_player_app& app, C_picture_viewer_screen& screen);
    static void Draw(C_player_app& app, C_picture_viewer_screen& screen, bool soft_keys);
    static void ProcessInput(C_player_app& app, C_picture_viewer_screen& screen, C_input_state* input);
    // At the zoom (0 fits the view); an empty picture counts as a failure.
    static bool LoadPicture(C_player_app& app, C_picture_viewer_screen& screen);
    // True when the zoom changed; the caller loads the picture again.
    static bool ZoomIn(C_picture_viewer_screen& screen);
    static bool ZoomOut(C_picture_viewer_screen& screen);
    // These load the picture again themselves.
    static bool ZoomToFit(C_player_app& app, C_picture_viewer_screen& screen);
    static bool ZoomToFull(C_player_app& app, C_picture_viewer_screen& screen);
    static void Close(C_player_app& app);
    // The toolbar's enabled buttons (full size, fit, zoom in, zoom out).
    uint32_t ToolbarMask() const;
    // The shown size in percent of the picture's own.
    int32_t ZoomPercent() const;

    Cstr_w caption, path;
    uint32_t offset = 0;
    C_smart_ptr<C_image> picture;
    C_fixed zoom = C_fixed(0);      // 0 fits the view
    C_fixed fit_scale = C_fixed(1); // shown width / own width at fit
    C_fixed pan_x = C_fixed(0), pan_y = C_fixed(0);
    C_rect clip;
    C_scroll_bar vertical_bar, horizontal_bar;
    bool dragging_picture = false;
    int32_t last_pen_x = 0, last_pen_y = 0;
};

// Registers the screen's dispatch entry.
void RegisterPictureViewerScreen();
