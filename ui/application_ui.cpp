// The UI application base: construction and destruction order, start-up of the display and the
// skin, the per-frame input, double taps, size changes, the network connection and its idle release.
#include "ui/application_ui.h"

#include <cstdlib>

#include "base/display/display.h"
#include "base/file/file_zip.h"
#include "base/platform/clock.h"

// Brings the interface up on a display, runs it frame by frame and takes it down again.
// InitOnDisplay sets the screen size, then loads skin, settings, fonts, texts and buttons; after
// that Tick gathers a frame's input, follows size changes and hands the input to the derived
// class. ChooseSkin serves both start-up and resizes. The traffic totals travel between settings
// and connection: GetNetConnection copies them in, IdleRelease and the destructor copy them back
// before the connection goes.
bool g_input_panel_allowed = true;

namespace {

bool g_input_panel_shown = false;

// The sprite description and the fonts that a screen of this size takes.
struct C_skin_choice {
    const char16_t* description;
    int32_t metrics_row, normal_font, small_font;
};

// The large skin is tested first, so 640 x 200 gets spr_hi.txt although its height is below 240. A
// 240 x 320 screen falls through to the last case.
C_skin_choice ChooseSkin(int32_t width, int32_t height) {
    if (width >= 480 || height >= 480)
        return {u"spr_hi.txt", 0, 0, 1};
    if (height < 240)
        return {u"spr.txt", 2, 1, 2};
    return {u"spr.txt", 2, 0, 1};
}

// Takes the choice's font rows and indices and loads its sprite description as the skin.
void UseSkin(C_application_ui& app, const C_skin_choice& skin, C_zip_archive* archive) {
    // Points into the shared table; CheckDisplaySize compares this address to see whether the row
    // changed.
    app.font_metrics = &kFontMetrics[skin.metrics_row];
    app.normal_font = skin.normal_font;
    app.small_font = skin.small_font;
    app.skin_sprites.Attach(CreateSpriteSet(app.GetDisplay()));
    app.skin_sprites->Load(skin.description, u"", OpenPackageFile, archive);
}

} // namespace

// The permission is read at the time of the call: changing g_input_panel_allowed later leaves the
// recorded state alone until the next call.
void ShowInputPanel(C_display*, bool show) {
    g_input_panel_shown = show && g_input_panel_allowed;
}

bool IsInputPanelShown() {
    return g_input_panel_shown;
}

C_application_ui::C_application_ui(platform::C_connection_manager* manager)
    : font_metrics(&kFontMetrics[0]), manager_(manager) {
    settings.SetDefaults();
}

C_application_ui::~C_application_ui() {
    // The live connection holds the newest totals, so they must be copied before SaveSettings
    // writes the file.
    if (net_connection) {
        settings.total_bytes_sent = net_connection->total_bytes_sent;
        settings.total_bytes_received = net_connection->total_bytes_received;
    }
    SaveSettings();
    text_buffer.clear();
    net_connection = nullptr;
    current_screen = nullptr;
    for (int i = 2; i >= 0; i--)
        fonts[i] = C_font_glyphs();
    button_sprites = nullptr;
    skin_sprites = nullptr;
    // Goes after the sprite sets, which were created on this display.
    display_ = nullptr;
}

bool C_application_ui::InitDisplayAndSkin(C_zip_archive* archive) {
    C_display* display = CreateDisplay(240, 320, 0x700);
    if (!display)
        FatalError("Cannot create the display");
    InitOnDisplay(display, archive);
    display->Release();
    return true;
}

bool C_application_ui::InitOnDisplay(C_display* display, C_zip_archive* archive) {
    display_ = display;
    display->SetKeepAlive(0);
    screen_width = display->GetWidth();
    screen_height = display->GetHeight();
    clip_rect = C_rect(0, 0, screen_width, screen_height);
    // Runs before LoadSettings, so nothing from the settings file shows in this first picture.
    display->Clear(GetThemeColour(COLOUR_BACKGROUND));
    display->Present(nullptr, 0);
    UseSkin(*this, ChooseSkin(screen_width, screen_height), archive);
    LoadSettings(archive);
    BuildFonts(archive);
    LoadTexts(archive);
    button_sprites.Attach(CreateSpriteSet(display));
    button_sprites->Load(u"buttons.txt", u"", OpenPackageFile, archive);
    LayoutSoftKeys();
    return true;
}

bool C_application_ui::LoadSettings(C_zip_archive*) {
    return LoadSettingsFile(settings, manager_.Get());
}

void C_application_ui::SaveSettings() {
    SaveSettingsFile(settings);
}

void C_application_ui::Tick() {
    C_display* display = GetDisplay();
    C_input_state input;
    input.elapsed = int32_t(display->GetTimeDeltaMax(0));
    input.held_keys = display->GetKeyBits();
    input.key = int32_t(display->PopKey(&input.repeat));
    input.pen_events = display->TakePointerEvents();
    display->GetPointerPos(input.pen_x, input.pen_y);
    if (input.pen_events & C_display::POINTER_DOWN) {
        uint32_t now = GetTickMs();
        // The unsigned difference survives a wrap of the tick counter: 0x10 - 0xfffffff0 is 32 ms.
        // Both axes must differ by less than 5 pixels, so 4 still counts and 5 does not.
        if (now - last_pen_down_ms < uint32_t(kDoubleTapMs) &&
            std::abs(last_pen_x - input.pen_x) < kDoubleTapDistance &&
            std::abs(last_pen_y - input.pen_y) < kDoubleTapDistance) {
            input.double_tap = true;
            now = 0; // a third tap starts a new pair
        }
        last_pen_down_ms = now;
        last_pen_x = input.pen_x;
        last_pen_y = input.pen_y;
    }
    // A request waits for the next tick, so of several made in between the last one wins.
    if (pending_input_panel != -1) {
        ShowInputPanel(display, pending_input_panel != 0);
        pending_input_panel = -1;
    }
    // Comes before ProcessInput so that the input meets a layout of the current size.
    CheckDisplaySize();
    ProcessInput(&input);
    IdleRelease(input.elapsed);
    // Comes last, so whatever ProcessInput drew and marked is shown in the same tick, with one
    // Present.
    if (present_pending) {
        display->Present(nullptr, 0);
        present_pending = false;
    }
}

void C_application_ui::IdleRelease(int32_t elapsed) {
    if (!net_connection || (settings.options & C_settings::OPT_KEEP_CONNECTION) || !current_screen)
        return;
    // These screens hold the count at zero, so leaving them starts a full waiting period.
    if (current_screen->id == SCREEN_DOWNLOAD || current_screen->id == SCREEN_WEB_SEARCH) {
        net_connection->idle_ms = 0;
        return;
    }
    const int32_t limit = settings.GetIdleLimitMs();
    // Added in 64 bits and capped, since a wrapped negative count would stay below the limit.
    net_connection->idle_ms =
        int32_t(std::min<int64_t>(int64_t(net_connection->idle_ms) + elapsed, INT32_MAX));
    if (net_connection->idle_ms >= limit) {
        // The totals reach the settings before the connection goes, so no traffic is lost.
        settings.total_bytes_sent = net_connection->total_bytes_sent;
        settings.total_bytes_received = net_connection->total_bytes_received;
        net_connection = nullptr;
    }
}

void C_application_ui::CheckDisplaySize() {
    C_display* display = GetDisplay();
    const int32_t w = display->GetWidth(), h = display->GetHeight();
    if (w == screen_width && h == screen_height)
        return;
    screen_width = w;
    screen_height = h;
    clip_rect = C_rect(0, 0, w, h);
    // The window can be resized across the size that picks the skin and the fonts (a side of 480):
    // the screen then takes the ones it would have been started with.
    const C_skin_choice skin = ChooseSkin(w, h);
    // The description needs no test of its own: row 0 goes with spr_hi.txt, row 2 with spr.txt.
    // Turning 240 x 320 into 320 x 240 changes nothing here and just lays out again.
    if (&kFontMetrics[skin.metrics_row] != font_metrics || skin.normal_font != normal_font ||
        skin.small_font != small_font) {
        C_zip_archive* archive = OpenDataArchive();
        UseSkin(*this, skin, archive);
        BuildFonts(archive);
        OnFontsChanged(archive);
        if (archive)
            archive->Release();
    }
    // The height is the first argument. Layout has to follow the font change, and the redraw has
    // to follow the layout.
    Relayout(h, w);
    Redraw(true);
}

// Creates the connection on first use and again after an idle release. The smart pointer keeps
// ownership, so callers should not hold the result across ticks.
C_net_connection* C_application_ui::GetNetConnection() {
    if (!net_connection) {
        Cstr_w name(settings.connection_name);
        if (manager_)
            net_connection.Attach(CreateNetConnection(name, GetNetTimeoutMs(), manager_.Get()));
        else
            net_connection.Attach(CreateNetConnection(name, GetNetTimeoutMs()));
        net_connection->total_bytes_sent = settings.total_bytes_sent;
        net_connection->total_bytes_received = settings.total_bytes_received;
    }
    return net_connection.Get();
}
