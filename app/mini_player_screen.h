// The mini player: the small panel shown while the player is in the background. It is drawn into
// the top-left corner of the back buffer, and a mini window shows that corner on the desktop.
#pragma once

#include <cstdint>

#include "base/core/fixed.h"
#include "base/core/rect.h"
#include "base/core/str.h"
#include "base/core/unknown.h"
#include "ui/image/image.h"
#include "ui/mini_window.h"
#include "ui/screen.h"

class C_player_app;
struct C_input_state;

class C_mini_player_screen : public C_screen {
public:
    // Touch regions (HitTest); 0 is none.
    enum E_region : int32_t {
        REGION_NONE = 0,
        REGION_PLAY = 2, // the visualiser: play and pause
        REGION_PROGRESS = 3,
        REGION_PREVIOUS = 5,
        REGION_NEXT = 6,
    };
    // Redraw bits of the panel.
    enum : uint32_t {
        BIT_ALL = 0x1,
        BIT_TIME = 0x2,
        BIT_PROGRESS = 0x4,
        BIT_TITLE = 0x8,
        BIT_VISUALISER = 0x10,
        BIT_PREVIOUS = 0x20,
        BIT_NEXT = 0x40,
        BIT_RECEIVED_KB = 0x80,
        BIT_STATION_ICON = 0x200,
        BITS_EVERYTHING = 0xffffffffu,
    };

    explicit C_mini_player_screen(C_screen* parent) : C_screen(SCREEN_MINI_PLAYER, parent) {}

    // Opens the screen over the current one.
    static void Open(C_player_app& app);
    // Takes the playlist's current entry: title, album art or station icon, then draws everything.
    void Refresh(C_player_app& app);
    void BuildTitle(C_player_app& app);
    // One frame's input, or one pen event of the window.
    void ProcessInput(C_player_app& app, C_input_state* input);
    void Draw(C_player_app& app, uint32_t bits);
    // The region under the pen and the redraw bits that show it pressed.
    int32_t HitTest(const C_input_state* input, uint32_t& bits) const;
    // The window's pen events; user data is the application.
    static void MiniWindowTapCallback(C_input_state* input, void* user_data);

    C_smart_ptr<C_mini_window> window;
    bool window_failed = false; // the system could not make it: not asked again while open
    int32_t shown_position = -1;
    C_rect panel, title_rect, time_rect, counter_rect, play_rect, progress_rect, art_rect, icon_rect,
        previous_rect, next_rect;
    int32_t knob_width = 0;
    Cstr_w title;
    int32_t scroll_width = 0;
    C_fixed scroll_position = C_fixed(0);
    C_smart_ptr<C_image> album_art, station_icon, program_icon[2]; // "Icon_tlf.png" and its opacity
    int32_t drag_x = 0, drag_y = 0;
    int32_t pressed_region = 0, region_under_pen = 0;
    int32_t last_shown_seconds = -1;
    Cstr_w received_kb_text;
    uint32_t last_visualiser_serial = 0;
    int32_t knob_position = -1;
    int64_t seek_preview = -1; // ms x 256 while the knob is dragged

private:
    void Layout(C_player_app& app);
    // The stored place, first placed and clamped, written back to the settings.
    void PlaceWindow(C_player_app& app, int32_t& x, int32_t& y) const;
    void PenInput(C_player_app& app, C_input_state* input, uint32_t& bits);
    void DrawTime(C_player_app& app);
    void DrawProgress(C_player_app& app);
    // The knob's offset in the bar for the position (or the preview); -1 without a known length.
    int32_t KnobPosition(C_player_app& app) const;
    int32_t ProgressSpan() const;
};

// Puts the mini player into the screen table.
void RegisterMiniPlayerScreen();

// Minimises the main window, or restores and activates it.
void MinimizeMainWindow(C_player_app& app, bool minimize);
