// C_screen: one screen of the stack drawn over the main screen, its ids, the soft-key record and
// the rectangle helpers every screen uses.
#pragma once

#include <cstdint>

#include "base/core/rect.h"
#include "base/core/unknown.h"

struct C_input_state;

enum E_screen_id : int32_t {
    SCREEN_MINI_PLAYER = 0,
    SCREEN_EQUALIZER = 1,
    SCREEN_PLAYLIST = 2,
    SCREEN_SLEEP_TIMER = 3,
    SCREEN_DOWNLOAD = 4,
    SCREEN_COLOUR_SCHEME = 5,
    SCREEN_WEB_SEARCH = 6,
    SCREEN_LYRICS = 7,
    SCREEN_STATIONS = 8,
    SCREEN_PICTURE_VIEWER = 9,
    SCREEN_MESSAGE_BOX = 10,
    SCREEN_QUESTION_BOX = 11,
    SCREEN_OPTIONS = 12,
    SCREEN_ABOUT = 14,
    SCREEN_FILE_BROWSER = 15,
    SCREEN_UPDATE_CHECK = 18,
};

// Screens have no drawing or input operations of their own: the application dispatches by id.
class C_screen : public core::C_unknown {
public:
    // Keeps a reference to the parent (the screen that was current when this one opened).
    C_screen(E_screen_id id_, C_screen* parent_) : id(id_), parent(parent_) {}

    E_screen_id id;
    C_smart_ptr<C_screen> parent;
};

// One touch button: a soft key or a toolbar button.
struct C_soft_key {
    C_rect rect;
    bool captured = false; // the pen went down on it and is not lifted
    bool pressed = false;  // shown pressed: the pen is inside while captured
    int32_t held = 0;      // ms a toolbar button has been shown pressed
};

bool IsPenInRect(const C_input_state* input, const C_rect& rect);
// Width or height can come out zero or negative.
void IntersectRect(C_rect& out, const C_rect& a, const C_rect& b);
void UnionRect(C_rect& out, const C_rect& a, const C_rect& b);
