// The options screen: a table of rows, each editing one settings field, with a help box below.
#include "app/options_screen.h"

#include <algorithm>

#include "app/open_screen.h"
#include "app/player_app.h"
#include "app/screen_table.h"
#include "base/core/memory.h"
#include "base/file/zip_archive.h"
#include "net/text/text_cursor.h"
#include "text_ids.h"
#include "ui/text_doc.h"
#include "ui/theme_colour.h"

namespace {

// Byte offsets that let a table row name its settings field. A check row hands its offset to
// OptionWord, while the connection and language rows are told apart by their type.
constexpr uint32_t kOptions = offsetof(C_settings, options);
constexpr uint32_t kConnection = offsetof(C_settings, connection_name);
constexpr uint32_t kLanguage = offsetof(C_settings, language);

constexpr int32_t kSpriteBox = 56, kSpriteTick = 57, kSpriteLeft = 43, kSpriteRight = 44;
// Factors in 16.16 fixed point, where 0x10000 is 1: 0xE000 is 57344 / 65536 = 0.875.
constexpr uint32_t kScale0_875 = 0xE000, kScale0_75 = 0xC000, kScale1_25 = 0x14000;

// Gives a reference into the settings, so ProcessInput can flip a bit in place and Draw reads the
// same word. The offset must be that of an aligned 32-bit field, as nothing is checked here.
uint32_t& OptionWord(C_settings& s, uint32_t offset) {
    return *reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(&s) + offset);
}

// The stored connection name's index in the list, searched from the last; -1 when missing.
int32_t FindConnection(const C_options_screen& s, const C_settings& st) {
    // The test comes before the decrement, so the body sees Count() - 1 down to 0 and an empty
    // list is not entered. Of two equal descriptions the later index is returned.
    for (int32_t i = s.connections.Count(); i-- > 0;)
        if (s.connections[i].description.EqualsText(st.connection_name))
            return i;
    return -1;
}

// Searches as FindConnection does. On -1 Draw shows "English" without arrows, and a left or right
// key takes the first language.
int32_t FindLanguage(const C_options_screen& s, const C_settings& st) {
    for (int32_t i = s.languages.Count(); i-- > 0;)
        if (s.languages[i].EqualsText(st.language))
            return i;
    return -1;
}

// Cut to the 130-unit field and terminated.
void StoreConnectionName(C_settings& st, const Cstr_w& name) {
    // Counted in char16_t units, not bytes, with one kept for the terminator: 130 units leave 129
    // for the name.
    constexpr size_t kMax = sizeof(st.connection_name) / sizeof(char16_t) - 1;
    const size_t n = std::min<size_t>(name.Length(), kMax);
    std::copy(name.Text(), name.Text() + n, st.connection_name);
    st.connection_name[n] = 0;
}

// The same cut as for the connection name, but the field holds single bytes, so sizeof is already
// its length in characters.
void StoreLanguage(C_settings& st, const Cstr_c& name) {
    const size_t n = std::min<size_t>(name.Length(), sizeof(st.language) - 1);
    std::copy(name.Text(), name.Text() + n, st.language);
    st.language[n] = 0;
}

// The next use connects again, to the chosen destination; the traffic totals are kept.
void ReleaseConnection(C_player_app& app) {
    // The totals live in the connection object, so they must be copied out before it is dropped.
    // With no connection the stored totals stay as they are.
    if (app.net_connection) {
        app.settings.total_bytes_sent = app.net_connection->total_bytes_sent;
        app.settings.total_bytes_received = app.net_connection->total_bytes_received;
    }
    app.net_connection = nullptr;
}

// "lang\" members ending in ".txt": the rest of the name without it, capitalised.
void ListLanguages(C_player_app& app, C_vector<Cstr_c>& out) {
    // The archive comes with a reference that is given back below. Without an archive the list
    // stays empty, and the language row then ignores left and right.
    C_zip_archive* archive = app.OpenDataArchive();
    if (!archive)
        return;
    std::vector<Cstr_c> names;
    const C_zip_entry* e = archive->GetEntries();
    // The walk ends at the entry count or at a null entry, whichever comes first.
    for (uint32_t i = 0; e && i < archive->GetNumEntries(); i++, e = e->GetNext()) {
        const char* rest = e->GetName();
        // After a match the code below counts on rest standing behind the prefix: the difference
        // to GetName() is taken as the prefix length.
        if (!MatchKeyword(rest, "lang\\", true, true))
            continue;
        // For "lang\german.txt" the name has 15 characters and the prefix 5, so rest_len is 10,
        // ext points at ".txt" and the 6 characters before it become "German".
        const int rest_len = e->GetNameLength() - int(rest - e->GetName());
        const char* ext = rest + rest_len - 4;
        // The length is tested first, because for a shorter rest ext would point back into the
        // prefix.
        if (rest_len < 4 || !MatchKeyword(ext, ".txt", true, false))
            continue;
        Cstr_c lang;
        lang.AssignBuffer(rest, unsigned(rest_len - 4));
        // A member named just "lang\.txt" leaves nothing, and the capitalising below needs a first
        // character.
        if (!lang.Length())
            continue;
        // Lower case first, then one capital, so the listed and stored name does not depend on how
        // the archive spells it. Only a to z is capitalised; another first character stays as it
        // is.
        lang.ToLower();
        char* first = lang.CharAtWritable(0);
        if (*first >= 'a' && *first <= 'z')
            *first = char(*first - 'a' + 'A');
        names.push_back(lang);
    }
    archive->Release();
    // The order in the archive is arbitrary, and left and right step through this list, so it is
    // sorted by name.
    std::sort(names.begin(), names.end(),
              [](const Cstr_c& a, const Cstr_c& b) { return StrCompare(a.Text(), b.Text()) < 0; });
    for (const Cstr_c& n : names)
        out.PushBack(n);
}

} // namespace

// The index here is the row number used by list.selected and list.first, so reordering the table
// reorders the screen. The check rows share one settings word and differ in their mask; the last
// two rows have no mask because ProcessInput handles them by type.
const C_options_screen::C_row C_options_screen::kRows[kNumRows] = {
    {ROW_CHECK, TXT_SHUFFLE, C_settings::OPT_SHUFFLE, kOptions, {0, 0}},
    {ROW_CHECK, TXT_REPEAT, C_settings::OPT_REPEAT, kOptions, {0, 0}},
    {ROW_CHECK, TXT_SHOW_REMAINING_TIME, C_settings::OPT_SHOW_REMAINING_TIME, kOptions, {0, 0}},
    {ROW_CHECK, TXT_MINI_PLAYER_IN_BACKGROUND, C_settings::OPT_MINI_PLAYER_IN_BACKGROUND, kOptions, {0, 0}},
    {ROW_CHECK_INVERTED, TXT_PLAY_AT_START, C_settings::OPT_START_WITHOUT_PLAYING, kOptions, {0, 0}},
    {ROW_CONNECTION, TXT_CONNECTION, 0, kConnection, {0, 0}},
    {ROW_LANGUAGE, TXT_LANGUAGE, 0, kLanguage, {0, 0}},
};

// Layout goes on with the parent, since this screen is opened over another one that has to follow
// a change of the screen size too.
void C_options_screen::Register() {
    RegisterScreenEntry(SCREEN_OPTIONS,
                        MakeScreenEntry<C_options_screen, SCREEN_OPTIONS, LAYOUT_GO_ON_WITH_PARENT>());
}

void C_options_screen::Open(C_player_app& app) {
    C_smart_ptr<C_options_screen> s;
    // The screen below becomes the parent, so it has to be read before SetScreen makes the new one
    // current.
    s.Attach(new C_options_screen(app.current_screen.Get()));
    app.SetScreen(s.Get());
    C_settings& st = app.settings;
    if (platform::C_connection_manager* manager = app.GetConnectionManager())
        EnumNetDestinations(manager, s->connections);
    else
        EnumNetDestinations(s->connections);
    // Replaces a stored name that no destination carries: with "Home" stored and a list of "Work"
    // and "Office", "Work" is taken and saved. An empty stored name or an empty list changes
    // nothing. The old connection is dropped because it belongs to the former name.
    if (st.connection_name[0] && s->connections.Count() && FindConnection(*s, st) < 0) {
        StoreConnectionName(st, s->connections[0].description);
        app.SaveSettings();
        ReleaseConnection(app);
    }
    ListLanguages(app, s->languages);
    s->list.bar.total = kNumRows;
    s->Layout(app);
    s->Draw(app);
}

void C_options_screen::Layout(C_player_app& app) {
    const C_font_metrics& n = app.GetFontMetrics(app.normal_font);
    const C_font_metrics& sm = app.GetFontMetrics(app.small_font);
    const int32_t W = app.screen_width, H = app.screen_height;
    list_rect.x = 3;
    list_rect.y = n.cell_height + 9;
    list_rect.w = W - 6;
    // What is left for the rows below the title, after one and a half small lines of spacing and
    // the four and a half of the help box.
    const int32_t space = H - list_rect.y - 3 * sm.line_height / 2 - 9 * sm.line_height / 2;
    // Two text lines with a pixel each: the label and its value. At least 1, because this function
    // and ProcessInput divide by it.
    row_height = std::max((n.line_height + 1) * 2, 1);
    // With 200 pixels of space and a line height of 15, a row is 32 high and 6 rows fit. They take
    // 192 pixels, so the list moves down by half of the remaining 8, and the scroll bar shows
    // because 6 is less than 7.
    visible_rows = std::clamp(space / row_height, 1, int32_t(kNumRows));
    list_rect.h = visible_rows * row_height;
    list_rect.y += std::max(space - list_rect.h, 0) / 2;
    C_scroll_bar& bar = list.bar;
    const int32_t bw = W / 35;
    bar.rect = C_rect(list_rect.x + list_rect.w - bw, list_rect.y, bw, list_rect.h);
    bar.visible = visible_rows < kNumRows;
    bar.total = kNumRows;
    bar.page = visible_rows;
    // Taken after the list has been centred, so the help box follows its final place.
    help_top = list_rect.y + list_rect.h + sm.line_height / 2 - 1;
    // A new size can leave the selected row outside the visible ones. ClampListScroll gets just
    // the list, so the new page must already be in it.
    SelectRow(list.selected);
}

void C_options_screen::SelectRow(int32_t row) {
    // Row -5 selects row 5 without scrolling. Row 0 has no negative form, so choosing it with the
    // pen takes the scrolling path as well. The result is capped at the last row, 6.
    list.selected = std::min(row < 0 ? -row : row, kNumRows - 1);
    if (row >= 0)
        ClampListScroll(&list);
    list.bar.position = list.first;
}

void C_options_screen::Draw(C_player_app& app) {
    C_display* d = app.GetDisplay();
    if (!d)
        return;
    const C_font_metrics& n = app.GetFontMetrics(app.normal_font);
    const C_font_metrics& sm = app.GetFontMetrics(app.small_font);
    const int32_t W = app.screen_width;
    C_settings& st = app.settings;
    const uint32_t panels = app.GetThemeColour(COLOUR_PANELS);
    d->FillRect(C_rect(0, 0, W, list_rect.y), app.GetThemeColour(COLOUR_BARS));
    d->FillRect(C_rect(0, list_rect.y, W, list_rect.h + 2), panels);
    d->FillRect(C_rect(0, list_rect.y + list_rect.h + 2, W, app.screen_height),
                app.GetThemeColour(COLOUR_BACKGROUND));
    const C_rect outer(list_rect.x - 1, list_rect.y - 1, list_rect.w + 2, list_rect.h + 2);
    app.DrawFrame(outer, app.GetThemeColour(COLOUR_GREY_2), app.GetThemeColour(COLOUR_WHITE_2));
    app.DrawFrame(C_rect(outer.x - 1, outer.y - 1, outer.w + 2, outer.h + 2),
                  app.GetThemeColour(COLOUR_WHITE_2), app.GetThemeColour(COLOUR_GREY_2));

    // Rows end left of the scroll bar when it is shown, so neither text nor arrows run under it.
    const int32_t text_right = list_rect.x + list_rect.w - (list.bar.visible ? list.bar.rect.w + 2 : 0) - 2;
    const uint32_t text_colour = app.GetThemeColour(COLOUR_BLACK);
    C_sprite_set* sprites = app.skin_sprites.Get();
    // Places a sprite by its right edge and vertical centre, adding the hot spot to the drawing
    // position, and returns its width. It uses the sprite set unchecked, so the loop leaves a row
    // before calling it when there is no skin.
    auto sprite_at_right = [&](int32_t id, int32_t right, int32_t centre_y) {
        const C_sprite_set::C_sprite* sp = sprites->GetSprite(id);
        sprites->Draw(right - sp->width + sp->hot_x, centre_y - sp->height / 2 + sp->hot_y, id);
        return sp->width;
    };
    for (int32_t i = 0; i < visible_rows && list.first + i < kNumRows; i++) {
        const int32_t r = list.first + i;
        const C_row& row = kRows[r];
        const C_rect rr(list_rect.x, list_rect.y + i * row_height, text_right - list_rect.x, row_height);
        const int32_t cy = rr.y + row_height / 2;
        // A dividing line is left out at both edges of the selected panel: with row 3 selected,
        // none is drawn above row 3 or above row 4. The first visible row has none either.
        if (r == list.selected)
            app.DrawPanel(rr, app.GetThemeColour(COLOUR_SELECTION), app.GetThemeColour(COLOUR_SELECTION));
        else if (i > 0 && r - 1 != list.selected)
            d->DrawLine(rr.x + 2, rr.y, rr.x + rr.w - 2, rr.y, ScaleColour(panels, kScale0_875));
        app.PrintString(Cstr_w(app.GetText(row.text_id)), rr.x + 4, rr.y + 1, app.normal_font, TEXT_BOLD,
                        text_colour, -(rr.w - 8));
        const int32_t vy = rr.y + 1 + n.line_height;
        // Without a skin a row keeps its label but shows no value, as the values below need
        // sprites or their widths.
        if (!sprites)
            continue;
        switch (row.type) {
        case ROW_CHECK:
        case ROW_CHECK_INVERTED: {
            // An inverted row flips just the display: "play at start" is ticked while
            // OPT_START_WITHOUT_PLAYING is clear.
            const bool set = (OptionWord(st, row.offset) & row.mask) != 0;
            const bool ticked = row.type == ROW_CHECK ? set : !set;
            sprite_at_right(kSpriteBox, rr.x + rr.w - 2, cy);
            if (ticked)
                sprite_at_right(kSpriteTick, rr.x + rr.w - 2, cy);
            break;
        }
        case ROW_CONNECTION: {
            const int32_t k = FindConnection(*this, st);
            const C_sprite_set::C_sprite* left = sprites->GetSprite(kSpriteLeft);
            // The name starts behind the room for the left arrow even when that arrow is hidden,
            // so it does not jump while stepping. The same margin is kept on the right.
            const int32_t x = rr.x + 4 + left->width + 2;
            if (k > 0)
                sprite_at_right(kSpriteLeft, rr.x + 4 + left->width, vy + n.line_height / 2);
            // With an unknown name k is -1, so the right arrow shows as soon as there is one
            // destination, matching the right key, which then takes the first.
            if (k < connections.Count() - 1)
                sprite_at_right(kSpriteRight, rr.x + rr.w - 2, vy + n.line_height / 2);
            const Cstr_w name = k >= 0 ? connections[k].description : Cstr_w(app.GetText(TXT_NO_CONNECTION));
            app.PrintString(name, x, vy, app.normal_font, 0, text_colour, -(rr.w - 2 * (x - rr.x)));
            break;
        }
        case ROW_LANGUAGE: {
            const int32_t k = FindLanguage(*this, st);
            const Cstr_w name(k >= 0 ? languages[k].Text() : "English");
            const C_sprite_set::C_sprite* left = sprites->GetSprite(kSpriteLeft);
            if (k > 0)
                sprite_at_right(kSpriteLeft, rr.x + 4 + left->width, vy + n.line_height / 2);
            if (k >= 0 && k < languages.Count() - 1)
                sprite_at_right(kSpriteRight, rr.x + rr.w - 2, vy + n.line_height / 2);
            app.PrintString(name, rr.x + rr.w / 2, vy, app.normal_font, TEXT_CENTRED, text_colour);
            break;
        }
        default:
            break;
        }
    }
    if (list.bar.visible)
        app.DrawScrollBar(&list.bar);

    const C_rect help(3, help_top, W - 6, 9 * sm.line_height / 2);
    const uint32_t help_colour = app.GetThemeColour(COLOUR_LIGHT_GREY);
    d->FillRect(help, help_colour);
    app.DrawFrame(help, ScaleColour(help_colour, kScale0_75), ScaleColour(help_colour, kScale1_25));
    C_text_doc doc;
    doc.wide = true;
    // Help follows the selected row, so a row's two texts must have consecutive ids.
    doc.wide_text = app.GetText(kRows[list.selected].text_id + 1);
    doc.first_attr.font = app.small_font;
    doc.view = C_rect(help.x + 2, help.y + 2, help.w - 4, help.h - 4);
    app.LayoutTextDoc(doc);
    app.DrawTextDoc(doc);

    app.DrawTitle(app.GetText(TXT_OPTIONS), app.GetThemeColour(COLOUR_BARS));
    app.DrawSoftKeys(NO_TEXT, TXT_BACK, app.GetThemeColour(COLOUR_BARS));
    // Drawing goes to the back buffer; this flag asks for it to be shown.
    app.present_pending = true;
}

void C_options_screen::ProcessInput(C_player_app& app, C_input_state* input) {
    C_settings& st = app.settings;
    bool redraw = false;
    // Pen input is turned into a key first, so that pen and keyboard share the switch below. The
    // chain lets one part take the event: a soft key or scroll bar hit is not also a hit on a row.
    int32_t key = input->key;
    if (app.SoftKeysInput(input, redraw)) {
        // SoftKeysInput may have put the soft key's code into the input, so it is read again.
        key = input->key;
    } else if (const int32_t r = list.bar.visible ? ScrollBarInput(&list.bar, input) : 0) {
        // Result 2 means that the bar was moved; another non-zero result uses up the event without
        // a redraw.
        if (r == 2) {
            list.first = list.bar.position;
            redraw = true;
        }
    } else if ((input->pen_events & (C_display::POINTER_DOWN | C_display::POINTER_MOVE)) &&
               IsPenInRect(input, list_rect)) {
        // With the list at y 40, rows of 32 and first at 1, a pen at y 110 gives 70 / 32 = 2, plus
        // 1, row 3.
        const int32_t row = (input->pen_y - list_rect.y) / row_height + list.first;
        if (row < kNumRows) {
            // The first touch selects a row, and a new press on the selected row changes it.
            // Moving the pen selects but does not change a value, so a drag cannot flip options.
            if (row != list.selected) {
                SelectRow(-row);
                redraw = true;
            } else if (input->pen_events & C_display::POINTER_DOWN) {
                const int32_t type = kRows[row].type;
                if (type == ROW_CHECK || type == ROW_CHECK_INVERTED)
                    key = 13;
                else if (input->pen_x < list_rect.x + list_rect.w / 3)
                    key = C_display::KEY_LEFT;
                else if (input->pen_x >= list_rect.x + list_rect.w * 2 / 3)
                    key = C_display::KEY_RIGHT;
            }
        }
    }

    // Taken after the pen handling, which may have moved the selection.
    const C_row& row = kRows[list.selected];
    if (IsBackKey(key)) {
        app.CloseScreen();
        return;
    }
    switch (key) {
    case 13:
        if (row.type == ROW_CHECK || row.type == ROW_CHECK_INVERTED) {
            // Flipping the bit serves both check types, since they differ only in how the bit is
            // shown.
            OptionWord(st, row.offset) ^= row.mask;
            redraw = true;
        }
        break;
    case C_display::KEY_LEFT:
    case C_display::KEY_RIGHT: {
        const bool right = key == C_display::KEY_RIGHT;
        if (row.type == ROW_CONNECTION) {
            const int32_t k = FindConnection(*this, st);
            // A name no destination has: right takes the first.
            const int32_t next = k < 0 ? (right ? 0 : -1) : right ? k + 1 : k - 1;
            // The ends do not wrap: a step to -1 or to Count() leaves the stored name alone. An
            // unknown name with the left key also ends up here as -1.
            if (next >= 0 && next < connections.Count()) {
                StoreConnectionName(st, connections[next].description);
                redraw = true;
            }
            ReleaseConnection(app);
        } else if (row.type == ROW_LANGUAGE && languages.Count()) {
            const int32_t k = FindLanguage(*this, st);
            // An unknown language gives 0 for either key. The row test above guarantees at least
            // one language, which clamp needs for a valid range.
            const int32_t next = std::clamp(right ? k + 1 : k - 1, 0, languages.Count() - 1);
            // Stored before LoadTexts, which is handed the archive but no language.
            StoreLanguage(st, languages[next]);
            C_zip_archive* archive = app.OpenDataArchive();
            app.LoadTexts(archive);
            if (archive)
                archive->Release();
            app.SaveSettings();
            redraw = true;
        }
        break;
    }
    case C_display::KEY_UP:
        // Unlike the values, the selection wraps around at both ends.
        SelectRow(list.selected == 0 ? kNumRows - 1 : list.selected - 1);
        redraw = true;
        break;
    case C_display::KEY_DOWN:
        SelectRow(list.selected == kNumRows - 1 ? 0 : list.selected + 1);
        redraw = true;
        break;
    default:
        break;
    }
    if (redraw)
        Draw(app);
}
