// The colour scheme screen: layout, drawing with the application's bars, and its keys, pen and menu.
#include "app/colour_scheme_screen.h"

#include <algorithm>

#include "app/player_app.h"
#include "app/screen_table.h"
#include "text_ids.h"

namespace {

constexpr int32_t kRows = 4;

// Yields the screen only while it is the current one, so the three entries below do nothing when
// another screen is on top. The id check is what makes the cast valid.
C_colour_scheme_screen* Current(C_player_app& app) {
    C_screen* s = app.current_screen.Get();
    return s && s->id == SCREEN_COLOUR_SCHEME ? static_cast<C_colour_scheme_screen*>(s) : nullptr;
}

void InputEntry(C_player_app& app, C_input_state* input) {
    if (C_colour_scheme_screen* s = Current(app))
        s->ProcessInput(app, input);
}

void DrawEntry(C_player_app& app, bool full) {
    if (C_colour_scheme_screen* s = Current(app))
        s->Draw(app, full);
}

// An open menu was placed for the old screen size, so it is dropped rather than laid out again.
// The walk stops here: Draw clears the whole display and needs nothing from the parent.
E_layout_next LayoutEntry(C_player_app& app) {
    if (C_colour_scheme_screen* s = Current(app)) {
        s->menu = nullptr;
        s->Layout(app);
    }
    return LAYOUT_STOP;
}

} // namespace

void C_colour_scheme_screen::Register() {
    RegisterScreenEntry(SCREEN_COLOUR_SCHEME, {InputEntry, DrawEntry, LayoutEntry, false});
}

// Draw depends on both earlier steps: Layout gives it the panel and scroll bar, and LoadSlot the
// entry and the two colours from which the slider bars are painted.
void C_colour_scheme_screen::Open(C_player_app& app) {
    C_smart_ptr<C_colour_scheme_screen> screen;
    screen.Attach(new C_colour_scheme_screen(app.current_screen.Get()));
    app.SetScreen(screen.Get());
    screen->Layout(app);
    screen->slot = 0;
    screen->LoadSlot(app);
    screen->Draw(app, true);
}

void C_colour_scheme_screen::Layout(C_player_app& app) {
    const int32_t W = app.screen_width, H = app.screen_height;
    const C_font_metrics& m = app.GetFontMetrics(app.normal_font);
    // Eight line heights make four rows of two lines each, a label above its control. Draw and the
    // pen code both rely on this row height of 2 * line_height.
    panel = C_rect(m.cell_width, H - 3 * m.cell_height - 8 * m.line_height, W - 2 * m.cell_width,
                   8 * m.line_height);
    // Both scale with the shorter side but never fall below 1. A 240 by 320 screen gives a margin
    // of 7 and a radius of 1.
    margin = std::max(1, std::min(W, H) / 32);
    radius = std::max(std::min(W, H) / 128, 1);
    scroll_bar = C_scroll_bar();
    scroll_bar.visible = true;
    scroll_bar.rect = C_rect(panel.x + panel.w - W / 35 - 3, panel.y + 3, W / 35, panel.h - 6);
    scroll_bar.total = 5;
    scroll_bar.page = 4;
    scroll_bar.position = 0;
}

// The colours build on each other: hue gives hue_colour, and lightness turns that into
// light_colour. Draw paints the lightness bar from the first and the saturation bar from the
// second, so this must run after each change of entry.
void C_colour_scheme_screen::Recompute() {
    hue_colour = HueToColour(entry.hue, 256);
    light_colour = MixTowardWhite(hue_colour, entry.lightness, 256);
}

// Editing works on the copy in entry; the settings keep the old value until Store writes it back.
void C_colour_scheme_screen::LoadSlot(C_player_app& app) {
    entry = app.settings.colours[slot];
    Recompute();
}

// The settings are written before the theme is updated, because UpdateThemeColour receives only
// the slot number and not the new entry.
void C_colour_scheme_screen::Store(C_player_app& app) {
    Recompute();
    app.settings.colours[slot] = entry;
    app.UpdateThemeColour(slot);
}

// Returns a reference into entry, so callers can change the value in place and must then call
// Store. Row 0 has no value of its own and would fall through to saturation; callers pass rows 1
// to 3.
uint8_t& C_colour_scheme_screen::Value(int32_t row) {
    return row == 1 ? entry.hue : row == 2 ? entry.lightness : entry.saturation;
}

// This equals the width of the slider bars in Draw, xr - 2 * cw - x, so pen distance and pointer
// position agree. Change the two together. The minimum of 1 matters because ProcessInput divides
// by the result.
int32_t C_colour_scheme_screen::Track(const C_player_app& app) const {
    const int32_t cw = app.GetFontMetrics(app.normal_font).cell_width;
    const int32_t right = scroll_bar.visible ? scroll_bar.rect.x : app.screen_width;
    return std::max(1, right - 2 * cw - cw / 2 - panel.x);
}

void C_colour_scheme_screen::Draw(C_player_app& app, bool full) {
    C_display* d = app.GetDisplay();
    if (!d)
        return;
    const C_font_metrics& m = app.GetFontMetrics(app.normal_font);
    const int32_t cw = m.cell_width, ch = m.cell_height, lh = m.line_height, aw = m.average_width;
    const uint32_t t0 = app.GetThemeColour(COLOUR_BACKGROUND), t2 = app.GetThemeColour(COLOUR_PANELS);
    const uint32_t t3 = app.GetThemeColour(COLOUR_SELECTION);
    app.SetClipRect(C_rect(0, 0, app.screen_width, app.screen_height));
    d->SetClipRect(app.clip_rect);
    d->Clear(t0);
    app.DrawTitleBar(app.GetText(TXT_COLOUR_SCHEME));
    // Boxes are drawn this much larger on each side than the area they surround, so their borders
    // stay clear of the content. A margin of 7 gives 4.
    const int32_t o = margin * 10 / 16;
    app.DrawRoundBox(C_rect(panel.x - o, panel.y - o, panel.w + 2 * o, panel.h + 2 * o), t0, t2,
                     {t0, margin, radius});
    const int32_t x = panel.x;
    const int32_t xr = (scroll_bar.visible ? scroll_bar.rect.x : app.screen_width) - cw / 2;
    for (int32_t row = 0; row < kRows; row++) {
        const int32_t y = panel.y + row * 2 * lh;
        if (row == selected_row)
            app.DrawRoundBox(
                C_rect(x + ch / 4 - o, y + ch / 4 - o, xr + 2 * o - ch / 2 - x, 2 * lh + 2 * o - ch / 2), t2,
                t3, {ScaleColour(t3, 0x14000), margin, 1});
        else if (row > 0 && row != selected_row + 1)
            d->FillRect(C_rect(x + aw, y, xr - x - 3 * aw - aw, 1), ScaleColour(t2, 0xe000) | 0xff000000);
        app.PrintString(app.GetText(TXT_COLOUR_SLOT + row), x + 3 * cw / 4, y, app.normal_font, 0, 0);
        if (row == 0) {
            app.PrintString(app.GetText(TXT_COLOUR_BACKGROUND + slot), (x + xr) / 2, y + lh, app.normal_font,
                            TEXT_CENTRED, 0);
            const int32_t cy = y + lh + ch / 2;
            // An arrow appears only where the slot can still move: none on the left at slot 0,
            // none on the right at slot 4.
            if (slot > 0)
                if (const C_sprite_set::C_sprite* s = app.skin_sprites->GetSprite(43))
                    app.skin_sprites->Draw(x + cw + s->hot_x, cy - s->height / 2 + s->hot_y, 43);
            if (slot < 4)
                if (const C_sprite_set::C_sprite* s = app.skin_sprites->GetSprite(44))
                    app.skin_sprites->Draw(xr - s->width - cw + s->hot_x, cy - s->height / 2 + s->hot_y, 44);
            continue;
        }
        const C_rect bar(x + cw, y + lh, xr - 2 * cw - x, ch);
        app.DrawFrame(bar, 0x80000000, 0x80ffffff);
        const int32_t n = std::max(1, bar.w);
        // The bar is painted one column at a time, each in the colour its value would give. Hue
        // and lightness divide by n, so the last column stays just short of the full range;
        // saturation divides by n - 1 and reaches it.
        for (int32_t i = 0; i < bar.w; i++) {
            uint32_t c = row == 1   ? HueToColour(i, n)
                         : row == 2 ? MixTowardWhite(hue_colour, i, n)
                                    : ApplySaturation(light_colour, i, std::max(1, n - 1));
            d->FillRect(C_rect(bar.x + i, bar.y, 1, bar.h), c | 0xff000000);
        }
        // The pointer: an upward triangle whose apex sits on the value's column.
        const int32_t k = std::min(n * Value(row) / 256, n - 1);
        // The triangle is cw rows high and gains one pixel on each side per row. With n = 200 and
        // a value of 128 the apex is at column 100; with cw = 8 the last row runs from column 93
        // to 107. Black edges around a white inside keep it visible on any bar colour.
        const int32_t top = bar.y + bar.h - cw + 1;
        for (int32_t i = 0; i < cw; i++) {
            const bool last = i == cw - 1;
            for (int32_t px = k - i; px <= k + i; px++) {
                const bool edge = last || px == k - i || px == k + i;
                app.PutPixel(bar.x + px, top + i, edge ? 0xff000000 : 0xffffffff);
            }
        }
    }
    app.DrawScrollBar(&scroll_bar);
    app.DrawBottomBar();
    if (full)
        app.DrawSoftKeys(TXT_MENU, TXT_BACK, app.GetThemeColour(COLOUR_BARS));
    // The menu is drawn last so that it lies over the panel and the bars.
    if (menu)
        app.DrawMenu(menu.Get());
    app.present_pending = true;
}

void C_colour_scheme_screen::ProcessInput(C_player_app& app, C_input_state* input) {
    // Keeps the screen alive through the CloseScreen calls below, after which the function still
    // has to return through this object.
    C_smart_ptr<C_colour_scheme_screen> hold(this);
    bool changed = false;
    // While a menu is open it takes all the input; the sliders and keys further down see nothing
    // until it is gone.
    if (menu) {
        const int32_t choice = app.MenuInput(menu, input);
        if (choice == TXT_BACK) {
            app.CloseScreen();
            return;
        }
        if (choice == TXT_COLOUR_PRESETS) {
            C_smart_ptr<C_menu> sub;
            app.CreateMenu(sub, menu.Get());
            for (int k = 0; k < kNumColourPresets; k++) {
                Cstr_w name;
                name.Format(u"%") << kColourPresets[k].name;
                sub->AddTextItem(name);
            }
            // The submenu was created with the old menu as its parent, and now takes its place as
            // the one that receives input.
            menu = sub;
            app.LayoutMenu(menu.Get(), 0);
            Draw(app, true);
            return;
        }
        // Preset items come back as kMenuLabelCommand plus their index, so the third preset is
        // kMenuLabelCommand + 2. A preset affects all the slots, hence the loop, and entry must be
        // reloaded or the next edit would store the old colour again.
        if (choice >= kMenuLabelCommand && choice < kMenuLabelCommand + kNumColourPresets) {
            app.ApplyColourPreset(choice - kMenuLabelCommand);
            for (int i = 0; i < C_settings::kNumColours; i++)
                app.UpdateThemeColour(i);
            LoadSlot(app);
        }
        // Once the menu has closed, the whole screen is painted again to remove it.
        if (!menu)
            Draw(app, true);
        return;
    }
    bool redraw_keys = false;
    app.SoftKeysInput(input, redraw_keys);
    const int32_t cw = app.GetFontMetrics(app.normal_font).cell_width;
    const int32_t lh = app.GetFontMetrics(app.normal_font).line_height;
    if (input->pen_events & C_display::POINTER_UP) {
        dragged_row = -1;
    } else if ((input->pen_events & (C_display::POINTER_DOWN | C_display::POINTER_MOVE)) &&
               (dragged_row >= 0 || IsPenInRect(input, panel))) {
        const int32_t track = Track(app);
        // A press picks the row from its height in the panel: with a line height of 20, a press 50
        // pixels down gives 50 / 40 = 1, the hue.
        if (dragged_row < 0 && (input->pen_events & C_display::POINTER_DOWN)) {
            const int32_t i = (input->pen_y - panel.y) / (2 * lh);
            // A press on the slot row is turned into a left or right key, depending on the half it
            // hits, and the switch below changes the slot. Row 0 must be selected first, as that
            // case tests it.
            if (i == 0) {
                selected_row = 0;
                input->key =
                    input->pen_x < panel.x + panel.w / 2 ? C_display::KEY_LEFT : C_display::KEY_RIGHT;
                changed = true;
            } else if (i > 0 && i < kRows) {
                selected_row = dragged_row = i;
                // The drag starts from the pointer's present column, and the added move flag runs
                // the drag code in this same call, so the value jumps to the pen. With a track of
                // 200 and a value of 128 the pointer is at 100; a press at 150 adds 50 * 256 / 200
                // = 64 and gives 192.
                last_drag_x = panel.x + cw + Value(i) * track / 256;
                input->pen_events |= C_display::POINTER_MOVE;
                changed = true;
            }
        }
        // Later moves are measured from the previous pen position. A drag goes on outside the
        // panel until the pen is lifted, and stops at 0 and 255 on every slider, hue included.
        if (dragged_row > 0 && (input->pen_events & C_display::POINTER_MOVE)) {
            const int32_t delta = (input->pen_x - last_drag_x) * 256 / track;
            last_drag_x = input->pen_x;
            uint8_t& v = Value(dragged_row);
            const int32_t nv = std::clamp(int32_t(v) + delta, 0, 255);
            if (nv != v) {
                v = uint8_t(nv);
                Store(app);
                changed = true;
            }
        }
    }
    switch (input->key) {
    case 3:
    case 13:
    case 30:
    case 132:
        app.CreateMenu(menu, nullptr);
        menu->AddItem(TXT_COLOUR_PRESETS, C_menu_item::SUBMENU);
        menu->AddItem(NO_TEXT, C_menu_item::DISABLED);
        menu->AddItem(TXT_BACK);
        app.LayoutMenu(menu.Get(), 0);
        changed = true;
        break;
    case 4:
    case 27:
    case 31:
        app.CloseScreen();
        return;
    case C_display::KEY_LEFT:
    case C_display::KEY_RIGHT:
        // These keys change the slot only on row 0; on the slider rows the held-key code below
        // does the work. The slot stops at either end, whereas up and down wrap around the rows.
        if (selected_row == 0) {
            const int32_t next = std::clamp(slot + (input->key == C_display::KEY_LEFT ? -1 : 1), 0, 4);
            if (next != slot) {
                slot = next;
                LoadSlot(app);
            }
            changed = true;
        }
        break;
    case C_display::KEY_UP:
        selected_row = selected_row == 0 ? kRows - 1 : selected_row - 1;
        changed = true;
        break;
    case C_display::KEY_DOWN:
        selected_row = selected_row == kRows - 1 ? 0 : selected_row + 1;
        changed = true;
        break;
    default:
        break;
    }
    if (selected_row > 0) {
        const uint32_t held = input->held_keys;
        // Right counts up and left counts down, each with its own hold state, so steps from both
        // in one call offset each other.
        const int32_t steps =
            HoldRepeatSteps(hold_right, (held & C_display::HELD_RIGHT) != 0, input->elapsed, 50, 200, 10) -
            HoldRepeatSteps(hold_left, (held & C_display::HELD_LEFT) != 0, input->elapsed, 50, 200, 10);
        if (steps) {
            uint8_t& v = Value(selected_row);
            // Hue is a circle and wraps: 250 + 10 becomes 4, and 3 - 5 becomes 254. The second
            // modulo is needed because % keeps the sign of a negative number. Lightness and
            // saturation stop at their ends.
            const int32_t nv = selected_row == 1 ? ((int32_t(v) + steps) % 256 + 256) % 256
                                                 : std::clamp(int32_t(v) + steps, 0, 255);
            if (nv != v) {
                v = uint8_t(nv);
                Store(app);
                changed = true;
            }
        }
    }
    // A full redraw includes the soft keys, so they are painted separately only when nothing else
    // changed.
    if (changed)
        Draw(app, true);
    else if (redraw_keys)
        app.DrawSoftKeys(TXT_MENU, TXT_BACK, app.GetThemeColour(COLOUR_BARS));
}
