// C_text_field: a 16-bit text with a caret and a selection, drawn by the toolkit in its own fonts,
// with its own key handling, a blinking caret that stops blinking after 10 s idle, and the input
// modes (as typed, upper case, sentence capitals).
#pragma once

#include <cstdint>
#include <string>

#include "base/core/rect.h"
#include "base/core/str.h"
#include "base/core/unknown.h"

class C_application_ui;
struct C_input_state;

class C_text_field : public core::C_unknown {
public:
    // Input modes.
    enum : uint32_t {
        MODE_AS_TYPED = 0,
        MODE_UPPER = 1,
        MODE_SENTENCE = 4, // a letter at the start or after '.', '!' or '?' (and blanks) is a capital
    };
    // Creation flags (C_edit_field reads the others).
    enum : uint32_t {
        FLAG_DIGITS_ONLY = 1,
        FLAG_MULTI_LINE = 4,
        FLAG_PASSWORD = 0x10,
    };
    static constexpr int32_t kBlinkMs = 300;
    static constexpr int32_t kIdleMs = 10000;
    static constexpr int32_t kDefaultMaximum = 1000;

    C_text_field(C_application_ui* app, uint32_t creation_flags, int32_t font, uint32_t style);

    // The text cut to the maximum (0 means 1000), all of it selected.
    virtual void SetText(const Cstr_w& text, int32_t maximum);
    // The character of the frame's key (0 none); key 7 sets the delete flag instead. The blink
    // flag is the edit field's.
    virtual char16_t TranslateKey(const C_input_state* input, bool& del, bool* blink = nullptr);
    // Moves the caret, types or deletes for the frame's key; changed when the field must be drawn
    // again. Returns a line feed (Enter) or 0; for keys 35 and 42 whether Shift is held.
    virtual int32_t HandleKey(const C_input_state* input, bool& changed, bool* selection_changed = nullptr,
                              bool* blink = nullptr);
    virtual void SetMode(uint32_t input_flags, uint32_t mode);
    // Replaces the selection with as much of the text as the maximum leaves room for; with
    // latin1_only, units of 256 and above become '?'.
    virtual void InsertText(const char16_t* text, bool latin1_only);
    virtual void SetSelection(int32_t caret, int32_t anchor);
    virtual int32_t Reserved9() { return 0; }
    virtual void SetActive(bool) {}

    // The caret's blink and idle time-out; true when the caret must be drawn again.
    bool TickCaret(int32_t elapsed);
    // After every edit, caret move and selection: the caret shows and blinks again.
    void RestartTimers();

    const char16_t* GetText() const { return text.c_str(); }
    int32_t GetLength() const { return int32_t(text.size()); }
    // The text as drawn: '*' for every character of a password.
    Cstr_w GetShownText() const;

    C_application_ui* application;
    uint32_t mode = MODE_SENTENCE;
    uint32_t input_flags = 7;
    int32_t blink_ms = kBlinkMs;
    bool caret_on = true;
    bool focused = true;
    int32_t idle_ms = kIdleMs; // 0: idle, the caret stays on
    int32_t caret = 0, anchor = 0;
    int32_t maximum = kDefaultMaximum;
    bool dragging = false;
    C_rect rect;
    int32_t font;
    uint32_t style;
    int32_t first_visible = 0;
    std::u16string text;
    bool password;

protected:
    // Removes the selection's units; the caret and anchor go to its start.
    void DeleteSelection();
};
