// The equalizer screen: ten sliders, the preset and link-mode lines, and their menus. The levels
// change only through the preset and level functions shared with the main menu.
#include "app/equalizer_screen.h"

#include "app/equalizer_presets.h"
#include "app/open_screen.h"
#include "app/screen_table.h"
#include "base/core/int_helpers.h"
#include "text_ids.h"
#include "ui/draw.h"
#include "ui/theme_colour.h"

namespace {

constexpr int32_t kBands = C_settings::kNumEqBands;
constexpr int32_t kMinLevel = -8, kMaxLevel = 8;
constexpr uint32_t kTickColour = 0x40000000;
constexpr uint32_t kTrackDark = 0x80000000, kTrackLight = 0x80ffffff;
constexpr uint32_t kSelectionFrame = 0x40ff0000;
constexpr uint32_t kSelectedKnob = 0xffc00000;
constexpr uint32_t kScale1_5 = 0x18000, kScale0_5 = 0x8000;

// A damaged settings file may hold any byte; the screen works on -8..+8.
void ClampStoredLevels(C_settings& s) {
    for (int8_t& level : s.eq_levels)
        level = Clamp<int8_t>(level, int8_t(kMinLevel), int8_t(kMaxLevel));
}

// The arrow keys in the order they are tested.
constexpr uint32_t kArrows[] = {C_display::HELD_LEFT, C_display::HELD_RIGHT, C_display::HELD_UP,
                                C_display::HELD_DOWN};

// The knob is a raised block: light and dark edges outside, then the same two shades swapped
// inside, set in by a quarter of the height. A 9 pixel high knob gets an inset of 2 and an inner
// frame 5 high.
void DrawKnob(C_player_app& app, const C_rect& knob, uint32_t colour) {
    const uint32_t light = ScaleColour(colour, kScale1_5), dark = ScaleColour(colour, kScale0_5);
    C_display* d = app.GetDisplay();
    app.DrawFrame(knob, light, dark);
    d->FillRect(C_rect(knob.x + 1, knob.y + 1, knob.w - 2, knob.h - 2), colour);
    const int32_t inset = std::max(knob.h / 4, 1);
    const C_rect inner(knob.x + inset, knob.y + inset, knob.w - 2 * inset, knob.h - 2 * inset);
    if (inner.w > 0 && inner.h > 0)
        app.DrawFrame(inner, dark, light);
}

} // namespace

void C_equalizer_screen::Register() {
    RegisterScreenEntry(SCREEN_EQUALIZER,
                        MakeScreenEntry<C_equalizer_screen, SCREEN_EQUALIZER, LAYOUT_STOP>());
}

void C_equalizer_screen::Relayout(C_player_app& app) {
    menu = nullptr;
    menu_kind = MENU_NONE;
    Layout(app);
}

void C_equalizer_screen::Open(C_player_app& app) {
    C_smart_ptr<C_equalizer_screen> s;
    s.Attach(new C_equalizer_screen(app.current_screen.Get()));
    s->selected_band = Clamp<int32_t>(app.selected_eq_band, 0, kBands - 1);
    ClampStoredLevels(app.settings);
    app.SetScreen(s.Get());
    s->Layout(app);
    s->Draw(app);
}

void C_equalizer_screen::DropMenu(C_player_app& app) {
    if (auto* s = FindOpenScreen<C_equalizer_screen>(app, SCREEN_EQUALIZER)) {
        // With preview at 0 or more the player is sounding a preset that was not stored, so the
        // stored levels are sent again before the menu goes.
        if (s->menu && s->preview >= 0)
            PreviewEqualizerPreset(app.settings, -1, app.playback.GetPlayer());
        s->menu = nullptr;
        s->menu_kind = MENU_NONE;
        s->preview = -1;
    }
}

void C_equalizer_screen::Layout(C_player_app& app) {
    const C_font_metrics& n = app.GetFontMetrics(app.normal_font);
    const C_font_metrics& sm = app.GetFontMetrics(app.small_font);
    const int32_t W = app.screen_width, H = app.screen_height;
    // Sliders take 7/16 of the height under the title, made odd so that one pixel row is the exact
    // middle. With a height of 320 and a cell height of 16 that is 295 * 7 / 16 = 129.
    slider_height = ((H - (n.cell_height + 9)) * 7 / 16) | 1;
    band_area = C_rect(n.cell_width, n.cell_width + n.cell_height + 9, W - 2 * n.cell_width,
                       sm.line_height + sm.cell_width + slider_height);
    corner = W / 128;
    box_margin = corner * 4;
    info_box =
        C_rect(n.cell_width, band_area.y + band_area.h + n.line_height, band_area.w, 2 * n.line_height);
    // Ten sliders have nine gaps between them, with three small cells kept free on either side;
    // half of the division's remainder goes to the left. A band area 300 wide with 6 pixel cells
    // leaves 264, so spacing is 29 and 1 extra pixel shifts first_x.
    const int32_t free_width = band_area.w - 6 * sm.cell_width;
    spacing = free_width / 9;
    first_x = n.cell_width + (free_width % 9) / 2 + 3 * sm.cell_width;
    // ((Hs - 2) - 0.5) / 16 in 16.16.
    level_step = int32_t(((int64_t(slider_height - 2) << 16) - 0x8000) / 16);
    track_top = band_area.y + sm.cell_width / 2;
}

int32_t C_equalizer_screen::PenLevel(int32_t y) const {
    if (slider_height <= 0)
        return 0;
    // The track splits into 17 zones, one per level, and the division truncates toward zero. For a
    // height of 129, the top row gives 8, 64 rows down gives -8 + 8 = 0, and 128 rows down gives
    // -16 + 8 = -8; a pen beyond either end is clamped.
    return Clamp<int32_t>((track_top - y) * 17 / slider_height + 8, kMinLevel, kMaxLevel);
}

void C_equalizer_screen::Draw(C_player_app& app) {
    C_display* d = app.GetDisplay();
    if (!d)
        return;
    const C_font_metrics& sm = app.GetFontMetrics(app.small_font);
    const C_font_metrics& n = app.GetFontMetrics(app.normal_font);
    C_settings& st = app.settings;
    ClampStoredLevels(st);
    d->Clear(app.GetThemeColour(COLOUR_BACKGROUND));
    app.DrawTitle(app.GetText(TXT_EQUALIZER_PRESETS), app.GetThemeColour(COLOUR_BARS));

    const int32_t grow = box_margin * 10 / 16;
    const uint32_t panel = app.GetThemeColour(COLOUR_PANELS);
    const C_round_border border{ScaleColour(panel, 0xC000), corner, 1};
    auto round_box = [&](const C_rect& r) {
        app.DrawRoundBox(C_rect(r.x - grow, r.y - grow, r.w + 2 * grow, r.h + 2 * grow),
                         app.GetThemeColour(COLOUR_BACKGROUND), panel, border);
    };
    round_box(band_area);

    const int32_t e = (spacing * 3 / 4) & ~1, half = e / 2;
    const int32_t knob_h = (slider_height / 16) | 1;
    const uint32_t text_colour = app.GetThemeColour(COLOUR_BLACK);
    for (int32_t i = 0; i < kBands; i++) {
        const int32_t x = first_x + i * spacing, y = track_top;
        for (int32_t ty : {y + 1, y + slider_height / 2, y + slider_height - 2})
            d->DrawLine(x - half, ty, x + half, ty, kTickColour);
        app.DrawFrame(C_rect(x, y, 0, slider_height), kTrackDark, kTrackLight);
        const bool selected = i == selected_band;
        if (selected)
            app.DrawFrame(C_rect(x - half - 1, y - 2, e + 2, slider_height + 4), kSelectionFrame,
                          kSelectionFrame);
        // Level 8 puts the knob's centre on the top tick, and lower levels move it down in 16.16
        // steps; the 64-bit product is shifted back to whole pixels. With a height of 129, level 0
        // gives 63 and so the middle tick at y + 64.
        const int32_t centre = y + 1 + int32_t((int64_t(8 - st.eq_levels[i]) * level_step) >> 16);
        DrawKnob(app, C_rect(x - (half + 1) / 2, centre - knob_h / 2, half + 1, knob_h),
                 selected ? kSelectedKnob : app.GetThemeColour(COLOUR_SCROLL_BAR));
        Cstr_w number;
        number << int(i + 1);
        app.PrintString(number, x, y + slider_height + 1, app.small_font, TEXT_CENTRED, text_colour);
    }

    round_box(info_box);
    const uint8_t shown = ShownEqualizerPreset(st.eq_preset);
    Cstr_w lines[2];
    lines[0] << app.GetText(TXT_PRESET) << u": ";
    // The custom value 255 has no row in the preset table, so it must be caught before the name
    // lookup.
    if (shown == kCustomEqualizerPreset)
        lines[0] << app.GetText(TXT_CUSTOM_PRESET);
    else
        lines[0] << kEqualizerPresets[shown].name;
    // The text is found by adding the mode to TXT_LINK_NONE, so the three ids have to stay
    // consecutive; a stored mode outside 0 to 2 shows as the nearest one.
    lines[1] << app.GetText(TXT_LINK_BANDS) << u": "
             << app.GetText(TXT_LINK_NONE + Clamp<int32_t>(st.eq_link_mode, 0, 2));
    for (int32_t k = 0; k < 2; k++) {
        const int32_t shift = k == highlighted_line ? 1 : 0;
        app.PrintString(lines[k], info_box.x + sm.cell_width + shift, info_box.y + k * n.line_height + shift,
                        app.normal_font, 0, text_colour, -(info_box.w - 2 * sm.cell_width));
    }

    app.DrawSoftKeys(TXT_MENU, TXT_BACK, app.GetThemeColour(COLOUR_BARS));
    if (menu)
        app.DrawMenu(menu.Get());
    app.present_pending = true;
}

namespace {

void OpenPresetMenu(C_player_app& app, C_equalizer_screen& s) {
    app.CreateMenu(s.menu, nullptr);
    const uint8_t shown = ShownEqualizerPreset(app.settings.eq_preset);
    for (int32_t i = 0; i < kNumEqualizerPresets; i++)
        s.menu->AddTextItem(Cstr_w(kEqualizerPresets[i].name),
                            i == shown ? uint32_t(C_menu_item::CHECKED) : 0u);
    s.menu_kind = C_equalizer_screen::MENU_PRESETS;
    // With -1 here the next pass through ProcessInput sees a changed selection and sounds the
    // starting row. A custom preset checks no row and starts on row 0.
    s.preview = -1;
    app.LayoutMenu(s.menu.Get(), shown == kCustomEqualizerPreset ? 0 : shown);
}

void OpenLinkMenu(C_player_app& app, C_equalizer_screen& s) {
    app.CreateMenu(s.menu, nullptr);
    static const char16_t* const kHints[] = {u"[3]", u"[6]", u"[9]"};
    for (int32_t m = 0; m < 3; m++)
        s.menu->AddItem(TXT_LINK_NONE + m,
                        m == app.settings.eq_link_mode ? uint32_t(C_menu_item::CHECKED) : 0u, kHints[m]);
    s.menu_kind = C_equalizer_screen::MENU_LINK;
    app.LayoutMenu(s.menu.Get(), Clamp<int32_t>(app.settings.eq_link_mode, 0, 2));
}

void OpenScreenMenu(C_player_app& app, C_equalizer_screen& s) {
    app.CreateMenu(s.menu, nullptr);
    s.menu->AddItem(TXT_PRESET, C_menu_item::SUBMENU);
    s.menu->AddItem(TXT_LINK_BANDS, C_menu_item::SUBMENU);
    s.menu->AddItem(NO_TEXT, C_menu_item::DISABLED);
    s.menu->AddItem(TXT_BACK);
    s.menu_kind = C_equalizer_screen::MENU_SCREEN;
    app.LayoutMenu(s.menu.Get(), 0);
}

void CloseScreen(C_player_app& app, C_equalizer_screen& s) {
    // The band is kept in the app because Open starts the next screen from it.
    app.selected_eq_band = s.selected_band;
    app.CloseScreen();
}

} // namespace

void C_equalizer_screen::ProcessInput(C_player_app& app, C_input_state* input) {
    C_settings& st = app.settings;
    C_audio_player* player = app.playback.GetPlayer();
    if (menu) {
        // The kind is saved first, since MenuInput can close the menu and a choice can replace it,
        // and the code below has to know which menu the input belonged to.
        const E_menu kind = menu_kind;
        const int32_t choice = app.MenuInput(menu, input);
        if (kind == MENU_PRESETS && menu) {
            // The item under the selection sounds while the menu is open.
            const int32_t sel = menu->selected;
            if (sel != preview) {
                preview = sel;
                PreviewEqualizerPreset(st, sel, player);
            }
        }
        if (!menu)
            menu_kind = MENU_NONE;
        bool chosen = false;
        if (choice >= 0) {
            // Preset rows carry no text id; their choice comes back as kMenuLabelCommand plus the
            // row, so plus 3 is Rock.
            if (kind == MENU_PRESETS && choice >= kMenuLabelCommand &&
                choice < kMenuLabelCommand + kNumEqualizerPresets) {
                ChooseEqualizerPreset(st, choice - kMenuLabelCommand, player);
                chosen = true;
            } else if (kind == MENU_LINK && choice >= TXT_LINK_NONE && choice <= TXT_LINK_NONE + 2) {
                st.eq_link_mode = choice - TXT_LINK_NONE;
            } else if (kind == MENU_SCREEN) {
                if (choice == TXT_PRESET) {
                    OpenPresetMenu(app, *this);
                } else if (choice == TXT_LINK_BANDS) {
                    OpenLinkMenu(app, *this);
                } else if (choice == TXT_BACK) {
                    // Closing returns without a Draw, as this screen would otherwise paint itself
                    // over the one that follows.
                    menu = nullptr;
                    CloseScreen(app, *this);
                    return;
                }
            }
        }
        if (kind == MENU_PRESETS && menu_kind != MENU_PRESETS) {
            // Closed without a choice while a preview sounded: the stored levels again.
            if (!chosen && preview >= 0)
                PreviewEqualizerPreset(st, -1, player);
            preview = -1;
        }
        Draw(app);
        return;
    }

    bool redraw = false;
    if (app.SoftKeysInput(input, redraw)) {
        // A released soft key comes back as key 3 or 4.
    } else if (const uint32_t ev = input->pen_events) {
        const int32_t lh = app.GetFontMetrics(app.normal_font).line_height;
        const int32_t line = IsPenInRect(input, info_box) && lh > 0 ? (input->pen_y - info_box.y) / lh : -1;
        const bool down = ev & C_display::POINTER_DOWN, move = ev & C_display::POINTER_MOVE;
        // A press that began on a text line cannot grab a slider, and the test for dragged_band
        // further down keeps the reverse from happening.
        if ((down || move) && pressed_line < 0) {
            // The pen area starts half a gap left of the first slider, so each slider sits in the
            // middle of its own column. With first_x 30 and spacing 29 it starts at 16, and a pen
            // at x 60 gives 44 / 29 = band 1.
            const C_rect bands(first_x - spacing / 2, track_top, 10 * spacing, slider_height);
            if (spacing > 0 && IsPenInRect(input, bands)) {
                const int32_t band = std::min((input->pen_x - bands.x) / spacing, kBands - 1);
                if (band != dragged_band) {
                    dragged_band = selected_band = band;
                    redraw = true;
                }
            }
        }
        if (down && line >= 0 && line < 2 && dragged_band < 0) {
            pressed_line = highlighted_line = line;
            redraw = true;
        }
        if ((down || move) && dragged_band >= 0) {
            if (SetEqualizerLevel(st, dragged_band, PenLevel(input->pen_y), player))
                redraw = true;
        }
        if (move && pressed_line >= 0) {
            const int32_t h = line == pressed_line ? line : -1;
            redraw |= h != highlighted_line;
            highlighted_line = h;
        }
        if (ev & C_display::POINTER_UP) {
            // A line counts as clicked when the pen lifts on the same line it went down on.
            const int32_t released = pressed_line >= 0 && line == pressed_line ? line : -1;
            dragged_band = pressed_line = highlighted_line = -1;
            redraw = true;
            if (released == 0)
                OpenPresetMenu(app, *this);
            else if (released == 1)
                OpenLinkMenu(app, *this);
        }
    }

    // Held arrows: at once, after 200 ms, then every 30 ms.
    uint32_t held = 0;
    // With several arrows held the first in kArrows wins, so left beats right, up and down.
    for (uint32_t bit : kArrows)
        if (input->held_keys & bit) {
            held = bit;
            break;
        }
    bool step = false;
    if (!held) {
        repeat_key = 0;
    } else if (held != repeat_key) {
        repeat_key = held;
        repeat_countdown = kRepeatFirstMs;
        step = true;
    } else {
        repeat_countdown -= input->elapsed;
        if (repeat_countdown <= 0) {
            // Adding the interval keeps the overshoot, so the average pace holds: 10 ms left and
            // 25 elapsed gives -15, then 15. After a long frame the sum is still not positive, and
            // the countdown restarts at 30 with one step rather than a burst.
            repeat_countdown += kRepeatNextMs;
            if (repeat_countdown <= 0)
                repeat_countdown = kRepeatNextMs;
            step = true;
        }
    }
    if (step) {
        switch (held) {
        case C_display::HELD_LEFT:
            selected_band = std::max(selected_band - 1, 0);
            break;
        case C_display::HELD_RIGHT:
            selected_band = std::min(selected_band + 1, kBands - 1);
            break;
        default: {
            const int32_t level = st.eq_levels[selected_band] + (held == C_display::HELD_UP ? 1 : -1);
            SetEqualizerLevel(st, selected_band, Clamp<int32_t>(level, kMinLevel, kMaxLevel), player);
            break;
        }
        }
        redraw = true;
    }

    if (IsBackKey(input->key)) {
        CloseScreen(app, *this);
        return;
    }
    if (IsMenuKey(input->key)) {
        OpenScreenMenu(app, *this);
        redraw = true;
    }
    switch (input->key) {
    case '1':
    case '4':
    case '7':
        SetEqualizerLevel(st, selected_band, input->key == '1' ? 8 : input->key == '4' ? 0 : -8, player);
        redraw = true;
        break;
    case '3':
    case '6':
    case '9':
        // Keys 3, 6 and 9 lie 0, 3 and 6 above '3', which gives link modes 0, 1 and 2. The levels
        // stay as they are until a band next moves.
        st.eq_link_mode = (input->key - '3') / 3;
        redraw = true;
        break;
    default:
        break;
    }
    if (redraw)
        Draw(app);
}
