// The screens' handlers by E_screen_id: each screen's source registers its input, draw and layout
// entries, and the application dispatches through this table. An id without an entry has no screen:
// its input and drawing do nothing and a layout walk stops there.
#pragma once

#include <cstdint>

#include "ui/screen.h"

class C_player_app;
struct C_input_state;

// What a layout entry asks of the walk after it ran.
enum E_layout_next : int32_t {
    LAYOUT_STOP = 0,
    LAYOUT_GO_ON_WITH_PARENT = 1,
};

struct C_screen_entry {
    void (*input)(C_player_app& app, C_input_state* input) = nullptr;
    // full: the application's full-redraw flag, or always true when draw_always_full is set.
    void (*draw)(C_player_app& app, bool full) = nullptr;
    // Null: the screen has no layout and the walk stops.
    E_layout_next (*layout)(C_player_app& app) = nullptr;
    // The download screen and the boxes always draw in full; the mini player redraws all its parts.
    bool draw_always_full = false;
};

constexpr int32_t kScreenIdCount = 19;

// Replaces the entry of an id (0-18); an empty entry removes it.
void RegisterScreenEntry(E_screen_id id, const C_screen_entry& entry);
// The entry of an id, or null when the id has none.
const C_screen_entry* GetScreenEntry(int32_t id);
// Registers every screen that is built; called once by the application's constructor.
void RegisterScreens();
