// The main screen: its layout, its drawing by redraw bits, the title line and its scrolling, the
// track information refresh, the album art, and the drawing routines other screens share (title
// and bottom bands, progress bar, volume wedge, visualiser).
#include <algorithm>
#include <memory>
#include <string>

#include "app/picture_viewer_screen.h"
#include "app/player_app.h"
#include "audio/radio/net_stream_player.h"
#include "base/file/file.h"
#include "base/file/file_zip.h"
#include "base/file/zip_archive.h"
#include "base/platform/host_path.h"
#include "text_ids.h"
#include "ui/image/image.h"

namespace {

// Factor for the recessed parts: applied to the panel colour, it gives the fill behind the time
// and the volume wedge, the grooves under the text lines and the inside of the progress bar.
constexpr uint32_t kDim = 0xc000;

uint32_t Scale(uint32_t colour, uint32_t factor) {
    return ScaleColour(colour, factor);
}

// The text after the last '\' of a path.
Cstr_w FileNameOf(const Cstr_w& path) {
    const char16_t* t = path.Text();
    const char16_t* start = t;
    for (const char16_t* p = t; *p; p++)
        if (*p == u'\\')
            start = p + 1;
    // Without a '\' start still points at the first character, so the whole path is returned; a
    // path that ends in '\' gives an empty name.
    return Cstr_w(start);
}

// The index of the last '\' of a path, or -1.
int32_t LastSeparator(const Cstr_w& path) {
    int32_t last = -1;
    for (int32_t i = 0; i < int32_t(path.Length()); i++)
        if (path.Text()[i] == u'\\')
            last = i;
    // The result can be passed to Left() to cut off the file name. Callers test for -1 first, or
    // add 1 so that -1 becomes the start of the text.
    return last;
}

// Tests by opening, so a file that exists but cannot be opened counts as absent.
bool FileOpens(const Cstr_w& path) {
    C_file f;
    return f.Open(path);
}

// The file's name as it is on disk when the file layer's case-insensitive match finds it.
bool FindOnDisk(Cstr_w& path) {
    // The device path becomes a host path for the search, and the match is turned back into a
    // device path. The caller's path is replaced only after that result has been opened, so a
    // failure at any step leaves it as it was.
    std::string found;
    if (!platform::FindPathIgnoringCase(platform::DevicePathToHost(path.Text()), found))
        return false;
    const std::u16string device = platform::HostPathToDevice(found);
    if (device.empty())
        return false;
    Cstr_w on_disk(device.c_str());
    if (!FileOpens(on_disk))
        return false;
    path = on_disk;
    return true;
}

// Builds a new string and changes neither argument. b must not be null, which is why callers pass
// Text() of a string or a literal.
Cstr_w Concat(const Cstr_w& a, const char16_t* b) {
    return Cstr_w((std::u16string(a.Text()) + b).c_str());
}

} // namespace

// Minutes do not roll over into hours: 125 seconds is written as 2 and 5, and 3725 seconds as 62
// and 5.
void FormatMinSec(uint32_t seconds, Cstr_w& out) {
    out.Format(u"%:#02%") << unsigned(seconds / 60) << unsigned(seconds % 60);
}

// Replaces the characters that cannot stand in a file name with '_', so "AC/DC" becomes "AC_DC".
// The separator '\' is one of them, so this must be given a bare name and not a path.
void SanitizeFileName(Cstr_w& name) {
    // The block may be shared with the tags it came from: only a copy of its own is changed.
    const unsigned n = name.Length();
    // An empty name has no character 0 to ask for; t stays null and the loop does not run.
    char16_t* t = n ? name.CharAtWritable(0) : nullptr;
    for (unsigned i = 0; i < n; i++)
        if (std::char_traits<char16_t>::find(u"\"*/:<>?\\|", 9, t[i]))
            t[i] = u'_';
}

// The two halves are separate texts because the main screen aligns them separately; the colon and
// the minus sign belong to the minutes. 61500 ms gives minutes 1 and seconds 1.
void FormatMainTime(uint32_t ms, bool remaining, Cstr_w& minutes, Cstr_w& seconds) {
    seconds.Format(u"#02%") << unsigned((ms / 1000) % 60);
    minutes.Format(remaining ? u"-%:" : u"%:") << unsigned(ms / 60000);
}

// Rows counted from the wedge's top that stay unlit. 655/65536 stands in for 1/100 and 32768
// rounds to the nearest row: at height 80, volume 50 gives 2652768 >> 16 = 40, volume 0 gives 80
// and volume 100 gives 0.
int32_t WedgeUnlitRows(int32_t volume, int32_t height) {
    return int32_t((int64_t(100 - volume) * height * 655 + 32768) >> 16);
}

// Below 20000 the icon blinks, following bit 10 of the remaining count: 1500 has the bit set and
// shows it, 900 and 2100 do not. The value -1 and counts above 19999 show it steadily.
bool SleepIconShown(int32_t sleep_time) {
    return sleep_time == -1 || sleep_time > 19999 || (sleep_time & 0x400) != 0;
}

// A state outside the table gives an empty text. State 9 also shows a countdown, with one added to
// the whole seconds so that it ends at 1 and not 0: 4200 ms shows 5 and 300 ms shows 1.
Cstr_w StreamStateText(const C_application_ui& app, uint32_t state, int32_t reconnect_delay_ms) {
    static const int32_t kTexts[10] = {TXT_STREAM_IDLE,     TXT_STREAM_CONNECTING,  TXT_STREAM_BUFFERING,
                                       TXT_STREAM_PLAYING,  TXT_STREAM_ERROR,       TXT_STREAM_FULL,
                                       TXT_STREAM_UNUSABLE, TXT_STREAM_UNSUPPORTED, TXT_STREAM_STATE_8,
                                       TXT_STREAM_WAITING};
    Cstr_w text;
    if (state >= 10)
        return text;
    text = app.GetText(kTexts[state]);
    if (state == 9)
        text.AppendFormat(u" (%)") << int(reconnect_delay_ms / 1000 + 1);
    return text;
}

// Layout.

void C_player_app::LayoutMainScreen() {
    C_main_screen_state& ms = main_screen;
    C_main_screen_rects& r = ms.rects;
    // Cleared before the size test, so an unusable screen size leaves default rectangles and not
    // those of an earlier layout.
    r = C_main_screen_rects();
    ms.redraw_bits = REDRAW_ALL;
    const int32_t W = screen_width, H = screen_height;
    if (W <= 0 || H <= 0)
        return;
    const C_font_metrics& N = GetFontMetrics(normal_font);
    const C_font_metrics& S = GetFontMetrics(small_font);
    // The unit for small gaps and borders, taken from the shorter side and at least 1: a 240x320
    // screen gives 1 and a 480x800 screen gives 3.
    const int32_t u = std::max(1, std::min(W, H) / 128);
    // The icons in the strip are square, so its height is the side of an icon. Without the strip a
    // text line's height keeps the layout usable.
    const int32_t R = pictures.play_icons[0] ? pictures.play_icons[0]->GetHeight() : N.line_height;
    const int32_t band = N.cell_height + 9;
    const int32_t bottom = H - std::max(band, 3 * S.line_height / 2);
    const int32_t margin = N.cell_width / 2 + 3 * u;
    r.panel_radius = 4 * u;
    r.panel_border = u;
    const int32_t pad = r.panel_radius;
    // The height stays 0 here; it is set after the buttons' place is known.
    r.panel = C_rect(margin, band + margin / 2, W - 2 * margin, 0);
    const int32_t x0 = r.panel.x + pad, right = r.panel.x + r.panel.w - pad;

    // The widgets stacked from the panel's top; moved down once the free height is known.
    int32_t y = r.panel.y + pad;
    r.time = C_rect(x0, y, 5 * N.cell_width + 5, N.cell_height + 1);
    const int32_t art = 2 * N.line_height + 4;
    r.album_art = C_rect(r.time.x + r.time.w + 2 * u + 2, y, art, art);
    const int32_t vis_x = r.album_art.x + art + 2 * u + 2;
    r.visualiser = C_rect(vis_x, y, std::max(0, right - vis_x), art);
    y += art + 2 * u + 2;

    int32_t wedge_h = 5 * N.cell_height;
    // Rounds to a multiple of three less one. DrawVolumeWedge repeats a pattern of two bar rows
    // and one gap row, so such a height ends on a complete bar: 70 becomes 68, whose last row, 67,
    // is the second row of a bar.
    wedge_h = std::max(2, (wedge_h + 1) / 3 * 3 - 1);
    const int32_t wedge_w = 3 * N.cell_width;
    r.volume = C_rect(right - N.cell_width / 2 - wedge_w, y, wedge_w, wedge_h);
    const int32_t speaker = wedge_h * 7 / 16;
    r.speaker = C_rect(r.volume.x - speaker * 9 / 16, r.volume.y + wedge_h - speaker, speaker, speaker);
    r.volume_box =
        C_rect(r.speaker.x - u, r.volume.y - u, r.volume.x + wedge_w - r.speaker.x + 2 * u, wedge_h + 2 * u);
    r.volume_number = C_rect(std::max(r.speaker.x, r.speaker.x + speaker / 2 - 2 * S.cell_width),
                             r.speaker.y - 5 * S.cell_height / 4, 4 * S.cell_width, S.cell_height);
    const int32_t icon = 2 * S.line_height;
    r.station_icon =
        C_rect(r.volume.x + wedge_w - icon, r.volume.y + wedge_h + 2 * S.cell_width / 3, icon, icon);
    // How far the left edge moves right per row, in 16.16, so the wedge narrows from its full
    // width to about an eighth near the bottom. With width 24 and height 80 it is 21/78 of a
    // pixel, leaving about 3 pixels at row 78. The height test keeps the divisor above zero.
    r.wedge_slope =
        C_fixed::FromRaw(wedge_h > 2 ? int32_t((int64_t(wedge_w - wedge_w / 8) << 16) / (wedge_h - 2)) : 0);

    const int32_t text_right = r.volume_box.x - 2 * u;
    const int32_t text_w = std::max(0, text_right - x0);
    r.label_line = C_rect(x0, y, text_w, S.line_height);
    y += S.line_height;
    r.artist_line = C_rect(x0, y, text_w, N.line_height);
    y += N.line_height + 2;
    r.title_label = C_rect(x0, y, text_w, S.line_height);
    y += S.line_height;
    r.title_line = C_rect(x0, y, text_w, N.line_height);
    y += N.line_height + 2;
    // The text column and the volume box stand side by side, so the next row starts below the
    // taller of them.
    y = std::max(y, r.volume_box.y + r.volume_box.h) + S.cell_width;

    // Clearing the low bit makes the height even: a cell width of 6 gives 7 + 2 = 9, then 8. The
    // knob's width is made even in the same way.
    const int32_t bar_h = (5 * S.cell_width / 4 + 2) & ~1;
    r.progress = C_rect(r.panel.x + S.cell_width + pad, y, r.panel.w - 2 * S.cell_width - 2 * pad, bar_h);
    r.knob_width = (S.cell_width + 2) & ~1;
    // The stream state takes the progress bar's place when the entry is a URL. It is centred on
    // the bar's height, and the step after it reserves the taller of the two, so the rest of the
    // layout is the same for both kinds of entry.
    r.stream_state = C_rect(x0, y - (S.line_height - bar_h) / 2, right - x0, S.line_height);
    y += std::max(bar_h, S.line_height) + r.panel_radius;

    // Two rows: the counter with the option icons, then the next track.
    r.bottom_line = C_rect(r.panel.x + u, y, r.panel.w - 2 * u, 2 * std::max(N.line_height, R) + 4);
    r.track_counter = r.bottom_line;
    {
        // The four option icons stand side by side, ending pad pixels before the right edge and
        // centred in the upper of the two rows. The array below gives their order from left to
        // right.
        int32_t ix = r.bottom_line.x + r.bottom_line.w - pad - 4 * R;
        const int32_t iy = r.bottom_line.y + (r.bottom_line.h / 2 - R) / 2 + 1;
        C_rect* icons[4] = {&r.sleep, &r.lyrics, &r.shuffle, &r.repeat};
        for (C_rect* rect : icons) {
            *rect = C_rect(ix, iy, R, R);
            ix += R;
        }
    }
    y += r.bottom_line.h + pad;
    const int32_t stacked_bottom = y;

    // The buttons under the panel; the free height decides their size and the panel's offset.
    const int32_t gap = S.cell_width;
    // The height left over if the buttons have the small size; it is negative when the stack is
    // already too tall. Double-size buttons are chosen when more than 2 * R is free: with R = 20,
    // a free height of 50 gives 40-pixel buttons and 40 keeps them at 20.
    const int32_t free = bottom - gap - R - gap - stacked_bottom;
    ms.big_buttons = R > 0 && 2 * R < free;
    const int32_t B = ms.big_buttons ? 2 * R : R;
    const int32_t by = bottom - gap / 2 - B;
    const int32_t spacing = ms.big_buttons ? 2 * B : R + S.cell_width;
    const int32_t bx = (W - B) / 2;
    r.previous = C_rect(bx - spacing, by, B, B);
    r.play = C_rect(bx, by, B, B);
    r.next = C_rect(bx + spacing, by, B, B);
    // Part of the free height goes above the widgets. Large buttons have used some of it, so R is
    // taken off: with R = 20, free = 120 gives 30 - 20 = 10 and free = 50 gives 0. With small
    // buttons free = 30 gives 10. It is never negative, so the stack cannot move up.
    const int32_t shift = std::max(0, ms.big_buttons ? free / 4 - R : free / 3);
    // Holds the rectangles stacked inside the panel. One added to the stack must be added here
    // too, or it stays behind when the others move. The panel, the three buttons and the minimize
    // icon are missing because their places do not depend on the shift.
    C_rect* moved[] = {&r.time,          &r.album_art,     &r.visualiser,   &r.volume,       &r.speaker,
                       &r.volume_box,    &r.volume_number, &r.station_icon, &r.label_line,   &r.artist_line,
                       &r.title_label,   &r.title_line,    &r.progress,     &r.stream_state, &r.bottom_line,
                       &r.track_counter, &r.sleep,         &r.lyrics,       &r.shuffle,      &r.repeat};
    for (C_rect* m : moved)
        m->y += shift;
    // The panel reaches down to just above the buttons, but not less far than its own contents
    // need, which matters when the free height is negative.
    r.panel.h = std::max(stacked_bottom + shift, by - gap / 2) - r.panel.y;
    if (ms.big_buttons)
        r.panel.h = std::max(stacked_bottom + shift, by - gap) - r.panel.y;
    r.minimize = C_rect(W - S.cell_width - R, (band - R) / 2, R, R);

    // The pictures at their frames' sizes.
    C_zip_archive* archive = OpenDataArchive();
    struct {
        // A reference, so that what the loop assigns lands in pictures itself.
        C_smart_ptr<C_image>& image;
        const char16_t* name;
        int32_t w, h;
    } loads[] = {
        {pictures.default_art, u"logo_mini.pcx", r.album_art.w, r.album_art.h},
        {pictures.speaker[0], u"repro.pcx", r.speaker.w, r.speaker.h},
        {pictures.speaker[1], u"repro_a.pcx", r.speaker.w, r.speaker.h},
    };
    for (auto& l : loads) {
        // The old picture goes first. A missing display, an empty frame or a failed load then
        // leaves a null pointer, which the drawing code tests for.
        l.image = nullptr;
        if (l.w <= 0 || l.h <= 0 || !GetDisplay())
            continue;
        l.image.Attach(CreateImage(GetDisplay()));
        if (l.image->Load(l.name, l.w, l.h, C_fixed(1), nullptr, nullptr, OpenPackageFile, archive, 0) !=
            C_image::LOAD_OK)
            l.image = nullptr;
    }
    if (archive)
        archive->Release();
    // The art was loaded at the old frame's size, so it is read again for the new one. When no art
    // is held, none is searched for here.
    if (pictures.album_art)
        LoadAlbumArt();
    ms.redraw_bits = REDRAW_ALL;
}

// Shared drawing.

void C_player_app::PutPixel(int32_t x, int32_t y, uint32_t argb) {
    if (x < clip_rect.x || y < clip_rect.y || x >= clip_rect.x + clip_rect.w ||
        y >= clip_rect.y + clip_rect.h || x < 0 || y < 0 || x >= screen_width || y >= screen_height)
        return;
    uint16_t* pixels = static_cast<uint16_t*>(GetDisplay()->GetBackBuffer());
    pixels[y * screen_width + x] = uint16_t(GetDisplay()->GetPixelConverter()->RgbToPixel(argb & 0xffffff));
}

// The box starts e pixels above the screen, so its upper rounded corners are cut off and only the
// lower ones show. Its lower edge lies at cell_height + 8, inside the band that LayoutMainScreen
// keeps free.
void C_player_app::DrawTitleBar(const char16_t* text) {
    const int32_t W = screen_width, H = screen_height;
    const C_font_metrics& N = GetFontMetrics(normal_font);
    const int32_t e = std::max(1, std::min(W, H) / 32);
    const uint32_t t0 = GetThemeColour(COLOUR_BACKGROUND), t1 = GetThemeColour(COLOUR_BARS);
    DrawRoundBox(C_rect(0, -e, W, N.cell_height + e + 8), t0, t1, {t0, e, 1});
    DrawTitle(text, t1);
    const int32_t c = 15 * N.cell_width, r = std::max(1, c / 4);
    const struct {
        int32_t row;
        uint32_t factor;
    } strokes[2] = {{N.cell_height + 3, 0xc000}, {N.cell_height + 4, 0x14000}};
    // Places two ramps of r pixels, the first fading from the bar colour into the stroke colour
    // and the second fading back, centred together. With a cell width of 8 and W = 240, c is 120
    // and r is 30, so they cover 45 to 74 and 165 to 194.
    const int32_t x1 = (W - r - c) / 2, x2 = x1 + c;
    for (const auto& s : strokes) {
        const uint32_t end = ScaleColour(t1, s.factor);
        for (int32_t i = 0; i < r; i++) {
            const int32_t f = i * 256 / r;
            // Blends one 8-bit channel at a time, with f from 0 to 255 as the share of b. The
            // channels are signed, so a blend towards a darker colour works as well; halfway along
            // a ramp, i = 15 of r = 30, f is 128.
            auto mix = [](uint32_t a, uint32_t b, int32_t f) {
                uint32_t out = 0;
                for (int sh = 0; sh < 24; sh += 8) {
                    const int32_t ca = (a >> sh) & 0xff, cb = (b >> sh) & 0xff;
                    out |= uint32_t(ca + (cb - ca) * f / 256) << sh;
                }
                return out;
            };
            PutPixel(x1 + i, s.row, mix(t1, end, f));
            PutPixel(x2 + i, s.row, mix(end, t1, f));
        }
    }
}

// The box runs e pixels past the screen's lower edge, which hides its lower rounded corners.
void C_player_app::DrawBottomBar() {
    const int32_t W = screen_width, H = screen_height;
    const int32_t e = std::max(1, std::min(W, H) / 32);
    const int32_t h = 3 * GetFontMetrics(small_font).line_height / 2;
    const uint32_t t0 = GetThemeColour(COLOUR_BACKGROUND);
    DrawRoundBox(C_rect(0, H - h, W, h + e), t0, GetThemeColour(COLOUR_BARS), {t0, e, 1});
}

// The frame and the knob can be drawn apart: the main screen's background pass asks for the frame
// alone, its progress pass for both. A negative position_ms means the player's own position;
// another value is shown in its place, as while seeking. Without frame_box the main panel's
// colour, radius and border are used.
void C_player_app::DrawProgressBar(const C_rect& rect, int32_t knob_width, bool frame, bool knob,
                                   int64_t position_ms, bool pressed, const C_bar_frame* frame_box) {
    const C_main_screen_rects& ms = main_screen.rects;
    const uint32_t t2 = GetThemeColour(COLOUR_PANELS);
    if (frame) {
        const C_bar_frame box = frame_box ? *frame_box : C_bar_frame{t2, ms.panel_radius, ms.panel_border};
        // The frame stands out around the bar by 10/16 of its corner radius, so radius 4 adds 2
        // pixels on each side.
        const int32_t o = box.radius * 10 / 16;
        DrawRoundBox(C_rect(rect.x - o, rect.y - o, rect.w + 2 * o, rect.h + 2 * o), box.outside,
                     Scale(t2, kDim), {t2, box.radius, box.border});
    }
    if (!knob)
        return;
    DrawGroove(rect.x, rect.w, rect.y + rect.h / 2 - 1, Scale(t2, kDim));
    C_audio_player* player = playback.GetPlayer();
    if (!player)
        return;
    // A duration of 0 or 0xFFFFFFFF gives no scale, and the knob stays at the left end. Otherwise
    // the position is limited to the duration and multiplied in 64 bits before the division: a bar
    // of 200 with a knob of 8 has 188 pixels of travel, so 60000 of 240000 ms gives 47.
    const uint32_t d = player->GetDuration();
    const uint64_t pos = position_ms < 0 ? player->GetPosition() : uint64_t(position_ms);
    int32_t offset = 0;
    if (d && d != 0xFFFFFFFFu)
        offset = int32_t(std::min<uint64_t>(pos, d) * uint64_t(std::max(0, rect.w - knob_width - 4)) / d);
    const C_rect k(rect.x + 1 + (pressed ? 1 : 0) + offset, rect.y + 1, knob_width, rect.h - 2);
    const uint32_t c = GetThemeColour(COLOUR_SCROLL_BAR);
    GetDisplay()->FillRect(k, c | 0xff000000);
    DrawFrame(C_rect(k.x + 1, k.y + 1, k.w - 2, k.h - 2), Scale(c, 0x18000) | 0xff000000,
              Scale(c, 0x8000) | 0xff000000);
    // The inner frame takes the two shades in the opposite order to the outer one, which gives the
    // knob a rim; its inset is at least one pixel so the two do not coincide.
    const int32_t in = std::max(1, (k.h - 2) / 4);
    DrawFrame(C_rect(k.x + in + 1, k.y + in + 1, k.w - 2 * in - 2, k.h - 2 * in - 2),
              Scale(c, 0x8000) | 0xff000000, Scale(c, 0x18000) | 0xff000000);
}

// Draws row by row from the top, wide, to the bottom, narrow. The left edge moves right by slope
// while the right edge stays put. The lit rows are the lower ones, so the green rises from the
// narrow end as the volume grows.
void C_player_app::DrawVolumeWedge(const C_rect& rect, C_fixed slope, uint32_t colour) {
    C_display* d = GetDisplay();
    const int32_t unlit = WedgeUnlitRows(settings.volume, rect.h);
    for (int32_t i = 0; i < rect.h; i++) {
        const int32_t x = rect.x + (C_fixed(i) * slope).ToInt();
        const int32_t w = rect.x + rect.w - x;
        if (w <= 0)
            continue;
        const bool lit = i >= unlit;
        // Rows go in threes: two bar rows and a gap. The two bar rows swap the body and end
        // colours, and the last pixel of each has the other's colour, which shades the bar's
        // edges.
        const int32_t kind = i % 3;
        if (kind == 2) {
            d->FillRect(C_rect(x, rect.y + i, w, 1),
                        (lit ? ScaleColour(colour, 0x4000) : colour) | 0xff000000);
            continue;
        }
        const uint32_t body = lit ? 0xff009800 : ScaleColour(colour, 0xe000) | 0xff000000;
        const uint32_t end = lit ? 0xff00ff00 : ScaleColour(colour, 0x12000) | 0xff000000;
        d->FillRect(C_rect(x, rect.y + i, w - 1, 1), kind == 0 ? end : body);
        d->FillRect(C_rect(x + w - 1, rect.y + i, 1, 1), kind == 0 ? body : end);
    }
}

// Does nothing when the visualiser is off; when nothing is playing it clears the area and stops.
// serial receives the number of the block drawn, or 0 when the player has none, so the caller
// knows which block is on the screen.
void C_player_app::DrawVisualiser(const C_rect& rect, uint32_t colour, uint32_t& serial) {
    if (!settings.visualiser_on)
        return;
    GetDisplay()->FillRect(rect, colour | 0xff000000);
    C_audio_player* player = playback.GetPlayer();
    if (!player || !player->IsPlaying())
        return;
    const C_sound_history_block* block = player->GetHistoryBlock();
    if (!block) {
        serial = 0;
        return;
    }
    serial = block->GetSerial();
    if (rect.w <= 0)
        return;
    const int32_t h = rect.h / 2, centre = rect.y + h;
    // Samples per column in 16.16, which spreads the whole block over the width whatever the width
    // is.
    const int32_t step = int32_t((int64_t(C_sound_history_block::SAMPLES) << 16) / rect.w);
    // Brings wider samples down to 8 bits, so 16-bit sound is shifted by 8; narrower formats are
    // left alone.
    const int32_t shift = std::max(0, block->GetFormatBits() - 8);
    const uint32_t line = GetThemeColour(COLOUR_BARS);
    int32_t position = 0, previous = 0;
    for (int32_t x = 0; x < rect.w; x++) {
        const int32_t sample = block->GetSample(std::min(position >> 16, C_sound_history_block::SAMPLES - 1));
        // Negated because rows count downwards. With h = 20 a reduced sample of 64 gives -1280 >>
        // 7 = -10, ten rows above the centre; the clamp holds the result to h rows either way.
        const int32_t v = std::clamp(-(h * (sample >> shift)) >> 7, -h, h);
        PutPixel(rect.x + x, centre, line);
        PutPixel(rect.x + x, centre + v, 0xffffffff);
        // Joins two neighbouring points that lie on different rows. The half nearer the old point
        // goes in the previous column and the rest in this one: from 2 to 8 the middle is 5, so
        // rows 3 to 5 go in column x - 1 and rows 6 and 7 in column x.
        if (x > 0 && v != previous) {
            const int32_t lo = std::min(v, previous), hi = std::max(v, previous), mid = (previous + v) / 2;
            for (int32_t yy = lo + 1; yy < hi; yy++) {
                const bool near_previous = (previous < v) ? yy <= mid : yy >= mid;
                PutPixel(rect.x + x - (near_previous ? 1 : 0), centre + yy, 0xffffffff);
            }
        }
        previous = v;
        position += step;
    }
}

// Title line.

void C_player_app::BuildTitleLine() {
    C_playlist& list = playback.playlist;
    C_audio_player* player = playback.GetPlayer();
    Cstr_w title, album;
    if (player) {
        player->GetTitle(title);
        player->GetAlbum(album);
    }
    if (album.Length())
        title = title.Length() ? Concat(Concat(title, u" / "), album.Text()) : album;
    if (!title.Length() && list.current >= 0 && list.current < list.entries.Count())
        title = FileNameOf(list.GetCurrentEntry().path);
    playback.title_text = title;
    // A width of 0 means the title does not scroll; ScrollTitle tests for it. It stays so when
    // there are no fonts to measure with or no text.
    playback.title_scroll_width = 0;
    playback.title_scroll_position = 0;
    if (!font_metrics || !title.Length())
        return;
    const int32_t cw = GetFontMetrics(normal_font).cell_width;
    const int32_t w = GetTextWidth(title.Text(), true, 0, normal_font, 0);
    if (w > main_screen.rects.title_line.w) {
        // The distance between the two copies that DrawMainScreen draws: the text plus a gap of
        // five cells. The position, in 16.16, starts at minus fifteen cells; the text stands still
        // until it rises above zero, so the negative part serves as a pause.
        playback.title_scroll_width = w + 5 * cw;
        playback.title_scroll_position = C_fixed(-15 * cw).Raw();
    }
}

// Moves the title and returns the redraw bits it needs without setting them; the caller has to add
// them to redraw_bits.
uint32_t C_player_app::ScrollTitle(int32_t elapsed) {
    if (!playback.title_scroll_width)
        return 0;
    int32_t& pos = playback.title_scroll_position;
    // Tested before the move as well as after, so the step that wraps from a positive to a
    // negative position still asks for one redraw.
    uint32_t bits = pos > 0 ? uint32_t(REDRAW_TITLE_LINE) : 0u;
    const int32_t cw = GetFontMetrics(normal_font).cell_width;
    // Three cells per 1000 units of elapsed, since 66 * 1000 is about 65536. With a cell width of
    // 8 and elapsed = 100 the step is 158400, about 2.4 pixels.
    pos += int32_t(int64_t(cw) * 3 * elapsed * 66);
    // At this point the second copy has reached the place where the first one started, so
    // returning to the start is not visible. Minus 45 cells makes this pause three times as long
    // as the first.
    if ((pos >> 16) >= playback.title_scroll_width)
        pos = C_fixed(-45 * cw).Raw();
    if (pos > 0)
        bits |= REDRAW_TITLE_LINE;
    return bits;
}

// Track information.

void C_player_app::RefreshTrackInfo(uint32_t flags) {
    C_audio_player* player = playback.GetPlayer();
    C_playlist& list = playback.playlist;
    bool lyrics_deleted = false;
    if (player && list.current >= 0 && list.current < list.entries.Count()) {
        C_playlist_entry& e = list.GetCurrentEntry();
        if (flags & 2) {
            player->GetArtist(e.artist);
            list.needs_save = true;
        }
        if (flags & 1) {
            player->GetTitle(e.title);
            list.needs_save = true;
            // A stream keeps one entry while its songs change, so a new title means the lyrics
            // file kept for it belongs to the song before.
            if (IsUrl(e.path.Text())) {
                Cstr_w lyrics;
                if (GetLyricsFileName(lyrics))
                    lyrics_deleted = DeleteFileOrValue(lyrics);
            }
        }
        if (flags & 8) {
            e.bitrate = uint16_t(std::max(0, player->GetBitrate()));
            list.needs_save = true;
        }
    }
    uint32_t& bits = main_screen.redraw_bits;
    if (flags & 0x10)
        bits |= REDRAW_STREAM_STATE;
    if (flags & 2)
        bits |= REDRAW_ARTIST_LINE;
    if (flags & 1) {
        BuildTitleLine();
        // The lyrics icon is drawn in the background pass alone, so deleting the file needs the
        // full redraw for the icon to change.
        bits |= lyrics_deleted ? REDRAW_ALL : REDRAW_TITLE_LINE;
    }
    if (flags & (8 | 0x40))
        bits |= REDRAW_BITRATE;
    // The comma makes the load run before the pointer is tested, so the bit is set when an icon
    // has really been loaded.
    if ((flags & 0x20) && (LoadStationIcon(), pictures.station_icon))
        bits |= REDRAW_STATION_ICON;
}

// Album art.

bool C_player_app::FindAlbumArtFile(Cstr_w& path, uint32_t* offset, bool without_test) {
    C_playlist& list = playback.playlist;
    if (offset)
        *offset = 0;
    if (list.current < 0 || list.current >= list.entries.Count())
        return false;
    const Cstr_w entry = list.GetCurrentEntry().path;
    if (IsUrl(entry.Text()))
        return false;
    const int32_t sep = LastSeparator(entry);
    if (sep < 0)
        return false;
    const Cstr_w folder = entry.Left(unsigned(sep));
    C_audio_player* player = playback.GetPlayer();
    Cstr_w album, artist;
    if (player && player->GetAlbum(album) && album.Length()) {
        player->GetArtist(artist);
        // Tags may hold characters such as '/' that a file name cannot. The strings are cleaned
        // before the folder is put in front, since its separators must stay.
        SanitizeFileName(artist);
        SanitizeFileName(album);
        Cstr_w name = artist.Length() ? Concat(artist, u" - ") : Cstr_w();
        path = Concat(Concat(Concat(folder, u"\\"), name.Text()), Concat(album, u".jpg").Text());
        if (without_test || FindOnDisk(path))
            return true;
    }
    const int32_t parent = LastSeparator(folder);
    if (folder.Length()) {
        // For "\Music\Abba\01.mp3" the folder is "\Music\Abba" and parent is 6, so the name is
        // "Abba" and the file tried is "\Music\Abba\Abba.jpg". A parent of -1 takes the folder's
        // text from its start.
        const Cstr_w own = Cstr_w(folder.Text() + parent + 1);
        path = Concat(Concat(Concat(folder, u"\\"), own.Text()), u".jpg");
        if (without_test || FindOnDisk(path))
            return true;
    }
    uint32_t off = 0, size = 0;
    if (offset && player && player->GetPicture(path, off, size)) {
        *offset = off;
        return true;
    }
    return false;
}

// Drops the old picture first, so no art of an earlier track remains when the search or the load
// fails. The picture is loaded at the frame's size, and nothing is searched for until the layout
// has given the frame a width.
void C_player_app::LoadAlbumArt() {
    DropAlbumArt();
    Cstr_w path;
    uint32_t offset = 0;
    const C_rect& r = main_screen.rects.album_art;
    if (!GetDisplay() || r.w <= 0 || !FindAlbumArtFile(path, &offset, false))
        return;
    pictures.album_art.Attach(CreateImage(GetDisplay()));
    if (pictures.album_art->Load(path, r.w, r.h, C_fixed(1), nullptr, nullptr, nullptr, nullptr, offset) !=
            C_image::LOAD_OK ||
        pictures.album_art->GetWidth() <= 0)
        DropAlbumArt();
}

void C_player_app::LoadStationIcon() {
    DropStationIcon();
    C_audio_player* player = playback.GetPlayer();
    const C_rect& r = main_screen.rects.station_icon;
    Cstr_w file;
    // The order of the tests matters: the cast to the stream player is valid only after
    // IsLiveStream() has said yes.
    if (!player || !player->IsLiveStream() || !GetDisplay() || r.w <= 0 ||
        !static_cast<C_net_stream_player*>(player)->GetIconFile(file) || !file.Length())
        return;
    pictures.station_icon.Attach(CreateImage(GetDisplay()));
    if (pictures.station_icon->Load(file, r.w, r.h, C_fixed(1), nullptr, nullptr, nullptr, nullptr, 0) !=
            C_image::LOAD_OK ||
        pictures.station_icon->GetWidth() <= 0)
        DropStationIcon();
}

void C_player_app::DropAlbumArt() {
    pictures.album_art = nullptr;
}

void C_player_app::DropStationIcon() {
    pictures.station_icon = nullptr;
}

// Passes the viewer the file and offset, not the picture in memory, which was loaded for the small
// frame. Returns false when no art is found.
bool C_player_app::ShowAlbumArt() {
    Cstr_w path;
    uint32_t offset = 0;
    if (!FindAlbumArtFile(path, &offset, false))
        return false;
    // Caption: the album, then " - " and the artist when both are there (either alone otherwise).
    Cstr_w album, artist, caption;
    if (C_audio_player* player = playback.GetPlayer()) {
        player->GetAlbum(album);
        player->GetArtist(artist);
    }
    if (album.Length() && artist.Length())
        caption = Concat(Concat(album, u" - "), artist.Text());
    else
        caption = album.Length() ? album : artist;
    return C_picture_viewer_screen::Open(*this, path, caption, offset);
}

void C_player_app::DeleteAlbumArt() {
    Cstr_w path;
    uint32_t offset = 0;
    // Only a picture file of its own may go. A non-zero offset or a path equal to the track's
    // means the picture is inside a music file, and deleting that would delete the music. The
    // search has already proved the current index valid when GetCurrentEntry() is reached.
    if (FindAlbumArtFile(path, &offset, false) && offset == 0 &&
        !(path == playback.playlist.GetCurrentEntry().path)) {
        DeleteFileOrValue(path);
        // Searches again, since another of the possible pictures may still be there.
        LoadAlbumArt();
    }
    main_screen.redraw_bits = REDRAW_ALL;
}

// Goes by the extension, in lower case, and not by the file's contents; a URL is false whatever it
// ends in.
bool C_player_app::IsMp3OrOgg() {
    C_playlist& list = playback.playlist;
    if (list.current < 0 || list.current >= list.entries.Count())
        return false;
    const Cstr_w& path = list.GetCurrentEntry().path;
    if (IsUrl(path.Text()))
        return false;
    const Cstr_c ext = GetLowerExtension(path);
    return ext.EqualsText("mp3") || ext.EqualsText("ogg");
}

// A URL entry is accepted whatever its format; a local file has to be mp3 or ogg.
bool C_player_app::HasLyricsSupport() {
    C_playlist& list = playback.playlist;
    if (list.current < 0 || list.current >= list.entries.Count())
        return false;
    return IsUrl(list.GetCurrentEntry().path.Text()) || IsMp3OrOgg();
}

// Drawing.

namespace {

// Icon n of the play icon strip at (x, y), one pixel right and down when pressed.
void DrawPlayIcon(C_player_app& app, int32_t n, int32_t x, int32_t y) {
    C_image* icons = app.pictures.play_icons[0].Get();
    C_image* mask = app.pictures.play_icons[1].Get();
    if (!icons || !mask)
        return;
    // The strip is a row of square icons, so its height is also the step between them: with a side
    // of 20, icon 3 starts at x = 60.
    const int32_t side = icons->GetHeight();
    const C_rect source(n * side, 0, side, side);
    app.BlitImageAlpha(icons, mask, x, y, &source);
}

} // namespace

// Draws the parts named in redraw_bits. The background pass clears the screen, so it comes first
// and needs the other bits set with it, as in REDRAW_ALL. Later parts fill their own area before
// drawing and add it to ms.drawn, the list of areas to present. Art, counter and next track belong
// to the background pass but are drawn near the end, and an open menu goes over everything.
void C_player_app::DrawMainScreen(bool present) {
    C_display* d = GetDisplay();
    if (!d)
        return;
    C_main_screen_state& ms = main_screen;
    const C_main_screen_rects& r = ms.rects;
    const uint32_t bits = ms.redraw_bits;
    ms.drawn.clear();
    auto mark = [&ms](const C_rect& rect) { ms.drawn.push_back(rect); };
    const uint32_t t0 = GetThemeColour(COLOUR_BACKGROUND), t2 = GetThemeColour(COLOUR_PANELS);
    const uint32_t dim = ScaleColour(t2, kDim);
    const int32_t pressed = playback.pressed_region;
    const int32_t under = ms.region_under_pen;
    // Looks pressed only while the pen is still over the region where the press began, so sliding
    // off it shows the normal state again.
    auto is_pressed = [&](int32_t region) { return pressed == region && under == region; };
    C_audio_player* player = playback.GetPlayer();
    C_playlist& list = playback.playlist;
    const bool has_entry = list.current >= 0 && list.current < list.entries.Count();
    const bool url_entry = has_entry && IsUrl(list.GetCurrentEntry().path.Text());
    const C_font_metrics& N = GetFontMetrics(normal_font);
    const C_font_metrics& S = GetFontMetrics(small_font);
    // The same colour that the background pass gives the volume box, so the number and the wedge
    // can be redrawn on their own without a visible edge.
    const uint32_t wedge_colour = is_pressed(REGION_VOLUME) ? ScaleColour(t2, 0xe000) : dim;
    SetClipRect(C_rect(0, 0, screen_width, screen_height));
    d->SetClipRect(clip_rect);

    // Fades an icon that is off by laying the panel colour over it twice: alpha 0xc0 leaves about
    // a quarter of the icon and 0x80 halves that, so about an eighth remains.
    auto cover_off = [&](const C_rect& rect) {
        d->FillRect(rect, (t2 & 0xffffff) | 0xc0000000);
        d->FillRect(rect, (t2 & 0xffffff) | 0x80000000);
    };
    auto option_icon = [&](const C_rect& rect, int32_t icon, bool on, int32_t region) {
        d->FillRect(rect, t2 | 0xff000000);
        const int32_t p = is_pressed(region) ? 1 : 0;
        DrawPlayIcon(*this, icon, rect.x + p, rect.y + p);
        if (!on)
            cover_off(rect);
    };
    auto button = [&](const C_rect& rect, int32_t icon, int32_t region) {
        const int32_t p = is_pressed(region) ? 1 : 0;
        // The icons keep their size in large buttons and are centred in a round box; small buttons
        // are the bare icon on the screen's background colour.
        if (ms.big_buttons) {
            DrawRoundBox(C_rect(rect.x + p, rect.y + p, rect.w, rect.h), t0, t2,
                         {ScaleColour(t2, 0x8000), rect.w / 2, 2});
            const int32_t side = pictures.play_icons[0] ? pictures.play_icons[0]->GetHeight() : 0;
            DrawPlayIcon(*this, icon, rect.x + p + (rect.w - side) / 2, rect.y + p + (rect.h - side) / 2);
        } else {
            d->FillRect(rect, t0 | 0xff000000);
            DrawPlayIcon(*this, icon, rect.x + p, rect.y + p);
        }
        mark(rect);
    };

    if (bits & REDRAW_BACKGROUND) {
        d->Clear(t0);
        DrawTitleBar(u"Tuneloft");
        DrawBottomBar();
        DrawRoundBox(r.panel, t0, t2, {t0, r.panel_radius, r.panel_border});
        d->FillRect(r.volume_box, (is_pressed(REGION_VOLUME) ? ScaleColour(t2, 0xe000) : dim) | 0xff000000);
        if (pictures.speaker[0] && pictures.speaker[1])
            BlitImageAlpha(pictures.speaker[0].Get(), pictures.speaker[1].Get(), r.speaker.x, r.speaker.y,
                           nullptr);
        d->FillRect(r.time, dim | 0xff000000);
        if (url_entry)
            PrintString(GetText(TXT_STREAM_STATE), r.stream_state.x, r.stream_state.y, small_font, 0, 0);
        else
            DrawProgressBar(r.progress, r.knob_width, true, false, -1, false);
        PrintString(GetText(url_entry ? TXT_STATION : TXT_ARTIST), r.label_line.x, r.label_line.y, small_font,
                    0, 0);
        DrawGroove(r.artist_line.x, r.artist_line.w, r.artist_line.y + r.artist_line.h, dim);
        PrintString(GetText(TXT_TITLE), r.title_label.x, r.title_label.y, small_font, 0, 0);
        DrawGroove(r.title_line.x, r.title_line.w, r.title_line.y + r.title_line.h, dim);
        d->FillRect(r.visualiser,
                    (settings.visualiser_on ? ScaleColour(dim, 0x8000) : ScaleColour(t2, 0xf000)) |
                        0xff000000);
        DrawRoundBox(r.bottom_line, t2, t2, {dim, r.panel_radius, 1});
        const bool sleeping = playback.sleep_time != 0;
        if (list.current >= 0 && list.current < list.entries.Count() - 1)
            PrintString(GetText(TXT_NEXT_TRACK), r.bottom_line.x + N.cell_width / 2, r.bottom_line.y + 2,
                        small_font, 0, 0);
        Cstr_w lyrics;
        bool has_lyrics = false;
        if (GetLyricsFileName(lyrics))
            has_lyrics = FileOpens(lyrics);
        option_icon(r.repeat, 0, (settings.options & C_settings::OPT_REPEAT) != 0, REGION_REPEAT);
        option_icon(r.shuffle, 2, (settings.options & C_settings::OPT_SHUFFLE) != 0, REGION_SHUFFLE);
        option_icon(r.lyrics, 6, has_lyrics, REGION_LYRICS);
        // With a sleep timer running the icon is left to the sleep indicator pass, which can blink
        // it without redrawing the background.
        if (!sleeping)
            option_icon(r.sleep, 1, false, REGION_SLEEP);
    }
    if ((bits & REDRAW_SOFT_KEYS) && present)
        DrawSoftKeys(TXT_MENU, TXT_EXIT, GetThemeColour(COLOUR_BARS));
    if (bits & REDRAW_PLAY_BUTTON) {
        // Icon 5 is for an empty list and 4 for a player that is not playing; icon 3 covers the
        // rest, including a filled list with no player yet.
        int32_t icon = 3;
        if (!list.entries.Count())
            icon = 5;
        else if (player && !player->IsPlaying())
            icon = 4;
        button(r.play, icon, REGION_PLAY);
    }
    if (bits & REDRAW_PREVIOUS_BUTTON)
        button(r.previous, 9, REGION_PREVIOUS);
    if (bits & REDRAW_NEXT_BUTTON)
        button(r.next, 10, REGION_NEXT);
    if (bits & REDRAW_VOLUME_NUMBER) {
        // Filled even when no number follows, which is how the number disappears once its display
        // time has run out.
        d->FillRect(r.volume_number, wedge_colour | 0xff000000);
        if (playback.volume_display_time > 0) {
            Cstr_w n;
            n.Format(u"%") << playback.volume_display.ToInt();
            const int32_t cx = r.speaker.x + r.speaker.w / 2;
            PrintString(n, cx + 1, r.volume_number.y + 1, small_font, TEXT_CENTRED,
                        ScaleColour(dim, 0x8000) & 0xffffff);
            PrintString(n, cx, r.volume_number.y, small_font, TEXT_CENTRED, 0xffffff);
        }
        mark(r.volume_number);
    }
    if (bits & REDRAW_VOLUME_WEDGE) {
        DrawVolumeWedge(r.volume, r.wedge_slope, wedge_colour);
        mark(r.volume);
    }
    // A live stream uses the time's rectangle for the received amount and has a state text and an
    // icon; other players have the progress bar, the clock and the visualiser instead.
    if (player && player->IsLiveStream()) {
        C_net_stream_player* stream = static_cast<C_net_stream_player*>(player);
        if (bits & REDRAW_RECEIVED_KB) {
            d->FillRect(r.time, dim | 0xff000000);
            const int32_t sh = std::max(1, r.time.h / 8);
            const int32_t cx = r.time.x + r.time.w / 2;
            PrintString(playback.received_kb_text, cx + sh, r.time.y + sh, normal_font, TEXT_CENTRED, 0);
            PrintString(playback.received_kb_text, cx, r.time.y, normal_font, TEXT_CENTRED, 0xffffff);
            mark(r.time);
        }
        if (bits & REDRAW_STREAM_STATE) {
            // The label was drawn by the background pass. Its width is measured again so that only
            // the changing text to its right is cleared.
            const int32_t lx = r.stream_state.x +
                               GetTextWidth(GetText(TXT_STREAM_STATE), true, 0, small_font, 0) + S.cell_width;
            const C_rect text_rect(lx, r.stream_state.y, r.stream_state.x + r.stream_state.w - lx,
                                   r.stream_state.h);
            d->FillRect(text_rect, t2 | 0xff000000);
            const Cstr_w text = StreamStateText(*this, stream->GetStreamState(), stream->GetReconnectDelay());
            PrintString(text, text_rect.x, text_rect.y, small_font, 0, 0, -std::max(1, text_rect.w));
            mark(text_rect);
        }
        if (bits & REDRAW_STATION_ICON) {
            d->FillRect(r.station_icon, t2 | 0xff000000);
            if (C_image* icon = pictures.station_icon.Get())
                icon->Draw(r.station_icon.x + (r.station_icon.w - icon->GetWidth()) / 2,
                           r.station_icon.y + (r.station_icon.h - icon->GetHeight()) / 2);
            mark(r.station_icon);
        }
    } else if (player) {
        if (bits & REDRAW_PROGRESS) {
            // seek_preview holds milliseconds times 256, so 256000 means 1000 ms, and is negative
            // when no seek is being shown. The -1 then makes DrawProgressBar ask the player. The
            // clock below uses the same preview, so knob and time agree.
            const int64_t preview = playback.seek_preview >= 0 ? playback.seek_preview / 256 : -1;
            DrawProgressBar(r.progress, r.knob_width, true, true, preview, is_pressed(REGION_PROGRESS));
            // Larger than the 10/16 of the radius by which DrawProgressBar lets the frame stand
            // out, so the marked area covers the frame.
            const int32_t o = r.panel_radius;
            mark(C_rect(r.progress.x - o, r.progress.y - o, r.progress.w + 2 * o, r.progress.h + 2 * o));
        }
        if (bits & REDRAW_TIME) {
            const bool remaining = (settings.options & C_settings::OPT_SHOW_REMAINING_TIME) != 0;
            uint32_t t =
                playback.seek_preview >= 0 ? uint32_t(playback.seek_preview / 256) : player->GetPosition();
            if (remaining)
                t = RemainingMs(player->GetDuration(), t);
            ms.last_shown_seconds = int32_t(t / 1000);
            Cstr_w minutes, seconds;
            FormatMainTime(t, remaining, minutes, seconds);
            d->FillRect(r.time, dim | 0xff000000);
            const int32_t p = is_pressed(REGION_TIME) ? 1 : 0;
            const int32_t sh = std::max(1, r.time.h / 8);
            // The seconds start two cells before the right edge and the minutes end at that same
            // x, so the colon meets the seconds however many digits the minutes have.
            const int32_t sx = r.time.x + r.time.w - 2 * N.cell_width - 2 + p, y = r.time.y + p;
            // The first pass draws the shadow in black, sh pixels right and down, and the second
            // the white text over it.
            for (int pass = 0; pass < 2; pass++) {
                const int32_t o = pass ? 0 : sh;
                const uint32_t c = pass ? 0xffffff : 0;
                PrintString(seconds, sx + o, y + o, normal_font, TEXT_BOLD, c);
                PrintString(minutes, sx + o, y + o, normal_font, TEXT_BOLD | TEXT_RIGHT, c);
            }
            mark(r.time);
        }
        if ((bits & REDRAW_VISUALISER) && !main_menu) {
            const uint32_t c = ScaleColour(t2, is_pressed(REGION_VISUALISER) ? 0x8000 : 0x6000);
            DrawVisualiser(r.visualiser, c, ms.last_visualiser_serial);
            mark(r.visualiser);
        }
    }
    if ((bits & REDRAW_TITLE_LINE) && playback.title_text.Length()) {
        const C_rect& line = r.title_line;
        d->FillRect(line, t2 | 0xff000000);
        // The scrolling text is wider than its line, so drawing is limited to it. The clip must be
        // put back to the whole screen afterwards, or the parts that follow would be cut to this
        // line.
        SetClip(line);
        const int32_t pos = playback.title_scroll_position >> 16;
        // A negative position is the pause and counts as 0. With a scroll width of 340 and a
        // position of 100, the copies start 100 pixels left and 240 pixels right of the line's
        // start, so the second follows the first without a break.
        const int32_t x = line.x - (pos > 0 ? pos : 0);
        PrintString(playback.title_text, x, line.y, normal_font, 0, 0);
        if (playback.title_scroll_width)
            PrintString(playback.title_text, x + playback.title_scroll_width, line.y, normal_font, 0, 0);
        SetClip(C_rect(0, 0, screen_width, screen_height));
        mark(line);
    }
    if ((bits & REDRAW_ARTIST_LINE) && player) {
        const C_rect& line = r.artist_line;
        d->FillRect(line, t2 | 0xff000000);
        Cstr_w artist;
        player->GetArtist(artist);
        // A stream may not report an artist; the one stored in its playlist entry is used then.
        if (!artist.Length() && url_entry)
            artist = list.GetCurrentEntry().artist;
        if (artist.Length())
            PrintString(artist, line.x, line.y, normal_font, 0, 0, -std::max(1, line.w));
        else
            PrintString(GetText(TXT_UNKNOWN_ARTIST), line.x, line.y, normal_font, 0,
                        ScaleColour(t2, 0x8000) & 0xffffff, -std::max(1, line.w));
        mark(line);
    }
    if ((bits & REDRAW_BITRATE) && player) {
        const C_rect& line = r.title_label;
        const int32_t lx = line.x + GetTextWidth(GetText(TXT_TITLE), true, 0, small_font, 0) + S.cell_width;
        const C_rect area(lx, line.y, line.x + line.w - lx, line.h);
        d->FillRect(area, t2 | 0xff000000);
        Cstr_w text;
        const int bitrate = player->GetBitrate(), rate = player->GetSampleRate();
        // A value of 0 is left out together with its slash: 128 and 44100 give "128kbps/44KHz",
        // and a missing bitrate gives "44KHz". last_bitrate keeps the last value that was not 0.
        if (bitrate) {
            text.Format(u"%kbps") << bitrate;
            playback.last_bitrate = bitrate;
        }
        if (bitrate && rate)
            text = Concat(text, u"/");
        if (rate) {
            Cstr_w k;
            k.Format(u"%KHz") << rate / 1000;
            text = Concat(text, k.Text());
        }
        PrintString(text, line.x + line.w, line.y, small_font, TEXT_RIGHT | TEXT_ITALIC,
                    ScaleColour(t2, 0xc000) & 0xffffff);
        mark(area);
    }
    if ((bits & REDRAW_SLEEP_INDICATOR) && playback.sleep_time != 0) {
        // Cleared whether or not the icon follows; that is what makes it blink.
        d->FillRect(r.sleep, t2 | 0xff000000);
        if (SleepIconShown(playback.sleep_time))
            DrawPlayIcon(*this, 1, r.sleep.x, r.sleep.y);
        mark(r.sleep);
    }
    if (bits & REDRAW_MINIMIZE_BUTTON) {
        const int32_t p = is_pressed(REGION_MINIMIZE) ? 1 : 0;
        DrawPlayIcon(*this, 11, r.minimize.x + p, r.minimize.y + p);
        mark(r.minimize);
    }
    if (bits & REDRAW_BACKGROUND) {
        const C_rect& a = r.album_art;
        if (C_image* art = pictures.album_art.Get()) {
            const int32_t x = a.x + (a.w - art->GetWidth()) / 2, y = a.y + (a.h - art->GetHeight()) / 2;
            DrawFrame(C_rect(x, y, art->GetWidth(), art->GetHeight()), 0x80000000, 0x80ffffff);
            art->Draw(x, y);
        } else {
            DrawFrame(a, ScaleColour(t2, 0xf000) | 0xff000000, ScaleColour(t2, 0x11000) | 0xff000000);
            if (C_image* logo = pictures.default_art.Get())
                BlitImageAdditive(logo, a.x + (a.w - logo->GetWidth()) / 2,
                                  a.y + (a.h - logo->GetHeight()) / 2);
        }
        const C_rect& line = r.bottom_line;
        const int32_t count = list.entries.Count();
        if (count) {
            Cstr_w counter;
            if (!playback.sleep_time)
                counter.Format(u"%: ") << GetText(TXT_ENTRY);
            // current counts from 0, so the shown number is one higher, and -1, no current entry,
            // shows as 0.
            counter.AppendFormat(u"%/%") << int(list.current + 1) << count;
            const int32_t cx = (line.x + line.w / 4 + r.sleep.x) / 2;
            PrintString(counter, cx, line.y + 1, normal_font, TEXT_CENTRED, 0);
            const int32_t next = list.current + 1;
            if (list.current >= 0 && next < count) {
                // next is a place in the playing order; MapOrder turns it into an index of
                // entries.
                C_playlist_entry& e = list.entries[list.MapOrder(next)];
                // A duration of 0 is taken as tags not read yet. The set remembers paths already
                // tried, so a file that yields no duration is not opened again at each full
                // redraw. Titles and artists already in the entry are kept.
                if (e.duration == 0 && ms.next_tags_read.insert(std::u16string(e.path.Text())).second) {
                    std::unique_ptr<C_track_info> info(CreateTrackInfo(e.path));
                    if (info) {
                        if (!e.title.Length())
                            info->GetTitle(e.title);
                        if (!e.artist.Length())
                            info->GetArtist(e.artist);
                        e.duration = int32_t(info->GetDuration() / 1000);
                    }
                }
                // A stream puts the artist field first and a file the title; with one of them
                // empty the other stands alone, and with neither the file name is shown.
                const bool url = IsUrl(e.path.Text());
                const Cstr_w& first = url ? e.artist : e.title;
                const Cstr_w& second = url ? e.title : e.artist;
                Cstr_w text;
                if (first.Length() && second.Length())
                    text = Concat(Concat(first, u" / "), second.Text());
                else if (first.Length() || second.Length())
                    text = first.Length() ? first : second;
                else
                    text = FileNameOf(e.path);
                const int32_t tx = line.x + N.cell_width / 2;
                PrintString(text, tx, line.y + line.h - N.line_height - 1, normal_font, 0,
                            ScaleColour(t2, 0x8000) & 0xffffff, -std::max(1, line.x + line.w - tx - 2));
            }
        }
        mark(C_rect(0, 0, screen_width, screen_height));
    }
    if (main_menu)
        DrawMenu(main_menu.Get());
    // Clears the whole set, so a bit added while this method was drawing would be lost with the
    // rest.
    ms.redraw_bits = 0;
    // With another screen open, or when the caller does not want it, the picture stays in the back
    // buffer and present_pending records that it has still to be shown. Otherwise a background
    // pass presents the whole screen and a smaller redraw just the marked areas.
    if (present && !current_screen) {
        if (bits & REDRAW_BACKGROUND)
            d->Present();
        else if (!ms.drawn.empty())
            d->Present(ms.drawn.data(), int32_t(ms.drawn.size()));
        present_pending = false;
    } else {
        present_pending = true;
    }
}
