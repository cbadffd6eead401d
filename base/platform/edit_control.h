// The edit model behind the text fields: a UTF-16 text with a selection, a length limit and one level
// of undo, edited by typed text and editing keys, with cut, copy and paste through the system clipboard.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// The window's virtual keys the model acts on; with Ctrl the letters 'A', 'C', 'V', 'X' and 'Z'.
enum : uint32_t {
    EDIT_KEY_BACK = 8,
    EDIT_KEY_END = 35,
    EDIT_KEY_HOME = 36,
    EDIT_KEY_LEFT = 37,
    EDIT_KEY_RIGHT = 39,
    EDIT_KEY_DELETE = 46,
};

// Modifier state of a key event.
enum : uint32_t {
    EDIT_MOD_SHIFT = 1,
    EDIT_MOD_CTRL = 2,
    EDIT_MOD_ALT = 4,
};

// The modifier bits for SDL's modifier state (either Shift, Ctrl or Alt key).
uint32_t EditModifiersFromSdl(uint32_t sdl_mod);

// The system clipboard as UTF-16 text. Needs InitVideo; under the dummy video driver SDL keeps the
// text itself. Setting fails before InitVideo; reading then gives "".
bool SetClipboardText(std::u16string_view text);
std::u16string GetClipboardText();

class C_edit_control {
public:
    // The same bits as the text field's creation flags.
    enum : uint32_t {
        DIGITS_ONLY = 1, // typed and pasted text keeps only '0'-'9'
        MULTI_LINE = 4,  // line breaks are kept (as line feeds); Home and End work on the line
        PASSWORD = 0x10, // cut and copy are refused
    };

    explicit C_edit_control(uint32_t flags = 0) : flags_(flags) {}

    uint32_t GetFlags() const { return flags_; }

    // The owner's side. None of these raises the change notification.
    // Replaces the text (cut to the limit), puts the caret at 0 and forgets the undo.
    void SetText(std::u16string_view text);
    const std::u16string& GetText() const { return text_; }
    // The most units the text may hold; 0 means no limit. Text already longer stays.
    void SetLimit(size_t limit) { limit_ = limit; }
    size_t GetLimit() const { return limit_; }
    // Anchor and caret, each clamped to the text; the caret is the end that moves.
    void SetSelection(size_t anchor, size_t caret);
    size_t GetAnchor() const { return anchor_; }
    size_t GetCaret() const { return caret_; }
    // The selection's ends in order (equal without a selection).
    void GetSelection(size_t& start, size_t& end) const;
    void SelectAll() { SetSelection(0, text_.size()); }

    // The editing operations; each returns true when it changed something.
    bool Cut();
    bool Copy();
    bool Paste();
    // Swaps the text and selection with those before the last edit (a second undo redoes it).
    bool Undo();
    bool CanUndo() const { return has_undo_; }

    // Called after typing, a key, cut, paste or undo changed the text.
    void SetChangeHandler(std::function<void()> handler) { on_change_ = std::move(handler); }

    // Input. A key press with its modifier bits: returns true when the key is one the model acts on
    // (Backspace, Delete, Left, Right, Home, End, Ctrl with A, C, V, X or Z), whether or not it
    // changed anything.
    bool OnKeyDown(uint32_t key, uint32_t modifiers);
    // Typed text as UTF-8 (one key may give several units); true when it was inserted.
    bool OnTextInput(std::string_view utf8);

private:
    struct C_state {
        std::u16string text;
        size_t anchor = 0, caret = 0;
    };

    // The text as it may go in: digits only, line breaks as the multi-line flag says.
    std::u16string Filter(std::u16string_view text) const;
    // Replaces the selection with as much of the text as the limit leaves room for.
    bool Insert(std::u16string_view text, bool typed);
    bool DeleteRange(size_t start, size_t end);
    void MoveCaret(size_t to, bool extend);
    void SaveUndo();
    void Changed();
    size_t LineStart(size_t pos) const;
    size_t LineEnd(size_t pos) const;

    uint32_t flags_;
    std::u16string text_;
    size_t anchor_ = 0, caret_ = 0;
    size_t limit_ = 0;
    C_state undo_;
    bool has_undo_ = false;
    // The last edit was typing with nothing in between: more typing joins its undo step.
    bool typing_ = false;
    std::function<void()> on_change_;
};

} // namespace platform
