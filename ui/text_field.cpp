// The own-drawn text field: editing by keys, the caret tick, drawing, scrolling to the caret and
// pen placement with word selection.
#include "ui/text_field.h"

#include <algorithm>
#include <cstdlib>

#include "base/core/char_case.h"
#include "base/display/display.h"
#include "net/text/string_edit.h"
#include "ui/application_ui.h"

namespace {

bool IsBlank(char16_t c) {
    return c == ' ' || c == '\n';
}

// Whether a letter typed at pos starts a sentence: nothing but blanks before it, or '.', '!' or
// '?' before the blanks.
bool StartsSentence(const std::u16string& text, int32_t pos) {
    // For "Hi. " and pos 4 the loop stops at 3 and the test below sees '.'. No blank is required,
    // so a letter typed right after "a." counts as a sentence start too.
    while (pos > 0 && IsBlank(text[size_t(pos - 1)]))
        --pos;
    if (pos == 0)
        return true;
    const char16_t c = text[size_t(pos - 1)];
    return c == '.' || c == '!' || c == '?';
}

} // namespace

C_text_field::C_text_field(C_application_ui* app, uint32_t creation_flags, int32_t font_index,
                           uint32_t style_flags)
    : application(app), font(font_index), style(style_flags), password(creation_flags & FLAG_PASSWORD) {
    RestartTimers();
    // The field starts empty with room for 100 units; a later SetText sets another maximum.
    C_text_field::SetText(Cstr_w(), 100);
}

// idle_ms must become non-zero again here, because TickCaret does nothing once it has reached 0.
void C_text_field::RestartTimers() {
    idle_ms = kIdleMs;
    blink_ms = kBlinkMs;
    caret_on = true;
}

bool C_text_field::TickCaret(int32_t elapsed) {
    if (idle_ms == 0)
        return false;
    idle_ms -= elapsed;
    // The time-out leaves the caret on and asks for a redraw, since the last blink may have left
    // it hidden. The idle time also runs down while the field has no focus.
    if (idle_ms <= 0) {
        idle_ms = 0;
        blink_ms = kBlinkMs;
        caret_on = true;
        return true;
    }
    if (!focused)
        return false;
    blink_ms -= elapsed;
    if (blink_ms > 0)
        return false;
    // A full period starts again and any overshoot is dropped, so a tick of 700 ms flips the caret
    // once, not twice.
    blink_ms = kBlinkMs;
    caret_on = !caret_on;
    return true;
}

Cstr_w C_text_field::GetShownText() const {
    Cstr_w s(text.c_str());
    // Only the copy is masked. Drawing and pen placement use caret indexes on this string, so it
    // must keep one unit for each unit of the text.
    if (password)
        MaskText(s);
    return s;
}

void C_text_field::SetText(const Cstr_w& s, int32_t max) {
    maximum = max <= 0 ? kDefaultMaximum : max;
    text.assign(s.Text(), std::min<size_t>(s.Length(), size_t(maximum)));
    // With the caret at the end and the anchor at 0, the next typed character replaces the whole
    // text.
    caret = int32_t(text.size());
    anchor = 0;
    first_visible = 0;
}

char16_t C_text_field::TranslateKey(const C_input_state* input, bool& del, bool*) {
    const int32_t key = input->key;
    if (key == int32_t(C_display::KEY_DELETE)) {
        del = true;
        return 0;
    }
    if (key == 13)
        return '\n';
    if (key == ' ')
        return ' ';
    // Upper case is applied here, but sentence capitals are left to HandleKey, which knows the
    // insertion point. The mode is compared as a whole value, not tested as bits.
    if (key >= 33 && key <= 127)
        return mode == MODE_UPPER ? ToUpperChar(char16_t(key)) : char16_t(key);
    return 0;
}

void C_text_field::DeleteSelection() {
    // With caret and anchor equal this erases nothing, so callers need not test for a selection
    // first. The clamps keep the erase inside the text if either index lies beyond it.
    const int32_t start = std::clamp(std::min(caret, anchor), 0, GetLength());
    const int32_t end = std::clamp(std::max(caret, anchor), 0, GetLength());
    text.erase(size_t(start), size_t(end - start));
    caret = anchor = start;
}

// Arrows and the two special keys are dealt with first, and the rest goes through TranslateKey.
// The flag changed is set but not cleared here, so the caller must start it at false.
int32_t C_text_field::HandleKey(const C_input_state* input, bool& changed, bool*, bool*) {
    const bool shift = input->held_keys & C_display::HELD_SHIFT;
    const int32_t length = GetLength();
    const bool selection = caret != anchor;
    switch (input->key) {
    case C_display::KEY_LEFT:
    case C_display::KEY_RIGHT: {
        const bool left = input->key == C_display::KEY_LEFT;
        // A plain move wraps round the ends, also with Shift: in "abc" with caret and anchor at 0,
        // Shift and Left puts the caret at 3 and selects everything.
        if (shift || !selection) {
            if (left)
                caret = caret == 0 ? length : caret - 1;
            else
                caret = caret >= length ? 0 : caret + 1;
        } else {
            // Without Shift a selection collapses to the edge on the arrow's side, with no further
            // step: caret 2 and anchor 5 both become 5 on Right.
            caret = left ? std::min(caret, anchor) : std::max(caret, anchor);
        }
        if (!shift)
            anchor = caret;
        RestartTimers();
        changed = true;
        return 0;
    }
    // Both values lie within the range TranslateKey accepts, so returning here is what keeps them
    // from being typed.
    case 35:
    case 42:
        return shift ? 1 : 0;
    default:
        break;
    }
    bool del = false;
    const char16_t c = TranslateKey(input, del);
    if (c != 0 && c != '\n') {
        // The selection goes before the length test, so a full field still accepts a character
        // that replaces something. A full field without a selection stays as it is, but is still
        // reported as changed.
        DeleteSelection();
        if (GetLength() < maximum) {
            char16_t ch = c;
            if (mode == MODE_SENTENCE && StartsSentence(text, caret))
                ch = ToUpperChar(ch);
            text.insert(size_t(caret), 1, ch);
            anchor = ++caret;
        }
        RestartTimers();
        changed = true;
        return 0;
    }
    // Without a selection the unit before the caret is removed; at the start of the text nothing
    // happens and no redraw is asked for.
    if (del) {
        if (!selection && caret == 0)
            return 0;
        if (selection) {
            DeleteSelection();
        } else {
            text.erase(size_t(caret - 1), 1);
            anchor = --caret;
        }
        RestartTimers();
        changed = true;
        return 0;
    }
    // What arrives here is 0 or a line feed; the line feed is handed to the caller and not put
    // into the text.
    return c;
}

void C_text_field::SetMode(uint32_t flags, uint32_t m) {
    input_flags = flags;
    mode = m;
}

void C_text_field::InsertText(const char16_t* insert, bool latin1_only) {
    RestartTimers();
    DeleteSelection();
    std::u16string add(insert);
    if (latin1_only)
        std::replace_if(
            add.begin(), add.end(), [](char16_t c) { return c >= 256; }, u'?');
    // Room is counted after the selection has gone: with a maximum of 10 and 3 of 8 units
    // selected, 5 units fit. Whatever exceeds the room is cut off.
    const size_t room = size_t(std::max(0, maximum - GetLength()));
    if (add.size() > room)
        add.resize(room);
    text.insert(size_t(caret), add);
    caret = anchor = caret + int32_t(add.size());
    // Removing the selection can leave the caret before the first visible unit, which would hide
    // it.
    if (first_visible > caret)
        first_visible = caret;
}

void C_text_field::SetSelection(int32_t c, int32_t a) {
    caret = std::clamp(c, 0, GetLength());
    anchor = std::clamp(a, 0, GetLength());
    RestartTimers();
}

void C_application_ui::DrawTextField(C_text_field* field, bool with_box) {
    C_display* display = GetDisplay();
    const C_rect& r = field->rect;
    const int32_t font = field->font;
    const uint32_t style = field->style;
    const int32_t cell_height = font_metrics[font].cell_height;
    if (with_box) {
        DrawFrame(r, 0xff000000, 0xff000000);
        display->FillRect(r, GetThemeColour(COLOUR_WHITE));
    }
    const Cstr_w shown = field->GetShownText();
    const int32_t first = std::min<int32_t>(field->first_visible, int32_t(shown.Length()));
    const char16_t* s = shown.Text() + first;
    const int32_t length = int32_t(shown.Length()) - first;
    // The selection is made relative to the first visible unit and cut to what is shown: first 5,
    // caret 3 and anchor 8 give 0 to 3.
    const int32_t sel_start = std::clamp(std::min(field->caret, field->anchor) - first, 0, length);
    const int32_t sel_end = std::clamp(std::max(field->caret, field->anchor) - first, 0, length);
    const int32_t room = r.w - 2;
    const C_rect saved_clip = clip_rect;
    SetClipRect(C_rect(r.x + 1, r.y, room, r.h));

    int32_t x = r.x + 1;
    // Wide text is limited in bytes.
    if (sel_start > 0)
        x += PrintText(s, true, x, r.y, 0, font, style, 0, sel_start * 2) + 1;
    // Without a selection this is already the caret's place; with one it is the left edge, and the
    // caret moves to the right edge only when it lies after the anchor.
    int32_t caret_x = x;
    if (sel_end > sel_start) {
        // GetTextWidth takes its limit in units, unlike the byte limit given to PrintText below.
        const int32_t w = GetTextWidth(s + sel_start, true, 0, font, style, sel_end - sel_start);
        display->FillRect(C_rect(x, r.y, std::min(w + 1, room), cell_height + 1), 0xff0000ff);
        PrintText(s + sel_start, true, x, r.y, 0, font, style, 0xffffff, (sel_end - sel_start) * 2);
        if (field->caret > field->anchor)
            caret_x = x + w + 1;
        x += w + 1;
    }
    if (sel_end < length)
        PrintText(s + sel_end, true, x, r.y, 0, font, style, 0);
    // The caret is drawn after the text clip is lifted, because at the start of the field its bar
    // begins at r.x, one pixel left of that clip.
    SetClipRect(saved_clip);
    if (field->focused && field->caret_on)
        display->FillRect(C_rect(caret_x - 1, r.y, 2, cell_height + 1), 0xffff0000);
}

void C_application_ui::ScrollTextFieldToCaret(C_text_field* field) {
    const Cstr_w shown = field->GetShownText();
    const int32_t caret = std::clamp(field->caret, 0, int32_t(shown.Length()));
    const int32_t aw = font_metrics[field->font].average_width;
    // Scrolling back leaves up to four units in view before the caret: caret 8 and first visible
    // 10 give 4. The loop then moves forward until the caret has about one average character of
    // space at the right.
    field->first_visible = std::max(0, std::min(field->first_visible, caret - 4));
    // Never past the caret, however narrow the field.
    while (field->first_visible < caret &&
           GetTextWidth(shown.Text() + field->first_visible, true, 0, field->font, field->style,
                        caret - field->first_visible) +
                   aw >=
               field->rect.w - aw)
        ++field->first_visible;
}

bool C_application_ui::TextFieldPenInput(C_text_field* field, C_input_state* input) {
    const C_rect& r = field->rect;
    const bool down = input->pen_events & C_display::POINTER_DOWN;
    // A press must fall inside the field to start, but once dragging, the pen may leave the
    // rectangle and still move the caret.
    if (!field->dragging) {
        if (!down || input->pen_x < r.x || input->pen_x >= r.x + r.w || input->pen_y < r.y ||
            input->pen_y >= r.y + r.h)
            return false;
    } else if (!(input->pen_events &
                 (C_display::POINTER_MOVE | C_display::POINTER_UP | C_display::POINTER_DOWN))) {
        return false;
    }
    // The index whose text width from first visible is nearest to the pen.
    const Cstr_w shown = field->GetShownText();
    const int32_t length = int32_t(shown.Length());
    const int32_t first = std::min(field->first_visible, length);
    // A pen left of the text counts as 0 and picks the first visible unit. The scroll at the end
    // then steps back up to four units, so dragging past the left edge scrolls.
    const int32_t target = std::max(0, input->pen_x - r.x - 2);
    int32_t index = first, best = target;
    // Widths grow with i, so the search can stop once the distance no longer shrinks. For target
    // 12 and widths 7, 14 and 21 the distances are 5, 2 and 9, giving first + 2.
    for (int32_t i = first + 1; i <= length; i++) {
        const int32_t d = std::abs(
            GetTextWidth(shown.Text() + first, true, 0, field->font, field->style, i - first) - target);
        if (d >= best)
            break;
        best = d;
        index = i;
    }
    int32_t caret = index, anchor = field->anchor;
    // While dragging, the anchor stays and only the caret follows; the release still places the
    // caret before the drag is over.
    if (field->dragging) {
        if (input->pen_events & C_display::POINTER_UP)
            field->dragging = false;
    } else if (input->double_tap) {
        // Only ' ' bounds a word, so punctuation belongs to it. In "one two six" a double tap at
        // index 5 gives anchor 4 and caret 8, including the blank.
        const std::u16string& t = field->text;
        anchor = index;
        while (anchor > 0 && t[size_t(anchor - 1)] != ' ')
            --anchor;
        caret = index;
        while (caret < length && t[size_t(caret)] != ' ')
            ++caret;
        if (caret < length)
            ++caret; // the blank that ends the word
    } else {
        field->dragging = true;
        anchor = index;
    }
    // The selection must be set first, because the scroll reads the field's caret.
    field->SetSelection(caret, anchor);
    ScrollTextFieldToCaret(field);
    return true;
}
