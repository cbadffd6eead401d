// The dispatch entries of a screen class with a kId, an input and a draw member: the entries act on
// the current screen when it has the id; layouts look for the nearest open one.
#pragma once

#include "app/player_app.h"

template <class T> T* CurrentScreenOf(C_player_app& app) {
    C_screen* s = app.current_screen.Get();
    return s && s->id == T::kId ? static_cast<T*>(s) : nullptr;
}

// From the current screen down (a layout walk reaches parents).
template <class T> T* OpenScreenOf(C_player_app& app) {
    for (C_screen* s = app.current_screen.Get(); s; s = s->parent.Get())
        if (s->id == T::kId)
            return static_cast<T*>(s);
    return nullptr;
}

template <class T> void ScreenInputEntry(C_player_app& app, C_input_state* input) {
    if (T* s = CurrentScreenOf<T>(app))
        s->ProcessInput(app, input);
}

template <class T> void ScreenDrawEntry(C_player_app& app, bool full) {
    if (T* s = CurrentScreenOf<T>(app))
        s->Draw(app, full);
}
