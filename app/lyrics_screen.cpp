// The lyrics screen: layout, drawing, input and per-frame following of the play position.
#include "app/lyrics_screen.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/player_app.h"
#include "app/playlist.h"
#include "app/screen_table.h"
#include "app/web_search_screen.h"
#include "audio/radio/net_stream_player.h"
#include "base/display/display.h"
#include "base/file/file.h"
#include "base/file/file_zip.h"
#include "base/file/zip_archive.h"
#include "base/platform/clock.h"
#include "text_ids.h"
#include "ui/font.h"
#include "ui/theme_colour.h"

namespace {

constexpr uint32_t kRowGrey = 0xFF808080;
// Cell numbers in the play icon strip, whose cells are squares as high as the strip.
constexpr int32_t kPlayIconTimed = 7, kPlayIconPlay = 3, kPlayIconPause = 4, kPlayIconFollow = 8;
constexpr uint32_t kHeldVolumeUpDigit = C_display::HELD_DIGIT_0 << 6;   // '6'
constexpr uint32_t kHeldVolumeDownDigit = C_display::HELD_DIGIT_0 << 9; // '9'

// The id is tested before the cast, so another kind of screen on top gives null. The entry points
// and the delete callback rely on that to do nothing then.
C_lyrics_screen* Current(C_player_app& app) {
    C_screen* s = app.current_screen.Get();
    return s && s->id == SCREEN_LYRICS ? static_cast<C_lyrics_screen*>(s) : nullptr;
}

Cstr_w Wide(std::u16string_view text) {
    Cstr_w out;
    out.AssignBuffer(text.data(), unsigned(text.size()));
    return out;
}

bool HasOption(C_player_app& app, uint32_t bit) {
    return (app.settings.options & bit) != 0;
}

bool IsLive(C_player_app& app) {
    C_audio_player* p = app.playback.GetPlayer();
    return p && p->IsLiveStream();
}

// The index is tested first because an empty playlist has no entry to ask for its path.
bool CurrentEntryIsUrl(C_player_app& app) {
    C_playlist& list = app.playback.playlist;
    return list.GetCurrentEntryIndex() >= 0 && IsUrl(list.GetCurrentEntry().path.Text());
}

// LoadLyrics passes this with &app as the context. It measures in small_font, the font DrawRows
// prints with, so ReadLyricsFile decides on splitting a line by its drawn width.
int32_t MeasureSmall(const Cstr_w& text, void* context) {
    C_player_app* app = static_cast<C_player_app*>(context);
    return app->GetTextWidth(text.Text(), true, 0, app->small_font, 0);
}

// Never below 1, because the layout and the pen drag divide by it.
int32_t RowHeight(C_player_app& app) {
    return std::max<int32_t>(app.GetFontMetrics(app.small_font).line_height, 1);
}

// The scroll bar's total and page after a load: page = visible rows, total = page + rows - 1.
void ResetScrollBar(C_lyrics_screen& s) {
    C_scroll_bar& bar = s.scroll_bar;
    // The range lets the last row reach the middle of the area. With 9 visible rows and 40 lyrics
    // rows the total is 48, so the position runs from 0 to 39. A single row, or none, leaves total
    // equal to page and hides the bar. scroll_position must be set before this runs.
    bar.page = s.visible_rows;
    const int32_t rows = s.lyrics.rows.Count();
    bar.total = bar.page + std::max(rows - 1, 0);
    bar.visible = bar.total > bar.page;
    bar.position = s.scroll_position.Raw() >> 16;
}

// Whether the current entry has a picture to put behind the rows: the main screen's album art.
bool FindAlbumArt(C_player_app& app, Cstr_w& path, uint32_t& offset) {
    offset = 0;
    return app.FindAlbumArtFile(path, &offset, false);
}

// The progress bar with the main screen's routine, framed like this screen's boxes; the knob shows
// the seek preview while there is one, and is left out without a player or for a live stream.
void DrawProgress(C_player_app& app, const C_lyrics_screen& s) {
    const C_bar_frame box{app.GetThemeColour(COLOUR_BACKGROUND), s.lyrics_radius, s.lyrics_border};
    // seek_preview counts 1/256 ms and is negative when no seek is being previewed: 15360000
    // stands for 60000 ms.
    const int64_t preview = app.playback.seek_preview >= 0 ? app.playback.seek_preview / 256 : -1;
    app.DrawProgressBar(s.progress_rect, s.thumb_width, true, s.progress_pixel >= 0, preview,
                        s.pressed_region == C_lyrics_screen::REGION_PROGRESS, &box);
}

// The volume bar with the main screen's wedge routine: with no slope its rows keep their width, so
// it stands as a vertical bar lit from the bottom. Shades as the main screen's wedge.
void DrawVolume(C_player_app& app, const C_lyrics_screen& s) {
    const uint32_t t2 = app.GetThemeColour(COLOUR_PANELS);
    const bool pressed = s.pressed_region == C_lyrics_screen::REGION_VOLUME;
    app.DrawVolumeWedge(s.volume_rect, C_fixed(0), ScaleColour(t2, pressed ? 0xe000 : 0xc000));
}

void DrawPlayIcon(C_player_app& app, const C_rect& r, int32_t icon, bool pressed) {
    // play_icons[0] holds the colours and play_icons[1] goes along as its alpha picture. The icon
    // is centred in r, and a pressed one is drawn one pixel right and down.
    C_image* strip = app.pictures.play_icons[0].Get();
    const int32_t x = r.x + (pressed ? 1 : 0), y = r.y + (pressed ? 1 : 0);
    if (strip && strip->GetHeight() > 0) {
        const int32_t side = strip->GetHeight();
        const C_rect source(icon * side, 0, side, side);
        app.BlitImageAlpha(strip, app.pictures.play_icons[1].Get(), x + (r.w - side) / 2,
                           y + (r.h - side) / 2, &source);
        return;
    }
    // Without the main screen's strip: a plain mark per icon.
    C_display* d = app.GetDisplay();
    // The factor icon + 1 gives each icon number its own colour, so the buttons stay
    // distinguishable.
    const uint32_t c = 0xff000000 | (0x102030u * uint32_t(icon + 1));
    d->FillRect(C_rect(x + r.w / 4, y + r.h / 4, r.w / 2, r.h / 2), c);
}

void OpenWebSearch(C_player_app& app) {
    C_web_search_screen::Open(app, SEARCH_LYRICS);
}

void TogglePlay(C_player_app& app) {
    if (C_audio_player* p = app.playback.GetPlayer()) {
        if (p->IsPlaying())
            p->Pause();
        else
            p->Resume();
    }
}

// The menu and the volume bar both come through here. The value is clamped first, so +10 at 95
// gives 100, and repeating it at 100 changes nothing and skips ApplyVolume. volume_display is set
// along with the setting so that both agree.
void SetVolume(C_player_app& app, int32_t volume) {
    volume = std::clamp(volume, 0, 100);
    if (volume == app.settings.volume)
        return;
    app.settings.volume = volume;
    app.playback.volume_display = C_fixed(volume);
    app.ApplyVolume();
}

// Nothing is deleted here; the file goes only when the question calls DeleteLyricsCallback.
void ShowDeleteQuestion(C_player_app& app) {
    app.ShowQuestion(63, Cstr_w(app.GetText(198)), DeleteLyricsCallback, 79, 80);
}

// The item numbers are text ids and also the choices that MenuCommand switches on, so an item
// added here needs a case there. Delete is disabled without rows or for a live stream, the same
// condition as Ctrl+D.
void OpenMainMenu(C_player_app& app, C_lyrics_screen& s) {
    app.CreateMenu(s.menu, nullptr);
    C_menu* m = s.menu.Get();
    const bool live = IsLive(app);
    m->AddItem(185, 0, u"[#]");
    m->AddItem(3, s.lyrics.rows.Count() && !live ? 0 : uint32_t(C_menu_item::DISABLED), u"[c]");
    m->AddItem(87, uint32_t(C_menu_item::SUBMENU) | (live ? uint32_t(C_menu_item::DISABLED) : 0));
    m->AddItem(148, uint32_t(C_menu_item::SUBMENU));
    m->AddItem(105, uint32_t(C_menu_item::SUBMENU));
    m->AddItem(NO_TEXT);
    m->AddItem(83);
    app.LayoutMenu(m, 0);
}

void OpenSubmenu(C_player_app& app, C_lyrics_screen& s, int32_t which) {
    C_smart_ptr<C_menu> sub;
    // The open menu is passed as the parent of the new one, so s.menu may be replaced only at the
    // end, after the submenu is built and laid out.
    app.CreateMenu(sub, s.menu.Get());
    C_menu* m = sub.Get();
    C_playlist& list = app.playback.playlist;
    if (which == 87) {
        Cstr_w art;
        uint32_t offset = 0;
        // The album art item is disabled when the entry has no picture, matching the '*' key,
        // which does nothing then.
        const bool has_art = FindAlbumArt(app, art, offset);
        m->AddItem(204, s.follow ? uint32_t(C_menu_item::CHECKED) : 0, u"[0]");
        m->AddItem(197,
                   (HasOption(app, C_settings::OPT_LYRICS_ALBUM_ART) ? uint32_t(C_menu_item::CHECKED) : 0) |
                       (has_art ? 0 : uint32_t(C_menu_item::DISABLED)),
                   u"[*]");
        m->AddItem(205, HasOption(app, C_settings::OPT_LYRICS_DARK) ? uint32_t(C_menu_item::CHECKED) : 0);
    } else if (which == 148) {
        const int32_t count = list.entries.Count();
        // The last entry has a next one only when repeat is on. An empty list also counts as last,
        // since current >= -1 holds for a current of 0.
        const bool last = list.current >= count - 1 && !HasOption(app, C_settings::OPT_REPEAT);
        m->AddItem(130, last ? uint32_t(C_menu_item::DISABLED) : 0, u"[3]");
        m->AddItem(129, list.current <= 0 ? uint32_t(C_menu_item::DISABLED) : 0, u"[1]");
    } else {
        m->AddItem(106, 0, u"[6]");
        m->AddItem(107, 0, u"[9]");
    }
    app.LayoutMenu(m, 0);
    s.menu = sub;
}

void ToggleFollow(C_player_app& app, C_lyrics_screen& s) {
    // A live stream has no position to look rows up by, so following cannot be switched on.
    if (IsLive(app))
        return;
    s.follow = !s.follow;
}

void ReloadAll(C_player_app& app, C_lyrics_screen& s) {
    // LoadLyrics records the playlist position, which stops FrameWork from reloading on the next
    // frame.
    LoadLyrics(app, s);
    C_lyrics_screen::UpdateAlbumArt(app, s);
}

// Acts on a menu command; true when the screen is gone.
bool MenuCommand(C_player_app& app, C_lyrics_screen& s, int32_t choice, uint32_t& redraw) {
    // A true result makes ProcessInput return at once, without drawing or per-frame work. Track
    // changes return false and do not reload here: FrameWork sees the new playlist position and
    // loads the lyrics then.
    switch (choice) {
    case 3:
        ShowDeleteQuestion(app);
        return true;
    case 83:
        C_lyrics_screen::Close(app);
        return true;
    case 87:
    case 148:
    case 105:
        OpenSubmenu(app, s, choice);
        redraw |= 0xffffffffu;
        return false;
    case 106:
    case 107:
        // One step is 10 percent, and SetVolume clamps the result.
        SetVolume(app, app.settings.volume + (choice == 106 ? 10 : -10));
        redraw |= C_lyrics_screen::DRAW_VOLUME;
        return false;
    case 129:
        app.PreviousTrack(false);
        return false;
    case 130:
        app.NextTrack(true);
        return false;
    case 185:
        OpenWebSearch(app);
        return true;
    case 197:
        app.settings.options ^= C_settings::OPT_LYRICS_ALBUM_ART;
        C_lyrics_screen::UpdateAlbumArt(app, s);
        redraw |= C_lyrics_screen::DRAW_LYRICS;
        return false;
    case 204:
        ToggleFollow(app, s);
        redraw |= C_lyrics_screen::DRAW_FOLLOW;
        return false;
    case 205:
        app.settings.options ^= C_settings::OPT_LYRICS_DARK;
        // The picture was tinted for the old mode when it was loaded. Forgetting its name defeats
        // the same-path shortcut in UpdateAlbumArt, so it is loaded again and tinted for the new
        // one.
        s.album_art_file.Clear();
        C_lyrics_screen::UpdateAlbumArt(app, s);
        redraw |= C_lyrics_screen::DRAW_LYRICS;
        return false;
    default:
        return false;
    }
}

// The knob's pixel from the seek preview or the position (64-bit; 0 without a duration); true when
// it changed.
bool UpdateProgressPixel(C_player_app& app, C_lyrics_screen& s) {
    C_audio_player* player = app.playback.GetPlayer();
    // -1 means no knob, for no player or a live stream; DrawProgress tests for it.
    int32_t pixel = -1;
    if (player && !player->IsLiveStream()) {
        const uint64_t duration = player->GetDuration();
        // The span is what the knob's left edge can travel: the bar without the knob and without 2
        // pixels at each end. The pen code in ProcessInput uses the same span for the reverse
        // step.
        const int64_t span = s.progress_rect.w - s.thumb_width - 4;
        pixel = 0;
        if (duration && span > 0) {
            const uint64_t at = app.playback.seek_preview >= 0 ? uint64_t(app.playback.seek_preview / 256)
                                                               : uint64_t(player->GetPosition());
            // The position is capped at the duration, so the knob stays in the bar. With a span of
            // 200 and 60000 ms of 240000 ms the pixel is 50.
            pixel = int32_t(std::min<uint64_t>(at, duration) * uint64_t(span) / duration);
        }
    }
    if (pixel == s.progress_pixel)
        return false;
    s.progress_pixel = pixel;
    return true;
}

// The per-frame work after the input: track changes, the offset keys, the scroll toward the
// current row, the seek keys and the progress pixel, the volume keys.
void FrameWork(C_player_app& app, C_lyrics_screen& s, C_input_state* input, uint32_t& redraw) {
    C_audio_player* player = app.playback.GetPlayer();
    // Track changes are noticed here by comparing positions, whichever key, menu item or end of
    // track caused them. After the reload the frame ends, and the scroll and keys go on with the
    // next one.
    if (app.playback.playlist.current != s.loaded_position) {
        ReloadAll(app, s);
        redraw = 0xffffffffu;
        return;
    }
    if (player) {
        // The flags are taken once, so they are handed to RefreshTrackInfo before being tested
        // here. A new stream title or station can mean another lyrics file, so the lyrics are
        // loaded again.
        if (const uint32_t flags = player->TakeChangeFlags()) {
            app.RefreshTrackInfo(flags);
            if (flags & (STREAM_CHANGED_TITLE | STREAM_CHANGED_STATION)) {
                LoadLyrics(app, s);
                redraw = 0xffffffffu;
            }
        }
    }
    const bool live = player && player->IsLiveStream();
    // Counted after the possible reload above, so the code below never uses the old row count.
    const int32_t rows = s.lyrics.rows.Count();
    const int64_t preview = app.playback.seek_preview;
    // The offset keys work only while following; otherwise Up and Down move the current row in
    // ProcessInput.
    if (rows && s.follow && player && !live) {
        const bool up = (input->held_keys & C_display::HELD_UP) != 0;
        const bool down = (input->held_keys & C_display::HELD_DOWN) != 0;
        const int32_t steps_up = HoldRepeatSteps(s.offset_hold[0], up, input->elapsed, 3000, 30000, 1000);
        const int32_t steps_down = HoldRepeatSteps(s.offset_hold[1], down, input->elapsed, 3000, 30000, 1000);
        // Down makes the offset larger and Up smaller. If both give the same number of steps they
        // cancel out.
        const int64_t change = int64_t(steps_down) - steps_up;
        if (change) {
            const int64_t next = int64_t(s.user_offset) + change;
            // The test is for a change of sign: from 300, a change of -1000 gives 0 and not -700.
            // Starting from 0 neither half holds, so a new press leaves 0 freely.
            if ((s.user_offset > 0 && next < 0) || (s.user_offset < 0 && next > 0)) {
                // Stop at 0: the key must be pressed again to go past it.
                s.user_offset = 0;
                const uint32_t bit = change < 0 ? C_display::HELD_UP : C_display::HELD_DOWN;
                if (C_display* d = app.GetDisplay())
                    d->ClearKeyBits(bit);
                // The held bit is cleared in this frame's input as well as in the display, and the
                // repeat state is reset, so the key counts as released everywhere.
                input->held_keys &= ~bit;
                s.offset_hold[change < 0 ? 0 : 1] = C_hold_state();
            } else {
                // Half the 32-bit range keeps the stored offset far from overflow however long a
                // key is held.
                s.user_offset = int32_t(std::clamp<int64_t>(next, INT32_MIN / 2, INT32_MAX / 2));
            }
            redraw |= C_lyrics_screen::DRAW_LYRICS;
        }
        // During a seek preview the rows follow the previewed time and not the playing one. A
        // positive offset shows rows early: at 60000 ms with +500 the row for 60500 ms is current.
        const int64_t position = preview >= 0 ? preview / 256 : int64_t(player->GetPosition());
        s.current_row = FindLyricsLine(s.lyrics, position + s.user_offset);
    }
    // While the pen drags the text, the drag alone sets the scroll position; moving toward
    // current_row here would pull against it.
    if (s.captured_region != C_lyrics_screen::REGION_LYRICS && rows) {
        // Before the first time tag current_row is -1, and the view then rests on row 0.
        const int32_t target = std::max(s.current_row, 0);
        const int64_t target_raw = int64_t(target) << 16;
        const int64_t pos = s.scroll_position.Raw();
        int64_t next = pos;
        if (preview >= 0 && s.follow) {
            // Following a seek preview jumps straight to the row, so the text keeps up with the
            // knob.
            next = target_raw;
        } else if (pos != target_raw) {
            const int64_t d = target_raw - pos;
            const int64_t e = int64_t(input->elapsed) * 65; // about the elapsed seconds, 16.16
            const int64_t k = s.follow ? 6554 : 13107;      // 0.10 or 0.20
            // Row height times 0.10 or 0.20 is the speed in rows per second. With 20-pixel rows,
            // following, and 16 ms elapsed, e is 1040 and the step 2080, about 0.03 of a row, or
            // some 2 rows per second. Without following it is twice as fast.
            int64_t step = (e * RowHeight(app) * k) >> 16;
            const int64_t ad = std::llabs(d);
            // Beyond one row of distance the excess adds four times itself per second. Eleven rows
            // away, a 16 ms frame adds 41600, about 0.63 of a row, so long ways are covered fast
            // and the end stays gentle.
            if (ad > 0x10000)
                step += (((ad - 0x10000) * e) >> 16) * 4;
            // At least one unit, so a frame with no elapsed time still moves. The min and max on
            // the next line stop exactly at the target and prevent swinging around it.
            step = std::max<int64_t>(step, 1);
            next = d > 0 ? std::min(pos + step, target_raw) : std::max(pos - step, target_raw);
        }
        if (next != pos) {
            s.scroll_position = C_fixed::FromRaw(int32_t(next));
            s.scroll_bar.position = int32_t(next >> 16);
            redraw |= C_lyrics_screen::DRAW_LYRICS;
        }
    }
    if (player && !live) {
        // Key seeking is left out while the pen holds the progress bar, since the drag sets the
        // seek preview itself.
        if (s.captured_region != C_lyrics_screen::REGION_PROGRESS && app.SeekByHolding(input))
            redraw |= C_lyrics_screen::DRAW_PROGRESS;
        // Redraws the bar only when the knob moves by a whole pixel, not on each frame.
        if (UpdateProgressPixel(app, s))
            redraw |= C_lyrics_screen::DRAW_PROGRESS;
    }
    if (player) {
        // Here '6' and '9' change the volume, as Up and Down move the offset.
        C_input_state copy = *input;
        // VolumeKeys works on the copy, from which other keys and the real Up and Down are
        // removed. Without that, holding Up to shift the offset would also reach the volume code.
        if (copy.key != C_display::KEY_VOLUME_UP && copy.key != C_display::KEY_VOLUME_DOWN)
            copy.key = 0;
        copy.held_keys &= ~uint32_t(C_display::HELD_UP | C_display::HELD_DOWN);
        if (input->held_keys & kHeldVolumeUpDigit)
            copy.held_keys |= C_display::HELD_UP;
        if (input->held_keys & kHeldVolumeDownDigit)
            copy.held_keys |= C_display::HELD_DOWN;
        if (app.VolumeKeys(&copy, false))
            redraw |= C_lyrics_screen::DRAW_VOLUME;
    }
}

void DrawRows(C_player_app& app, C_lyrics_screen& s) {
    C_display* d = app.GetDisplay();
    const C_rect& a = s.lyrics_rect;
    const bool dark = HasOption(app, C_settings::OPT_LYRICS_DARK);
    // Colours are computed for a white background and XORed with this. In dark mode black turns to
    // white and grey 808080 to 7F7F7F, so one set of rules serves both modes.
    const uint32_t invert = dark ? 0xFFFFFFu : 0u;
    d->FillRect(a, dark ? 0xFF000000 : 0xFFFFFFFF);
    app.SetClip(a);
    if (C_image* art = s.album_art.Get())
        art->Draw(a.x + (a.w - art->GetWidth()) / 2, a.y + (a.h - art->GetHeight()) / 2);
    const C_font_metrics& m = app.GetFontMetrics(app.small_font);
    const int32_t lh = RowHeight(app);
    const int32_t rows = s.lyrics.rows.Count();
    // The text is centred, so the scroll bar's width and its 3-pixel gap are taken off on both
    // sides. An area of 220 with a bar of 6 leaves 202.
    const int32_t text_w = s.scroll_bar.visible ? a.w - 2 * (s.scroll_bar.rect.w + 3) : a.w;
    // Without rows the area acts as a button that opens the web search when tapped, so it shows a
    // picture and a hint, both moved by a pixel while pressed.
    if (!rows) {
        const bool pressed = s.pressed_region == C_lyrics_screen::REGION_LYRICS;
        const C_sprite_set::C_sprite* sprite = app.skin_sprites->GetSprite(0);
        const int32_t sh = sprite ? sprite->height : 0;
        const int32_t top = a.y + lh / 2 + (pressed ? 1 : 0);
        app.skin_sprites->Draw(a.x + a.w / 2 + (pressed ? 1 : 0), top, 0);
        const char16_t* text = app.GetText(196);
        int32_t y = top + sh + lh / 2;
        const char16_t* start = text;
        // The hint text breaks at '|'. The terminator is handled like a break before the loop
        // ends, so the last part is printed too: "a|b" gives two lines.
        for (const char16_t* p = text;; p++) {
            if (*p == u'|' || !*p) {
                Cstr_w part;
                part.AssignBuffer(start, unsigned(p - start));
                app.PrintString(part, a.x + a.w / 2, y, app.small_font, TEXT_CENTRED, 0x808080, -a.w);
                y += lh;
                if (!*p)
                    break;
                start = p + 1;
            }
        }
    } else {
        // The offset is shown only when it is not 0, over the top left corner of the rows.
        if (s.user_offset) {
            app.PrintString(FormatLyricsOffset(s.user_offset), a.x + m.cell_width / 2,
                            a.y + m.cell_height / 2, app.small_font, TEXT_ITALIC, 0x808080 ^ invert);
        }
        // The scroll position is 16.16: r is the row in the middle and f how far the view has
        // moved on toward the next one.
        const int32_t f = s.scroll_position.Raw() & 0xFFFF;
        const int32_t r = s.scroll_position.Raw() >> 16;
        const int32_t n = s.visible_rows;
        int32_t y = a.y + (a.h - n * lh) / 2;
        int32_t count = n;
        // Between two rows the text moves up by part of a row, and one more row is needed to fill
        // the gap at the bottom. With f at 0x8000 and 20-pixel rows, y goes up by 10.
        if (f) {
            y -= int32_t(int64_t(f) * lh >> 16);
            count++;
        }
        // visible_rows is odd, so row r stands in the middle: with n = 5 and r = 10 the first row
        // is 8. Near the start this is negative; the loop skips those rows but still advances y,
        // which keeps row 0 centred.
        const int32_t first = r - n / 2;
        for (int32_t i = first; i < first + count && i < rows; i++, y += lh) {
            if (i < 0)
                continue;
            uint32_t colour = kRowGrey;
            // The highlight fades from row r to the next one as f grows. At f = 0 row r is black
            // and the next plain grey; at 0x8000 both are about half grey. The f test keeps the
            // next row out of it while the view rests.
            if (i == r)
                colour = ScaleColour(kRowGrey, uint32_t(f));
            else if (i == r + 1 && f)
                colour = ScaleColour(kRowGrey, uint32_t(0xFFFF - f));
            colour ^= invert;
            const int32_t line = s.lyrics.rows[i].line;
            // The line index is checked against the line list, so a row without its line leaves a
            // gap.
            if (line >= 0 && line < int32_t(s.lyrics.lines.Count()))
                app.PrintString(s.lyrics.lines[line], a.x + a.w / 2, y, app.small_font, TEXT_CENTRED,
                                colour & 0xFFFFFF, -text_w);
        }
    }
    // The full-screen clip is restored before the scroll bar, because later drawing relies on not
    // being limited to the lyrics area.
    app.SetClip(C_rect(0, 0, app.screen_width, app.screen_height));
    if (s.scroll_bar.visible)
        app.DrawScrollBar(&s.scroll_bar);
}

void DrawButtons(C_player_app& app, C_lyrics_screen& s, uint32_t flags) {
    C_display* d = app.GetDisplay();
    const uint32_t back = app.GetThemeColour(COLOUR_BACKGROUND);
    C_audio_player* player = app.playback.GetPlayer();
    if (flags & C_lyrics_screen::DRAW_TIMED) {
        // Each button's rectangle is cleared first, since an icon may be absent now or may have
        // been drawn a pixel away while pressed.
        d->FillRect(s.timed_rect, back);
        if (s.timed)
            DrawPlayIcon(app, s.timed_rect, kPlayIconTimed, false);
    }
    if (flags & C_lyrics_screen::DRAW_PLAY) {
        d->FillRect(s.play_rect, back);
        // The icon tells the present state, playing or not, and not what a tap would do.
        DrawPlayIcon(app, s.play_rect, player && player->IsPlaying() ? kPlayIconPlay : kPlayIconPause,
                     s.pressed_region == C_lyrics_screen::REGION_PLAY);
    }
    if (flags & C_lyrics_screen::DRAW_FOLLOW) {
        d->FillRect(s.follow_rect, back);
        // Without rows or for a live stream there is nothing to follow, and only the cleared
        // background remains.
        if (s.lyrics.rows.Count() && !IsLive(app)) {
            DrawPlayIcon(app, s.follow_rect, kPlayIconFollow,
                         s.pressed_region == C_lyrics_screen::REGION_FOLLOW);
            if (!s.follow) {
                // The off overlay: two translucent frames of the text colour.
                const uint32_t text = app.GetThemeColour(COLOUR_BLACK) & 0xFFFFFF;
                C_rect r = s.follow_rect;
                app.DrawFrame(C_rect(r.x + 1, r.y + 1, r.w - 2, r.h - 2), 0xC0000000 | text,
                              0xC0000000 | text);
                app.DrawFrame(C_rect(r.x + 2, r.y + 2, r.w - 4, r.h - 4), 0x80000000 | text,
                              0x80000000 | text);
            }
        }
    }
}

void DrawFrameParts(C_player_app& app, C_lyrics_screen& s) {
    C_display* d = app.GetDisplay();
    d->Clear(app.GetThemeColour(COLOUR_BACKGROUND));
    // The title bar ends 2 pixels above the info box, so it follows the font through info_rect.y.
    d->FillRect(C_rect(0, 0, app.screen_width, s.info_rect.y - 2), app.GetThemeColour(COLOUR_BARS));
    app.DrawTitle(app.GetText(194), app.GetThemeColour(COLOUR_BARS));
    const int32_t lh = app.GetFontMetrics(app.normal_font).line_height;
    d->FillRect(C_rect(0, app.screen_height - lh, app.screen_width, lh), app.GetThemeColour(COLOUR_BARS));
    app.DrawSoftKeys(85, 83, app.GetThemeColour(COLOUR_BARS));
    const uint32_t outside = app.GetThemeColour(COLOUR_BACKGROUND);
    app.DrawRoundBox(s.info_rect, outside, app.GetThemeColour(COLOUR_WHITE),
                     {app.GetThemeColour(COLOUR_GREY), s.info_radius, s.info_border});
    const int32_t x = s.info_rect.x + s.info_border + 2;
    const int32_t w = s.info_rect.w - 2 * (s.info_border + 2);
    int32_t y = s.info_rect.y + s.info_border + 1;
    const int32_t labels[2] = {CurrentEntryIsUrl(app) ? 140 : 135, 136};
    const Cstr_w* values[2] = {&s.artist, &s.title};
    for (int i = 0; i < 2; i++, y += lh) {
        const Cstr_w label = Wide(std::u16string(app.GetText(labels[i])) + u" ");
        // PrintString returns the label's width, and the value gets the rest of the line. A label
        // that fills the box leaves no room, and the value is left out.
        const int32_t lw = app.PrintString(label, x, y, app.normal_font, 0, 0, -w);
        if (lw < w)
            app.PrintString(*values[i], x + lw, y, app.normal_font, TEXT_BOLD, 0, -(w - lw));
    }
    // lyrics_rect is the inside only. The frame is grown outward by the border, so filling the
    // rows later never paints over it.
    C_rect frame = s.lyrics_rect;
    frame.x -= s.lyrics_border;
    frame.y -= s.lyrics_border;
    frame.w += 2 * s.lyrics_border;
    frame.h += 2 * s.lyrics_border;
    app.DrawRoundBox(frame, outside, app.GetThemeColour(COLOUR_WHITE),
                     {app.GetThemeColour(COLOUR_GREY), s.lyrics_radius, s.lyrics_border});
    if (s.speaker[0])
        app.BlitImageAlpha(s.speaker[0].Get(), s.speaker[1].Get(), s.speaker_rect.x, s.speaker_rect.y,
                           nullptr);
}

void EntryInput(C_player_app& app, C_input_state* input) {
    if (C_lyrics_screen* s = Current(app))
        C_lyrics_screen::ProcessInput(app, *s, input);
}

void EntryDraw(C_player_app& app, bool) {
    if (C_lyrics_screen* s = Current(app))
        C_lyrics_screen::Draw(app, *s, true, 0xffffffffu);
}

E_layout_next EntryLayout(C_player_app& app) {
    // Searches the parents as well, because the lyrics screen may lie under another screen when
    // the display changes size.
    for (C_screen* sc = app.current_screen.Get(); sc; sc = sc->parent.Get())
        if (sc->id == SCREEN_LYRICS) {
            C_lyrics_screen& s = *static_cast<C_lyrics_screen*>(sc);
            // The picture is loaded again at the new area's size.
            s.album_art = nullptr;
            // Both are dropped before Layout, or UpdateAlbumArt would find the same path and keep
            // the picture at the old size.
            s.album_art_file.Clear();
            // Passing false keeps the user's follow choice over the new load.
            C_lyrics_screen::Layout(app, s, false);
            break;
        }
    return LAYOUT_STOP;
}

} // namespace

Cstr_w FormatLyricsOffset(int32_t ms) {
    // Negated in 64 bits, since the magnitude of the lowest 32-bit value does not fit in 32. The
    // tenths are cut and not rounded: -1250 gives "-1.2s" and 50 gives "+0.0s".
    const int64_t magnitude = ms < 0 ? -int64_t(ms) : int64_t(ms);
    const std::string text = std::string(ms < 0 ? "-" : "+") + std::to_string(magnitude / 1000) + "." +
                             std::to_string(magnitude % 1000 / 100) + "s";
    return Wide(std::u16string(text.begin(), text.end()));
}

bool C_player_app::GetLyricsFileName(Cstr_w& path) {
    return LyricsFileNameFor(playback.playlist, GetTempFolder(), path);
}

C_lyrics_screen::C_lyrics_screen(C_screen* parent, C_display* display)
    : C_screen(SCREEN_LYRICS, parent), display_(display) {}

C_lyrics_screen::~C_lyrics_screen() {
    // Ends the keep-alive also when the screen goes away by another way than Close. Repeating the
    // call after Close sets the same value.
    if (display_)
        display_->SetKeepAlive(0);
}

// Resets the whole track state and reads the file again. Needs lyrics_rect and visible_rows from
// Layout, since long lines are split to the area's width and the scroll bar depends on the row
// count that fits. Without a player, or without a lyrics file name, the lyrics stay empty.
void LoadLyrics(C_player_app& app, C_lyrics_screen& s) {
    // Recorded before anything can fail, so a track without lyrics is not loaded again on each
    // frame.
    s.loaded_position = app.playback.playlist.current;
    s.lyrics.Clear();
    s.lyrics.timed = false;
    s.artist.Clear();
    s.title.Clear();
    s.scroll_bar.visible = false;
    s.scroll_position = C_fixed(0);
    C_audio_player* player = app.playback.GetPlayer();
    int32_t start = 0;
    if (player) {
        player->GetArtist(s.artist);
        player->GetTitle(s.title);
        Cstr_w name;
        if (app.GetLyricsFileName(name)) {
            C_lyrics_input in;
            in.has_player = true;
            in.live_stream = player->IsLiveStream();
            in.duration = player->GetDuration();
            in.position = player->GetPosition();
            in.area_width = s.lyrics_rect.w;
            in.cell_width = app.GetFontMetrics(app.small_font).cell_width;
            start = ReadLyricsFile(name, in, MeasureSmall, &app, s.lyrics);
        }
    }
    s.timed = s.lyrics.timed;
    // A start of -1, a play position before the first tag, scrolls to row 0, while current_row
    // keeps the -1 so that no row counts as reached.
    s.scroll_position = C_fixed(std::max(start, 0));
    s.current_row = s.lyrics.rows.Count() ? start : -1;
    s.user_offset = 0;
    // Following starts on only with timed lyrics. For untimed ones the user may switch it on, and
    // the rows then use the times spread over the duration.
    s.follow = s.timed;
    // Comes last, as it reads the new rows and the new scroll position.
    ResetScrollBar(s);
}

void DeleteLyricsCallback(C_application_ui* ui) {
    C_player_app& app = *static_cast<C_player_app*>(ui);
    Cstr_w name, on_disk;
    // The loader may have opened the file under another case: delete that one.
    if (app.GetLyricsFileName(name) && FindLyricsFileOnDisk(name, on_disk))
        DeleteFileOrValue(on_disk);
    // The lyrics screen may not be the current one when the answer arrives. If it is, loading
    // again finds no deleted file and shows the empty view with the search hint.
    if (C_lyrics_screen* s = Current(app)) {
        LoadLyrics(app, *s);
        C_lyrics_screen::Draw(app, *s, true, 0xffffffffu);
    }
}

void C_lyrics_screen::Open(C_player_app& app) {
    C_lyrics_screen* s = new C_lyrics_screen(nullptr, app.GetDisplay());
    app.SetScreen(s);
    // The reference from new is given up once SetScreen has stored the screen; the app's reference
    // keeps s valid for the lines below.
    s->Release();
    // Set after SetScreen: should that call destroy an earlier lyrics screen, its destructor's 0
    // comes first and does not undo this.
    if (C_display* d = app.GetDisplay())
        d->SetKeepAlive(1);
    Layout(app, *s, true);
    Draw(app, *s, true, 0xffffffffu);
}

void C_lyrics_screen::Close(C_player_app& app) {
    if (C_display* d = app.GetDisplay())
        d->SetKeepAlive(0);
    app.CloseScreen();
}

void C_lyrics_screen::Layout(C_player_app& app, C_lyrics_screen& s, bool first) {
    const int32_t W = app.screen_width, H = app.screen_height;
    const int32_t side = std::min(W, H);
    // The measures scale with the shorter side: on 240 by 320, u is 6, the margin a is 3 and the
    // border 1.
    const int32_t u = side / 40;
    const int32_t a = u * 10 / 16;
    const int32_t border = std::max(u / 4, 1);
    const C_font_metrics& nm = app.GetFontMetrics(app.normal_font);
    const int32_t L = nm.line_height;
    const int32_t lh = RowHeight(app);
    s.info_radius = s.lyrics_radius = u;
    s.info_border = s.lyrics_border = border;
    const int32_t top = nm.cell_height + 6;
    s.info_rect = C_rect(a + 2, top, W - 2 * (a + 2), 2 * L + 2 * border + 2);

    // The control row over the soft keys: progress bar, speaker with volume bar, three buttons.
    const int32_t row_h = 2 * L;
    const int32_t row_y = H - L - row_h - 2;
    s.speaker_size = std::max(row_h * 7 / 16, 4);
    s.icon_size = std::max(row_h - 4, 8);
    // Saved because LoadLyrics below overwrites follow.
    const bool follow_before = s.follow;
    // The controls are placed from the right edge leftward, with x as the left edge of the last
    // one placed. The progress bar comes last and takes what is left, so a new control belongs
    // before it.
    int32_t x = W - a - 2;
    x -= s.icon_size;
    s.follow_rect = C_rect(x, row_y + (row_h - s.icon_size) / 2, s.icon_size, s.icon_size);
    x -= s.icon_size + 2;
    s.play_rect = C_rect(x, s.follow_rect.y, s.icon_size, s.icon_size);
    x -= s.icon_size + 2;
    s.timed_rect = C_rect(x, s.follow_rect.y, s.icon_size, s.icon_size);
    x -= u + 2;
    const int32_t vol_w = std::max(u, 4);
    x -= vol_w;
    s.volume_rect = C_rect(x, row_y + 2, vol_w, row_h - 4);
    x -= s.speaker_size + 2;
    s.speaker_rect = C_rect(x, row_y + (row_h - s.speaker_size) / 2, s.speaker_size, s.speaker_size);
    // Percent of volume per pixel of bar height in 16.16; the max avoids a division by zero.
    s.volume_scale = C_fixed::FromRaw(int32_t((int64_t(100) << 16) / std::max(s.volume_rect.h, 1)));
    // Rounds the cell width plus 2 up to an even number, so half a knob is a whole pixel: 7 gives
    // 10 and 6 gives 8.
    s.thumb_width = (app.GetFontMetrics(app.small_font).cell_width + 2 + 1) & ~1;
    const int32_t px = a + 2;
    s.progress_rect = C_rect(px, row_y + row_h / 2 - lh / 4, std::max(x - 4 - px, 0), std::max(lh / 2, 4));

    // The lyrics area between the info box and the control row, with an odd number of rows.
    const int32_t ly = s.info_rect.y + s.info_rect.h + a + border;
    const int32_t bottom = row_y - L * 3 / 2 + L; // 3/2 of a line above the control row's text
    // At least one row high, even on a screen too small for the parts around it.
    s.lyrics_rect = C_rect(a + 2 + border, ly, W - 2 * (a + 2 + border), std::max(bottom - ly, lh));
    // An even count loses one row, as 8 becomes 7, so that a middle row exists. DrawRows spreads
    // the left-over height above and below.
    int32_t n = s.lyrics_rect.h / lh;
    if (n % 2 == 0)
        n--;
    s.visible_rows = std::max(n, 1);
    const int32_t bar_w = std::max(W / 35, 3);
    s.scroll_bar.rect = C_rect(s.lyrics_rect.x + s.lyrics_rect.w - 3 - bar_w, s.lyrics_rect.y + 3, bar_w,
                               s.lyrics_rect.h - 6);

    // The speaker, tinted toward the panels' colour.
    C_zip_archive* archive = app.OpenDataArchive();
    const char16_t* names[2] = {u"repro.pcx", u"repro_a.pcx"};
    for (int i = 0; i < 2; i++) {
        C_image* img = CreateImage(app.GetDisplay());
        if (img->Load(Cstr_w(names[i]), s.speaker_size, s.speaker_size, C_fixed(1), nullptr, nullptr,
                      OpenPackageFile, archive, 0) == C_image::LOAD_OK &&
            img->GetWidth() > 0)
            s.speaker[i] = img;
        else
            s.speaker[i] = nullptr;
        // Gives up the creating reference; a loaded picture lives on through s.speaker, a failed
        // one goes away here.
        img->Release();
    }
    if (archive)
        archive->Release();
    if (s.speaker[0])
        app.TintImage(s.speaker[0].Get(),
                      0x40000000 | (ScaleColour(app.GetThemeColour(COLOUR_PANELS), 0xE000) & 0xFFFFFF));

    // Runs only now because it needs the area and the row count computed above.
    LoadLyrics(app, s);
    // On a later layout the user's choice wins over the default of LoadLyrics, except for a live
    // stream, which cannot be followed.
    if (!first)
        s.follow = follow_before && !IsLive(app);
    UpdateAlbumArt(app, s);
    // Starts from the no-knob value, so the pixel is worked out afresh for the new bar width.
    s.progress_pixel = -1;
    UpdateProgressPixel(app, s);
}

void C_lyrics_screen::UpdateAlbumArt(C_player_app& app, C_lyrics_screen& s) {
    Cstr_w path;
    uint32_t offset = 0;
    if (!HasOption(app, C_settings::OPT_LYRICS_ALBUM_ART) || CurrentEntryIsUrl(app) ||
        !FindAlbumArt(app, path, offset)) {
        // The old picture is dropped too, so switching the option off or moving to an entry
        // without art clears the background.
        s.album_art = nullptr;
        s.album_art_file.Clear();
        return;
    }
    // Tracks with the same picture file keep the loaded one. Callers that need another size or
    // tint must clear album_art_file first.
    if (s.album_art && path == s.album_art_file)
        return;
    C_image* img = CreateImage(app.GetDisplay());
    if (img->Load(path, s.lyrics_rect.w, s.lyrics_rect.h, C_fixed(1), nullptr, nullptr, nullptr, nullptr,
                  offset) == C_image::LOAD_OK &&
        img->GetWidth() > 0 && img->GetHeight() > 0) {
        s.album_art = img;
        s.album_art_file = path;
        // A strong veil, 0xD0 of 0xFF, of black or white pushes the picture back so the rows stay
        // readable. It is worked into the pixels, so a change of mode needs a fresh load.
        app.TintImage(img, HasOption(app, C_settings::OPT_LYRICS_DARK) ? 0xD0000000 : 0xD0FFFFFF);
    } else {
        s.album_art = nullptr;
        s.album_art_file.Clear();
    }
    img->Release();
}

int32_t C_lyrics_screen::HitTest(const C_lyrics_screen& s, const C_input_state* input, uint32_t& redraw) {
    struct {
        const C_rect* rect;
        int32_t region;
        uint32_t flag;
    } const order[] = {{&s.play_rect, REGION_PLAY, DRAW_PLAY},
                       {&s.follow_rect, REGION_FOLLOW, DRAW_FOLLOW},
                       {&s.volume_rect, REGION_VOLUME, DRAW_VOLUME},
                       {&s.progress_rect, REGION_PROGRESS, DRAW_PROGRESS}};
    // The controls are tested before the lyrics area, and the first rectangle under the pen wins.
    for (const auto& o : order)
        if (IsPenInRect(input, *o.rect)) {
            redraw = o.flag;
            return o.region;
        }
    const C_rect& b = s.scroll_bar.rect;
    // The bar's touch area is twice its width, since the bar is thin: x 200 and width 6 gives 197
    // to 209. The pen there counts as no region, so using the bar does not start a text drag or a
    // search tap.
    const C_rect widened(b.x - b.w / 2, b.y, b.w * 2, b.h);
    if (!(s.scroll_bar.visible && IsPenInRect(input, widened)) && IsPenInRect(input, s.lyrics_rect)) {
        redraw = DRAW_LYRICS;
        return REGION_LYRICS;
    }
    redraw = 0;
    return REGION_NONE;
}

void C_lyrics_screen::Draw(C_player_app& app, C_lyrics_screen& s, bool frame, uint32_t flags) {
    if (!app.GetDisplay())
        return;
    // A full draw repaints the background, which wipes out the other parts, so their flags are all
    // set as well.
    if (frame || (flags & DRAW_ALL)) {
        DrawFrameParts(app, s);
        flags = 0xffffffffu;
    }
    if (flags & DRAW_LYRICS)
        DrawRows(app, s);
    if (flags & DRAW_PROGRESS)
        DrawProgress(app, s);
    if (flags & DRAW_VOLUME)
        DrawVolume(app, s);
    DrawButtons(app, s, flags);
    // Drawn last, so an open menu stays on top of whatever part was redrawn.
    if (s.menu)
        app.DrawMenu(s.menu.Get());
    app.present_pending = true;
}

void C_lyrics_screen::ProcessInput(C_player_app& app, C_lyrics_screen& s, C_input_state* input) {
    // Holds a reference for the whole call: a key or menu command may close this screen, and s is
    // still compared and used afterwards.
    C_smart_ptr<C_screen> hold(&s);
    uint32_t redraw = 0;
    C_audio_player* player = app.playback.GetPlayer();
    const bool live = player && player->IsLiveStream();
    const int32_t rows = s.lyrics.rows.Count();

    if (s.menu) {
        const int32_t choice = app.MenuInput(s.menu, input);
        // On true the command has left this screen or put something over it, so nothing more is
        // drawn here.
        if (choice && MenuCommand(app, s, choice, redraw))
            return;
        // The menu had this frame's input; the per-frame work goes on once it is closed.
        if (s.menu) {
            // A full frame is drawn because the new submenu may not cover the place of the menu
            // before it.
            if (redraw)
                Draw(app, s, true, redraw);
            return;
        }
        // The key or tap that closed the menu is used up; left in, it would also act on the
        // control underneath. The redraw removes the menu's picture.
        input->key = 0;
        input->pen_events = 0;
        redraw = 0xffffffffu;
    } else {
        bool soft_redraw = false;
        if (app.SoftKeysInput(input, soft_redraw) && soft_redraw)
            redraw |= DRAW_ALL;
        // The bar moves only while not following. current_row is set with the scroll position, or
        // FrameWork would glide back to the old row, and the pen events are cleared so the press
        // does not reach the regions below.
        if (rows && !s.follow && s.scroll_bar.visible && ScrollBarInput(&s.scroll_bar, input) == 2) {
            s.scroll_position = C_fixed(s.scroll_bar.position);
            s.current_row = s.scroll_bar.position;
            redraw |= DRAW_LYRICS;
            input->pen_events = 0;
        }
    }

    const uint32_t ev = input->pen_events;
    if (ev & C_display::POINTER_DOWN) {
        uint32_t flag = 0;
        const int32_t region = HitTest(s, input, flag);
        // The captured region stays until the pen is lifted; pressed_region only tells whether the
        // pen is over it now and controls the pressed look.
        s.captured_region = s.pressed_region = region;
        redraw |= flag;
        if (region == REGION_LYRICS)
            s.pen_y = input->pen_y;
    }
    // Handled for the first touch too, so a single tap on the volume or progress bar acts at once.
    if ((ev & (C_display::POINTER_DOWN | C_display::POINTER_MOVE)) && s.captured_region) {
        uint32_t flag = 0;
        const int32_t under = HitTest(s, input, flag);
        const int32_t pressed = under == s.captured_region ? under : REGION_NONE;
        if (pressed != s.pressed_region) {
            s.pressed_region = pressed;
            redraw |= 0x7e;
        }
        switch (s.captured_region) {
        case REGION_LYRICS:
            if (rows && !s.follow && (ev & C_display::POINTER_MOVE)) {
                // Pixels become rows in 16.16: 10 pixels up with 20-pixel rows moves on by 0x8000,
                // half a row. pen_y is renewed after each move, so the moves add up and the clamp
                // keeps the view between the first and last row.
                const int64_t moved = (int64_t(s.pen_y - input->pen_y) << 16) / RowHeight(app);
                const int64_t next =
                    std::clamp<int64_t>(s.scroll_position.Raw() + moved, 0, int64_t(rows - 1) << 16);
                s.scroll_position = C_fixed::FromRaw(int32_t(next));
                s.scroll_bar.position = int32_t(next >> 16);
                s.pen_y = input->pen_y;
                redraw |= DRAW_LYRICS;
            }
            break;
        case REGION_VOLUME: {
            const C_rect& b = s.volume_rect;
            const int32_t h = std::max(b.h, 1);
            // Counted from the bottom: on a bar 40 pixels high, a pen 10 above the lower edge
            // gives 25. Past either end it stays at 0 or 100.
            const int32_t v = std::clamp(b.y + b.h - input->pen_y, 0, h) * 100 / h;
            if (v != app.settings.volume) {
                SetVolume(app, v);
                redraw |= DRAW_VOLUME;
            }
            break;
        }
        case REGION_PROGRESS:
            if (player && !live) {
                const int64_t span = s.progress_rect.w - s.thumb_width - 4;
                const uint64_t duration = player->GetDuration();
                // With no duration there is nothing to seek to.
                if (span > 0 && duration) {
                    // Puts the knob's middle under the pen, allowing for half its width and the
                    // 2-pixel edge. Pixel 50 of a span of 200 in 240000 ms is 60000 ms, stored as
                    // 15360000. Only the preview changes during the drag; the player seeks on
                    // release.
                    const int64_t px = std::clamp<int64_t>(
                        input->pen_x - s.progress_rect.x - s.thumb_width / 2 - 2, 0, span);
                    app.playback.seek_preview = int64_t(uint64_t(px) * duration / uint64_t(span)) * 256;
                    redraw |= DRAW_PROGRESS;
                }
            }
            break;
        default:
            break;
        }
    }
    if ((ev & C_display::POINTER_UP) && s.captured_region) {
        const int32_t region = s.captured_region;
        uint32_t flag = 0;
        const bool tapped = HitTest(s, input, flag) == region;
        s.captured_region = s.pressed_region = REGION_NONE;
        redraw |= 0x7e;
        switch (region) {
        case REGION_LYRICS:
            // The drag leaves the view between rows, so the nearest one becomes current and
            // FrameWork glides to it: 3.6 gives row 4, 3.4 gives row 3.
            if (rows)
                s.current_row = std::clamp((s.scroll_position.Raw() + 0x8000) >> 16, 0, rows - 1);
            else if (tapped) {
                OpenWebSearch(app);
                return;
            }
            break;
        case REGION_PROGRESS:
            // The seek is made on release even when the pen has slid off the bar. The preview is
            // cleared in either case, so the knob and the rows return to the real position.
            if (player && !live && app.playback.seek_preview >= 0)
                player->Seek(uint32_t(app.playback.seek_preview / 256));
            app.playback.seek_preview = -1;
            break;
        case REGION_PLAY:
            // Turned into the Enter key, so the switch below is the one place that toggles playing
            // from this screen.
            if (tapped)
                input->key = '\r';
            break;
        case REGION_FOLLOW:
            if (tapped)
                ToggleFollow(app, s);
            break;
        default:
            break;
        }
    }

    const uint32_t now = app.GetDisplay() ? app.GetDisplay()->GetTime() : GetTickMs();
    // The double-press state belongs to the main screen and is shared with it. A double press of
    // Left or Right changes the track.
    switch (DetectDoublePress(app.main_screen.double_press, input, now)) {
    case C_display::KEY_LEFT:
        app.PreviousTrack(true);
        break;
    case C_display::KEY_RIGHT:
        app.NextTrack(true);
        break;
    default:
        break;
    }

    switch (input->key) {
    case C_display::KEY_SOFT_LEFT:
    case 30:
    case 132:
        OpenMainMenu(app, s);
        Draw(app, s, true, 0xffffffffu);
        return;
    case C_display::KEY_SOFT_RIGHT:
    case 27:
    case C_display::KEY_ESCAPE:
        Close(app);
        return;
    case '\r':
    case ' ':
    case '2':
    case C_display::KEY_MEDIA_PLAY:
        TogglePlay(app);
        redraw |= DRAW_PLAY;
        break;
    case C_display::KEY_UP:
    case C_display::KEY_DOWN:
        // Only the target row moves here; FrameWork scrolls toward it. While following, these keys
        // shift the offset there instead.
        if (rows && !s.follow) {
            s.current_row =
                std::clamp(s.current_row + (input->key == C_display::KEY_UP ? -1 : 1), 0, rows - 1);
        }
        break;
    case '#':
        OpenWebSearch(app);
        return;
    case '*': {
        Cstr_w art;
        uint32_t offset = 0;
        // Without a picture the key leaves the option alone, so it cannot be switched with no
        // visible effect.
        if (FindAlbumArt(app, art, offset)) {
            app.settings.options ^= C_settings::OPT_LYRICS_ALBUM_ART;
            UpdateAlbumArt(app, s);
            redraw |= DRAW_LYRICS;
        }
        break;
    }
    case '0':
        ToggleFollow(app, s);
        redraw |= DRAW_FOLLOW;
        break;
    case '1':
    case C_display::KEY_MEDIA_PREVIOUS:
        app.PreviousTrack(true);
        break;
    case '3':
    case C_display::KEY_MEDIA_NEXT:
        app.NextTrack(true);
        break;
    case 'd':
        // A plain 'd' does nothing. The file is offered for deletion only when rows came from it
        // and the entry is no live stream.
        if ((input->held_keys & C_display::HELD_CONTROL) && rows && !live) {
            ShowDeleteQuestion(app);
            return;
        }
        break;
    case C_display::KEY_MEDIA_STOP:
        // Stop only pauses, so the position is kept and Enter goes on from there.
        if (player && player->IsPlaying())
            player->Pause();
        redraw |= DRAW_PLAY;
        break;
    default:
        break;
    }

    // Runs after the keys, so a track change or a new current row takes effect in the same frame.
    FrameWork(app, s, input, redraw);
    // Draws only while this screen is still the current one, so nothing is painted over a screen
    // opened meanwhile. Without changes the frame is skipped.
    if (app.current_screen.Get() == &s && redraw)
        Draw(app, s, false, redraw);
}

void RegisterLyricsScreen() {
    // The app reaches this screen only through these functions, so registration must come before
    // the screen is first used.
    RegisterScreenEntry(SCREEN_LYRICS, {EntryInput, EntryDraw, EntryLayout, false});
}
