// The About screen: the logo, name and version, the hidden network-log switch (three taps on a
// small square, or the keys 7 0 9) and the sound driver's parameters on key 4.
#include "app/about_screen.h"

#include <algorithm>

#include "app/player_app.h"
#include "app/screen_dispatch.h"
#include "app/screen_table.h"
#include "app/version.h"
#include "base/display/display.h"
#include "base/file/file_zip.h"
#include "base/file/zip_archive.h"
#include "text_ids.h"
#include "ui/image/image.h"

namespace {

constexpr int32_t kLogoMaximum = 10000;
constexpr uint32_t kInfoTitleColour = 0xFF4040FF;

// Only the text box is set here. The walk then goes on to the parent, because this screen does not
// end it.
E_layout_next LayoutEntry(C_player_app& app) {
    if (C_about_screen* s = OpenScreenOf<C_about_screen>(app))
        s->Layout(app);
    return LAYOUT_GO_ON_WITH_PARENT;
}

} // namespace

C_about_screen::~C_about_screen() = default;

void RegisterAboutScreen() {
    RegisterScreenEntry(SCREEN_ABOUT, {ScreenInputEntry<C_about_screen>, ScreenDrawEntry<C_about_screen>, LayoutEntry, false});
}

// The screen is made current first, and Layout has to run before Draw, which takes its whole
// geometry from text_box.
void C_about_screen::Open(C_player_app& app) {
    C_smart_ptr<C_about_screen> s;
    s.Attach(new C_about_screen(app.current_screen.Get()));
    s->title = u"Tuneloft";
    s->logo.Attach(CreateImage(app.GetDisplay()));
    C_zip_archive* package = app.OpenDataArchive();
    // A picture that fails to load, or loads with no width, is dropped. Draw then leaves out the
    // logo and its shadow and starts the name that much higher. The archive is released afterwards
    // in either case.
    if (s->logo->Load(Cstr_w(u"logo.jpg"), kLogoMaximum, kLogoMaximum, C_fixed(1), nullptr, nullptr,
                      OpenPackageFile, package, 0) != C_image::LOAD_OK ||
        s->logo->GetWidth() <= 0)
        s->logo = nullptr;
    package->Release();
    app.SetScreen(s.Get());
    s->Layout(app);
    s->Draw(app, true);
}

// The box starts below the title strip and leaves one and a half line heights free at the bottom.
// With a screen height of 320, a cell height of 16 and a line height of 20, y is 25 and h is 320 -
// 25 - 30 = 265.
void C_about_screen::Layout(C_player_app& app) {
    const C_font_metrics& m = app.GetFontMetrics(app.normal_font);
    text_box.x = 3;
    text_box.y = m.cell_height + 9;
    text_box.w = app.screen_width - 6;
    text_box.h = app.screen_height - text_box.y - 3 * m.line_height / 2;
}

// Worked out from text_box on each call, so it follows every new layout. It lies 7 pixels below
// the line where Draw starts the logo, and Draw paints nothing to mark it. On a screen 240 wide it
// covers columns 112 to 121.
C_rect C_about_screen::SecretSquare(const C_player_app& app) const {
    const int32_t L = app.GetFontMetrics(app.normal_font).line_height;
    return C_rect(app.screen_width / 2 - 8, text_box.y + L / 2 + 7, 10, 10);
}

void C_about_screen::Draw(C_player_app& app, bool) {
    C_display* d = app.GetDisplay();
    if (!d)
        return;
    const int32_t W = app.screen_width, H = app.screen_height;
    const int32_t L = app.GetFontMetrics(app.normal_font).line_height;
    const int32_t SL = app.GetFontMetrics(app.small_font).line_height;
    app.SetClipRect(C_rect(0, 0, W, H));
    d->FillRect(C_rect(0, 0, W, text_box.y), app.GetThemeColour(COLOUR_BARS));
    Cstr_w heading;
    heading.Format(u"% %") << app.GetText(TXT_ABOUT) << title;
    app.DrawTitle(Cstr_w(heading.Text()).Text(), app.GetThemeColour(COLOUR_BARS));
    d->FillRect(text_box, app.GetThemeColour(COLOUR_BACKGROUND));
    app.DrawFrame(text_box, app.GetThemeColour(COLOUR_GREY_2), app.GetThemeColour(COLOUR_WHITE_2));
    // From here y is the running top of the next item; each block below advances it by its own
    // height.
    int32_t y = text_box.y + L / 2;
    if (logo) {
        const C_rect r((W - logo->GetWidth()) / 2, y, logo->GetWidth(), logo->GetHeight());
        app.DrawShadow(r);
        logo->Draw(r.x, r.y);
        y += r.h;
    }
    y += L / 2;
    Cstr_w name;
    name.Format(u"% %.#02%") << title << int(VERSION_MAJOR) << int(VERSION_MINOR);
    app.PrintString(Cstr_w(name.Text()), W / 2, y, app.normal_font, TEXT_CENTRED | TEXT_BOLD, 0);
    y += L;
    for (int32_t id : {TXT_ABOUT_LINE_1, TXT_ABOUT_LINE_2}) {
        app.PrintText(app.GetText(id), true, W / 2, y, 0, app.small_font, TEXT_CENTRED, 0, -(W - 10));
        y += SL;
    }
    app.FillBackgroundBelow(text_box.y + text_box.h + 1);
    app.DrawSoftKeys(NO_TEXT, TXT_BACK, app.GetThemeColour(COLOUR_BARS));
    app.present_pending = true;
}

void C_about_screen::ProcessInput(C_player_app& app, C_input_state* input) {
    // CloseScreen can drop the last other reference to this screen, so this one keeps the object
    // alive until the function returns.
    C_smart_ptr<C_screen> keep(this);
    bool redraw = false;
    app.SoftKeysInput(input, redraw);
    // A press that arrives together with a key is left to the switch below and neither advances
    // nor resets the sequence.
    if ((input->pen_events & C_display::POINTER_DOWN) && !input->key) {
        if (IsPenInRect(input, SecretSquare(app))) {
            // Taps and digits share step. The first tap makes it 1, the second 2, and the third
            // finds 2, flips the switch and closes the screen. A press anywhere else starts the
            // count again.
            if (step == 2) {
                step = 0;
                app.net_log = !app.net_log;
                app.CloseScreen();
                return;
            }
            ++step;
        } else {
            step = 0;
        }
    }
    switch (input->key) {
    case C_display::KEY_SOFT_LEFT:
    case C_display::KEY_SOFT_RIGHT:
    case 27:
    case C_display::KEY_ESCAPE:
        app.CloseScreen();
        return;
    // Each digit acts only at its own step: 7 takes 0 to 1, 0 takes 1 to 2, and 9 fires at 2.
    // Other keys leave step as it is, so 7 4 0 9 still completes the sequence.
    case '7':
        if (step == 0)
            step = 1;
        break;
    case '0':
        if (step == 1)
            step = 2;
        break;
    case '9':
        if (step == 2) {
            step = 0;
            app.net_log = !app.net_log;
            app.CloseScreen();
            return;
        }
        break;
    // The device pointer is null when there is no sound device, and the box then says so instead
    // of showing numbers. Returning here skips the redraw below, so Draw does not paint over the
    // message.
    case '4': {
        C_sound_device* device = app.playback.sound_device.Get();
        Cstr_w text;
        if (device)
            text.Format(u"Sound driver parameters:\nFrequency: %\nChannels: %")
                << unsigned(device->GetSampleRate()) << unsigned(device->GetNumChannels());
        else
            text = u"Sound not playing";
        app.ShowMessage(TXT_SOUND_INFO, Cstr_w(text.Text()), kInfoTitleColour, NO_ICON);
        return;
    }
    default:
        break;
    }
    if (redraw)
        Draw(app, true);
}
