// The edit field: the edit model kept in step with the drawn field, activation and the input panel.
#include "ui/edit_field.h"

#include <algorithm>

#include "ui/application_ui.h"

namespace {

// Keeps a drawn text field and the edit model behind it in step in both directions: edits made in
// the model arrive through its change handler and HandleKey, while SetText, InsertText and
// SetSelection change the field first and then copy the result to the model. Activation goes
// through one shared pointer, so switching a field on switches the previous one off. The active
// field is also the display's target for keys and typed text.
C_edit_field* g_active_field = nullptr;

} // namespace

C_edit_field::C_edit_field(C_application_ui* app, uint32_t flags, int32_t font_index, uint32_t style_flags)
    : C_text_field(app, flags, font_index, style_flags), creation_flags(flags),
      control(flags & (FLAG_DIGITS_ONLY | FLAG_MULTI_LINE | FLAG_PASSWORD)) {
    const C_display* display = app->GetDisplay();
    high_resolution = display && (display->GetWidth() >= 480 || display->GetHeight() >= 480);
    control.SetLimit(size_t(maximum));
    // Typing, cut, paste and undo in the model reach the field at once.
    control.SetChangeHandler([this] { TakeTextFromControl(); });
    SetActive(true);
    SetMode(7, MODE_SENTENCE);
}

C_edit_field::~C_edit_field() {
    // Clears the shared pointer and the display's target while this object is still whole, so that
    // neither is left pointing at a deleted field.
    SetActive(false);
}

C_edit_field* C_edit_field::GetActiveField() {
    return g_active_field;
}

void C_edit_field::TakeTextFromControl() {
    const std::u16string& t = control.GetText();
    // The field holds at most its maximum, whatever the model has.
    text.assign(t, 0, std::min(t.size(), size_t(maximum)));
    text_changed = true;
    RestartTimers();
}

bool C_edit_field::TakeSelectionFromControl() {
    const int32_t length = GetLength();
    // The model may hold more than the field's maximum, so positions stop at the field's length:
    // with 10 characters kept, a model caret at 12 becomes 10.
    const int32_t a = int32_t(std::min(control.GetAnchor(), size_t(length)));
    const int32_t c = int32_t(std::min(control.GetCaret(), size_t(length)));
    if (a == anchor && c == caret)
        return false;
    anchor = a;
    caret = c;
    RestartTimers();
    return true;
}

void C_edit_field::SetText(const Cstr_w& s, int32_t max) {
    C_text_field::SetText(s, max);
    control.SetLimit(size_t(maximum));
    control.SetText(text);
    SelectionToControl();
    // Cleared last, because the model's change handler may have set it during the copy; HandleKey
    // would then report the owner's own text as an edit.
    text_changed = false;
}

char16_t C_edit_field::TranslateKey(const C_input_state* input, bool& del, bool* blink) {
    idle_ms = kIdleMs;
    char16_t c = C_text_field::TranslateKey(input, del);
    const bool redraw = TickCaret(input->elapsed);
    if (blink && redraw)
        *blink = true;
    if ((creation_flags & FLAG_DIGITS_ONLY) && (c < '0' || c > '9'))
        return 0;
    if (!IsMultiLine() && c == '\n')
        return 0;
    return c;
}

int32_t C_edit_field::HandleKey(const C_input_state* input, bool& changed, bool* selection_changed,
                                bool* blink) {
    if (control.GetText() != text)
        TakeTextFromControl();
    if (TakeSelectionFromControl() && selection_changed)
        *selection_changed = true;
    changed = text_changed;
    text_changed = false;
    const bool redraw = TickCaret(input->elapsed);
    if (blink)
        *blink = redraw;
    return 0;
}

void C_edit_field::InsertText(const char16_t* insert, bool latin1_only) {
    C_text_field::InsertText(insert, latin1_only);
    control.SetText(text);
    text_changed = true;
    SelectionToControl();
}

void C_edit_field::SetSelection(int32_t c, int32_t a) {
    C_text_field::SetSelection(c, a);
    SelectionToControl();
}

void C_edit_field::SetActive(bool on) {
    // A repeated call must do nothing: destroying an inactive field would otherwise reset the
    // input panel request made for the field that is active now.
    if (on == active)
        return;
    C_display* display = application->GetDisplay();
    if (on) {
        if (g_active_field)
            g_active_field->SetActive(false);
        g_active_field = this;
        if (display)
            display->SetTextInputTarget(this);
    } else {
        // The user's choice of the panel stays for the next field.
        g_input_panel_allowed = IsInputPanelShown();
        if (g_active_field == this)
            g_active_field = nullptr;
        if (display && display->GetTextInputTarget() == this)
            display->SetTextInputTarget(nullptr);
    }
    active = on;
    // Set last: on a switch the old field's deactivation has just written 0 here, and the new
    // field's 1 has to replace it.
    application->pending_input_panel = on ? 1 : 0;
}

void C_edit_field::OnFieldKey(uint32_t vk, uint32_t modifiers) {
    control.OnKeyDown(vk, modifiers);
}

void C_edit_field::OnFieldText(const char* utf8) {
    control.OnTextInput(utf8);
}

void C_edit_field::OnFieldLineFeed() {
    // Typing earlier in the same pump moved the model's caret.
    TakeSelectionFromControl();
    InsertText(u"\n", false);
}

C_edit_field* CreateEditField(C_application_ui* app, uint32_t flags, int32_t font, uint32_t style) {
    return new C_edit_field(app, flags, font, style);
}
