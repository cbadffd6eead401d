// The colour scheme screen: pick one of the five theme colours and edit its hue, lightness and
// saturation with sliders, keys or a menu of presets; each change recolours the theme at once.
#pragma once

#include <cstdint>

#include "app/playback_control.h"
#include "base/core/rect.h"
#include "base/core/unknown.h"
#include "ui/draw.h"
#include "ui/menu.h"
#include "ui/screen.h"
#include "ui/settings.h"

class C_player_app;
struct C_input_state;

class C_colour_scheme_screen : public C_screen {
public:
    explicit C_colour_scheme_screen(C_screen* parent_) : C_screen(SCREEN_COLOUR_SCHEME, parent_) {}

    // Opens the screen over the current one, lays it out, loads slot 0 and draws it.
    static void Open(C_player_app& app);
    // Registers the screen's dispatch entry.
    static void Register();

    void Layout(C_player_app& app);
    void Draw(C_player_app& app, bool full);
    void ProcessInput(C_player_app& app, C_input_state* input);

    C_smart_ptr<C_menu> menu;
    C_rect panel;
    int32_t margin = 1, radius = 1;
    C_scroll_bar scroll_bar;
    int32_t selected_row = 0; // 0 slot, 1 hue, 2 lightness, 3 saturation
    int32_t slot = 0;
    C_colour_entry entry = {};
    uint32_t hue_colour = 0, light_colour = 0;
    C_hold_state hold_right, hold_left;
    int32_t dragged_row = -1;
    int32_t last_drag_x = 0;

private:
    void LoadSlot(C_player_app& app);
    void Store(C_player_app& app);
    uint8_t& Value(int32_t row);
    int32_t Track(const C_player_app& app) const;
    void Recompute();
};
