// The equalizer screen: the bands, the presets and the link modes.
#pragma once

#include <cstdint>

#include "base/core/rect.h"
#include "base/core/unknown.h"
#include "ui/menu.h"
#include "ui/screen.h"

class C_player_app;
struct C_input_state;

class C_equalizer_screen : public C_screen {
public:
    static constexpr int32_t kRepeatFirstMs = 200;
    static constexpr int32_t kRepeatNextMs = 30;

    // Which popup menu is open.
    enum E_menu : int32_t { MENU_NONE, MENU_SCREEN, MENU_PRESETS, MENU_LINK };

    explicit C_equalizer_screen(C_screen* parent_) : C_screen(SCREEN_EQUALIZER, parent_) {}

    // Opens the screen over the current one.
    static void Open(C_player_app& app);
    // Drops the screen's open popup menu (the window lost or regained activation).
    static void DropMenu(C_player_app& app);
    // Registers the dispatch entry.
    static void Register();

    void Layout(C_player_app& app);
    // A layout walk: the menu goes, then Layout.
    void Relayout(C_player_app& app);
    void Draw(C_player_app& app);
    void ProcessInput(C_player_app& app, C_input_state* input);
    // The level of a pen at y on the tracks: +8 at the top, -8 at the bottom, clamped.
    int32_t PenLevel(int32_t y) const;

    // Layout values.
    int32_t slider_height = 0;
    C_rect band_area;
    int32_t corner = 0, box_margin = 0;
    C_rect info_box;
    int32_t spacing = 0, first_x = 0;
    int32_t level_step = 0; // 16.16 pixels per level
    int32_t track_top = 0;

    C_smart_ptr<C_menu> menu;
    E_menu menu_kind = MENU_NONE;
    int32_t selected_band = 4;
    uint32_t repeat_key = 0; // the held arrow bit being repeated, 0 none
    int32_t repeat_countdown = 0;
    int32_t preview = -1; // the preset menu's previewed item, -1 none
    int32_t dragged_band = -1;
    int32_t pressed_line = -1, highlighted_line = -1;
};
