// C_message_box (screen 10) and C_question_box (screen 11): a modal panel over the dimmed screen
// with a title band, an icon, the wrapped message and soft keys; the question calls back when confirmed.
#pragma once

#include <cstdint>

#include "base/core/str.h"
#include "ui/screen.h"

class C_application_ui;
struct C_input_state;

class C_message_box : public C_screen {
public:
    C_message_box(C_screen* parent_, E_screen_id id_, int32_t title_, const Cstr_w& message_, int32_t left,
                  int32_t right, int32_t icon_, uint32_t title_colour_)
        : C_screen(id_, parent_), title(title_), message(message_), left_key(left), right_key(right),
          icon(icon_), title_colour(title_colour_) {}

    int32_t title;
    Cstr_w message;
    int32_t left_key, right_key; // NO_TEXT hides the key
    int32_t icon;                // skin sprite, or NO_ICON
    uint32_t title_colour;
    bool first_draw = true; // the next draw paints the screen underneath first
};

class C_question_box : public C_message_box {
public:
    using T_callback = void (*)(C_application_ui*);

    C_question_box(C_screen* parent_, int32_t title_, const Cstr_w& message_, int32_t left, int32_t right,
                   T_callback callback_)
        : C_message_box(parent_, SCREEN_QUESTION_BOX, title_, message_, left, right, 1, 0xff8080ff),
          callback(callback_) {}

    T_callback callback;
};

// The routines of screens 10 and 11 for the application's dispatch table.
void LayoutMessageBox(C_application_ui* app, C_screen* box);
void DrawMessageBox(C_application_ui* app, C_screen* box);
void MessageBoxInput(C_application_ui* app, C_screen* box, C_input_state* input);
void QuestionBoxInput(C_application_ui* app, C_screen* box, C_input_state* input);
