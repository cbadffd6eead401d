// The download screen: its box over the parent screen, one download step per frame, the error boxes,
// and the hand-over of the arrived file to the update screen.
#include "app/download_screen.h"

#include "app/player_app.h"
#include "app/screen_table.h"
#include "app/update_screen.h"
#include "base/display/display.h"
#include "text_ids.h"
#include "ui/draw.h"

namespace {

constexpr uint32_t kBandColour = 0xff8080e0;

C_download_screen* Current(C_player_app& app) {
    C_screen* s = app.current_screen.Get();
    return s && s->id == SCREEN_DOWNLOAD ? static_cast<C_download_screen*>(s) : nullptr;
}

// Back to the parent, then an error box over it: the URL as message only when the screen has no
// name.
void FailTo(C_player_app& app, C_download_screen& screen, int32_t title) {
    C_smart_ptr<C_screen> keep(&screen);
    app.SetScreen(screen.parent.Get());
    if (C_screen* parent = screen.parent.Get(); parent && parent->id == SCREEN_UPDATE_CHECK)
        AbandonUpdateRequest(*static_cast<C_update_screen*>(parent));
    Cstr_w message;
    if (!screen.name.Length())
        message.AssignOtherWidth(screen.url.Text());
    app.ShowError(title, message);
}

void Input(C_player_app& app, C_input_state* input) {
    if (C_download_screen* s = Current(app))
        C_download_screen::ProcessInput(app, *s, input);
}

void DrawEntry(C_player_app& app, bool) {
    if (C_download_screen* s = Current(app))
        C_download_screen::Draw(app, *s);
}

E_layout_next LayoutEntry(C_player_app& app) {
    // The walk reaches this screen also when a box is open over it.
    for (C_screen* s = app.current_screen.Get(); s; s = s->parent.Get())
        if (s->id == SCREEN_DOWNLOAD) {
            C_download_screen::Layout(app, *static_cast<C_download_screen*>(s));
            break;
        }
    return LAYOUT_GO_ON_WITH_PARENT;
}

} // namespace

void C_download_screen::Start(C_player_app& app, const Cstr_c& url, const Cstr_w& name, int32_t title,
                              uint32_t limit) {
    C_smart_ptr<C_download_screen> screen;
    screen.Attach(new C_download_screen(app.current_screen.Get()));
    screen->url = url;
    screen->name = name;
    screen->title = title;
    screen->download.max_body_bytes = limit;
    screen->download.Start(url.Text(), Cstr_w());
    app.SetScreen(screen.Get());
    Layout(app, *screen);
    Draw(app, *screen);
}

void C_download_screen::Layout(C_player_app&, C_download_screen& screen) {
    screen.full_redraw = true;
    screen.traffic_background = nullptr;
}

void C_download_screen::Draw(C_player_app& app, C_download_screen& screen) {
    const C_font_metrics& m = app.GetFontMetrics(app.normal_font);
    const int32_t a = m.average_width, lh = m.line_height;
    C_rect& box = screen.box;
    box.x = 2 * a;
    box.w = app.screen_width - 4 * a;
    box.h = 4 * lh;
    box.y = (app.screen_height - box.h) / 2;
    if (screen.full_redraw) {
        screen.full_redraw = false;
        app.DrawParentScreen(&screen);
        app.DrawPanel(box, app.GetThemeColour(COLOUR_LIGHT_GREY), kBandColour);
        app.DrawShadow(box);
        app.PrintBoxTitle(box, app.GetText(screen.title));
        const int32_t x = box.x + a / 2, y = box.y + 3 * lh / 2;
        if (screen.name.Length())
            app.PrintString(screen.name, x, y, app.small_font, 0, 0, -(box.w - a));
        else
            app.PrintTextRight(screen.url.Text(), x, y, app.small_font, 0, box.w - a);
        app.DrawSoftKeys(NO_TEXT, TXT_CANCEL, app.GetThemeColour(COLOUR_GREY));
    }
    C_progress_bar bar;
    bar.rect = C_rect(box.x + a, box.y + 5 * lh / 2, box.w - 2 * a, lh);
    bar.total = screen.download.body_progress.maximum;
    bar.value = screen.download.body_progress.value;
    app.DrawProgressBar(bar, 0, true, 0);
    app.DrawTrafficBox(screen.traffic_background, true);
    app.present_pending = true;
}

void C_download_screen::ProcessInput(C_player_app& app, C_download_screen& screen, C_input_state* input) {
    // Closing drops the current screen's reference; the screen goes at the end of this call, and
    // with it the download and any unfinished file.
    C_smart_ptr<C_screen> keep(&screen);
    bool redraw = false;
    app.SoftKeysInput(input, redraw);
    switch (input->key) {
    case C_display::KEY_SOFT_RIGHT:
    case 27:
    case C_display::KEY_ESCAPE:
        if (C_screen* parent = screen.parent.Get(); parent && parent->id == SCREEN_UPDATE_CHECK)
            AbandonUpdateRequest(*static_cast<C_update_screen*>(parent));
        app.CloseScreen();
        return;
    default:
        break;
    }
    bool changed = false;
    switch (screen.download.Tick(app, changed)) {
    case HTTP_RESULT_RUNNING:
        if (changed || redraw)
            Draw(app, screen);
        return;
    case HTTP_RESULT_CLIENT_ERROR:
        FailTo(app, screen, TXT_HTTP_ERROR);
        return;
    case HTTP_RESULT_FAILED:
    // Idle before completion: a 5xx or a redirect that could not be followed.
    case HTTP_RESULT_IDLE:
        FailTo(app, screen, TXT_DOWNLOAD_FAILED);
        return;
    case HTTP_RESULT_COMPLETE:
        break;
    }
    C_screen* parent = screen.parent.Get();
    if (!parent || parent->id != SCREEN_UPDATE_CHECK) {
        // Only the update screen's files are handed on, and those are checked there: anything
        // else is deleted with the screen, never given to the shell.
        app.SetScreen(parent);
        Cstr_w message;
        message.AssignOtherWidth(screen.url.Text());
        app.ShowError(TXT_CANNOT_OPEN, message);
        return;
    }
    const Cstr_w name = screen.download.file.TakeName();
    Cstr_w full;
    MakeFullPath(name, full);
    if (!full.Length()) {
        DeleteFileOrValue(name);
        FailTo(app, screen, TXT_DOWNLOAD_FAILED);
        return;
    }
    app.SetScreen(parent);
    ParseUpdateList(app, *static_cast<C_update_screen*>(parent), full, input->held_keys);
    if (app.current_screen.Get() == parent)
        app.Redraw(true);
}

void RegisterDownloadScreen() {
    RegisterScreenEntry(SCREEN_DOWNLOAD, {Input, DrawEntry, LayoutEntry, true});
}
