// The station list screen: layout, the tree drawing with the selected name's scroller, the menu,
// keys and taps, the name, URL and bitrate edits, delete and restore questions, and play.
#include "app/station_list_screen.h"

#include <algorithm>

#include "app/player_app.h"
#include "app/playlist_screen.h"
#include "app/screen_dispatch.h"
#include "app/screen_table.h"
#include "app/station_files.h"
#include "base/display/display.h"
#include "base/file/zip_archive.h"
#include "text_ids.h"
#include "ui/edit_field.h"
#include "ui/menu.h"

namespace {

// Runs the station list with input passed down in layers: an open menu takes all of it, otherwise
// an open edit field takes the typed keys, otherwise they move, play or edit the selected row.
// Layout fixes the rows per page, the list operations change list and view, and PrepareScroller
// then brings the view, scroll bar and name scroller back in step before Draw reads them. Answers
// to questions arrive through callbacks that look the screen up again. The modified and
// backup_pending flags collect what SaveAndClose hands to the files, and closing comes last
// because it can free the screen.
constexpr uint32_t kPenDown = C_display::POINTER_DOWN;
constexpr int32_t kGroupExpandedSprite = 79, kGroupCollapsedSprite = 78, kFolderSprite = 81;

C_station_list_screen* Current(C_player_app& app) {
    return CurrentScreenOf<C_station_list_screen>(app);
}

// Two of these widths indent a station in a group. Draw, PrepareScroller and StartEdit use the
// same step, so the name, its scroller and the edit field line up.
int32_t IconWidth(C_player_app& app) {
    return app.skin_sprites->GetSprite(kFolderSprite)->width + 2;
}

Cstr_w BitrateText(int32_t bitrate) {
    Cstr_w s;
    s.Format(u"%k") << int(bitrate);
    return Cstr_w(s.Text());
}

// Passed to ShowQuestion by AskDelete. It removes the row selected when the answer arrives, not
// one remembered from the question, and does nothing when the screen is not found.
void DeleteConfirmed(C_application_ui* ui) {
    C_player_app& app = static_cast<C_player_app&>(*ui);
    if (C_station_list_screen* s = Current(app)) {
        if (DeleteStationRow(s->list, s->view))
            s->modified = true;
        s->PrepareScroller(app);
    }
}

void RestoreConfirmed(C_application_ui* ui) {
    C_player_app& app = static_cast<C_player_app&>(*ui);
    if (C_station_list_screen* s = Current(app)) {
        C_zip_archive* package = app.OpenDataArchive();
        RestoreDefaultStations(package, s->list, s->view, s->backup_pending);
        package->Release();
        // The list was just reloaded from its file, so nothing is left to save; a flag still set
        // would make closing write the list over the restored file.
        s->modified = false;
        s->PrepareScroller(app);
    }
}

E_layout_next LayoutEntry(C_player_app& app) {
    if (C_station_list_screen* s = OpenScreenOf<C_station_list_screen>(app)) {
        s->menu = nullptr;
        s->Layout(app);
    }
    return LAYOUT_STOP;
}

} // namespace

C_station_list_screen::~C_station_list_screen() = default;

void RegisterStationListScreen() {
    RegisterScreenEntry(SCREEN_STATIONS, {ScreenInputEntry<C_station_list_screen>, ScreenDrawEntry<C_station_list_screen>, LayoutEntry,
                                          false});
}

void C_station_list_screen::Open(C_player_app& app) {
    C_smart_ptr<C_station_list_screen> s;
    s.Attach(new C_station_list_screen(app.current_screen.Get()));
    app.SetScreen(s.Get());
    // Layout runs before the files are read because placing the saved top and selection needs the
    // rows per page. PrepareScroller afterwards counts the loaded rows, which were not there yet.
    s->Layout(app);
    C_zip_archive* package = app.OpenDataArchive();
    OpenStationFiles(package, s->list, s->view, s->backup_pending);
    package->Release();
    s->PrepareScroller(app);
    s->Draw(app, true);
}

// For 240 x 320 pixels and a line height of 20, the margin is 8, the list starts at y 37 with 253
// pixels left, and six rows of 40 make it 240 high. Trimming to whole rows lets a pen position be
// divided by row_height without reaching a row past the page.
void C_station_list_screen::Layout(C_player_app& app) {
    const int32_t W = app.screen_width, H = app.screen_height;
    const int32_t lh = app.GetFontMetrics(app.normal_font).line_height;
    const int32_t margin = std::min(W, H) / 40 + 2;
    list_rect.x = margin;
    list_rect.y = margin + lh + 9;
    list_rect.w = W - 2 * margin;
    list_rect.h = H - list_rect.y - 3 * lh / 2;
    row_height = 2 * lh;
    view.rows_per_page = std::max(list_rect.h / row_height, 1);
    list_rect.h = view.rows_per_page * row_height;
    scroll_bar.rect = C_rect(list_rect.w + margin - W / 35 - 3, list_rect.y + 3, W / 35, list_rect.h - 6);
    view.Update(list);
    UpdateScrollBar();
    if (edit_field) {
        // The field keeps its place over the selected row.
        const int32_t type = edit_type;
        edit_field->rect.y = list_rect.y + (view.selected - view.top) * row_height +
                             (type == EDIT_URL || type == EDIT_NEW_STATION_URL ? lh : 0);
    }
    PrepareScroller(app);
}

void C_station_list_screen::UpdateScrollBar() {
    scroll_bar.total = view.visible_rows;
    scroll_bar.page = view.rows_per_page;
    scroll_bar.position = view.top;
    scroll_bar.visible = view.visible_rows > view.rows_per_page;
}

// Has to run after a change of list, selection or layout. The steps depend on each other: the row
// count decides whether the scroll bar shows, and the bar takes width from the name. The scroller
// starts afresh on every call and gets no text for a group or an empty list.
void C_station_list_screen::PrepareScroller(C_player_app& app) {
    view.Update(list);
    UpdateScrollBar();
    scroller = C_name_scroller();
    const C_station_cursor c = C_station_cursor::AtVisibleRow(list, view.selected);
    if (!c.IsValid() || c.IsGroup())
        return;
    const C_station& st = c.Record();
    const C_font_metrics& m = app.GetFontMetrics(app.normal_font);
    // x and space repeat Draw's sums for the name; if they differed, a name could be cut without
    // scrolling or scroll without need.
    int32_t x = list_rect.x + 4 + (c.InGroup() ? 2 * IconWidth(app) : 0);
    int32_t space = list_rect.x + list_rect.w - 4 - x - (scroll_bar.visible ? scroll_bar.rect.w + 3 : 0);
    if (st.bitrate) {
        const Cstr_w b = BitrateText(st.bitrate);
        space -= app.GetTextWidth(b.Text(), true, 0, app.normal_font, 0) + m.cell_width;
    }
    scroller.text = st.name;
    scroller.rect = C_rect(x, list_rect.y + (view.selected - view.top) * row_height, std::max(space, 0),
                           m.line_height);
    const int32_t width = app.GetTextWidth(st.name.Text(), true, 0, app.normal_font, TEXT_BOLD);
    if (width > space) {
        // Offsets are in 1/65536 pixel. A negative start is a wait, as Draw shows no shift until
        // the offset is above 0. The five extra cells keep the name's place blank for a moment
        // after the name has left it.
        scroller.length = width + 5 * m.cell_width;
        scroller.offset = -12 * m.cell_width * 65536;
    }
}

void C_station_list_screen::Draw(C_player_app& app, bool) {
    C_display* d = app.GetDisplay();
    if (!d)
        return;
    const C_font_metrics& m = app.GetFontMetrics(app.normal_font);
    const C_font_metrics& sm = app.GetFontMetrics(app.small_font);
    const uint32_t background = app.GetThemeColour(COLOUR_BACKGROUND);
    app.SetClipRect(C_rect(0, 0, app.screen_width, app.screen_height));
    d->Clear(background);
    app.DrawTitle(app.GetText(TXT_STATION_LIST_TITLE), app.GetThemeColour(COLOUR_BARS));
    const C_rect box(list_rect.x - 2, list_rect.y - 2, list_rect.w + 4, list_rect.h + 4);
    app.DrawRoundBox(box, background, 0xffffffff,
                     {app.GetThemeColour(COLOUR_PANELS), std::min(app.screen_width, app.screen_height) / 32, 1});
    const int32_t text_right = list_rect.x + list_rect.w - 4 - (scroll_bar.visible ? scroll_bar.rect.w + 3 : 0);
    C_station_cursor c = C_station_cursor::AtVisibleRow(list, view.top);
    // The cursor is placed once and then steps along with row, so the list is not walked from the
    // start for every line. The loop ends with the page, or earlier when the rows run out.
    for (int32_t row = view.top; c.IsValid() && row < view.top + view.rows_per_page; ++row, c.NextVisible()) {
        const int32_t y = list_rect.y + (row - view.top) * row_height;
        const bool selected = row == view.selected;
        const C_rect rr(list_rect.x, y, list_rect.w, row_height);
        app.SetClipRect(rr);
        if (selected)
            d->FillRect(rr, app.GetThemeColour(COLOUR_SELECTION));
        else if (row + 1 != view.selected && row + 1 < view.top + view.rows_per_page)
            d->FillRect(C_rect(rr.x + 2, y + row_height - 1, rr.w - 4, 1),
                        (app.GetThemeColour(COLOUR_PANELS) & 0xffffff) | 0x80000000);
        const uint32_t dim = ScaleColour(app.GetThemeColour(selected ? COLOUR_SELECTION : COLOUR_PANELS), 0x8000) &
                             0xffffff;
        const C_station& st = c.Record();
        int32_t x = list_rect.x + 4;
        if (c.IsGroup()) {
            const int32_t sprite = c.IsExpanded() ? kGroupExpandedSprite : kGroupCollapsedSprite;
            const C_sprite_set::C_sprite* s = app.skin_sprites->GetSprite(sprite);
            app.skin_sprites->Draw(x, y + (row_height - s->height) / 2, sprite);
            x += s->width + 2;
            const C_sprite_set::C_sprite* f = app.skin_sprites->GetSprite(kFolderSprite);
            app.skin_sprites->Draw(x, y + (row_height - f->height) / 2, kFolderSprite);
            x += f->width + 4;
            app.PrintString(st.name, x, y + (row_height - m.line_height) / 2, app.normal_font,
                            TEXT_BOLD | TEXT_ITALIC, dim, -(text_right - x));
            continue;
        }
        if (c.InGroup())
            x += 2 * IconWidth(app);
        int32_t name_right = text_right;
        if (st.bitrate) {
            const Cstr_w b = BitrateText(st.bitrate);
            const int32_t bw = app.GetTextWidth(b.Text(), true, 0, app.normal_font, 0);
            app.PrintString(b, text_right - bw, y, app.normal_font, 0, dim);
            name_right = text_right - bw - m.cell_width;
        }
        // The clip is narrowed because a shifted name starts left of x and may reach into the
        // bitrate; it goes back to the row before the URL is printed. An offset of 10 * 65536
        // shifts by 10 pixels, a negative one by none.
        if (selected && scroller.length) {
            const int32_t shift = scroller.offset > 0 ? scroller.offset >> 16 : 0;
            app.SetClipRect(C_rect(x, y, std::max(name_right - x, 0), m.line_height));
            app.PrintString(st.name, x - shift, y, app.normal_font, TEXT_BOLD, 0);
            app.SetClipRect(rr);
        } else {
            app.PrintString(st.name, x, y, app.normal_font, TEXT_BOLD, 0, -(name_right - x));
        }
        app.PrintNarrowString(st.url, x, y + m.line_height + (m.line_height - sm.line_height) / 2, app.small_font,
                              0, 0, -(text_right - x));
    }
    // The parts that follow lie outside the last row's clip, so the whole screen is opened again.
    app.SetClipRect(C_rect(0, 0, app.screen_width, app.screen_height));
    if (scroll_bar.visible)
        app.DrawScrollBar(&scroll_bar);
    if (edit_field) {
        C_text_field* f = edit_field.Get();
        const C_rect& r = f->rect;
        d->FillRect(C_rect(list_rect.x, r.y, list_rect.w, r.h), 0xffffffff);
        if (edit_type == EDIT_URL || edit_type == EDIT_NEW_STATION_URL) {
            const int32_t pw = app.GetTextWidth(u"http://", true, 0, app.normal_font, 0);
            app.PrintString(Cstr_w(u"http://"), r.x - pw - 2, r.y, app.normal_font, 0, 0);
        } else if (edit_type == EDIT_BITRATE || edit_type == EDIT_NEW_STATION_BITRATE) {
            app.PrintString(Cstr_w(u"k"), r.x + r.w + 2, r.y, app.normal_font, 0, 0);
        }
        app.DrawTextField(f, true);
        ShowNativeTextField(f);
    }
    if (edit_field)
        app.DrawSoftKeys(TXT_OK, TXT_CANCEL, app.GetThemeColour(COLOUR_BARS));
    else
        app.DrawSoftKeys(TXT_MENU, TXT_BACK, app.GetThemeColour(COLOUR_BARS));
    if (menu)
        app.DrawMenu(menu.Get());
    app.present_pending = true;
}

void C_station_list_screen::OpenMenu(C_player_app& app) {
    app.CreateMenu(menu, nullptr);
    const bool empty = list.Count() == 0;
    const uint32_t disabled = C_menu_item::DISABLED;
    const uint32_t when_empty = empty ? disabled : 0;
    const C_station_cursor c = C_station_cursor::AtVisibleRow(list, view.selected);
    const bool group = c.IsValid() && c.IsGroup();
    menu->AddItem(group ? TXT_OPEN : TXT_PLAY, when_empty, u"[OK]");
    menu->AddItem(NO_TEXT);
    menu->AddItem(TXT_RENAME, when_empty, u"[7]");
    menu->AddItem(TXT_EDIT_URL, empty || group ? disabled : 0, u"[9]");
    // The limit counts stations in collapsed groups too: at 399 rows both items work, at 400 both
    // are disabled.
    const uint32_t full = CanAddStationRows(list) ? 0 : disabled;
    menu->AddItem(TXT_NEW_GROUP, full);
    menu->AddItem(TXT_NEW_STATION, full);
    menu->AddItem(TXT_DELETE, when_empty, u"[c]");
    menu->AddItem(NO_TEXT);
    menu->AddItem(TXT_MOVE_UP, view.selected == 0 ? disabled : 0, u"[Shift+Up]");
    menu->AddItem(TXT_MOVE_DOWN, view.selected >= list.Count() - 1 ? disabled : 0,
                  u"[Shift+Down]");
    menu->AddItem(TXT_TOOLS, C_menu_item::SUBMENU);
    menu->AddItem(NO_TEXT);
    menu->AddItem(TXT_BACK);
    app.LayoutMenu(menu.Get(), 0);
}

void C_station_list_screen::Changed(C_player_app& app) {
    modified = true;
    PrepareScroller(app);
}

// Opening or closing a group counts as a change, so closing the screen then writes the list. On a
// station's row the operation returns false and nothing is marked.
void C_station_list_screen::Toggle(C_player_app& app) {
    if (ToggleStationGroup(list, view))
        Changed(app);
}

// Cases that break are drawn at the end. Those that return leave that out: play and back close the
// screen, while delete and restore put up a question.
void C_station_list_screen::Command(C_player_app& app, int32_t id) {
    switch (id) {
    case TXT_OPEN:
        Toggle(app);
        break;
    case TXT_PLAY:
        PlaySelected(app);
        return;
    case TXT_RENAME:
        StartEdit(app, EDIT_NAME);
        break;
    case TXT_EDIT_URL:
        StartEdit(app, EDIT_URL);
        break;
    case TXT_NEW_GROUP:
        // The insert functions do not check the limit themselves. They select the new row and
        // Changed settles the top, so StartEdit then places the field on the right row; an
        // EDIT_NEW type tells CancelEdit to remove the row again.
        if (CanAddStationRows(list) && InsertStationGroup(list, view)) {
            Changed(app);
            StartEdit(app, EDIT_NEW_GROUP);
        }
        break;
    case TXT_NEW_STATION:
        if (CanAddStationRows(list) && InsertStation(list, view)) {
            Changed(app);
            StartEdit(app, EDIT_NEW_STATION_NAME);
        }
        break;
    case TXT_DELETE:
        AskDelete(app);
        return;
    case TXT_MOVE_UP:
    case TXT_MOVE_DOWN:
        if (MoveStationRow(list, view, id == TXT_MOVE_DOWN))
            Changed(app);
        break;
    case TXT_RESTORE_DEFAULTS:
        app.ShowQuestion(TXT_RESTORE_DEFAULTS, Cstr_w(app.GetText(TXT_RESTORE_QUESTION)), RestoreConfirmed,
                         TXT_YES, TXT_NO);
        return;
    case TXT_BACK:
        SaveAndClose(app);
        return;
    default:
        break;
    }
    Draw(app, true);
}

void C_station_list_screen::AskDelete(C_player_app& app) {
    const C_station_cursor c = C_station_cursor::AtVisibleRow(list, view.selected);
    if (!c.IsValid())
        return;
    const bool group = c.IsGroup();
    app.ShowQuestion(group ? TXT_DELETE_GROUP : TXT_DELETE_STATION,
                     Cstr_w(app.GetText(group ? TXT_DELETE_GROUP_QUESTION : TXT_ARE_YOU_SURE)),
                     DeleteConfirmed, TXT_YES, TXT_NO);
}

// Opens a field for the selected row. Nothing happens when there is no such row, or when a group
// is asked for a URL or bitrate. The top must be settled before the call, since y is worked out
// from it.
void C_station_list_screen::StartEdit(C_player_app& app, int32_t type) {
    const C_station_cursor c = C_station_cursor::AtVisibleRow(list, view.selected);
    if (!c.IsValid())
        return;
    const bool group = c.IsGroup();
    const bool url = type == EDIT_URL || type == EDIT_NEW_STATION_URL;
    const bool bitrate = type == EDIT_BITRATE || type == EDIT_NEW_STATION_BITRATE;
    if (group && (url || bitrate))
        return;
    const C_station& st = c.Record();
    const C_font_metrics& m = app.GetFontMetrics(app.normal_font);
    const uint32_t style = group ? uint32_t(TEXT_BOLD) : 0u;
    edit_field.Attach(CreateEditField(&app, bitrate ? uint32_t(C_text_field::FLAG_DIGITS_ONLY) : 0u, app.normal_font, style));
    C_text_field* f = edit_field.Get();
    int32_t x = list_rect.x + 4 + (c.InGroup() ? 2 * IconWidth(app) : 0);
    const int32_t right = list_rect.x + list_rect.w - 4;
    const int32_t y = list_rect.y + (view.selected - view.top) * row_height + (url ? m.line_height : 0);
    if (url) {
        x += app.GetTextWidth(u"http://", true, 0, app.normal_font, 0) + 2;
        f->SetMode(f->input_flags, C_text_field::MODE_AS_TYPED);
        f->SetText(StationUrlFieldText(st.url), kUrlLength);
        f->rect = C_rect(x, y, right - x, m.line_height);
    } else if (bitrate) {
        Cstr_w text;
        if (st.bitrate)
            text.Format(u"%") << int(st.bitrate);
        f->SetText(Cstr_w(text.Text()), kBitrateDigits);
        const int32_t w = (kBitrateDigits + 1) * m.cell_width;
        f->rect = C_rect(x, y, w, m.line_height);
    } else {
        f->SetText(st.name, kNameLength);
        f->rect = C_rect(x, y, right - x, m.line_height);
    }
    // The caret at the end.
    f->SetSelection(f->GetLength(), f->GetLength());
    edit_type = type;
}

// Stores the field's text in the selected row and opens the next step. An empty name or URL
// returns false with the field still open and nothing changed. A new station passes through name,
// URL and bitrate; a plain URL edit goes on to the bitrate; a rename or new group ends at once.
bool C_station_list_screen::CommitEdit(C_player_app& app) {
    if (!edit_field)
        return false;
    const C_station_cursor c = C_station_cursor::AtVisibleRow(list, view.selected);
    if (!c.IsValid()) {
        CancelEdit(app);
        return true;
    }
    C_station_entry& entry = list[c.EntryIndex()];
    C_station& st = c.InGroup() ? entry.stations[c.StationIndex()] : static_cast<C_station&>(entry);
    const Cstr_w text(edit_field->GetText());
    const int32_t type = edit_type;
    switch (type) {
    case EDIT_NAME:
    case EDIT_NEW_GROUP:
    case EDIT_NEW_STATION_NAME:
        if (!text.Length())
            return false;
        st.name = SanitizeStationName(text);
        break;
    case EDIT_URL:
    case EDIT_NEW_STATION_URL:
        if (!text.Length())
            return false;
        st.url = StationUrlFromField(text);
        break;
    default: {
        int32_t v = 0;
        // Digits build up from the left, "128" as 1, 12, 128, and reading stops at the first other
        // character; an empty text gives 0, no bitrate.
        for (const char16_t* p = text.Text(); *p >= u'0' && *p <= u'9'; ++p)
            v = v * 10 + (*p - u'0');
        st.bitrate = v;
        break;
    }
    }
    modified = true;
    edit_field = nullptr;
    edit_type = EDIT_NONE;
    if (type == EDIT_URL)
        StartEdit(app, EDIT_BITRATE);
    else if (type == EDIT_NEW_STATION_NAME)
        StartEdit(app, EDIT_NEW_STATION_URL);
    else if (type == EDIT_NEW_STATION_URL)
        StartEdit(app, EDIT_NEW_STATION_BITRATE);
    PrepareScroller(app);
    return true;
}

void C_station_list_screen::CancelEdit(C_player_app& app) {
    // Read before the type is reset. The test relies on the order of the edit types:
    // EDIT_NEW_GROUP and those above it mean a row made for this edit. Cancelling at the URL or
    // bitrate of a new station therefore removes the whole row, its entered name included.
    const bool new_row = edit_type >= EDIT_NEW_GROUP;
    edit_field = nullptr;
    edit_type = EDIT_NONE;
    if (new_row && DeleteStationRow(list, view))
        modified = true;
    PrepareScroller(app);
}

void C_station_list_screen::SaveAndClose(C_player_app& app) {
    edit_field = nullptr;
    menu = nullptr;
    SaveStationFiles(list, view, modified, backup_pending);
    modified = false;
    app.CloseScreen();
}

void C_station_list_screen::PlaySelected(C_player_app& app) {
    const C_station_cursor c = C_station_cursor::AtVisibleRow(list, view.selected);
    if (!c.IsValid() || c.IsGroup())
        return;
    // Closing may free the screen: the station is copied first and the screen not touched after.
    const Cstr_w name = c.Record().name;
    const Cstr_c url = c.Record().url;
    SaveAndClose(app);
    C_playlist& playlist = app.playback.playlist;
    C_playlist_entry e;
    e.path = Cstr_w(url.Text());
    e.artist = name;
    e.file_exists = 1;
    playlist.AddEntry(e);
    playlist.needs_save = true;
    // A playlist screen underneath takes the new row (its ticks, scroll bar and selection).
    PlaylistChanged(app);
    // current counts in play_order when that has items and in entries otherwise; in both the last
    // position is taken, 4 for five items.
    playlist.current = playlist.play_order.IsEmpty() ? playlist.entries.Count() - 1 : playlist.play_order.Count() - 1;
    app.OpenCurrentTrack(true);
    app.Redraw(true);
}

void C_station_list_screen::ProcessInput(C_player_app& app, C_input_state* input) {
    // Keeps the object alive until the return, since a command or key below may close the screen
    // while its members are still in use.
    C_smart_ptr<C_screen> keep(this);
    if (menu) {
        C_smart_ptr<C_menu> open = menu;
        const int32_t choice = app.MenuInput(menu, input);
        if (choice == TXT_TOOLS) {
            C_smart_ptr<C_menu> sub;
            app.CreateMenu(sub, menu.Get());
            sub->AddItem(TXT_RESTORE_DEFAULTS);
            app.LayoutMenu(sub.Get(), 0);
            menu = sub;
            Draw(app, true);
            return;
        }
        if (choice > 0 && choice < kMenuLabelCommand) {
            menu = nullptr;
            Command(app, choice);
            return;
        }
        if (menu.Get() != open.Get() || choice > 0)
            Draw(app, true);
        return;
    }
    bool redraw = false;
    app.SoftKeysInput(input, redraw);
    const C_font_metrics& m = app.GetFontMetrics(app.normal_font);
    if (input->pen_events && !input->key) {
        if (edit_field && app.TextFieldPenInput(edit_field.Get(), input)) {
            redraw = true;
        } else if (const int32_t r = ScrollBarInput(&scroll_bar, input)) {
            if (r == 2) {
                view.top = scroll_bar.position;
                // The selection follows the page; otherwise PrepareScroller would pull the top
                // back to a selection that is off it. With six rows from top 10, a selection on
                // row 3 becomes 10.
                view.selected = std::clamp(view.selected, view.top, view.top + view.rows_per_page - 1);
                PrepareScroller(app);
            }
            redraw = true;
        } else if ((input->pen_events & kPenDown) && !edit_field && IsPenInRect(input, list_rect)) {
            // With top 4, the list at y 37, rows of 40 and the pen at 130, this gives 4 + 93 / 40
            // = 6. A tap below the last row selects nothing.
            const int32_t row = view.top + (input->pen_y - list_rect.y) / row_height;
            if (row < view.visible_rows) {
                if (row == view.selected) {
                    // A tap on the selected row acts as Enter, which is why key is read only after
                    // the pen part.
                    input->key = '\r';
                } else {
                    view.selected = row;
                    PrepareScroller(app);
                    redraw = true;
                }
            }
        }
    }
    const int32_t key = input->key;
    const bool shift = input->held_keys & C_display::HELD_SHIFT;
    switch (key) {
    case 0:
        break;
    case C_display::KEY_SOFT_LEFT:
        if (edit_field)
            CommitEdit(app);
        else
            OpenMenu(app);
        redraw = true;
        break;
    case 30:
    case 132:
        if (!edit_field) {
            OpenMenu(app);
            redraw = true;
        }
        break;
    case C_display::KEY_SOFT_RIGHT:
    case 27:
    case C_display::KEY_ESCAPE:
        if (edit_field) {
            CancelEdit(app);
            redraw = true;
        } else {
            SaveAndClose(app);
            return;
        }
        break;
    case '\r':
        if (edit_field) {
            CommitEdit(app);
            redraw = true;
        } else {
            const C_station_cursor c = C_station_cursor::AtVisibleRow(list, view.selected);
            if (c.IsValid() && c.IsGroup()) {
                Toggle(app);
                redraw = true;
            } else if (c.IsValid()) {
                PlaySelected(app);
                return;
            }
        }
        break;
    default:
        // An open field gets these keys before the shortcuts, so 7 and 9 go to it rather than
        // starting another edit.
        if (edit_field) {
            bool changed = false;
            const int32_t r = edit_field->HandleKey(input, changed);
            if (r == '\n')
                CommitEdit(app);
            redraw = true;
            break;
        }
        redraw = true;
        switch (key) {
        case C_display::KEY_LEFT:
        case C_display::KEY_RIGHT: {
            const C_station_cursor c = C_station_cursor::AtVisibleRow(list, view.selected);
            if (!c.IsValid())
                break;
            // Left closes an open group and Right opens a closed one. In other cases Left goes
            // from a station to its group's row, or one row up, and Right goes one row down, from
            // an open group to its first station.
            if (c.IsGroup() && c.IsExpanded() == (key == C_display::KEY_LEFT)) {
                Toggle(app);
            } else if (key == C_display::KEY_LEFT && c.InGroup()) {
                view.selected = VisibleRowOf(list, c.EntryIndex(), -1);
            } else if (key == C_display::KEY_LEFT) {
                view.selected = std::max(view.selected - 1, 0);
            } else {
                view.selected = std::min(view.selected + 1, std::max(view.visible_rows - 1, 0));
            }
            break;
        }
        case C_display::KEY_UP:
        case C_display::KEY_DOWN:
            if (shift) {
                if (MoveStationRow(list, view, key == C_display::KEY_DOWN))
                    modified = true;
            } else if (view.visible_rows) {
                const int32_t n = view.visible_rows;
                // Wraps at both ends: of five rows, Up from row 0 gives (0 + 4) % 5 = 4. The row
                // count is tested first because it is the divisor.
                view.selected = (view.selected + (key == C_display::KEY_DOWN ? 1 : n - 1)) % n;
            }
            break;
        case 35:
        case 42: {
            // One row less than a page, so a row of the old page stays in view; the ends clamp
            // instead of wrapping.
            const int32_t step = std::max(view.rows_per_page - 1, 1);
            view.selected = std::clamp(view.selected + (key == 35 ? step : -step), 0,
                                       std::max(view.visible_rows - 1, 0));
            break;
        }
        case '7':
            StartEdit(app, EDIT_NAME);
            break;
        case '9':
            StartEdit(app, EDIT_URL);
            break;
        case 100:
            if (input->held_keys & C_display::HELD_CONTROL) {
                AskDelete(app);
                return;
            }
            break;
        default:
            redraw = false;
            break;
        }
        if (redraw) {
            view.KeepSelectionVisible();
            PrepareScroller(app);
        }
        break;
    }
    if (edit_field && edit_field->TickCaret(input->elapsed))
        redraw = true;
    if (!edit_field && scroller.length) {
        const int32_t before = scroller.offset;
        // One unit of elapsed adds 6 * 66 = 396 parts per cell width, so the first wait of 12
        // cells lasts about 1986 units. The product is formed in 64 bits before it is narrowed.
        scroller.offset += int32_t(int64_t(input->elapsed) * 6 * m.cell_width * 66);
        // Past the end the name rests at its start for 90 cells, longer than the first time.
        if ((scroller.offset >> 16) >= scroller.length)
            scroller.offset = -90 * m.cell_width * 65536;
        // Drawing is asked for only when the shift changes by a whole pixel, or once when the name
        // jumps back to its start.
        if (scroller.offset > 0 && (scroller.offset >> 16) != (std::max(before, 0) >> 16))
            redraw = true;
        else if (before > 0 && scroller.offset < 0)
            redraw = true;
    }
    if (redraw && app.current_screen.Get() == this)
        Draw(app, true);
}
