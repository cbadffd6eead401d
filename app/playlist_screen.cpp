// The playlist screen: two-line rows with ticks and a play marker, move mode, the background
// lookup of missing track information, the URL field, and the list's operations and menus.
#include "app/playlist_screen.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "app/file_browser_screen.h"
#include "app/open_screen.h"
#include "app/player_app.h"
#include "app/screen_table.h"
#include "app/station_list_screen.h"
#include "base/core/char_case.h"
#include "base/platform/host_path.h"
#include "text_ids.h"
#include "ui/theme_colour.h"

namespace {

// Must match the test in IsUrl, since it decides which entries count as URLs here. The length
// below is its seven characters without the terminating zero and has to change together with the
// text.
constexpr char16_t kUrlPrefix[] = u"http://";
constexpr int32_t kUrlPrefixLength = 7;
constexpr int32_t kSpriteTick = 57, kSpritePlay = 44;
// A factor in units of 0x10000: 0xE000 / 0x10000 = 0.875.
constexpr uint32_t kScale0_875 = 0xE000;

// Callers test the result for null. Removing, adding, loading and clearing entries also work on
// the list while this screen is not open, and then skip the screen's part.
C_playlist_screen* OpenPlaylistScreen(C_player_app& app) {
    return FindOpenScreen<C_playlist_screen>(app, SCREEN_PLAYLIST);
}

C_playlist& List(C_player_app& app) {
    return app.playback.playlist;
}

bool IsUrlEntry(const C_playlist_entry& e) {
    return IsUrl(e.path.Text());
}

// The name part of a path (after the last '\').
Cstr_w FileNamePart(const Cstr_w& path) {
    const int k = path.FindReverse(u'\\');
    return k < 0 ? path : path.Mid(unsigned(k + 1));
}

// Removes one entry with its order slot; current follows the track it named (with or without an
// order). True when the entry at current was the one removed; current then names the position the
// removed entry had.
bool RemoveEntryAt(C_playlist& list, int32_t index) {
    bool was_current = false;
    if (!list.play_order.IsEmpty()) {
        // The slot has to be looked up while the order still holds the old indices.
        const int32_t slot = list.FindOrderPosition(index);
        C_buffer<uint32_t> order;
        order.Resize(list.play_order.Count() - 1);
        int32_t k = 0;
        for (int32_t i = 0; i < list.play_order.Count(); i++) {
            if (i == slot)
                continue;
            const uint32_t v = list.play_order[i];
            // Entries behind the removed one move down by one, so indices above it drop by one to
            // keep the order a permutation. Removing entry 0 from the order 2, 0, 3, 1 leaves 1,
            // 2, 0; a current of 2, which named entry 3, becomes 1 and names the same track under
            // its new index 2.
            order[k++] = v > uint32_t(index) ? v - 1 : v;
        }
        list.play_order = order;
        was_current = slot == list.current;
        if (slot >= 0 && slot < list.current)
            list.current--;
    } else {
        was_current = index == list.current;
        if (index < list.current)
            list.current--;
    }
    list.entries.Erase(index, 1);
    return was_current;
}

// The entries an operation works on: the ticked ones, else the selected one, else the current one.
std::vector<int32_t> TargetEntries(C_player_app& app) {
    // The indices come out in ascending order, and RemovePlaylistEntries depends on that when it
    // walks them from the back. The current entry is used only while the screen is closed; an open
    // screen without ticks or selection gives an empty result.
    std::vector<int32_t> out;
    C_playlist& list = List(app);
    if (C_playlist_screen* s = OpenPlaylistScreen(app)) {
        for (int32_t i = 0; i < s->ticks.Count() && i < list.entries.Count(); i++)
            if (s->ticks[i])
                out.push_back(i);
        if (out.empty() && s->list.selected >= 0 && s->list.selected < list.entries.Count())
            out.push_back(s->list.selected);
    } else if (list.GetCurrentEntryIndex() >= 0) {
        out.push_back(list.GetCurrentEntryIndex());
    }
    return out;
}

// A regular file is deleted, a link removed itself; folders and anything else are left.
bool DeleteRegularFile(const Cstr_w& path) {
    const std::string host = platform::DevicePathToHost(std::u16string_view(path.Text(), path.Length()));
    struct stat st;
    // lstat does not follow a link, so a link is seen as such and unlink then takes away the link,
    // not the file it points to.
    if (host.empty() || lstat(host.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
        return false;
    return unlink(host.c_str()) == 0;
}

// Puts ".lrc" in place of the extension. A dot counts only behind the last '\': "C:\a.b\song" has
// its dot at 4 and its last '\' at 6, so the suffix is appended and gives "C:\a.b\song.lrc".
// Without dot and '\' both are -1, and the suffix is appended too.
Cstr_w LyricsFileOf(const Cstr_w& path) {
    const int dot = path.FindReverse(u'.'), slash = path.FindReverse(u'\\');
    Cstr_w base = dot > slash ? path.Left(unsigned(dot)) : path;
    base << u".lrc";
    return base;
}

// Carries the kind of question from AskRemovePlaylistEntries to its answer, because the answer
// function receives nothing but the application.
bool g_question_deletes = false;

// The targets are not stored with the question: RemovePlaylistEntries works them out again from
// the ticks and the selection at the time of the answer.
void RemoveQuestionAnswered(C_application_ui* app) {
    RemovePlaylistEntries(*static_cast<C_player_app*>(app), g_question_deletes);
}

void ClearQuestionAnswered(C_application_ui* app) {
    ClearPlaylist(*static_cast<C_player_app*>(app));
}

// Opens the field over the second line of the entry's row. TakePlaylistUrl and CancelPlaylistUrl
// end the editing and use url_entry to find the entry again, so the list's order must not change
// in between.
void OpenUrlField(C_player_app& app, C_playlist_screen& s, int32_t entry) {
    const C_playlist_entry& e = List(app).entries[entry];
    s.url_entry = entry;
    s.list.selected = entry;
    ClampListScroll(&s.list);
    s.list.bar.position = s.list.first;
    C_edit_field* field = CreateEditField(&app, 0, app.normal_font, 0);
    s.url_field.Attach(field);
    // Typed as it is: sentence capitals would turn "a.mp3" into "a.Mp3".
    field->SetMode(field->input_flags, C_text_field::MODE_AS_TYPED);
    const Cstr_w rest =
        e.path.Length() > unsigned(kUrlPrefixLength) ? e.path.Mid(kUrlPrefixLength) : Cstr_w(u"");
    field->SetText(rest, std::max<int32_t>(100, int32_t(rest.Length())));
    const C_font_metrics& n = app.GetFontMetrics(app.normal_font);
    // The 4 pixels are the indent at which Draw prints the prefix; the field starts behind the
    // prefix with two average characters of space.
    const int32_t x =
        s.list_rect.x + 4 + app.GetTextWidth(kUrlPrefix, true, 0, app.normal_font, 0) + 2 * n.average_width;
    // Valid only after the scroll adjustment above, which may have changed list.first to bring the
    // entry into view.
    const int32_t row = entry - s.list.first;
    field->rect = C_rect(x, s.list_rect.y + row * s.row_height + n.line_height,
                         std::max(s.list_rect.x + s.list_rect.w - x, 1), n.cell_height + 1);
    field->SetActive(true);
}

} // namespace

// Filters what a folder scan adds; files chosen one by one do not pass through here. The extension
// arrives in lower case, so "SONG.MP3" matches, and a path without an extension matches nothing.
bool IsAudioExtension(const Cstr_w& path) {
    static const char* const kExtensions[] = {"mp3", "ogg", "mod", "it", "s3m", "xm"};
    const Cstr_c ext = GetLowerExtension(path);
    for (const char* e : kExtensions)
        if (ext.EqualsText(e))
            return true;
    return false;
}

void C_playlist_screen::Register() {
    RegisterScreenEntry(SCREEN_PLAYLIST, MakeScreenEntry<C_playlist_screen, SCREEN_PLAYLIST, LAYOUT_STOP>());
}

// An open menu is dropped, not laid out again. An open URL field survives, as Layout moves it to
// its row.
void C_playlist_screen::Relayout(C_player_app& app) {
    menu = nullptr;
    Layout(app);
}

// The screen is set on the application before Layout, because Layout calls PlaylistChanged, which
// finds the screen through OpenPlaylistScreen.
void C_playlist_screen::Open(C_player_app& app) {
    C_smart_ptr<C_playlist_screen> s;
    s.Attach(new C_playlist_screen(app.current_screen.Get()));
    C_playlist& list = List(app);
    s->ticks.Resize(list.entries.Count(), 0);
    s->list.selected = list.GetCurrentEntryIndex();
    s->last_current = list.current;
    app.SetScreen(s.Get());
    s->Layout(app);
    // Has to follow Layout: PlaylistChanged, called from there, sets the countdown to kInfoNextMs
    // and would overwrite this first delay.
    s->info_countdown = C_playlist_screen::kInfoFirstMs;
    ClampListScroll(&s->list);
    s->list.bar.position = s->list.first;
    s->Draw(app);
}

// Brings the screen back in step after entries were added or removed: tick count, scroll bar,
// selection and first row. Ticks are merely lengthened or cut at the end, so a caller that removes
// or replaces entries empties them first, or they would stay at rows that now show other tracks.
// It also restarts the information lookup.
void PlaylistChanged(C_player_app& app) {
    C_playlist_screen* s = OpenPlaylistScreen(app);
    if (!s)
        return;
    const int32_t n = List(app).entries.Count();
    s->ticks.Resize(n, 0);
    s->list.bar.total = n;
    s->list.bar.visible = s->VisibleRows() < n;
    // An empty list gives -1, meaning no selection; a selection of -1 stays as it is when entries
    // arrive.
    s->list.selected = std::min(s->list.selected, n - 1);
    // Keeps the last page filled: with 12 entries and 5 visible rows a first row of 10 becomes 7.
    // With 3 entries the difference is -2 and the outer limit makes it 0.
    s->list.first = std::max(std::min(s->list.first, n - s->VisibleRows()), 0);
    s->list.bar.position = s->list.first;
    s->info_countdown = C_playlist_screen::kInfoNextMs;
}

// Computes the geometry from the screen size and the fonts. The list's height is cut to whole rows
// and the remainder is split above and below: a height of 200 with rows of 36 gives 5 rows, 180
// pixels, and a shift of 10.
void C_playlist_screen::Layout(C_player_app& app) {
    const C_font_metrics& n = app.GetFontMetrics(app.normal_font);
    const C_font_metrics& sm = app.GetFontMetrics(app.small_font);
    const int32_t W = app.screen_width, H = app.screen_height;
    margin = std::min(W, H) / 40;
    corner = std::max(std::min(W, H) / 160, 1);
    const int32_t m = margin + 2;
    list_rect =
        C_rect(m, m + n.cell_height + 9, W - 2 * m, H - 2 * m - n.cell_height - 9 - 3 * sm.line_height / 2);
    // An entry takes two lines. The lower limit of 1 also protects the divisions by row_height
    // here and in ProcessInput.
    row_height = std::max(2 * n.line_height, 1);
    const int32_t rows = std::max(list_rect.h / row_height, 1);
    const int32_t h = rows * row_height;
    list_rect.y += (list_rect.h - h) / 2;
    list_rect.h = h;
    C_scroll_bar& bar = list.bar;
    bar.rect = C_rect(list_rect.x + list_rect.w - W / 35 - 3, list_rect.y + 3, W / 35, list_rect.h - 6);
    bar.page = rows;
    // Comes after the row count is set, since the scroll limits depend on the visible rows, and
    // before the field is placed, since it may change list.first.
    PlaylistChanged(app);
    // Height position and width follow the new layout; the field's x stays as OpenUrlField set it.
    if (url_field && url_entry >= 0) {
        const int32_t row = url_entry - list.first;
        url_field->rect.y = list_rect.y + row * row_height + n.line_height;
        url_field->rect.w = std::max(list_rect.x + list_rect.w - url_field->rect.x, 1);
    }
}

// Repaints the whole screen from the current state, with the menu last so that it lies above rows
// and text field. Without a display it returns early and leaves last_current untouched.
void C_playlist_screen::Draw(C_player_app& app) {
    C_display* d = app.GetDisplay();
    if (!d)
        return;
    C_playlist& pl = List(app);
    const C_font_metrics& n = app.GetFontMetrics(app.normal_font);
    d->Clear(app.GetThemeColour(COLOUR_BACKGROUND));
    app.DrawTitle(app.GetText(TXT_PLAYLIST), app.GetThemeColour(COLOUR_BARS));
    // The box reaches 10/16 of the margin beyond the list: a margin of 6 gives 3 pixels. The list
    // is inset by margin + 2, so the box stays on the screen.
    const int32_t grow = margin * 10 / 16;
    const uint32_t panels = app.GetThemeColour(COLOUR_PANELS);
    app.DrawRoundBox(
        C_rect(list_rect.x - grow, list_rect.y - grow, list_rect.w + 2 * grow, list_rect.h + 2 * grow),
        app.GetThemeColour(COLOUR_BACKGROUND), panels, {ScaleColour(panels, 0xC000), corner, 1});
    const int32_t right = list_rect.x + list_rect.w - (list.bar.visible ? list.bar.rect.w + 6 : 2);
    const int32_t current = pl.GetCurrentEntryIndex();
    C_sprite_set* sprites = app.skin_sprites.Get();
    for (int32_t i = 0; i < VisibleRows() && list.first + i < pl.entries.Count(); i++) {
        const int32_t k = list.first + i;
        const C_playlist_entry& e = pl.entries[k];
        const C_rect row(list_rect.x, list_rect.y + i * row_height, right - list_rect.x, row_height);
        const bool selected = k == list.selected;
        uint32_t colour = app.GetThemeColour(COLOUR_BLACK);
        if (selected) {
            const uint32_t sel = app.GetThemeColour(move_mode && blink ? COLOUR_WHITE_2 : COLOUR_SELECTION);
            d->FillRect(row, sel);
        } else if (i > 0 && k - 1 != list.selected) {
            d->DrawLine(row.x + 2, row.y, row.x + row.w - 2, row.y, ScaleColour(panels, kScale0_875));
        }
        if (!e.file_exists)
            colour = app.GetThemeColour(COLOUR_GREY);
        const bool url = IsUrlEntry(e);
        // Decides whether artist and title may be shown. A file needs a found duration; 0 and -1
        // both fall back to the file name. A URL counts as known at once, as its artist field
        // holds the station's name.
        const bool known = e.duration > 0 || url;
        Cstr_w number;
        number << int(k + 1) << u". ";
        int32_t x = row.x + 2;
        x += app.PrintString(number, x, row.y, app.normal_font, 0, colour) + 1;
        int32_t info_w = 0;
        // A URL shows its bitrate and a file its length, split into minutes and seconds: 185 s
        // gives 3 and 5. An unknown value leaves the text empty and info_w at 0, so the artist
        // gets that space.
        Cstr_w info;
        if (url && e.bitrate)
            info << int(e.bitrate) << u"kbps";
        else if (!url && e.duration > 0)
            info.Format(u"%:#02%") << int(e.duration / 60) << int(e.duration % 60);
        // The right edge moves left as things are placed: first the tick, then the info text, and
        // the artist gets what remains.
        int32_t line_right = row.x + row.w - 2;
        if (k < ticks.Count() && ticks[k] && sprites) {
            const C_sprite_set::C_sprite* sp = sprites->GetSprite(kSpriteTick);
            sprites->Draw(line_right - sp->width + sp->hot_x, row.y + sp->hot_y, kSpriteTick);
            line_right -= sp->width + 2;
        }
        if (info.Length()) {
            info_w = app.GetTextWidth(info.Text(), true, 0, app.small_font, 0);
            app.PrintString(info, line_right - info_w, row.y + 1, app.small_font, 0, colour);
        }
        // The width is passed negated. The minimum of 1 keeps a crowded row from passing 0 or a
        // value with the opposite sign.
        if (known && e.artist.Length())
            app.PrintString(e.artist, x, row.y, app.normal_font, 0, colour,
                            -std::max(line_right - info_w - 4 - x, 1));
        // The title if there is one, else the full address of a URL or the name part of a file's
        // path.
        const Cstr_w second = known && e.title.Length() ? e.title : url ? e.path : FileNamePart(e.path);
        int32_t second_right = row.x + row.w - 2;
        if (k == current && sprites) {
            const C_sprite_set::C_sprite* sp = sprites->GetSprite(kSpritePlay);
            sprites->Draw(second_right - sp->width + sp->hot_x, row.y + n.line_height + sp->hot_y,
                          kSpritePlay);
            second_right -= sp->width + 2;
        }
        // In the row being edited the prefix alone is printed; the rest of the line belongs to the
        // text field drawn after the rows.
        if (!(url_field && k == url_entry))
            app.PrintString(second, row.x + 4, row.y + n.line_height, app.normal_font, 0, colour,
                            -std::max(second_right - row.x - 4, 1));
        else
            app.PrintString(Cstr_w(kUrlPrefix), row.x + 4, row.y + n.line_height, app.normal_font, 0, colour);
    }
    if (list.bar.visible)
        app.DrawScrollBar(&list.bar);
    app.DrawSoftKeys(TXT_MENU, url_field ? TXT_CANCEL : TXT_BACK, app.GetThemeColour(COLOUR_BARS));
    if (url_field) {
        app.DrawTextField(url_field.Get(), true);
        ShowNativeTextField(url_field.Get());
    }
    if (menu)
        app.DrawMenu(menu.Get());
    // ProcessInput compares this with the list's position to notice that playback moved to another
    // track since the last drawing.
    last_current = pl.current;
    app.present_pending = true;
}

// Looks up at most one entry per call, so that reading the tags of a long list is spread over many
// input rounds. True means an entry was handled and more may wait; false means that nothing near
// the visible rows is open.
bool C_playlist_screen::InfoScanStep(C_player_app& app) {
    C_playlist& pl = List(app);
    const int32_t count = pl.entries.Count();
    if (!count)
        return false;
    // The rows around the visible ones, kept inside the list.
    const int32_t from = std::max(list.first - 1, 0);
    // One row above and one below the visible ones are included: with first row 4, 5 visible rows
    // and 20 entries the range is 3 to 9.
    const int32_t to = std::min(list.first + VisibleRows(), count - 1);
    for (int32_t i = from; i <= to; i++) {
        C_playlist_entry& e = pl.entries[i];
        if (e.duration != 0)
            continue;
        // Set before the attempt, so an entry without a reader or a duration is not tried again in
        // the next step. Just 0 marks an entry as open.
        e.duration = -1;
        C_audio_player* player = app.playback.GetPlayer();
        // The current track's data comes from the running player, without a second reader for its
        // file. A live stream keeps -1, and so does a duration below one second, which divides to
        // 0.
        if (i == pl.GetCurrentEntryIndex() && player) {
            player->GetArtist(e.artist);
            player->GetTitle(e.title);
            if (!player->IsLiveStream())
                e.duration = int32_t(player->GetDuration() / 1000);
            if (e.duration == 0)
                e.duration = -1;
        } else if (C_track_info* info = CreateTrackInfo(e.path)) {
            info->GetArtist(e.artist);
            info->GetTitle(e.title);
            // A track of 400 ms would divide to 0 and look like one not yet looked up, so it is
            // raised to 1.
            if (const uint32_t ms = info->GetDuration())
                e.duration = std::max<int32_t>(int32_t(ms / 1000), 1);
            delete info;
        }
        return true;
    }
    return false;
}

// Counts down to the next lookup step and redraws after each entry found. The value -1 means
// stopped, until scrolling or a list change sets a new delay. A countdown that merely runs below
// zero is reloaded in the same call, so it is not mistaken for that mark.
void C_playlist_screen::InfoTick(C_player_app& app, int32_t elapsed) {
    if (info_countdown == -1)
        return;
    info_countdown -= elapsed;
    if (info_countdown > 0)
        return;
    info_countdown = kInfoNextMs;
    if (!InfoScanStep(app))
        info_countdown = -1;
    else
        Draw(app);
}

// Does nothing for an entry whose file is marked as missing, so the track being played goes on.
void PlaySelectedEntry(C_player_app& app) {
    C_playlist_screen* s = OpenPlaylistScreen(app);
    C_playlist& pl = List(app);
    if (!s || s->list.selected < 0 || s->list.selected >= pl.entries.Count() ||
        !pl.entries[s->list.selected].file_exists)
        return;
    app.Stop();
    // The selection is an entry index while current is a position in the play order, so it has to
    // be translated.
    pl.current = pl.FindOrderPosition(s->list.selected);
    app.OpenCurrentTrack(true);
}

// Swaps the selected entry with its neighbour, direction being -1 or 1, and moves tick and
// selection along. At either end of the list it returns false without wrapping round.
bool MovePlaylistEntry(C_player_app& app, int32_t direction) {
    C_playlist_screen* s = OpenPlaylistScreen(app);
    C_playlist& pl = List(app);
    if (!s)
        return false;
    const int32_t a = s->list.selected, b = a + direction;
    if (a < 0 || b < 0 || a >= pl.entries.Count() || b >= pl.entries.Count())
        return false;
    std::swap(pl.entries[a], pl.entries[b]);
    std::swap(s->ticks[a], s->ticks[b]);
    if (!pl.play_order.IsEmpty()) {
        // The two indices trade places in the order, so the tracks are still played in the same
        // sequence and current needs no change. With entries A, B, C and the order 2, 0, 1, moving
        // A down gives B, A, C and the order 2, 1, 0: still C, A, B.
        const int32_t sa = pl.FindOrderPosition(a), sb = pl.FindOrderPosition(b);
        std::swap(pl.play_order[sa], pl.play_order[sb]);
    } else if (pl.current == a) {
        pl.current = b;
    } else if (pl.current == b) {
        pl.current = a;
    }
    pl.needs_save = true;
    s->list.selected = b;
    ClampListScroll(&s->list);
    s->list.bar.position = s->list.first;
    s->info_countdown = C_playlist_screen::kInfoNextMs;
    return true;
}

// Takes the target entries out of the list and, with delete_files, first deletes their files and
// the lyrics files beside them. Playback goes on undisturbed unless the current entry is among
// them.
void RemovePlaylistEntries(C_player_app& app, bool delete_files) {
    C_playlist& pl = List(app);
    std::vector<int32_t> targets = TargetEntries(app);
    bool current_removed = false;
    // Back to front, so that removing one entry does not shift the indices still to be handled.
    for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
        const int32_t index = *it;
        if (delete_files && !IsUrlEntry(pl.entries[index])) {
            // Playback ends before the file of the current track is deleted.
            if (index == pl.GetCurrentEntryIndex())
                app.Stop();
            // A copy, because the path is still compared after its own entry has been marked and
            // must not depend on the list.
            const Cstr_w path = pl.entries[index].path;
            DeleteRegularFile(path);
            DeleteRegularFile(LyricsFileOf(path));
            // The same file may stand in the list several times. Entries that stay are greyed by
            // Draw and refused by PlaySelectedEntry.
            for (C_playlist_entry& e : pl.entries)
                if (e.path == path)
                    e.file_exists = 0;
        }
        if (RemoveEntryAt(pl, index))
            current_removed = true;
    }
    if (targets.empty())
        return;
    pl.needs_save = true;
    const int32_t count = pl.entries.Count();
    if (C_playlist_screen* s = OpenPlaylistScreen(app)) {
        // Emptied first so that PlaylistChanged fills in cleared ticks; otherwise the old ones
        // would stay at their row numbers, now held by other entries.
        s->ticks.Resize(0);
        PlaylistChanged(app);
    }
    if (current_removed) {
        app.Stop();
        // Current names the removed entry's position: step back from it, so that the next track
        // is the one that followed (or the repeat rule at the end).
        if (count) {
            // With 5 entries and current 2 removed, 4 remain and current becomes 1, so the step
            // forward reaches 2, the track that followed. If the last one was removed, min(4, 4) -
            // 1 = 3 is the new last entry and NextTrack starts from the end.
            pl.current = std::min(pl.current, count) - 1;
            app.NextTrack(true);
        } else {
            pl.current = -1;
        }
    } else {
        pl.current = std::min(pl.current, count - 1);
    }
}

// Asks before RemovePlaylistEntries does the work. Ticked entries are asked about by their number,
// a single one by name. No targets, no question.
void AskRemovePlaylistEntries(C_player_app& app, bool delete_files) {
    C_playlist& pl = List(app);
    const std::vector<int32_t> targets = TargetEntries(app);
    if (targets.empty())
        return;
    C_playlist_screen* s = OpenPlaylistScreen(app);
    int32_t ticked = 0;
    if (s)
        for (int32_t i = 0; i < s->ticks.Count(); i++)
            ticked += s->ticks[i] ? 1 : 0;
    Cstr_w message;
    if (ticked) {
        message << app.GetText(delete_files ? TXT_DELETE_TICKED : TXT_REMOVE_TICKED) << u" " << ticked;
    } else {
        const C_playlist_entry& e = pl.entries[targets[0]];
        // A URL has no file to delete, so its message speaks of removing the entry even when
        // deletion was asked for.
        const bool url = IsUrlEntry(e);
        message << app.GetText(delete_files && !url ? TXT_DELETE_FILE : TXT_REMOVE_ENTRY) << u"\n";
        // A deletion names the path it deletes, never a tag.
        if (delete_files || !e.title.Length())
            message << (delete_files ? e.path : FileNamePart(e.path));
        else
            message << e.title;
    }
    message << u"\n\n" << app.GetText(TXT_ARE_YOU_SURE);
    // Set before the question is shown, as the answer function reads it.
    g_question_deletes = delete_files;
    app.ShowQuestion(delete_files ? TXT_DELETE_TITLE : TXT_REMOVE_TITLE, message, RemoveQuestionAnswered,
                     TXT_YES, TXT_NO);
}

void AddPlaylistUrl(C_player_app& app) {
    C_playlist_screen* s = OpenPlaylistScreen(app);
    if (!s)
        return;
    C_playlist_entry e;
    e.path = kUrlPrefix;
    List(app).AddEntry(e);
    // The ticks, the scroll bar and the row limits must include the new entry before the field is
    // placed on its row.
    PlaylistChanged(app);
    OpenUrlField(app, *s, List(app).entries.Count() - 1);
}

void EditPlaylistUrl(C_player_app& app) {
    C_playlist_screen* s = OpenPlaylistScreen(app);
    if (!s || s->list.selected < 0 || s->list.selected >= List(app).entries.Count() ||
        !IsUrlEntry(List(app).entries[s->list.selected]))
        return;
    OpenUrlField(app, *s, s->list.selected);
}

// Writes the typed address into the entry and closes the field. An empty field is refused with
// false and stays open, so accepting does not leave a bare prefix as an entry.
bool TakePlaylistUrl(C_player_app& app) {
    C_playlist_screen* s = OpenPlaylistScreen(app);
    if (!s || !s->url_field || !s->url_field->GetLength())
        return false;
    C_playlist_entry& e = List(app).entries[s->url_entry];
    Cstr_w path(kUrlPrefix);
    path << s->url_field->GetText();
    e.path = path;
    List(app).needs_save = true;
    s->url_field = nullptr;
    s->url_entry = -1;
    return true;
}

// Closes the field without writing to the entry. An existing address is therefore unchanged, while
// an entry that is still the bare prefix is removed.
void CancelPlaylistUrl(C_player_app& app) {
    C_playlist_screen* s = OpenPlaylistScreen(app);
    if (!s || !s->url_field)
        return;
    const int32_t entry = s->url_entry;
    s->url_field = nullptr;
    s->url_entry = -1;
    C_playlist& pl = List(app);
    if (entry >= 0 && entry < pl.entries.Count() && pl.entries[entry].path.EqualsText(kUrlPrefix)) {
        const bool was_current = RemoveEntryAt(pl, entry);
        PlaylistChanged(app);
        // The removed placeholder held the current position, possibly the last one. If it was the
        // sole entry, min(0, -1) gives -1, no current track.
        if (was_current)
            pl.current = std::min(pl.current, pl.entries.Count() - 1);
    }
}

// Adds files as given and folders with their subfolders; a trailing '\' marks a folder. The vector
// is taken by value because it serves as the work list: subfolders found are appended and handled
// in later rounds. A folder holding b.mp3, a.mp3 and a subfolder X thus yields a.mp3, b.mp3 and
// later the files of X.
void AddPlaylistFiles(C_player_app& app, std::vector<Cstr_w> paths) {
    namespace fs = std::filesystem;
    C_playlist& pl = List(app);
    auto by_name = [](const Cstr_w& a, const Cstr_w& b) { return CompareNoCaseW(a.Text(), b.Text()) < 0; };
    std::sort(paths.begin(), paths.end(), by_name);
    const int32_t before = pl.entries.Count();
    // By index and with the bound read anew each round, since the insertion at the end of the loop
    // lengthens the vector and may move its elements. The path is copied for the same reason.
    for (size_t i = 0; i < paths.size(); i++) {
        const Cstr_w path = paths[i];
        if (!path.Length() || path.Text()[path.Length() - 1] != u'\\') {
            C_playlist_entry e;
            e.path = path;
            pl.AddEntry(e);
            continue;
        }
        std::vector<Cstr_w> files, folders;
        std::error_code ec;
        const std::string host = platform::DevicePathToHost(std::u16string_view(path.Text(), path.Length()));
        // With an error code the iterator does not throw: a folder that cannot be opened
        // contributes nothing and the remaining paths are still handled.
        for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
            // The status of the link itself, not of its target: a link is neither folder nor
            // regular file here and is skipped, so a link to a parent folder cannot make the scan
            // run for ever.
            const fs::file_status st = it->symlink_status(ec);
            const std::u16string name = platform::HostTextToDevice(it->path().filename().string());
            Cstr_w full(path);
            full << name.c_str();
            if (fs::is_directory(st)) {
                // Needed for the later round, which tells folders from files by this character and
                // appends names directly to the path.
                full << u"\\";
                folders.push_back(full);
            } else if (fs::is_regular_file(st) && IsAudioExtension(full)) {
                files.push_back(full);
            }
        }
        std::sort(files.begin(), files.end(), by_name);
        std::sort(folders.begin(), folders.end(), by_name);
        for (const Cstr_w& f : files) {
            C_playlist_entry e;
            e.path = f;
            pl.AddEntry(e);
        }
        paths.insert(paths.end(), folders.begin(), folders.end());
    }
    // Nothing suitable was found: the list is not marked as changed and playback is left alone.
    if (pl.entries.Count() == before)
        return;
    pl.needs_save = true;
    C_playlist_screen* s = OpenPlaylistScreen(app);
    PlaylistChanged(app);
    // No selection, as after opening the screen on an empty list: the first entry is selected and
    // playback starts. With a selection the new entries are added silently.
    if (s && s->list.selected < 0) {
        s->list.selected = 0;
        app.PlayCurrent();
    }
}

// Reads into a separate list first, so a file that cannot be read leaves the player's list and the
// running track as they were. On success the contents are copied into the player's own list
// object.
bool LoadPlaylistFile(C_player_app& app, const Cstr_w& path) {
    C_smart_ptr<C_playlist> loaded;
    loaded.Attach(new C_playlist);
    if (!loaded->Read(path, true)) {
        Cstr_w message(path);
        app.ShowError(TXT_CANT_READ_PLAYLIST, message);
        return false;
    }
    C_playlist& pl = List(app);
    pl.file_name = loaded->file_name;
    pl.entries.Clear();
    for (const C_playlist_entry& e : loaded->entries)
        pl.entries.PushBack(e);
    pl.play_order = loaded->play_order;
    pl.current = loaded->current;
    pl.saved_position = loaded->saved_position;
    pl.needs_save = loaded->needs_save;
    // After the copying, because the loaded play order would otherwise overwrite the shuffled one,
    // and before playback starts.
    if (app.settings.options & C_settings::OPT_SHUFFLE)
        pl.Shuffle();
    app.Stop();
    app.PlayCurrent();
    if (C_playlist_screen* s = OpenPlaylistScreen(app)) {
        // The old ticks belonged to other tracks; PlaylistChanged refills them as cleared.
        s->ticks.Resize(0);
        s->list.first = 0;
        s->list.selected = pl.entries.Count() ? 0 : -1;
        PlaylistChanged(app);
    }
    return true;
}

// Any extension but m3u gets ".m3u" added: "mix" becomes "mix.m3u" and "mix.pls" becomes
// "mix.pls.m3u", which also avoids the format Write refuses. The list takes the new name only
// after a successful write, so a failure keeps the old one.
bool SavePlaylistAs(C_player_app& app, const Cstr_w& chosen) {
    Cstr_w path(chosen);
    if (!GetLowerExtension(path).EqualsText("m3u"))
        path << u".m3u";
    C_playlist& pl = List(app);
    if (!pl.Write(path.Text(), false)) {
        app.ShowError(TXT_CANT_WRITE_FILE, path);
        return false;
    }
    pl.file_name = path;
    return true;
}

// Playback is stopped while the list still has its entries. PlaylistChanged then cuts the ticks to
// zero.
void ClearPlaylist(C_player_app& app) {
    app.Stop();
    List(app).Clear();
    if (C_playlist_screen* s = OpenPlaylistScreen(app)) {
        s->list.selected = -1;
        s->list.first = 0;
        PlaylistChanged(app);
    }
}

namespace {

// The commands are the text ids of their menu items, so a menu's choice can be passed to Command
// directly. They are case labels there, so no two of the handled ones may share a text id.
enum : int32_t {
    CMD_LOAD = TXT_OPEN,
    CMD_DELETE = TXT_DELETE,
    CMD_CLOSE = TXT_BACK,
    CMD_TAKE = TXT_OK_EDIT,
    CMD_PLAY = TXT_PLAY,
    CMD_MOVE = TXT_MOVE,
    CMD_REMOVE = TXT_REMOVE,
    CMD_INFO = TXT_INFORMATION,
    CMD_CLEAR = TXT_CLEAR,
    CMD_ADD_FILES = TXT_ADD_FILES,
    CMD_ADD_FOLDER = TXT_ADD_FOLDER,
    CMD_SAVE = TXT_SAVE,
    CMD_SAVE_AS = TXT_SAVE_AS,
    CMD_STATIONS = TXT_STATIONS,
    CMD_ADD_URL = TXT_ADD_URL,
    CMD_EDIT_URL = TXT_EDIT_URL,
};

uint32_t Disabled(bool d) {
    return d ? uint32_t(C_menu_item::DISABLED) : 0u;
}

// Offers what fits the state: accepting the address while the field is open, finishing while
// moving, otherwise the full menu. CMD_TAKE serves the first two, and Command tells them apart by
// url_field.
void OpenScreenMenu(C_player_app& app, C_playlist_screen& s) {
    app.CreateMenu(s.menu, nullptr);
    C_menu* m = s.menu.Get();
    const int32_t count = List(app).entries.Count();
    if (s.url_field) {
        m->AddItem(CMD_TAKE, Disabled(!s.url_field->GetLength()), u"[Ok]");
    } else if (s.move_mode) {
        m->AddItem(CMD_TAKE, 0, u"[Ok]");
        m->AddItem(NO_TEXT, C_menu_item::DISABLED);
        m->AddItem(CMD_CLOSE);
    } else {
        m->AddItem(TXT_ENTRY, C_menu_item::SUBMENU | Disabled(!count));
        m->AddItem(TXT_PLAYLIST, C_menu_item::SUBMENU);
        m->AddItem(NO_TEXT, C_menu_item::DISABLED);
        m->AddItem(CMD_ADD_FILES, 0, u"[7]");
        m->AddItem(CMD_ADD_FOLDER, 0, u"[4]");
        m->AddItem(TXT_INTERNET_RADIO, C_menu_item::SUBMENU);
        m->AddItem(NO_TEXT, C_menu_item::DISABLED);
        m->AddItem(CMD_CLOSE);
    }
    app.LayoutMenu(m, 0);
}

void OpenSubmenu(C_player_app& app, C_playlist_screen& s, int32_t id) {
    C_playlist& pl = List(app);
    const int32_t count = pl.entries.Count();
    const bool sel_url =
        s.list.selected >= 0 && s.list.selected < count && IsUrlEntry(pl.entries[s.list.selected]);
    // Holds the open menu while CreateMenu places the new one in s.menu, the same pointer the
    // parent came from.
    C_smart_ptr<C_menu> parent = s.menu;
    app.CreateMenu(s.menu, parent.Get());
    C_menu* m = s.menu.Get();
    if (id == TXT_ENTRY) {
        m->AddItem(CMD_PLAY, 0, u"[OK]");
        m->AddItem(CMD_MOVE, Disabled(count < 2), u"[2]");
        m->AddItem(CMD_REMOVE, 0, u"[c]");
        // A URL entry has no file, so it can be removed but not deleted.
        m->AddItem(CMD_DELETE, Disabled(!count || sel_url));
        m->AddItem(CMD_INFO, Disabled(!count), u"[5]");
    } else if (id == TXT_PLAYLIST) {
        m->AddItem(CMD_LOAD, 0, u"[1]");
        // Saving needs a file name and unsaved changes; a list without a name goes through "save
        // as".
        m->AddItem(CMD_SAVE, Disabled(!pl.file_name.Length() || !pl.needs_save));
        m->AddItem(CMD_SAVE_AS, Disabled(!count), u"[3]");
        m->AddItem(CMD_CLEAR);
    } else {
        m->AddItem(CMD_STATIONS, 0, u"[6]");
        m->AddItem(CMD_ADD_URL, 0, u"[9]");
        m->AddItem(CMD_EDIT_URL, Disabled(!sel_url));
    }
    app.LayoutMenu(m, 0);
}

// The file browser's answers: chosen files and folders (a folder path ends in '\'), a list to read,
// the name to save as. The browser closes first, back to the playlist.
void CloseBrowser(C_player_app& app) {
    // Tested first, so that no other screen is closed if the browser is no longer the current one.
    if (app.current_screen && app.current_screen->id == SCREEN_FILE_BROWSER)
        app.CloseScreen();
}

// The list of chosen paths takes precedence; the single path is used when there is none. With
// neither, an empty vector is passed and nothing is added.
bool BrowserAdd(C_player_app& app, const Cstr_w* path, const C_vector<Cstr_w>* list) {
    CloseBrowser(app);
    std::vector<Cstr_w> paths;
    if (list)
        for (int i = 0; i < list->Count(); ++i)
            paths.push_back((*list)[i]);
    else if (path)
        paths.push_back(*path);
    AddPlaylistFiles(app, std::move(paths));
    return true;
}

// AddPlaylistFiles knows a folder by its trailing '\', so "C:\Music" is passed on as "C:\Music\".
// Without it the folder would become an entry of its own.
bool BrowserAddFolder(C_player_app& app, const Cstr_w* path, const C_vector<Cstr_w>* list) {
    if (path && path->Length() && path->Text()[path->Length() - 1] != u'\\') {
        Cstr_w folder;
        folder.Format(u"%\\") << path->Text();
        return BrowserAdd(app, &folder, list);
    }
    return BrowserAdd(app, path, list);
}

bool BrowserLoad(C_player_app& app, const Cstr_w* path, const C_vector<Cstr_w>*) {
    CloseBrowser(app);
    return path && LoadPlaylistFile(app, *path);
}

bool BrowserSave(C_player_app& app, const Cstr_w* path, const C_vector<Cstr_w>*) {
    CloseBrowser(app);
    return path && SavePlaylistAs(app, *path);
}

// Returns false when the screen closed.
bool Command(C_player_app& app, C_playlist_screen& s, int32_t command) {
    switch (command) {
    case CMD_LOAD:
        C_file_browser_screen::OpenLoadPlaylist(app, BrowserLoad);
        break;
    case CMD_SAVE_AS:
        C_file_browser_screen::OpenSavePlaylist(app, app.playback.playlist.file_name, BrowserSave);
        break;
    case CMD_ADD_FILES:
        C_file_browser_screen::OpenAddFiles(app, BrowserAdd);
        break;
    case CMD_ADD_FOLDER:
        C_file_browser_screen::OpenAddFolder(app, BrowserAddFolder);
        break;
    case CMD_DELETE:
        AskRemovePlaylistEntries(app, true);
        break;
    case CMD_REMOVE:
        AskRemovePlaylistEntries(app, false);
        break;
    case CMD_CLOSE:
        s.menu = nullptr;
        s.url_field = nullptr;
        app.CloseScreen();
        return false;
    case CMD_TAKE:
        if (s.url_field)
            TakePlaylistUrl(app);
        else
            s.move_mode = false;
        break;
    case CMD_PLAY:
        PlaySelectedEntry(app);
        break;
    case CMD_MOVE:
        // Moving needs a second entry to swap with, so with fewer the command leaves move mode
        // off.
        s.move_mode = List(app).entries.Count() >= 2;
        break;
    case CMD_CLEAR:
        app.ShowQuestion(TXT_CLEAR_TITLE, Cstr_w(app.GetText(TXT_ARE_YOU_SURE)), ClearQuestionAnswered,
                         TXT_YES, TXT_NO);
        break;
    case CMD_SAVE:
        List(app).Write(nullptr, false);
        break;
    case CMD_STATIONS:
        C_station_list_screen::Open(app);
        break;
    case CMD_ADD_URL:
        AddPlaylistUrl(app);
        break;
    case CMD_EDIT_URL:
        EditPlaylistUrl(app);
        break;
    default:
        break;
    }
    return true;
}

} // namespace

// Handles one round of input. An open menu takes it whole. Otherwise soft keys, text field, scroll
// bar and rows are tried in this order for the pen, and the first that responds ends the search;
// the resulting key is handled afterwards. Drawing is collected in redraw and done once at the
// end.
void C_playlist_screen::ProcessInput(C_player_app& app, C_input_state* input) {
    C_playlist& pl = List(app);
    const int32_t count = pl.entries.Count();
    bool redraw = false;
    if (menu) {
        const int32_t choice = app.MenuInput(menu, input);
        if (choice == TXT_ENTRY || choice == TXT_PLAYLIST || choice == TXT_INTERNET_RADIO)
            OpenSubmenu(app, *this, choice);
        else if (choice > 0) {
            // Cleared before the command runs, since the command may open another screen or close
            // this one.
            menu = nullptr;
            if (!Command(app, *this, choice))
                return;
        }
        // A command may have put another screen in front, which must not be painted over.
        if (app.current_screen.Get() == this)
            Draw(app);
        return;
    }
    InfoTick(app, input->elapsed);

    int32_t key = input->key;
    const uint32_t held = input->held_keys;
    const bool shift = held & C_display::HELD_SHIFT;
    if (app.SoftKeysInput(input, redraw)) {
        // Read again because a soft key press is delivered through input->key.
        key = input->key;
    } else if (url_field && app.TextFieldPenInput(url_field.Get(), input)) {
        redraw = true;
    } else if (const int32_t r = list.bar.visible ? ScrollBarInput(&list.bar, input) : 0) {
        // Only the result 2 moves the list. Other non-zero results still use up the input, so a
        // pen on the bar does not reach the row beneath.
        if (r == 2) {
            list.first = list.bar.position;
            info_countdown = kInfoNextMs;
            redraw = true;
        }
    } else if ((input->pen_events & (C_display::POINTER_DOWN | C_display::POINTER_MOVE)) &&
               IsPenInRect(input, list_rect)) {
        // With the list at y 30, rows of 40 and first row 3, a pen at 115 gives 85 / 40 = 2, plus
        // 3 = row 5. The space below the last entry is excluded by the comparison with count.
        const int32_t row = (input->pen_y - list_rect.y) / row_height + list.first;
        const bool down = input->pen_events & C_display::POINTER_DOWN;
        if (row < count) {
            // A tap moves the selected entry one step towards the tapped row, not all the way to
            // it.
            if (move_mode) {
                if (down && row != list.selected)
                    redraw |= MovePlaylistEntry(app, row > list.selected ? 1 : -1);
            } else if (input->pen_x >= list_rect.x + list_rect.w * 13 / 16) {
                if (down) {
                    list.selected = row;
                    ticks[row] = !ticks[row];
                    redraw = true;
                } else if (row != list.selected && list.selected >= 0) {
                    ticks[row] = ticks[list.selected];
                    list.selected = row;
                    redraw = true;
                }
            } else if (down) {
                if (row != list.selected) {
                    list.selected = row;
                    redraw = true;
                } else {
                    // A second tap on the selected row acts as the Enter key, handled in the
                    // switch below.
                    key = 13;
                }
            }
        }
    }
    // The value that shift with up or down spreads: the opposite of the selected row's tick, fixed
    // when shift goes down and kept until it is released.
    if (!shift)
        tick_drag = -1;
    else if (tick_drag < 0 && list.selected >= 0 && list.selected < ticks.Count())
        tick_drag = ticks[list.selected] ? 0 : 1;

    if (count && app.playback.GetPlayer()) {
        if (const uint32_t flags = app.playback.GetPlayer()->TakeChangeFlags()) {
            app.RefreshTrackInfo(flags);
            redraw = true;
        }
    }

    const bool control = held & C_playlist_screen::kHeldControl;
    if (IsMenuKey(key)) {
        OpenScreenMenu(app, *this);
        redraw = true;
    } else if (IsBackKey(key)) {
        if (url_field)
            CancelPlaylistUrl(app);
        else if (move_mode)
            move_mode = false;
        else {
            Command(app, *this, CMD_CLOSE);
            return;
        }
        redraw = true;
    }
    switch (key) {
    // Enter accepts the address, ends move mode, toggles the tick with shift held, or plays the
    // selected entry, tested in this order.
    case 13:
        if (url_field)
            TakePlaylistUrl(app);
        else if (move_mode)
            move_mode = false;
        else if (shift && list.selected >= 0 && list.selected < ticks.Count())
            ticks[list.selected] = !ticks[list.selected];
        else
            PlaySelectedEntry(app);
        redraw = true;
        break;
    case C_display::KEY_UP:
    case C_display::KEY_DOWN:
        if (url_field || !count)
            break;
        if (move_mode) {
            MovePlaylistEntry(app, key == C_display::KEY_UP ? -1 : 1);
        } else {
            const int32_t before = list.selected;
            // Wraps round at both ends. With no selection, up goes to the last entry and down from
            // -1 to 0.
            if (key == C_display::KEY_UP)
                list.selected = list.selected <= 0 ? count - 1 : list.selected - 1;
            else
                list.selected = list.selected + 1 >= count ? 0 : list.selected + 1;
            // Both the row left and the row reached get the value. Starting on an unticked row 2,
            // shift and three steps down tick rows 2 to 5.
            if (shift && tick_drag >= 0) {
                if (before >= 0)
                    ticks[before] = uint8_t(tick_drag);
                ticks[list.selected] = uint8_t(tick_drag);
            }
            ClampListScroll(&list);
            list.bar.position = list.first;
            info_countdown = kInfoNextMs;
        }
        redraw = true;
        break;
    case '*':
    case '#':
        if (url_field || !count)
            break;
        // A page step keeps one row in common: with 5 visible rows '#' goes from 7 to 11 and '*'
        // from 7 to 3, limited to the first and last entry.
        list.selected = key == '*' ? std::max(list.selected - VisibleRows() + 1, 0)
                                   : std::min(list.selected + VisibleRows() - 1, count - 1);
        ClampListScroll(&list);
        list.bar.position = list.first;
        info_countdown = kInfoNextMs;
        redraw = true;
        break;
    case 1:
    case '6':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '7':
    case '9':
    case 'd':
    case 'c':
    case 'o':
        // These keys are also characters of an address, so an open field takes them before they
        // can act as shortcuts.
        if (url_field) {
            bool changed = false;
            url_field->HandleKey(input, changed);
            redraw |= changed;
            break;
        }
        if (key == 1 || key == '6')
            Command(app, *this, CMD_STATIONS);
        else if (key == '1' || (key == 'o' && control))
            Command(app, *this, CMD_LOAD);
        else if (key == '2')
            Command(app, *this, CMD_MOVE);
        else if (key == '3')
            Command(app, *this, CMD_SAVE_AS);
        else if (key == '4' && !move_mode)
            Command(app, *this, CMD_ADD_FOLDER);
        else if (key == '7' && !move_mode)
            Command(app, *this, CMD_ADD_FILES);
        else if (key == '9')
            Command(app, *this, CMD_ADD_URL);
        else if (key == 'd' && control && !move_mode)
            AskRemovePlaylistEntries(app, shift);
        else if (key == 'c' && control)
            Command(app, *this, CMD_CLEAR);
        redraw = true;
        break;
    default:
        // Keys without a function of their own still belong to the open field.
        if (url_field && key) {
            bool changed = false;
            url_field->HandleKey(input, changed);
            redraw |= changed;
        }
        break;
    }
    // Counted by elapsed time and not by keys, so the selected row, whose colour Draw picks by
    // this flag, blinks without input.
    if (move_mode) {
        blink_countdown -= input->elapsed;
        if (blink_countdown <= 0) {
            blink_countdown = kBlinkMs;
            blink = !blink;
            redraw = true;
        }
    }
    if (url_field && url_field->TickCaret(input->elapsed))
        redraw = true;
    // A track change during playback asks for a redraw too, as the play marker has to move. If a
    // command opened another screen, nothing is drawn.
    if ((redraw || pl.current != last_current) && app.current_screen.Get() == this)
        Draw(app);
}
