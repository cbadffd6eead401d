// The screen stack, the soft keys and the toolbar: layout, pen handling and drawing; the rectangle
// helpers and the frames, shadows and grooves drawn around them.
#include "ui/screen.h"

#include <algorithm>

#include "base/display/display.h"
#include "ui/application_ui.h"

namespace {

// Tooltip text ids by toolbar icon id.
const int32_t kToolbarTooltips[] = {NO_TEXT};

constexpr uint32_t kPenDown = C_display::POINTER_DOWN;
constexpr uint32_t kPenMove = C_display::POINTER_MOVE;
constexpr uint32_t kPenUp = C_display::POINTER_UP;

// The window is half-open: 499 ms is too early, 500 and 2999 are inside, 3000 is over.
// ToolbarInput compares the answer before and after adding time to find both edges.
bool IsTooltipTime(int32_t held) {
    return held >= 500 && held < 3000;
}

} // namespace

// The right and bottom edges are outside: with x 10 and w 5, columns 10 to 14 hit. Touching
// rectangles therefore share no pixel, and a zero or negative size hits nothing.
bool IsPenInRect(const C_input_state* input, const C_rect& r) {
    return input->pen_x >= r.x && input->pen_y >= r.y && input->pen_x < r.x + r.w && input->pen_y < r.y + r.h;
}

// The edges go into locals before out is written, so out may be the same object as a or b.
void IntersectRect(C_rect& out, const C_rect& a, const C_rect& b) {
    const int32_t x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    const int32_t r = std::min(a.x + a.w, b.x + b.w), bottom = std::min(a.y + a.h, b.y + b.h);
    out = C_rect(x, y, r - x, bottom - y);
}

// An empty input is not skipped, its corner still stretches the result: (0,0,0,0) with
// (50,50,10,10) gives (0,0,60,60).
void UnionRect(C_rect& out, const C_rect& a, const C_rect& b) {
    const int32_t x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    const int32_t r = std::max(a.x + a.w, b.x + b.w), bottom = std::max(a.y + a.h, b.y + b.h);
    out = C_rect(x, y, r - x, bottom - y);
}

void C_application_ui::SetClipRect(const C_rect& rect) {
    IntersectRect(clip_rect, rect, C_rect(0, 0, screen_width, screen_height));
    // A rectangle off the screen comes out negative: x 250, w 20 on a 240 pixel wide screen yields
    // 240 - 250 = -10, stored as 0.
    clip_rect.w = std::max(clip_rect.w, 0);
    clip_rect.h = std::max(clip_rect.h, 0);
}

// Pops the top screen. current_screen must be set, since its parent is read; a null parent leaves
// no current screen.
void C_application_ui::CloseScreen() {
    // This reference keeps the parent alive during the assignment, when the closing screen, and
    // the parent reference inside it, may be released.
    C_smart_ptr<C_screen> parent = current_screen->parent;
    current_screen = parent.Get();
    Redraw(true);
}

// The toolbar is fitted between the soft keys, so their rectangles are set first. The results are
// stored and go stale when the screen size, the normal font or the button sprites change.
void C_application_ui::LayoutSoftKeys() {
    const int32_t W = screen_width, H = screen_height;
    const int32_t lh = font_metrics[normal_font].line_height;
    const int32_t w = W / 4 - 1;
    soft_keys[0].rect = C_rect(4, H - lh, w, lh - 1);
    soft_keys[1].rect = C_rect(W - w - 4, H - lh, w, lh - 1);
    const C_sprite_set::C_sprite* frame = button_sprites->GetSprite(2);
    // Each step holds a button and a 6 pixel gap, and is at least wide enough for sprite 2. With W
    // 240 and a 16 pixel sprite, w is 59, pitch is max(122 / 5, 22) = 24 and x0 is (240 - 96 + 4)
    // / 2 = 74, so the 18 pixel buttons start at 74, 98, 122 and 146.
    const int32_t pitch = std::max((W - 2 * w) / 5, frame->width + 6);
    const int32_t x0 = (W - 4 * pitch + 4) / 2;
    const C_rect& left = soft_keys[0].rect;
    for (int i = 0; i < 4; i++)
        toolbar[i].rect =
            C_rect(x0 + i * pitch, left.y + 2, pitch - 6, std::max(left.h - 2, frame->height + 1));
}

// Pen down captures a key, sliding off shows it raised but keeps the capture, sliding back presses
// it again, and pen up fires it if it is still pressed. Firing puts 3 (left) or 4 (right) in
// input->key and returns true.
bool C_application_ui::SoftKeysInput(C_input_state* input, bool& redraw) {
    const uint32_t ev = input->pen_events;
    if (ev & (kPenDown | kPenMove)) {
        for (int k = 0; k < 2; k++) {
            C_soft_key& key = soft_keys[k];
            const bool inside = IsPenInRect(input, key.rect);
            // A quick tap can bring down and up in one input; the release branch below is skipped
            // then, so the tap is finished here.
            if (inside && (ev & kPenUp)) {
                key.pressed = key.captured = false;
                redraw = true;
                input->key = 3 + k;
                return true;
            }
            if (!key.captured && (ev & kPenDown) && inside)
                key.captured = true;
            if (key.captured && inside != key.pressed) {
                key.pressed = inside;
                redraw = true;
            }
        }
    } else if (ev & kPenUp) {
        int fired = -1;
        // The loop goes on after a hit so that both captures are dropped; a key the pen has left
        // is released without firing.
        for (int k = 0; k < 2; k++) {
            C_soft_key& key = soft_keys[k];
            if (!key.captured)
                continue;
            key.captured = false;
            if (fired < 0 && key.pressed) {
                key.pressed = false;
                fired = k;
            }
        }
        if (fired >= 0) {
            redraw = true;
            input->key = 3 + fired;
            return true;
        }
    }
    return false;
}

void C_application_ui::DrawSoftKeys(int32_t left_text, int32_t right_text, uint32_t shadow) {
    const int32_t W = screen_width, H = screen_height;
    const int32_t lh = font_metrics[normal_font].line_height;
    const int32_t ids[2] = {left_text, right_text};
    for (int k = 0; k < 2; k++) {
        if (ids[k] == NO_TEXT)
            continue;
        const C_soft_key& key = soft_keys[k];
        uint32_t a = 0xc0ffffff, b = 0x80000000;
        if (key.pressed)
            std::swap(a, b);
        DrawFrame(key.rect, a, b);
        GetDisplay()->FillRect(key.rect, GetThemeColour(COLOUR_BARS));
        int32_t x = k == 0 ? key.rect.w / 2 : W - key.rect.w / 2;
        int32_t y = H - lh + 1;
        if (key.pressed)
            x++, y++;
        const uint32_t style = TEXT_CENTRED | TEXT_BOLD;
        // Printed before the label so that the label covers it. A zero shadow colour means no
        // shadow.
        if (shadow)
            PrintText(GetText(ids[k]), true, x + 1, y + 1, 0, normal_font, style,
                      ScaleColour(shadow, 0xc000) & 0xffffff);
        PrintText(GetText(ids[k]), true, x, y, 0, normal_font, style, 0);
    }
}

// Returns the index of the button that fired, or -1; bit i of enabled allows button i. It has to
// be called while the pen rests too, since the hold time advances here by input->elapsed.
int32_t C_application_ui::ToolbarInput(C_input_state* input, bool& redraw, uint32_t enabled) {
    for (int i = 0; i < 4; i++) {
        C_soft_key& b = toolbar[i];
        // The release branch below does not look at enabled, so a button disabled under the pen
        // has to lose its capture here or it could still fire.
        if (!(enabled & (1u << i)) && (b.captured || b.pressed)) {
            b.captured = b.pressed = false;
            redraw = true;
        }
        if (b.pressed) {
            // Redraws as the tooltip comes and goes: 480 + 40 = 520 shows it, 2990 + 20 = 3010
            // hides it.
            const bool was = IsTooltipTime(b.held);
            b.held += input->elapsed;
            if (was != IsTooltipTime(b.held))
                redraw = true;
            break;
        }
    }
    const uint32_t ev = input->pen_events;
    if (ev & (kPenDown | kPenMove)) {
        for (int i = 0; i < 4; i++) {
            if (!(enabled & (1u << i)))
                continue;
            C_soft_key& b = toolbar[i];
            const bool inside = IsPenInRect(input, b.rect);
            if (inside && (ev & kPenUp)) {
                b.captured = b.pressed = false;
                return i;
            }
            if (!b.captured && (ev & kPenDown) && inside)
                b.captured = true;
            if (b.captured && inside != b.pressed) {
                b.pressed = inside;
                // Sliding off and back on starts the wait for the tooltip again.
                b.held = 0;
                redraw = true;
            }
        }
    } else if (ev & kPenUp) {
        int fired = -1;
        for (int i = 0; i < 4; i++) {
            C_soft_key& b = toolbar[i];
            if (!b.captured)
                continue;
            b.captured = false;
            if (fired < 0 && b.pressed) {
                b.pressed = false;
                fired = i;
            }
        }
        if (fired >= 0) {
            redraw = true;
            return fired;
        }
    }
    return -1;
}

// An icon id of 0 leaves its place empty. The loop only notes which tooltip is due; it is drawn
// afterwards so that it lies over the buttons.
void C_application_ui::DrawToolbar(const int32_t icons[4], uint32_t enabled) {
    C_display* display = GetDisplay();
    int tooltip = -1;
    for (int i = 3; i >= 0; i--) {
        if (icons[i] == 0)
            continue;
        const C_soft_key& b = toolbar[i];
        const bool on = enabled & (1u << i);
        uint32_t light = on ? 0xffffffff : 0x40ffffff, dark = on ? 0x80000000 : 0x40000000;
        int32_t shift = 0;
        if (b.pressed) {
            std::swap(light, dark);
            shift = 1;
            if (IsTooltipTime(b.held))
                tooltip = i;
        }
        DrawFrame(b.rect, light, dark);
        if (on)
            display->FillRect(b.rect, GetThemeColour(COLOUR_BACKGROUND));
        const C_sprite_set::C_sprite* s = button_sprites->GetSprite(icons[i]);
        button_sprites->Draw(b.rect.x + (b.rect.w - s->width) / 2 + shift + s->hot_x,
                             b.rect.y + (b.rect.h - s->height) / 2 + shift + s->hot_y, icons[i]);
        // Painted over the icon to dim it, whereas an enabled button's background is filled before
        // its icon.
        if (!on)
            display->FillRect(b.rect, GetThemeColour(COLOUR_BARS) & 0xc0ffffff);
    }
    if (tooltip < 0)
        return;
    const int32_t icon = icons[tooltip];
    if (icon < 0 || icon >= int32_t(std::size(kToolbarTooltips)) || kToolbarTooltips[icon] == NO_TEXT)
        return;
    const char16_t* text = GetText(kToolbarTooltips[icon]);
    const int32_t tw = GetTextWidth(text, true, 0, normal_font, 0);
    const C_rect& br = toolbar[tooltip].rect;
    // Room is left for the frame and the shadow. With a 240 pixel screen and tw 100, x is at most
    // 135, so the box ends at column 236 and the three shadow columns take 237 to 239. On the
    // left, x 1 leaves column 0 for the frame.
    const C_rect box(std::min(std::max(br.x - 10, 1), screen_width - tw - 5), br.y - 12, tw + 2,
                     font_metrics[normal_font].cell_height);
    display->FillRect(box, 0xffffffff);
    DrawFrame(box, 0xff000000, 0xff000000);
    DrawShadow(box);
    PrintText(text, true, box.x + 1, box.y, 0, normal_font, 0, 0);
}

void C_application_ui::DrawTitle(const char16_t* title, uint32_t colour) {
    const int32_t W = screen_width;
    const C_font_metrics& m = font_metrics[normal_font];
    const uint32_t style = TEXT_CENTRED | TEXT_BOLD;
    PrintText(title, true, W / 2 + 1, 3, 0, normal_font, style, ScaleColour(colour, 0xc000) & 0xffffff,
              -(W - 10));
    PrintText(title, true, W / 2, 2, 0, normal_font, style, 0, -(W - 10));
    const int32_t length = 15 * m.cell_width;
    DrawGroove((W - length) / 2, length, m.cell_height + 3, colour);
}

// The frame lies just outside r: a goes along the top and left, b along the bottom and right. The
// horizontal lines own the corners, so no pixel is painted twice, which would show with
// translucent colours.
void C_application_ui::DrawFrame(const C_rect& r, uint32_t a, uint32_t b) {
    C_display* d = GetDisplay();
    d->FillRect(C_rect(r.x - 1, r.y - 1, r.w + 2, 1), a);
    d->FillRect(C_rect(r.x - 1, r.y, 1, r.h), a);
    d->FillRect(C_rect(r.x - 1, r.y + r.h, r.w + 2, 1), b);
    d->FillRect(C_rect(r.x + r.w, r.y, 1, r.h), b);
}

void C_application_ui::DrawShadow(const C_rect& r) {
    static const uint32_t kAlpha[3] = {0xc0000000, 0x80000000, 0x40000000};
    C_display* d = GetDisplay();
    for (int i = 0; i < 3; i++) {
        d->FillRect(C_rect(r.x + 1 + i, r.y + r.h + i, r.w, 1), kAlpha[i]);
        d->FillRect(C_rect(r.x + r.w + i, r.y + 1 + i, 1, r.h - 1), kAlpha[i]);
    }
}

void C_application_ui::DrawGroove(int32_t x, int32_t width, int32_t y, uint32_t colour) {
    C_display* d = GetDisplay();
    const uint32_t dark = ScaleColour(colour, 0xc000), light = ScaleColour(colour, 0x14000);
    d->FillRect(C_rect(x, y, width, 1), dark);
    d->FillRect(C_rect(x, y + 1, 1, 1), dark);
    d->FillRect(C_rect(x + 1, y + 1, width - 1, 1), light);
    // Has to come after the dark top line, whose last pixel it replaces to close the light edge.
    d->FillRect(C_rect(x + width - 1, y, 1, 1), light);
}
