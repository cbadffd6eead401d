// The mini player: its layout, input, drawing and window, and minimising the main window.
#include "app/mini_player_screen.h"

#include <algorithm>
#include <cstdio>

#include "app/player_app.h"
#include "app/screen_table.h"
#include "audio/player/sound_history_block.h"
#include "audio/radio/net_stream_player.h"
#include "base/core/int_helpers.h"
#include "base/file/file_zip.h"
#include "ui/draw.h"
#include "ui/theme_colour.h"

namespace {

// A duration of this value is treated like 0: the length is unknown, so there is no knob, no
// seeking and no remaining time.
constexpr uint32_t kLiveDuration = 0xFFFFFFFFu;
constexpr int32_t kPreviousSprite = 43, kNextSprite = 44;

// The id check is what makes the static cast valid. The result is null when another screen is
// current, so the callbacks below can arrive late without harm.
C_mini_player_screen* FindMiniPlayer(C_player_app& app) {
    C_screen* s = app.current_screen.Get();
    return s && s->id == SCREEN_MINI_PLAYER ? static_cast<C_mini_player_screen*>(s) : nullptr;
}

void MiniInput(C_player_app& app, C_input_state* input) {
    if (C_mini_player_screen* mini = FindMiniPlayer(app))
        mini->ProcessInput(app, input);
}

// The flag is ignored and the full panel is repainted, whatever was drawn before.
void MiniDraw(C_player_app& app, bool) {
    if (C_mini_player_screen* mini = FindMiniPlayer(app))
        mini->Draw(app, C_mini_player_screen::BITS_EVERYTHING);
}

// The file name after the last '\'.
Cstr_w FileNameOf(const Cstr_w& path) {
    int32_t start = 0;
    for (int32_t i = 0; i < int32_t(path.Length()); i++)
        if (path.Text()[i] == u'\\')
            start = i + 1;
    return Cstr_w(path.Text() + start);
}

// Both parts are appended by length, but the result is built from c_str, so it ends at the first
// zero character.
Cstr_w Concat(const Cstr_w& a, const char16_t* separator, const Cstr_w& b) {
    std::u16string s(a.Text(), a.Length());
    s += separator;
    s.append(b.Text(), b.Length());
    return Cstr_w(s.c_str());
}

// Loads a picture at most max_w x max_h; null when it cannot be read.
C_image* LoadPicture(C_player_app& app, const Cstr_w& name, int32_t max_w, int32_t max_h,
                     C_zip_archive* archive, uint32_t offset) {
    // A zero-sized box, as a small layout can give, is refused before an image is created.
    if (max_w <= 0 || max_h <= 0)
        return nullptr;
    C_image* image = CreateImage(app.GetDisplay());
    // The package opener is passed just with an archive; without one the name is loaded as given.
    const int32_t r = image->Load(name, max_w, max_h, C_fixed(1), nullptr, nullptr,
                                  archive ? OpenPackageFile : nullptr, archive, offset);
    // A picture without width counts as a failure too. The image is released here on failure; on
    // success the caller owns the reference and takes it over with Attach.
    if (r != C_image::LOAD_OK || image->GetWidth() <= 0) {
        image->Release();
        return nullptr;
    }
    return image;
}

// Sets alpha to full after scaling, so the shades used for fills and frames are opaque whatever
// ScaleColour does to the top byte.
uint32_t Scaled(uint32_t colour, uint32_t factor) {
    return ScaleColour(colour, factor) | 0xff000000;
}

} // namespace

// The order matters: Layout needs the fonts and gives the art size for loading the icons, and
// Refresh draws with both, so it comes last.
void C_mini_player_screen::Open(C_player_app& app) {
    auto* screen = new C_mini_player_screen(app.current_screen.Get());
    app.SetScreen(screen);
    // Gives up the creating reference once SetScreen has taken the screen; from here on the
    // application keeps it alive.
    screen->Release();
    screen->Layout(app);
    const int32_t side = screen->art_rect.w + 2;
    if (C_zip_archive* archive = app.OpenDataArchive()) {
        static const char16_t* const kIcons[2] = {u"Icon_tlf.png", u"Icon_tlf_m.png"};
        // The two pictures form a pair: Draw hands the second to BlitImageAlpha along with the
        // first. A failed load leaves a null entry, and without the first no icon is drawn.
        for (int i = 0; i < 2; i++)
            screen->program_icon[i].Attach(LoadPicture(app, Cstr_w(kIcons[i]), side, side, archive, 0));
        archive->Release();
    }
    screen->Refresh(app);
}

// Builds the panel from the font sizes, each rectangle resting on earlier ones, so the statements
// cannot be reordered freely. Title, time and counter are stacked at the left, the play area fills
// the space from the time to the title's right edge, and the square art spans the full height
// beside them. HitTest and Draw share the results.
void C_mini_player_screen::Layout(C_player_app& app) {
    const C_font_metrics& n = app.GetFontMetrics(app.normal_font);
    const C_font_metrics& s = app.GetFontMetrics(app.small_font);
    const int32_t m = s.cell_width / 2;
    title_rect = C_rect(m, m, 22 * s.average_width, s.cell_height + 1);
    // Sized for a minus sign and two-digit minutes in bold, the same style DrawTime prints with.
    const int32_t time_w = app.GetTextWidth(u"-29:88", true, 0, app.normal_font, TEXT_BOLD) + 2;
    time_rect = C_rect(m, title_rect.y + title_rect.h + m, time_w, n.cell_height + 1);
    counter_rect = C_rect(m, time_rect.y + time_rect.h + 1, time_w, s.cell_height + 1);
    const int32_t play_x = time_rect.x + time_rect.w + m;
    // The height works out as that of time_rect, since counter_rect starts one pixel below it.
    play_rect =
        C_rect(play_x, time_rect.y, title_rect.x + title_rect.w - play_x, counter_rect.y - time_rect.y - 1);
    const C_sprite_set::C_sprite* prev =
        app.skin_sprites ? app.skin_sprites->GetSprite(kPreviousSprite) : nullptr;
    const C_sprite_set::C_sprite* next =
        app.skin_sprites ? app.skin_sprites->GetSprite(kNextSprite) : nullptr;
    // A missing skin or sprite gives an empty rectangle, which HitTest and Draw both skip.
    const int32_t pw = prev ? prev->width : 0, ph = prev ? prev->height : 0;
    const int32_t nw = next ? next->width : 0, nh = next ? next->height : 0;
    previous_rect = C_rect(play_rect.x + 2, play_rect.y + (play_rect.h - ph) / 2, pw, ph);
    next_rect = C_rect(play_rect.x + play_rect.w - 2 - nw, play_rect.y + (play_rect.h - nh) / 2, nw, nh);
    int32_t bar_h = m + 2;
    // An odd height gives the bar a true middle row for the line in DrawProgress. With m = 4 the 6
    // becomes 7, and the line lies on row 3.
    bar_h |= 1;
    // Rounds m + 2 up to an even number, so that half a knob is a whole number of pixels: m = 4
    // gives 6, m = 5 gives 8.
    knob_width = (m + 2 + 1) & ~1;
    progress_rect = C_rect(play_rect.x, counter_rect.y + (counter_rect.h - bar_h) / 2, play_rect.w, bar_h);
    // Shares the counter's row with the progress bar. The two overlap, but a live stream shows
    // just the icon and other players just the bar.
    icon_rect = C_rect(play_rect.x + (play_rect.w - counter_rect.h) / 2, counter_rect.y, counter_rect.h,
                       counter_rect.h);
    const int32_t art_side = counter_rect.y + counter_rect.h - title_rect.y;
    art_rect = C_rect(title_rect.x + title_rect.w + m, title_rect.y, art_side, art_side);
    panel = C_rect(0, 0, art_rect.x + art_rect.w + m, art_rect.y + art_rect.h + m);
}

// Reloads what depends on the current track and repaints the panel. Used on opening, when the
// playlist position moves and when the player reports a change that needs it.
void C_mini_player_screen::Refresh(C_player_app& app) {
    C_playlist& list = app.playback.playlist;
    // Remembered first, as ProcessInput compares it with the playlist and would otherwise refresh
    // on each call.
    shown_position = list.current;
    BuildTitle(app);
    C_audio_player* player = app.playback.GetPlayer();
    // Cleared before loading, so a track without a picture does not keep the previous one.
    album_art = nullptr;
    station_icon = nullptr;
    Cstr_w path;
    uint32_t offset = 0;
    if (app.FindAlbumArtFile(path, &offset, false))
        album_art.Attach(LoadPicture(app, path, art_rect.w, art_rect.h, nullptr, offset));
    // The cast relies on IsLiveStream having been tested just before it.
    if (player && player->IsLiveStream() && static_cast<C_net_stream_player*>(player)->GetIconFile(path))
        station_icon.Attach(LoadPicture(app, path, icon_rect.w, icon_rect.h, nullptr, 0));
    // Values that no real position or time can have, so the next comparison in ProcessInput sees a
    // difference unless the drawing below has stored new ones.
    knob_position = -1;
    last_shown_seconds = -1;
    Draw(app, BITS_EVERYTHING);
}

// Picks the title in steps: artist and name joined, whichever of them exists, then the file name
// of the current entry. It also restarts the scrolling, so a changed title is first shown from its
// beginning.
void C_mini_player_screen::BuildTitle(C_player_app& app) {
    C_audio_player* player = app.playback.GetPlayer();
    title = Cstr_w();
    if (!player) {
        title = Cstr_w(u"Tuneloft");
    } else {
        Cstr_w artist, name;
        player->GetArtist(artist);
        player->GetTitle(name);
        // A stream names its station as the artist and the song as the title: the song first.
        if (player->IsLiveStream())
            std::swap(artist, name);
        if (artist.Length() && name.Length())
            title = Concat(artist, u" - ", name);
        else
            title = artist.Length() ? artist : name;
        C_playlist& list = app.playback.playlist;
        if (!title.Length() && list.entries.Count() && list.GetCurrentEntryIndex() >= 0)
            title = FileNameOf(list.GetCurrentEntry().path);
    }
    const C_font_metrics& s = app.GetFontMetrics(app.small_font);
    scroll_width = 0;
    scroll_position = C_fixed(0);
    if (app.GetDisplay() && title.Length()) {
        const int32_t w = app.GetTextWidth(title.Text(), true, 0, app.small_font, 0);
        if (w > title_rect.w) {
            // The distance from one copy of the text to the next: the text itself and a gap of
            // five cells.
            scroll_width = w + 5 * s.cell_width;
            // Starts below zero as a pause. Draw treats negative positions as 0, so the text
            // stands still until the count passes zero; with cells 6 wide it starts at -90.
            scroll_position = C_fixed(-15 * s.cell_width);
        }
    }
}

// Returns the region under the pen and, in bits, what must be repainted when its pressed look
// changes. The first match wins, so the arrows must come before the play area they lie in.
int32_t C_mini_player_screen::HitTest(const C_input_state* input, uint32_t& bits) const {
    // Makes the thin bar easier to hit by doubling its height: a bar 7 high at y = 40 answers from
    // 37 for 14 rows. DrawProgress clears the same band.
    const C_rect progress(progress_rect.x, progress_rect.y - progress_rect.h / 2, progress_rect.w,
                          progress_rect.h * 2);
    const struct {
        const C_rect& rect;
        int32_t region;
        uint32_t bits;
    } regions[] = {
        {previous_rect, REGION_PREVIOUS, BIT_PREVIOUS},
        {next_rect, REGION_NEXT, BIT_NEXT},
        {play_rect, REGION_PLAY, BITS_EVERYTHING},
        {progress, REGION_PROGRESS, BIT_PROGRESS},
    };
    for (const auto& g : regions)
        if (g.rect.w > 0 && g.rect.h > 0 && IsPenInRect(input, g.rect)) {
            bits = g.bits;
            return g.region;
        }
    bits = 0;
    return REGION_NONE;
}

// Takes a wanted position in x and y, corrects it to fit the screen and hands it back. It also
// stores it in the settings although the method is const, so dragging and reopening continue from
// the last place. The display must exist.
void C_mini_player_screen::PlaceWindow(C_player_app& app, int32_t& x, int32_t& y) const {
    int32_t sw = 0, sh = 0;
    app.GetDisplay()->GetScreenSize(sw, sh);
    // Only y carries the mark for a window that was never placed; x is then replaced as well.
    if (y == C_settings::kMiniWindowUnplaced)
        GetFirstMiniWindowPlace(sw, sh, panel.w, x, y);
    ClampMiniWindowPlace(sw, sh, panel.w, panel.h, x, y);
    // The settings hold 16 bits, so values are limited before narrowing instead of wrapping round.
    app.settings.mini_x = int16_t(Clamp(x, -32768, 32767));
    app.settings.mini_y = int16_t(Clamp(y, -32768, 32767));
}

// The knob's travel in pixels, with 2 left free at each end: a bar 120 wide with a knob of 6 gives
// 110. Never negative, but it can be 0, which PenInput checks before dividing.
int32_t C_mini_player_screen::ProgressSpan() const {
    return std::max(progress_rect.w - knob_width - 4, 0);
}

// Pixels from the start of the travel, or -1 when there is nothing to show. The zero test also
// guards the division below.
int32_t C_mini_player_screen::KnobPosition(C_player_app& app) const {
    C_audio_player* player = app.playback.GetPlayer();
    if (!player || player->IsLiveStream())
        return -1;
    const uint32_t d = player->GetDuration();
    if (d == 0 || d == kLiveDuration)
        return -1;
    // While the bar is dragged the preview wins over the real position, so the knob stays with the
    // pen. It is kept in 1/256 of a millisecond.
    const uint64_t p = seek_preview >= 0 ? uint64_t(seek_preview / 256) : uint64_t(player->GetPosition());
    // The product is formed in 64 bits, since an hour times a wide bar overflows 32. For 50000 of
    // 200000 ms and a span of 110 the result is 27.
    return int32_t(std::min<uint64_t>(p, d) * uint64_t(ProgressSpan()) / d);
}

// Runs press, move and release in that order, as one input can carry several of them. A press is
// owned by the region it began in until release; bits collects what the caller must repaint.
void C_mini_player_screen::PenInput(C_player_app& app, C_input_state* input, uint32_t& bits) {
    uint32_t hit_bits = 0;
    const int32_t region = HitTest(input, hit_bits);
    C_audio_player* player = app.playback.GetPlayer();
    if (input->pen_events & C_display::POINTER_DOWN) {
        if (region) {
            pressed_region = region_under_pen = region;
            bits |= hit_bits;
            // Lets the press fall through to the move step, which sets the preview at once, so a
            // plain tap on the bar seeks too.
            if (region == REGION_PROGRESS)
                input->pen_events |= C_display::POINTER_MOVE;
        } else if (input->double_tap) {
            MinimizeMainWindow(app, false);
            return;
        } else {
            // The grip point inside the panel, from which the later moves of the window are
            // measured.
            drag_x = input->pen_x;
            drag_y = input->pen_y;
        }
    }
    if (input->pen_events & C_display::POINTER_MOVE) {
        if (pressed_region) {
            // Sliding off the pressed region shows it released, and sliding back shows it pressed
            // again. Another region entered on the way does not react.
            const int32_t r = region == pressed_region ? region : 0;
            if (r != region_under_pen) {
                region_under_pen = r;
                // When the pen has left, hit_bits describes some other region or none, so the full
                // panel is repainted.
                bits |= r ? hit_bits : BITS_EVERYTHING;
            }
            const int32_t span = ProgressSpan();
            const uint32_t d = player ? player->GetDuration() : 0;
            // Depends on where the press began, not on where the pen is now, so the knob still
            // follows when the pen strays above or below the bar.
            if (pressed_region == REGION_PROGRESS && player && !player->IsLiveStream() && d != 0 &&
                d != kLiveDuration && span > 0) {
                // Centres the knob under the pen and keeps it within the travel.
                const int32_t x = Clamp(input->pen_x - knob_width / 2 - progress_rect.x - 2, 0, span);
                // The reverse of KnobPosition: x = 55 of 110 in 200000 ms gives 100000 ms, stored
                // times 256.
                seek_preview = int64_t(uint64_t(x) * d / uint64_t(span)) * 256;
                bits |= BIT_PROGRESS | BIT_TIME;
            }
        } else if (window && !(input->pen_events & C_display::POINTER_DOWN)) {
            // A window at 100 gripped at 20 with the pen now at 35 moves to 115. PlaceWindow
            // stores the corrected place, which the next move starts from.
            int32_t x = app.settings.mini_x + input->pen_x - drag_x;
            int32_t y = app.settings.mini_y + input->pen_y - drag_y;
            PlaceWindow(app, x, y);
            window->SetPosition(x, y);
        }
    }
    if ((input->pen_events & C_display::POINTER_UP) && pressed_region) {
        // A button acts only when released over the region it was pressed in; the progress bar
        // below seeks wherever the pen is lifted.
        const int32_t released = region == pressed_region ? region : 0;
        if (pressed_region == REGION_PROGRESS) {
            // Only an open file of known length seeks; without a preview nothing moves.
            const uint32_t d = player ? player->GetDuration() : 0;
            if (player && !player->IsLiveStream() && d != 0 && d != kLiveDuration && seek_preview >= 0) {
                // A paused player is resumed first, so seeking also starts playback.
                if (!player->IsPlaying())
                    player->Resume();
                player->Seek(uint32_t(seek_preview / 256));
            }
            // Hands the knob and the time back to the player's own position.
            seek_preview = -1;
            bits = BITS_EVERYTHING;
        }
        bits |= hit_bits;
        pressed_region = region_under_pen = 0;
        switch (released) {
        case REGION_PLAY:
            if (player) {
                if (player->IsPlaying())
                    player->Pause();
                else
                    player->Resume();
            }
            break;
        case REGION_PREVIOUS:
            // A track change may replace the player, so the pointer fetched above is not used
            // after this; ProcessInput fetches it again.
            if (app.PreviousTrack(true))
                bits = BITS_EVERYTHING;
            break;
        case REGION_NEXT:
            if (app.NextTrack(true))
                bits = BITS_EVERYTHING;
            break;
        default:
            break;
        }
    }
}

// The regular step of the mini player, also reached through the window's callback: keeps the
// window, handles the pen, then compares the player's state with what was last drawn and repaints
// just the differences.
void C_mini_player_screen::ProcessInput(C_player_app& app, C_input_state* input) {
    C_display* display = app.GetDisplay();
    if (!display)
        return;
    if (!IsDesktopOrSelfInFront(display)) {
        // Dropping the window hides the mini player while another program is in front. It is
        // created again at the stored place once this test passes.
        window = nullptr;
        return;
    }
    // The window's callback may have released this screen's last other reference.
    C_smart_ptr<C_screen> keep(this);
    if (!window && !window_failed) {
        int32_t x = app.settings.mini_x, y = app.settings.mini_y;
        PlaceWindow(app, x, y);
        window.Attach(CreateMiniWindow(C_rect(x, y, panel.w, panel.h), display, MiniWindowTapCallback, &app));
        // Without a window the panel still runs; it is not asked for again until the next opening.
        window_failed = !window;
        if (window)
            window->Draw(panel);
    }
    // The track changed elsewhere. The pen input of this call is dropped, as it was aimed at the
    // old contents.
    if (app.playback.playlist.current != shown_position) {
        Refresh(app);
        return;
    }
    uint32_t bits = 0;
    if (input->pen_events)
        PenInput(app, input, bits);
    // Pen handling can lead to another screen; drawing now would paint over it.
    if (app.current_screen.Get() != this)
        return;
    if (scroll_width) {
        const C_font_metrics& s = app.GetFontMetrics(app.small_font);
        // Tested before and after the step. This test catches the step that jumps back into the
        // pause, where the text must be drawn at its start again; the later one catches the step
        // that leaves the pause.
        if (scroll_position.Raw() > 0)
            bits |= BIT_TITLE;
        scroll_position += C_fixed::FromRaw(s.cell_width * 3 * input->elapsed * 66);
        if (scroll_position.ToInt() >= scroll_width)
            scroll_position = C_fixed(-45 * s.cell_width);
        if (scroll_position.Raw() > 0)
            bits |= BIT_TITLE;
    }
    if (C_audio_player* player = app.playback.GetPlayer()) {
        if (const uint32_t flags = player->TakeChangeFlags()) {
            app.RefreshTrackInfo(flags);
            // Refresh already repaints everything, so nothing else is compared in this call.
            if (flags & 0x20) {
                Refresh(app);
                return;
            }
            if (flags & 3) {
                BuildTitle(app);
                bits |= BIT_TITLE;
            }
        }
        if (player->IsLiveStream()) {
            Cstr_w kb;
            // Rounds down to whole 1024s, so 5000 becomes 4096 and the text does not change with
            // each few bytes received.
            FormatSize(static_cast<C_net_stream_player*>(player)->GetBytesReceived() & ~0x3FFu, kb, false,
                       false);
            if (!(kb == received_kb_text)) {
                received_kb_text = kb;
                bits |= BIT_RECEIVED_KB;
            }
        } else {
            uint32_t t = seek_preview >= 0 ? uint32_t(seek_preview / 256) : player->GetPosition();
            if (app.settings.options & C_settings::OPT_SHOW_REMAINING_TIME)
                t = RemainingMs(player->GetDuration(), t);
            // Compares whole seconds with what DrawTime last stored, as the display shows nothing
            // finer.
            if (int32_t(t / 1000) != last_shown_seconds)
                bits |= BIT_TIME;
            if (!(bits & BIT_PROGRESS) && KnobPosition(app) != knob_position)
                bits |= BIT_PROGRESS;
        }
        const C_sound_history_block* block = player->GetHistoryBlock();
        // A missing block counts as serial 0, so losing it also leads to a repaint.
        if ((block ? block->GetSerial() : 0u) != last_visualiser_serial)
            bits |= BIT_VISUALISER;
    }
    if (bits)
        Draw(app, bits);
}

// Stores the second it shows, which ProcessInput compares later. Without a player the field is
// just cleared.
void C_mini_player_screen::DrawTime(C_player_app& app) {
    C_display* d = app.GetDisplay();
    C_audio_player* player = app.playback.GetPlayer();
    const uint32_t t2 = app.GetThemeColour(COLOUR_PANELS) | 0xff000000;
    // Stays inside the edge of the round box, which only a full repaint draws.
    d->FillRect(C_rect(time_rect.x + 2, time_rect.y + 1, time_rect.w - 4, time_rect.h - 2),
                Scaled(t2, 0xc000));
    if (!player)
        return;
    const bool remaining = (app.settings.options & C_settings::OPT_SHOW_REMAINING_TIME) != 0;
    const uint32_t duration = player->GetDuration();
    uint32_t t = seek_preview >= 0 ? uint32_t(seek_preview / 256) : player->GetPosition();
    // With no known length the elapsed time is shown: the remaining time would be meaningless.
    const bool minus = remaining && duration != 0 && duration != kLiveDuration;
    if (minus)
        t = RemainingMs(duration, t);
    const uint32_t seconds = t / 1000;
    last_shown_seconds = int32_t(seconds);
    char16_t sec[8], min[16];
    std::u16string m;
    char buf[16];
    // Two digits and the closing zero make the three characters copied below. Plain digits widen
    // to 16 bits unchanged.
    std::snprintf(buf, sizeof buf, "%02u", unsigned(seconds % 60));
    for (int i = 0; i < 3; i++)
        sec[i] = char16_t(buf[i]);
    // Minutes keep their colon and are not split into hours: 125000 ms left gives "-2:" and "05".
    std::snprintf(buf, sizeof buf, "%s%u:", minus ? "-" : "", unsigned(seconds / 60));
    int i = 0;
    for (; buf[i] && i < 15; i++)
        min[i] = char16_t(buf[i]);
    min[i] = 0;
    const C_font_metrics& n = app.GetFontMetrics(app.normal_font);
    // Both parts meet here: the seconds run to the right and the minutes end at this point, so the
    // colon stays put when the minutes gain a digit.
    const int32_t x = time_rect.x + time_rect.w - 2 * n.cell_width - 1;
    const int32_t y = time_rect.y + (time_rect.h - n.line_height) / 2;
    // First a black copy one pixel down and right as a shadow, then the white text over it.
    for (int pass = 0; pass < 2; pass++) {
        const uint32_t colour = pass ? 0xffffffff : 0xff000000;
        const int32_t o = pass ? 0 : 1;
        app.PrintText(sec, true, x + o, y + o, 0, app.normal_font, TEXT_BOLD, colour);
        app.PrintText(min, true, x + o, y + o, 0, app.normal_font, TEXT_BOLD | TEXT_RIGHT, colour);
    }
}

void C_mini_player_screen::DrawProgress(C_player_app& app) {
    C_display* d = app.GetDisplay();
    const uint32_t t2 = app.GetThemeColour(COLOUR_PANELS) | 0xff000000;
    const C_rect& r = progress_rect;
    d->FillRect(C_rect(r.x, r.y - r.h / 2, r.w, r.h * 2), t2);
    app.DrawGroove(r.x, r.w, r.y + r.h / 2 - 1, t2);
    d->FillRect(C_rect(r.x + 2, r.y + r.h / 2, r.w - 4, 1), 0xff000000);
    // Stored even when it is -1, so ProcessInput does not ask for the same repaint again.
    knob_position = KnobPosition(app);
    if (knob_position < 0)
        return;
    uint32_t knob = app.GetThemeColour(COLOUR_SCROLL_BAR) | 0xff000000;
    if (pressed_region == REGION_PROGRESS && region_under_pen == REGION_PROGRESS)
        knob = Scaled(knob, 0xe000);
    // The 2 matches the free space in ProgressSpan: at full travel the knob ends 2 pixels before
    // the bar does.
    const C_rect k(r.x + 2 + knob_position, r.y, knob_width, r.h);
    d->FillRect(k, knob);
    app.DrawFrame(k, Scaled(knob, 0x14000), Scaled(knob, 0x8000));
}

// Paints the parts named in bits on the display, gathers the area they cover and passes it on
// once. The order is from back to front, so later parts may lie on earlier ones.
void C_mini_player_screen::Draw(C_player_app& app, uint32_t bits) {
    C_display* d = app.GetDisplay();
    if (!d)
        return;
    const uint32_t t2 = app.GetThemeColour(COLOUR_PANELS) | 0xff000000;
    C_audio_player* player = app.playback.GetPlayer();
    C_rect drawn(0, 0, 0, 0);
    auto add = [&](const C_rect& r) {
        // The first rectangle replaces the empty start value; joining with it would stretch the
        // area to the panel's corner.
        if (drawn.w <= 0 || drawn.h <= 0)
            drawn = r;
        else
            UnionRect(drawn, drawn, r);
    };
    app.SetClipRect(panel);
    // The background wipes everything, so every part must follow it.
    if (bits & BIT_ALL) {
        bits = BITS_EVERYTHING;
        d->FillRect(panel, t2);
        app.DrawFrame(C_rect(1, 1, panel.w - 2, panel.h - 2), 0xff000000, 0xff000000);
        d->FillRect(C_rect(1, 1, panel.w - 2, panel.h - 2), t2);
        app.DrawFrame(C_rect(2, 2, panel.w - 4, panel.h - 4), 0x80ffffff, 0x40000000);
        const C_playlist& list = app.playback.playlist;
        if (list.entries.Count() && list.current >= 0) {
            char buf[32];
            // Counts from 1 for the reader: index 4 of 12 shows as 5/12.
            std::snprintf(buf, sizeof buf, "%d/%d", list.current + 1, list.entries.Count());
            app.PrintNarrowString(Cstr_c(buf), counter_rect.x + counter_rect.w / 2, counter_rect.y,
                                  app.small_font, TEXT_CENTRED, 0xff000000);
        }
        const C_round_border border{Scaled(t2, 0xc000), 3, 1};
        // One pixel larger on each side, so that filling play_rect later leaves the border
        // standing.
        app.DrawRoundBox(C_rect(play_rect.x - 1, play_rect.y - 1, play_rect.w + 2, play_rect.h + 2), t2, t2,
                         border);
        app.DrawRoundBox(time_rect, t2, Scaled(t2, 0xc000), border);
        if (album_art) {
            const int32_t x = art_rect.x + (art_rect.w - album_art->GetWidth()) / 2;
            const int32_t y = art_rect.y + (art_rect.h - album_art->GetHeight()) / 2;
            album_art->Draw(x, y);
            app.DrawFrame(C_rect(x, y, album_art->GetWidth(), album_art->GetHeight()), 0x80000000,
                          0x80ffffff);
        } else if (program_icon[0]) {
            C_image* icon = program_icon[0];
            app.BlitImageAlpha(icon, program_icon[1], art_rect.x + (art_rect.w - icon->GetWidth()) / 2,
                               art_rect.y + (art_rect.h - icon->GetHeight()) / 2, nullptr);
        }
        add(panel);
    }
    if (bits & BIT_TITLE) {
        d->FillRect(title_rect, t2);
        app.SetClipRect(title_rect);
        if (!scroll_width) {
            app.PrintString(title, title_rect.x + title_rect.w / 2, title_rect.y, app.small_font,
                            TEXT_CENTRED, 0xff000000);
        } else {
            // Two copies run behind each other. With a width of 200 and a position of 150 they
            // start at -150 and 50; at 200 the second stands where the first began, so the jump
            // back is not visible.
            const int32_t x = title_rect.x - std::max(scroll_position.ToInt(), 0);
            app.PrintString(title, x, title_rect.y, app.small_font, 0, 0xff000000);
            app.PrintString(title, x + scroll_width, title_rect.y, app.small_font, 0, 0xff000000);
        }
        // The parts below lie outside the title and would be cut off without this.
        app.SetClipRect(panel);
        add(title_rect);
    }
    // A live stream has no length, so the amount received takes the place of the time, and the
    // station icon that of the bar.
    if (player && player->IsLiveStream()) {
        if (bits & BIT_RECEIVED_KB) {
            d->FillRect(C_rect(time_rect.x + 2, time_rect.y + 1, time_rect.w - 4, time_rect.h - 2),
                        Scaled(t2, 0xc000));
            const int32_t cx = time_rect.x + time_rect.w / 2;
            const int32_t y =
                time_rect.y + (time_rect.h - app.GetFontMetrics(app.normal_font).line_height) / 2;
            app.PrintString(received_kb_text, cx + 1, y + 1, app.normal_font, TEXT_CENTRED, 0xff000000);
            app.PrintString(received_kb_text, cx, y, app.normal_font, TEXT_CENTRED, 0xffffffff);
            add(time_rect);
        }
        if ((bits & BIT_STATION_ICON) && station_icon) {
            d->FillRect(icon_rect, t2);
            station_icon->Draw(icon_rect.x + (icon_rect.w - station_icon->GetWidth()) / 2,
                               icon_rect.y + (icon_rect.h - station_icon->GetHeight()) / 2);
            add(icon_rect);
        }
    } else {
        if (bits & BIT_TIME) {
            DrawTime(app);
            add(time_rect);
        }
        if (bits & BIT_PROGRESS) {
            DrawProgress(app);
            add(C_rect(progress_rect.x, progress_rect.y - progress_rect.h / 2, progress_rect.w,
                       progress_rect.h * 2));
        }
    }
    const bool play_pressed = pressed_region == REGION_PLAY && region_under_pen == REGION_PLAY;
    if (bits & BIT_VISUALISER) {
        app.DrawVisualiser(play_rect, Scaled(t2, play_pressed ? 0x8000 : 0x6000),
                           last_visualiser_serial);
        bits |= BIT_PREVIOUS | BIT_NEXT; // the arrows lie on the play area
        add(play_rect);
    }
    const struct {
        uint32_t bit;
        int32_t region, sprite;
        const C_rect& rect;
    } arrows[] = {{BIT_PREVIOUS, REGION_PREVIOUS, kPreviousSprite, previous_rect},
                  {BIT_NEXT, REGION_NEXT, kNextSprite, next_rect}};
    for (const auto& a : arrows) {
        // A width above zero also means that Layout found the sprite, which the code below relies
        // on.
        if (!(bits & a.bit) || !app.skin_sprites || a.rect.w <= 0)
            continue;
        // The visualiser has just painted the background if its bit is set. Otherwise the old
        // arrow is wiped here, one pixel wider and higher to cover the shifted, pressed position.
        if (!(bits & BIT_VISUALISER))
            d->FillRect(C_rect(a.rect.x, a.rect.y, a.rect.w + 1, a.rect.h + 1),
                        Scaled(t2, play_pressed ? 0x8000 : 0x6000));
        // A pressed arrow moves one pixel down and right while the pen is on it.
        const int32_t o = pressed_region == a.region && region_under_pen == a.region ? 1 : 0;
        const C_sprite_set::C_sprite* sp = app.skin_sprites->GetSprite(a.sprite);
        app.skin_sprites->Draw(a.rect.x + sp->hot_x + o, a.rect.y + sp->hot_y + o, a.sprite);
        d->FillRect(C_rect(a.rect.x + o, a.rect.y + o, a.rect.w, a.rect.h), (t2 & 0xffffff) | 0x80000000);
        add(C_rect(a.rect.x, a.rect.y, a.rect.w + 1, a.rect.h + 1));
    }
    // The clip is shared with the rest of the application, so it goes back to the full screen
    // before leaving.
    app.SetClipRect(C_rect(0, 0, app.screen_width, app.screen_height));
    if (drawn.w <= 0 || drawn.h <= 0)
        return;
    // With its own window just the changed area is shown; without one the panel is part of the
    // main display and waits for the next present.
    if (window)
        window->Draw(drawn);
    else
        app.present_pending = true;
}

// Gets the application, not the screen, because the screen may have been replaced by the time a
// tap arrives.
void C_mini_player_screen::MiniWindowTapCallback(C_input_state* input, void* user_data) {
    auto& app = *static_cast<C_player_app*>(user_data);
    if (C_mini_player_screen* mini = FindMiniPlayer(app))
        mini->ProcessInput(app, input);
}

// Does both directions: false brings the main window back, as a double tap on the panel does.
// Without a display or window nothing happens.
void MinimizeMainWindow(C_player_app& app, bool minimize) {
    C_display* display = app.GetDisplay();
    platform::C_window* window = display ? display->GetHwnd() : nullptr;
    if (!window)
        return;
    if (minimize)
        window->Minimize();
    else
        window->Raise();
}

// The two handlers are local to this unit, so the screen table reaches them only through this
// registration.
void RegisterMiniPlayerScreen() {
    RegisterScreenEntry(SCREEN_MINI_PLAYER, {MiniInput, MiniDraw, nullptr, true});
}
