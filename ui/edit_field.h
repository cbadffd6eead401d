// C_edit_field: the text field every screen creates. The typing, cut, copy, paste and undo happen in
// an edit model that the display feeds with keys and typed text while the field is active; the field
// takes the model's text and selection every frame.
#pragma once

#include <cstdint>

#include "base/display/display.h"
#include "base/platform/edit_control.h"
#include "ui/text_field.h"

class C_edit_field : public C_text_field, public C_text_input_target {
public:
    // Creation flags 1 digits only, 4 multi-line, 0x10 password. The field starts active.
    C_edit_field(C_application_ui* app, uint32_t creation_flags, int32_t font, uint32_t style);
    ~C_edit_field() override;

    void SetText(const Cstr_w& text, int32_t maximum) override;
    char16_t TranslateKey(const C_input_state* input, bool& del, bool* blink = nullptr) override;
    // Takes the model's text and selection; the key itself was the model's already.
    int32_t HandleKey(const C_input_state* input, bool& changed, bool* selection_changed = nullptr,
                      bool* blink = nullptr) override;
    void InsertText(const char16_t* text, bool latin1_only) override;
    void SetSelection(int32_t caret, int32_t anchor) override;
    // The one active field takes the keys and typed text; the input panel follows.
    void SetActive(bool active) override;

    // C_text_input_target.
    bool IsMultiLine() const override { return creation_flags & FLAG_MULTI_LINE; }
    void OnFieldKey(uint32_t virtual_key, uint32_t modifiers) override;
    void OnFieldText(const char* utf8) override;
    void OnFieldLineFeed() override;

    bool IsActive() const { return active; }
    platform::C_edit_control& GetControl() { return control; }
    static C_edit_field* GetActiveField();

    uint32_t creation_flags;
    // The text came from or went to the model since the owner last asked.
    bool text_changed = false;
    bool active = false;
    // A side of the screen is 480 pixels or more.
    bool high_resolution;

private:
    // The model's text, cut to the maximum; text changed.
    void TakeTextFromControl();
    // The model's anchor and caret, within the field's text; true when they moved.
    bool TakeSelectionFromControl();
    void SelectionToControl() { control.SetSelection(size_t(anchor), size_t(caret)); }

    platform::C_edit_control control;
};

// A new field with reference count 1.
C_edit_field* CreateEditField(C_application_ui* app, uint32_t creation_flags, int32_t font, uint32_t style);

// Screens call it after drawing a focused field; nothing is shown natively.
inline void ShowNativeTextField(C_text_field*) {}
