// The edit model of the text fields and the system clipboard through SDL.
#include "base/platform/edit_control.h"

#include <algorithm>

#include <SDL2/SDL.h>

#include "base/platform/host_path.h"

namespace platform {

namespace {

// Models a text field as a UTF-16 string with a selection between an anchor and a caret, and
// exchanges text with the SDL clipboard. Typed text, pastes and deletions end in Insert or
// DeleteRange, which save the undo state before a change and call the change handler after it.
// Typing that follows typing adds to the same undo step, until a caret move or a deletion ends it.
// Positions and the length limit count UTF-16 units, and the stepping helpers keep surrogate pairs
// whole.
bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Typed and pasted text decodes as file names do, so bytes that are not UTF-8 keep their escapes and
// a copied name survives a paste; only '\' has no reason to be escaped in a text.
std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string text = HostTextToDevice(utf8);
    std::replace(text.begin(), text.end(), char16_t(0xDC5C), u'\\');
    return text;
}

// The first n units of s, one fewer when that would split a surrogate pair.
size_t WholeUnits(std::u16string_view s, size_t n) {
    if (n >= s.size())
        return s.size();
    // A limit that falls between the halves of a pair gives up the whole character: with n 1 and a
    // pair at the start the result is 0.
    return n > 0 && IsHighSurrogate(s[n - 1]) ? n - 1 : n;
}

// The position one character before or after pos; a surrogate pair is one character.
size_t StepBack(std::u16string_view s, size_t pos) {
    if (pos >= 2 && IsLowSurrogate(s[pos - 1]) && IsHighSurrogate(s[pos - 2]))
        return pos - 2;
    return pos > 0 ? pos - 1 : 0;
}

size_t StepForward(std::u16string_view s, size_t pos) {
    if (pos + 1 < s.size() && IsHighSurrogate(s[pos]) && IsLowSurrogate(s[pos + 1]))
        return pos + 2;
    return std::min(pos + 1, s.size());
}

} // namespace

uint32_t EditModifiersFromSdl(uint32_t sdl_mod) {
    uint32_t mods = 0;
    if (sdl_mod & KMOD_SHIFT)
        mods |= EDIT_MOD_SHIFT;
    if (sdl_mod & KMOD_CTRL)
        mods |= EDIT_MOD_CTRL;
    if (sdl_mod & KMOD_ALT)
        mods |= EDIT_MOD_ALT;
    return mods;
}

bool SetClipboardText(std::u16string_view text) {
    return SDL_SetClipboardText(DeviceTextToHost(text).c_str()) == 0;
}

std::u16string GetClipboardText() {
    char* utf8 = SDL_GetClipboardText();
    if (!utf8)
        return {};
    std::u16string text = Utf8ToUtf16(utf8);
    SDL_free(utf8);
    return text;
}

// Starts afresh: the undo state is dropped and the change handler is not called. A limit_ of 0
// means no limit.
void C_edit_control::SetText(std::u16string_view text) {
    text_.assign(text.substr(0, limit_ ? WholeUnits(text, limit_) : text.size()));
    anchor_ = caret_ = 0;
    has_undo_ = typing_ = false;
}

void C_edit_control::SetSelection(size_t anchor, size_t caret) {
    anchor_ = std::min(anchor, text_.size());
    caret_ = std::min(caret, text_.size());
    typing_ = false;
}

void C_edit_control::GetSelection(size_t& start, size_t& end) const {
    start = std::min(anchor_, caret_);
    end = std::max(anchor_, caret_);
}

bool C_edit_control::Copy() {
    size_t start, end;
    GetSelection(start, end);
    // A password never reaches the clipboard in the clear.
    if (flags_ & PASSWORD || start == end)
        return false;
    return SetClipboardText(std::u16string_view(text_).substr(start, end - start));
}

bool C_edit_control::Cut() {
    size_t start, end;
    GetSelection(start, end);
    // Copy comes first, so text that did not reach the clipboard, a password included, is not
    // deleted.
    if (!Copy())
        return false;
    return DeleteRange(start, end);
}

bool C_edit_control::Paste() {
    std::u16string clip = GetClipboardText();
    return !clip.empty() && Insert(clip, false);
}

bool C_edit_control::Undo() {
    if (!has_undo_)
        return false;
    // Swapping keeps the present state in undo_, so a second Undo brings it back.
    std::swap(text_, undo_.text);
    std::swap(anchor_, undo_.anchor);
    std::swap(caret_, undo_.caret);
    typing_ = false;
    Changed();
    return true;
}

bool C_edit_control::OnKeyDown(uint32_t key, uint32_t modifiers) {
    if (modifiers & EDIT_MOD_ALT)
        return false;
    bool shift = modifiers & EDIT_MOD_SHIFT;
    // Ctrl with a key not listed falls through to the plain handling, so Ctrl+Left moves like
    // Left. The listed keys return true even if nothing was done.
    if (modifiers & EDIT_MOD_CTRL) {
        switch (key) {
        case 'A':
            SelectAll();
            return true;
        case 'C':
            Copy();
            return true;
        case 'V':
            Paste();
            return true;
        case 'X':
            Cut();
            return true;
        case 'Z':
            Undo();
            return true;
        default:
            break;
        }
    }
    size_t start, end;
    GetSelection(start, end);
    switch (key) {
    case EDIT_KEY_BACK:
        DeleteRange(start == end ? StepBack(text_, start) : start, end);
        return true;
    case EDIT_KEY_DELETE:
        DeleteRange(start, start == end ? StepForward(text_, end) : end);
        return true;
    case EDIT_KEY_LEFT:
        // Without Shift, an arrow key collapses a selection to its edge: with 2 to 5 selected,
        // Left goes to 2 and Right to 5, with no further step.
        MoveCaret(!shift && start != end ? start : StepBack(text_, caret_), shift);
        return true;
    case EDIT_KEY_RIGHT:
        MoveCaret(!shift && start != end ? end : StepForward(text_, caret_), shift);
        return true;
    case EDIT_KEY_HOME:
        MoveCaret(LineStart(caret_), shift);
        return true;
    case EDIT_KEY_END:
        MoveCaret(LineEnd(caret_), shift);
        return true;
    default:
        return false;
    }
}

bool C_edit_control::OnTextInput(std::string_view utf8) {
    return Insert(Utf8ToUtf16(utf8), true);
}

std::u16string C_edit_control::Filter(std::u16string_view text) const {
    std::u16string out;
    for (size_t i = 0; i < text.size(); i++) {
        char16_t c = text[i];
        if (c == '\r' || c == '\n') {
            // A single-line field takes the first line of a paste, a multi-line one every line with
            // line feeds (CR LF and a lone CR are one break).
            if (!(flags_ & MULTI_LINE))
                break;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                i++;
            c = '\n';
        }
        // In a digits-only field this drops line feeds as well, even with MULTI_LINE.
        if (flags_ & DIGITS_ONLY && (c < '0' || c > '9'))
            continue;
        out += c;
    }
    return out;
}

bool C_edit_control::Insert(std::u16string_view text, bool typed) {
    std::u16string add = Filter(text);
    size_t start, end;
    GetSelection(start, end);
    // The selection is about to be replaced, so it does not count against the limit: limit 10,
    // length 10 and 3 selected leave kept 7 and room for 3 units.
    size_t kept = text_.size() - (end - start);
    if (limit_)
        add.resize(WholeUnits(add, kept < limit_ ? limit_ - kept : 0));
    // Input with nothing left after the filter and the limit keeps the selected text and the undo
    // state.
    if (add.empty())
        return false;
    if (!(typed && typing_))
        SaveUndo();
    text_.replace(start, end - start, add);
    anchor_ = caret_ = start + add.size();
    typing_ = typed;
    Changed();
    return true;
}

bool C_edit_control::DeleteRange(size_t start, size_t end) {
    if (start == end)
        return false;
    SaveUndo();
    text_.erase(start, end - start);
    anchor_ = caret_ = start;
    typing_ = false;
    Changed();
    return true;
}

void C_edit_control::MoveCaret(size_t to, bool extend) {
    caret_ = to;
    if (!extend)
        anchor_ = to;
    typing_ = false;
}

void C_edit_control::SaveUndo() {
    // One state deep: each call overwrites the last. It must run before text_ or the selection
    // changes.
    undo_ = {text_, anchor_, caret_};
    has_undo_ = true;
}

void C_edit_control::Changed() {
    if (on_change_)
        on_change_();
}

size_t C_edit_control::LineStart(size_t pos) const {
    if (!(flags_ & MULTI_LINE) || pos == 0)
        return 0;
    // The search starts before pos, since a line feed at pos ends this line. In "ab\ncd", pos 2
    // finds none and gives 0; pos 3 finds the one at 2 and gives 3.
    size_t lf = text_.rfind(u'\n', pos - 1);
    return lf == std::u16string::npos ? 0 : lf + 1;
}

size_t C_edit_control::LineEnd(size_t pos) const {
    if (!(flags_ & MULTI_LINE))
        return text_.size();
    size_t lf = text_.find(u'\n', pos);
    return lf == std::u16string::npos ? text_.size() : lf;
}

} // namespace platform
