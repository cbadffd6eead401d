// The sleep timer screen: layout with its picture, drawing, the menu and the minute keys.
#include "app/sleep_screen.h"

#include <algorithm>

#include "app/player_app.h"
#include "app/screen_dispatch.h"
#include "app/screen_table.h"
#include "base/display/display.h"
#include "base/file/file_zip.h"
#include "base/file/zip_archive.h"
#include "text_ids.h"
#include "ui/image/image.h"
#include "ui/menu.h"

namespace {

// Lets the user pick the sleep minutes and start or cancel the timer held in
// app.playback.sleep_time: milliseconds when positive, -1 for the end of the playlist, 0 when off.
// Layout computes the rectangles that Draw paints and ProcessInput tests for pen hits, so it has
// to run first. ProcessInput changes the stored minutes or the timer and then redraws. Draw notes
// the second it showed, which lets ProcessInput repaint when the countdown reaches another one.
constexpr int32_t kLeftArrowSprite = 43, kRightArrowSprite = 44;
const char16_t* const kPictureNames[2] = {u"sleep.jpg", u"sleep_m.jpg"};

E_layout_next LayoutEntry(C_player_app& app) {
    if (C_sleep_screen* s = OpenScreenOf<C_sleep_screen>(app)) {
        // Dropped first because Layout leaves the pictures alone when the new size has no room for
        // them.
        s->pictures[0] = s->pictures[1] = nullptr;
        s->menu = nullptr;
        s->Layout(app);
    }
    // The screen is created without a parent, so the walk has nowhere further to go.
    return LAYOUT_STOP;
}

} // namespace

C_sleep_screen::~C_sleep_screen() = default;

void RegisterSleepScreen() {
    RegisterScreenEntry(SCREEN_SLEEP_TIMER, {ScreenInputEntry<C_sleep_screen>, ScreenDrawEntry<C_sleep_screen>, LayoutEntry, false});
}

int32_t C_sleep_screen::Minutes(const C_player_app& app) {
    return std::min<int32_t>(app.settings.sleep_minutes, kMaxMinutes);
}

void C_sleep_screen::Open(C_player_app& app) {
    C_smart_ptr<C_sleep_screen> s;
    s.Attach(new C_sleep_screen);
    app.SetScreen(s.Get());
    s->Layout(app);
    s->Draw(app, true);
}

void C_sleep_screen::Layout(C_player_app& app) {
    const C_font_metrics& m = app.GetFontMetrics(app.normal_font);
    const int32_t W = app.screen_width, H = app.screen_height, c = m.cell_width, L = m.line_height;
    const int32_t s = std::min(W, H);
    // With a 240x320 screen, cell width 8 and line height 16, the box is 208x24 at (16, 240).
    box = C_rect(2 * c, H - 5 * L, W - 4 * c, 3 * L / 2);
    corner = s / 32;
    // Below 128 pixels the division gives 0, so the border is held at one pixel.
    border = std::max(s / 128, 1);
    const int32_t top = m.cell_height + c + 8, bottom = box.y - 2 * L;
    const int32_t max_w = W - 2 * c, max_h = (H - 7 * L) - top;
    // Stays empty when there is no room or a picture fails to load.
    picture_rect = C_rect();
    if (max_w > 0 && max_h > 0) {
        C_zip_archive* package = app.OpenDataArchive();
        bool ok = true;
        for (int i = 0; i < 2; i++) {
            pictures[i].Attach(CreateImage(app.GetDisplay()));
            // Once one load fails, the next is skipped, since the pair is useless without both.
            ok = ok && pictures[i]->Load(kPictureNames[i], max_w, max_h, C_fixed(1), nullptr, nullptr,
                                         OpenPackageFile, package, 0) == C_image::LOAD_OK;
        }
        package->Release();
        if (!ok) {
            pictures[0] = pictures[1] = nullptr;
        } else {
            const int32_t w = pictures[0]->GetWidth(), h = pictures[0]->GetHeight();
            // Centred between top and bottom: with top 30, bottom 208 and a picture 100 high, y is
            // 30 + 78 / 2 = 69. The max keeps a negative gap from moving it above top.
            picture_rect = C_rect((W - w) / 2, top + std::max(bottom - top - h, 0) / 2, w, h);
        }
    }
    if (menu)
        app.LayoutMenu(menu.Get(), menu->selected);
}

void C_sleep_screen::Draw(C_player_app& app, bool) {
    C_display* d = app.GetDisplay();
    if (!d)
        return;
    const C_font_metrics& m = app.GetFontMetrics(app.normal_font);
    const int32_t W = app.screen_width, H = app.screen_height, c = m.cell_width, L = m.line_height;
    const uint32_t background = app.GetThemeColour(COLOUR_BACKGROUND);
    app.SetClipRect(C_rect(0, 0, W, H));
    d->Clear(background);
    app.DrawTitle(app.GetText(TXT_SLEEP_TIMER), app.GetThemeColour(COLOUR_BARS));
    if (pictures[0] && pictures[1])
        app.BlitImageAlpha(pictures[0].Get(), pictures[1].Get(), picture_rect.x, picture_rect.y, nullptr);
    app.PrintText(app.GetText(TXT_SLEEP_AFTER), true, 2 * c, box.y - 3 * L / 2, 0, app.normal_font, 0, 0);
    app.DrawRoundBox(box, background, app.GetThemeColour(COLOUR_SELECTION),
                     {ScaleColour(app.GetThemeColour(COLOUR_SELECTION), 0x8000), corner, border});
    const int32_t minutes = Minutes(app);
    Cstr_w value;
    if (minutes > 0)
        value.Format(u"% %") << int(minutes) << app.GetText(TXT_MINUTES);
    else
        value = app.GetText(TXT_END_OF_PLAYLIST);
    const int32_t text_y = box.y + (box.h - L) / 2;
    app.PrintString(Cstr_w(value.Text()), W / 2, text_y, app.normal_font, TEXT_CENTRED | TEXT_BOLD, 0);
    for (int side = 0; side < 2; side++) {
        // No arrow at a limit: the left one is missing at 0 minutes, the right one at 60.
        if (minutes == (side ? kMaxMinutes : 0))
            continue;
        const int32_t n = side ? kRightArrowSprite : kLeftArrowSprite;
        const C_sprite_set::C_sprite* s = app.skin_sprites->GetSprite(n);
        const int32_t x = side ? box.x + box.w - c / 2 - s->width : box.x + c / 2;
        app.skin_sprites->Draw(x, box.y + (box.h - s->height) / 2, n);
    }
    const int32_t remaining = app.playback.sleep_time;
    if (remaining) {
        Cstr_w line;
        if (remaining < 0) {
            line.Format(u"% %") << app.GetText(TXT_TIME_LEFT) << app.GetText(TXT_END_OF_PLAYLIST);
        } else {
            // 125000 ms gives 125 seconds, shown as 2:05.
            const int32_t seconds = remaining / 1000;
            line.Format(u"% %:#02%") << app.GetText(TXT_TIME_LEFT) << int(seconds / 60) << int(seconds % 60);
        }
        app.PrintString(Cstr_w(line.Text()), W / 2, box.y + box.h + L / 2, app.normal_font, TEXT_CENTRED,
                        ScaleColour(background, 0x8000) & 0xffffff);
    }
    // -1 stands for no running countdown, both when the timer is off and when it waits for the end
    // of the playlist.
    shown_second = remaining > 0 ? remaining / 1000 : -1;
    // The right key is labelled only while a timer is set, matching the test in ProcessInput.
    app.DrawSoftKeys(TXT_MENU, remaining ? TXT_BACK : NO_TEXT, app.GetThemeColour(COLOUR_BARS));
    if (menu)
        app.DrawMenu(menu.Get());
    app.present_pending = true;
}

void C_sleep_screen::ProcessInput(C_player_app& app, C_input_state* input) {
    // Closing the screen may drop the last other reference, so this one keeps the object alive
    // until the method returns.
    C_smart_ptr<C_screen> keep(this);
    int32_t& remaining = app.playback.sleep_time;
    if (menu) {
        // Holds the menu as it was before MenuInput, so that a closed or replaced menu can be
        // noticed below.
        C_smart_ptr<C_menu> open = menu;
        const int32_t choice = app.MenuInput(menu, input);
        switch (choice) {
        case TXT_BACK:
            menu = nullptr;
            app.CloseScreen();
            return;
        case TXT_START:
            menu = nullptr;
            // 15 minutes become 900000 ms; 0 minutes become -1, the end of the playlist.
            remaining = Minutes(app) ? Minutes(app) * 60000 : -1;
            app.CloseScreen();
            app.ApplyVolume();
            return;
        case TXT_CANCEL_TIMER:
            menu = nullptr;
            // Unlike a start, cancelling keeps the screen open; the redraw removes the time line
            // and the right key's label.
            remaining = 0;
            app.ApplyVolume();
            Draw(app, true);
            return;
        default:
            if (choice > 0 || menu.Get() != open.Get())
                Draw(app, true);
            return;
        }
    }
    bool redraw = false;
    app.SoftKeysInput(input, redraw);
    // A press on the box acts as an arrow key, split at its middle: for a box at x 16 and 208
    // wide, x 119 is left and 120 is right. A key already set takes precedence.
    if ((input->pen_events & C_display::POINTER_DOWN) && !input->key && IsPenInRect(input, box))
        input->key = input->pen_x < box.x + box.w / 2 ? C_display::KEY_LEFT : C_display::KEY_RIGHT;
    switch (input->key) {
    case C_display::KEY_SOFT_LEFT:
    case '\r':
    case 30:
    case 132:
        app.CreateMenu(menu, nullptr);
        menu->AddItem(TXT_START);
        menu->AddItem(TXT_CANCEL_TIMER, remaining ? 0u : uint32_t(C_menu_item::DISABLED));
        menu->AddItem(NO_TEXT);
        menu->AddItem(TXT_BACK);
        app.LayoutMenu(menu.Get(), 0);
        redraw = true;
        break;
    case C_display::KEY_SOFT_RIGHT:
    case 27:
        // Without a timer these keys do nothing; the screen is then left through the menu.
        if (remaining) {
            app.CloseScreen();
            return;
        }
        break;
    case C_display::KEY_LEFT:
    case C_display::KEY_RIGHT: {
        const int32_t before = Minutes(app);
        const int32_t after =
            std::clamp(before + (input->key == C_display::KEY_RIGHT ? 1 : -1), 0, kMaxMinutes);
        // At a limit nothing changes, so nothing is saved or redrawn. A running countdown keeps
        // its time; the new minutes count from the next start.
        if (after != before) {
            app.settings.sleep_minutes = uint8_t(after);
            app.SaveSettings();
            redraw = true;
        }
        break;
    }
    default:
        break;
    }
    // Repaints once the whole second differs from the drawn one, as when 125000 falls to 124999.
    if (remaining > 0 && remaining / 1000 != shown_second)
        redraw = true;
    if (redraw)
        Draw(app, true);
}
