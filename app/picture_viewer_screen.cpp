// The picture viewer: loading with progress, zoom steps, panning and drawing.
#include "app/picture_viewer_screen.h"

#include <algorithm>
#include <string>

#include "app/player_app.h"
#include "app/screen_table.h"
#include "base/display/display.h"
#include "net/text/file_name.h"
#include "text_ids.h"
#include "ui/font.h"
#include "ui/theme_colour.h"

namespace {

constexpr int32_t kZoomStep = 6554; // 0.10
constexpr int32_t kOne = 0x10000;

// Looks at the top screen alone, so input and drawing reach the viewer only while nothing lies
// over it. The cast relies on the id belonging to this class.
C_picture_viewer_screen* Current(C_player_app& app) {
    C_screen* s = app.current_screen.Get();
    return s && s->id == SCREEN_PICTURE_VIEWER ? static_cast<C_picture_viewer_screen*>(s) : nullptr;
}

// The bars follow the pan (their position is minus the pan).
void SyncBars(C_picture_viewer_screen& s) {
    // The shift rounds down, so a pan of -10.5 pixels gives bar position 11.
    s.horizontal_bar.position = -(s.pan_x.Raw() >> 16);
    s.vertical_bar.position = -(s.pan_y.Raw() >> 16);
}

// Along an axis on which the picture is larger than the clip the pan stays within
// [clip - picture, 0]; on the other axes it does not move.
void MovePan(C_picture_viewer_screen& s, int64_t dx_raw, int64_t dy_raw) {
    if (!s.picture)
        return;
    const int32_t w = s.picture->GetWidth(), h = s.picture->GetHeight();
    // With a clip of 200 and a picture of 500 the pan stays between -300 and 0. The sum is made in
    // 64 bits, so a long step is clamped before it is cut to 32. A smaller picture keeps the
    // centring pan from LoadPicture.
    if (w > s.clip.w)
        s.pan_x = C_fixed::FromRaw(
            int32_t(std::clamp<int64_t>(s.pan_x.Raw() + dx_raw, int64_t(s.clip.w - w) << 16, 0)));
    if (h > s.clip.h)
        s.pan_y = C_fixed::FromRaw(
            int32_t(std::clamp<int64_t>(s.pan_y.Raw() + dy_raw, int64_t(s.clip.h - h) << 16, 0)));
    SyncBars(s);
}

// Loading draws a progress box over the screen, so both outcomes have to redraw. A failed load
// leaves no picture, and then everything is drawn again.
void Reload(C_player_app& app, C_picture_viewer_screen& s) {
    if (C_picture_viewer_screen::LoadPicture(app, s))
        C_picture_viewer_screen::Draw(app, s, true);
    else
        app.Redraw(true);
}

void OpenMenu(C_player_app& app, C_picture_viewer_screen& s) {
    app.CreateMenu(s.menu, nullptr);
    // The menu greys out what the toolbar greys out: bit 1 is full size, 2 fit, 4 zoom in and 8
    // zoom out. The text ids double as the commands that ZoomCommand gets back.
    const uint32_t mask = s.ToolbarMask();
    auto flags = [&](uint32_t bit) { return mask & bit ? 0u : uint32_t(C_menu_item::DISABLED); };
    s.menu->AddItem(58, flags(1), u"[Ctrl+G]", 17);
    s.menu->AddItem(57, flags(2), u"[Ctrl+F]", 16);
    s.menu->AddItem(59, flags(4), u"[Ctrl+I]", 18);
    s.menu->AddItem(60, flags(8), u"[Ctrl+O]", 19);
    s.menu->AddItem(NO_TEXT);
    s.menu->AddItem(83);
    app.LayoutMenu(s.menu.Get(), 0);
}

// Acts on a zoom command (menu, toolbar or keys); true when the screen is gone.
bool ZoomCommand(C_player_app& app, C_picture_viewer_screen& s, int32_t command) {
    // Fit and full size reload the picture themselves, while ZoomIn and ZoomOut merely change the
    // scale and need Reload after them. A code that is no command, such as a menu without a
    // choice, does nothing.
    switch (command) {
    case 57:
        C_picture_viewer_screen::ZoomToFit(app, s);
        break;
    case 58:
        C_picture_viewer_screen::ZoomToFull(app, s);
        break;
    case 59:
        if (C_picture_viewer_screen::ZoomIn(s))
            Reload(app, s);
        break;
    case 60:
        if (C_picture_viewer_screen::ZoomOut(s))
            Reload(app, s);
        break;
    case 82:
    case 83:
        C_picture_viewer_screen::Close(app);
        // Tells the caller to stop at once, since the screen is no longer on the stack.
        return true;
    default:
        return false;
    }
    return false;
}

void EntryInput(C_player_app& app, C_input_state* input) {
    if (C_picture_viewer_screen* s = Current(app))
        C_picture_viewer_screen::ProcessInput(app, *s, input);
}

void EntryDraw(C_player_app& app, bool) {
    if (C_picture_viewer_screen* s = Current(app))
        C_picture_viewer_screen::Draw(app, *s, true);
}

E_layout_next EntryLayout(C_player_app& app) {
    // Unlike Current, this walks down the stack, because a viewer covered by another screen must
    // follow a new screen size too.
    for (C_screen* sc = app.current_screen.Get(); sc; sc = sc->parent.Get())
        if (sc->id == SCREEN_PICTURE_VIEWER) {
            C_picture_viewer_screen::Layout(app, *static_cast<C_picture_viewer_screen*>(sc));
            break;
        }
    return LAYOUT_GO_ON_WITH_PARENT;
}

} // namespace

uint32_t C_picture_viewer_screen::ToolbarMask() const {
    // At a fit scale of 1 the picture already shows at its own size, so there is nothing to zoom.
    if (fit_scale.Raw() >= kOne)
        return 0;
    uint32_t mask = 15;
    // At full size 15 - 5 = 10 leaves fit and zoom out; in fit mode, zoom 0, 15 - 10 = 5 leaves
    // full size and zoom in. Both cannot hold at once, so the subtractions never overlap.
    if (zoom.Raw() >= kOne)
        mask -= 5;
    if (zoom.Raw() == 0)
        mask -= 10;
    return mask;
}

int32_t C_picture_viewer_screen::ZoomPercent() const {
    if (!picture)
        return 0;
    int32_t own_w = 0, own_h = 0;
    picture->GetOriginalSize(own_w, own_h);
    if (own_w <= 0)
        return 0;
    // Worked out from the loaded width, because zoom is 0 in fit mode and says nothing about the
    // scale. Half the own width is added to round: 335 of 1000 gives 34000 / 1000 = 34.
    return int32_t((int64_t(picture->GetWidth()) * 100 + own_w / 2) / own_w);
}

bool C_picture_viewer_screen::Open(C_player_app& app, const Cstr_w& path, const Cstr_w& caption,
                                   uint32_t offset) {
    // A lower-case copy for the test of the extension, changing A to Z alone. The file itself is
    // opened by the path as given.
    std::u16string lower(path.Text() ? path.Text() : u"", path.Length());
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
    const E_file_kind kind = GetFileKind(GetPathExtension(lower.c_str()));
    // An audio file is accepted only with an offset, which LoadPicture passes on as the place of
    // the picture inside it.
    if (kind != FILE_KIND_PICTURE && !(kind == FILE_KIND_AUDIO && offset != 0))
        return false;
    C_picture_viewer_screen* s = new C_picture_viewer_screen(app.current_screen.Get());
    s->path = path;
    s->caption = caption;
    s->offset = offset;
    app.SetScreen(s);
    // Gives up the reference the object was created with. From here the screen stack keeps it
    // alive, so s must not be used after CloseScreen.
    s->Release();
    // Has to come before LoadPicture, which reads the view and the thickness of the bars. There is
    // no picture yet, so this call does not load one.
    Layout(app, *s);
    if (!LoadPicture(app, *s)) {
        app.CloseScreen();
        return false;
    }
    int32_t own_w = 0, own_h = 0;
    s->picture->GetOriginalSize(own_w, own_h);
    // A picture 1200 wide loaded at 300 gives 0x4000, a quarter. It is capped at 1, and own_w is
    // above 0 because LoadPicture refuses anything else.
    s->fit_scale =
        C_fixed::FromRaw(int32_t(std::min<int64_t>(int64_t(s->picture->GetWidth()) * kOne / own_w, kOne)));
    Draw(app, *s, true);
    return true;
}

void C_picture_viewer_screen::Layout(C_player_app& app, C_picture_viewer_screen& s) {
    const int32_t W = app.screen_width, H = app.screen_height;
    const int32_t L = app.GetFontMetrics(app.normal_font).line_height;
    C_rect& view = s.doc.view;
    // One text line is left free above for the caption and one below for the soft keys. The height
    // is kept at 1 or more on a tiny screen.
    view = C_rect(1, L, W - 2, std::max(H - 2 * L - 2, 1));
    const int32_t t = std::max(W / 35, 3);
    s.vertical_bar.rect = C_rect(view.x + view.w - t, view.y + 3, t, view.h - 6);
    s.horizontal_bar.rect = C_rect(view.x + 4, view.y + view.h - t, view.w - t - 9, t);
    // The size of a fitted picture and the need for bars depend on the view, so an open picture is
    // loaded again.
    if (s.picture && !LoadPicture(app, s))
        s.picture = nullptr;
}

bool C_picture_viewer_screen::LoadPicture(C_player_app& app, C_picture_viewer_screen& s) {
    C_image* img = CreateImage(app.GetDisplay());
    // The old picture is let go before the new one is loaded, so this screen does not hold both.
    // After the Release the screen's reference alone keeps img alive, so img must not be touched
    // once s.picture is cleared.
    s.picture = img;
    img->Release();
    C_progress_target progress;
    app.DrawProgressBox(40, nullptr, progress, 100);
    const C_rect& view = s.doc.view;
    const bool fit = s.zoom.Raw() == 0;
    // Zoom 0 asks for a picture within the view at a scale of at most 1. Otherwise the zoom sets
    // the scale, and 10000 is just a wide bound.
    const int32_t result =
        img->Load(s.path, fit ? view.w : 10000, fit ? view.h : 10000, fit ? C_fixed(1) : s.zoom,
                  ImageLoadProgress, &progress, nullptr, nullptr, s.offset);
    int32_t own_w = 0, own_h = 0;
    img->GetOriginalSize(own_w, own_h);
    if (result != C_image::LOAD_OK || img->GetWidth() <= 0 || img->GetHeight() <= 0 || own_w <= 0) {
        // An empty picture is a failure too: there is nothing to scale or show.
        s.picture = nullptr;
        if (result == C_image::LOAD_NO_MEMORY)
            app.ShowError(61, Cstr_w(app.GetText(70)));
        return false;
    }
    const int32_t w = img->GetWidth(), h = img->GetHeight();
    s.clip = view;
    s.vertical_bar.visible = s.horizontal_bar.visible = false;
    // A bar takes room from the other axis, so the order matters. With a view of 200 x 100, bars 5
    // thick and a picture of 210 x 98, the height fits at first. The width needs a bar, which cuts
    // the clip height to 91, and 98 then needs the vertical bar too, leaving a clip of 191 x 91.
    if (h > s.clip.h) {
        s.vertical_bar.visible = true;
        s.clip.w -= s.vertical_bar.rect.w + 4;
    }
    if (w > s.clip.w) {
        s.horizontal_bar.visible = true;
        s.clip.h -= s.horizontal_bar.rect.h + 4;
        if (h > s.clip.h && !s.vertical_bar.visible) {
            s.vertical_bar.visible = true;
            s.clip.w -= s.vertical_bar.rect.w + 4;
        }
    }
    // Centres the picture: a clip of 200 and a width of 500 give -150, the middle of the range
    // MovePan allows, and a smaller picture gets a positive margin. Each load, and so each zoom
    // step, returns to the centre.
    s.pan_x = C_fixed((s.clip.w - w) / 2);
    s.pan_y = C_fixed((s.clip.h - h) / 2);
    s.horizontal_bar.total = w;
    s.horizontal_bar.page = s.clip.w;
    s.vertical_bar.total = h;
    s.vertical_bar.page = s.clip.h;
    SyncBars(s);
    return true;
}

bool C_picture_viewer_screen::ZoomIn(C_picture_viewer_screen& s) {
    if (!s.picture || s.zoom.Raw() >= kOne)
        return false;
    // Fit mode stores 0, so the first step starts from the scale actually shown: 0.25 becomes
    // 0.35. The last step is shortened to end exactly at 1.
    int32_t z = s.zoom.Raw() ? s.zoom.Raw() : s.fit_scale.Raw();
    z = std::min(z + kZoomStep, kOne);
    s.zoom = C_fixed::FromRaw(z);
    return true;
}

bool C_picture_viewer_screen::ZoomOut(C_picture_viewer_screen& s) {
    if (!s.picture || s.zoom.Raw() == 0)
        return false;
    const int32_t z = s.zoom.Raw() - kZoomStep;
    // A step that reaches the fit scale or passes it switches back to fit mode: with a fit of
    // 0.25, 0.35 goes to 0 and not to 0.25.
    s.zoom = C_fixed::FromRaw(z > s.fit_scale.Raw() ? z : 0);
    return true;
}

bool C_picture_viewer_screen::ZoomToFit(C_player_app& app, C_picture_viewer_screen& s) {
    if (s.zoom.Raw() == 0)
        return false;
    s.zoom = C_fixed(0);
    Reload(app, s);
    return true;
}

bool C_picture_viewer_screen::ZoomToFull(C_player_app& app, C_picture_viewer_screen& s) {
    // A picture that fits at its own size is refused, because fit mode already shows it in full.
    if (s.zoom.Raw() == kOne || s.fit_scale.Raw() >= kOne)
        return false;
    s.zoom = C_fixed(1);
    Reload(app, s);
    return true;
}

void C_picture_viewer_screen::Close(C_player_app& app) {
    app.CloseScreen();
}

void C_picture_viewer_screen::Draw(C_player_app& app, C_picture_viewer_screen& s, bool soft_keys) {
    C_display* d = app.GetDisplay();
    if (!d)
        return;
    const C_rect& view = s.doc.view;
    const int32_t W = app.screen_width;
    const C_font_metrics& m = app.GetFontMetrics(app.normal_font);
    d->FillRect(C_rect(0, 0, W, view.y), app.GetThemeColour(COLOUR_BARS));
    app.FillBackgroundBelow(view.y + view.h);
    if (s.picture) {
        const std::string percent = std::to_string(s.ZoomPercent()) + "%";
        const int32_t pw = app.GetTextWidth(percent.c_str(), false, 0, app.normal_font, 0);
        app.PrintTextRight(percent.c_str(), W - m.average_width - pw, 1, app.normal_font, 0, pw);
        // The caption gets what the percentage leaves, less three average characters for the
        // margins and the gap.
        app.PrintString(s.caption, m.average_width, 1, app.normal_font, 0, 0,
                        -std::max(W - 3 * m.average_width - pw, 1));
    }
    // Filled before the picture, so the margins around a smaller one and the strips beside the
    // bars are black.
    d->FillRect(view, 0xff000000);
    if (s.picture) {
        // Keeps a panned picture off the bars and the frame. The clip must be widened again before
        // the bars are drawn, as they lie outside it.
        app.SetClip(s.clip);
        s.picture->Draw(s.clip.x + (s.pan_x.Raw() >> 16), s.clip.y + (s.pan_y.Raw() >> 16));
        app.SetClip(C_rect(0, 0, app.screen_width, app.screen_height));
        if (s.vertical_bar.visible)
            app.DrawScrollBar(&s.vertical_bar);
        if (s.horizontal_bar.visible)
            app.DrawScrollBar(&s.horizontal_bar);
    }
    app.DrawFrame(view, app.GetThemeColour(COLOUR_GREY_2), app.GetThemeColour(COLOUR_WHITE_2));
    if (soft_keys) {
        app.DrawSoftKeys(85, 83, app.GetThemeColour(COLOUR_BARS));
        // In the order of the mask bits and of kButtonCommands in ProcessInput; the three must
        // change together.
        const int32_t icons[4] = {17, 16, 18, 19};
        app.DrawToolbar(icons, s.ToolbarMask());
    }
    // Drawn last, so the menu lies over the picture and the toolbar.
    if (s.menu)
        app.DrawMenu(s.menu.Get());
    app.present_pending = true;
}

void C_picture_viewer_screen::ProcessInput(C_player_app& app, C_picture_viewer_screen& s,
                                           C_input_state* input) {
    // Closing takes the screen off the stack, so this reference keeps s valid until the function
    // returns.
    C_smart_ptr<C_screen> hold(&s);
    // An open menu takes the whole input, so no key or pen event also pans the picture beneath it.
    if (s.menu) {
        const int32_t choice = app.MenuInput(s.menu, input);
        if (ZoomCommand(app, s, choice))
            return;
        // MenuInput can clear s.menu. The viewer is then redrawn to wipe the menu away, provided
        // it is still the top screen.
        if (!s.menu && app.current_screen.Get() == &s)
            Draw(app, s, true);
        return;
    }
    bool redraw = false;
    // The result is not needed: a pressed soft key arrives through input->key in the switch below.
    app.SoftKeysInput(input, redraw);
    static constexpr int32_t kButtonCommands[4] = {58, 57, 59, 60};
    const int32_t button = app.ToolbarInput(input, redraw, s.ToolbarMask());
    if (button >= 0 && button < 4) {
        ZoomCommand(app, s, kButtonCommands[button]);
        return;
    }
    const bool control = (input->held_keys & C_display::HELD_CONTROL) != 0;
    switch (input->key) {
    case C_display::KEY_SOFT_LEFT:
    case 30:
    case 132:
        OpenMenu(app, s);
        Draw(app, s, true);
        return;
    case C_display::KEY_SOFT_RIGHT:
    case 27:
    case C_display::KEY_ESCAPE:
        Close(app);
        return;
    case 'f':
    case 'g':
    case 'i':
    case 'o':
        // Without Ctrl these letters are no commands, and the input goes on to the panning below.
        if (control) {
            const int32_t command = input->key == 'f'   ? 57
                                    : input->key == 'g' ? 58
                                    : input->key == 'i' ? 59
                                                        : 60;
            ZoomCommand(app, s, command);
            return;
        }
        break;
    default:
        break;
    }
    if (!s.picture)
        return;
    const C_fixed before_x = s.pan_x, before_y = s.pan_y;
    // Keys: elapsed x 0.20 pixels a frame.
    const int64_t step = int64_t(input->elapsed) * 13107;
    const uint32_t held = input->held_keys;
    int64_t dx = 0, dy = 0;
    // Up moves the picture down to show what lies above. Opposite keys held together cancel out.
    if (held & C_display::HELD_UP)
        dy += step;
    if (held & C_display::HELD_DOWN)
        dy -= step;
    if (held & C_display::HELD_LEFT)
        dx += step;
    if (held & C_display::HELD_RIGHT)
        dx -= step;
    if (dx || dy)
        MovePan(s, dx, dy);
    bool bar_moved = false;
    if (s.vertical_bar.visible && ScrollBarInput(&s.vertical_bar, input) == 2) {
        s.pan_y = C_fixed(-s.vertical_bar.position);
        bar_moved = true;
    }
    if (s.horizontal_bar.visible && ScrollBarInput(&s.horizontal_bar, input) == 2) {
        s.pan_x = C_fixed(-s.horizontal_bar.position);
        bar_moved = true;
    }
    if (bar_moved) {
        // A step of zero changes nothing by itself but clamps the new pan and brings the bars back
        // in line with it.
        MovePan(s, 0, 0);
    } else {
        const uint32_t ev = input->pen_events;
        // A drag has to begin on the picture but may go on outside it. A pen that moved a bar in
        // this call is not looked at here.
        if ((ev & C_display::POINTER_DOWN) && IsPenInRect(input, s.clip)) {
            s.dragging_picture = true;
            s.last_pen_x = input->pen_x;
            s.last_pen_y = input->pen_y;
        } else if (s.dragging_picture && (ev & C_display::POINTER_MOVE)) {
            MovePan(s, int64_t(input->pen_x - s.last_pen_x) << 16,
                    int64_t(input->pen_y - s.last_pen_y) << 16);
            // Stored for each move, even when the pan has stopped at an edge, so turning back
            // moves the picture at once.
            s.last_pen_x = input->pen_x;
            s.last_pen_y = input->pen_y;
        }
        if (ev & C_display::POINTER_UP)
            s.dragging_picture = false;
    }
    if (s.picture->IsAnimated() && s.picture->NextFrame(uint32_t(input->elapsed)))
        redraw = true;
    // Raw values are compared, so a pan of less than a pixel redraws too. Without a change nothing
    // is drawn.
    if (redraw || s.pan_x.Raw() != before_x.Raw() || s.pan_y.Raw() != before_y.Raw())
        Draw(app, s, true);
}

void RegisterPictureViewerScreen() {
    RegisterScreenEntry(SCREEN_PICTURE_VIEWER, {EntryInput, EntryDraw, EntryLayout, false});
}
