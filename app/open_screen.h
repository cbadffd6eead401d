// Finding a screen of the stack by its id, for the screens' dispatch entries.
#pragma once

#include "app/player_app.h"
#include "app/screen_table.h"

// The nearest open screen with the id, from the current one down, as its class; null when none
// (also when a screen of that id is of another class).
template <class T> T* FindOpenScreen(C_player_app& app, E_screen_id id) {
    for (C_screen* s = app.current_screen.Get(); s; s = s->parent.Get())
        if (s->id == id)
            return dynamic_cast<T*>(s);
    return nullptr;
}

// The keys that open a screen's menu and those that close it.
inline bool IsMenuKey(int32_t key) {
    return key == 3 || key == 30 || key == 132;
}
inline bool IsBackKey(int32_t key) {
    return key == 4 || key == 27 || key == 31;
}

// The dispatch entry of a screen class: input and drawing go to the open screen of the id, a layout
// walk calls its Relayout and then stops or goes on with the parent.
template <class T, E_screen_id ID, E_layout_next NEXT> C_screen_entry MakeScreenEntry() {
    C_screen_entry e;
    e.input = [](C_player_app& app, C_input_state* input) {
        if (T* s = FindOpenScreen<T>(app, ID))
            s->ProcessInput(app, input);
    };
    e.draw = [](C_player_app& app, bool) {
        if (T* s = FindOpenScreen<T>(app, ID))
            s->Draw(app);
    };
    e.layout = [](C_player_app& app) {
        if (T* s = FindOpenScreen<T>(app, ID))
            s->Relayout(app);
        return NEXT;
    };
    return e;
}
