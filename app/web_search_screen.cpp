// The web search screen: the access request, the search pages, the cover pictures and the lyrics
// result pages, each stepped once per frame; the term editing and the saves.
#include "app/web_search_screen.h"

#include <algorithm>

#include "app/file_browser_screen.h"
#include "app/file_operations.h"
#include "app/karaoke_lrc.h"
#include "app/lyrics_screen.h"
#include "app/player_app.h"
#include "app/screen_table.h"
#include "app/web_search_text.h"
#include "base/display/display.h"
#include "base/file/file.h"
#include "net/text/file_name.h"
#include "net/text/url.h"
#include "text_ids.h"
#include "ui/font.h"
#include "ui/menu.h"
#include "ui/text_doc.h"
#include "ui/theme_colour.h"

namespace {

constexpr uint32_t kNothingFoundColour = 0xFFFF8080;
constexpr int32_t kMaxTermLength = 100;
// Lines of the lyrics shown in the preview.
constexpr int32_t kPreviewLineFeeds = 8;
constexpr uint32_t kPreviewGrey = 0x808080;
constexpr uint32_t kPreviewBackground = 0x404040;

using S = C_web_search_screen;

// The id test guards the cast. When some other screen is on top the result is null, and the input
// and draw entries then do nothing.
C_web_search_screen* Current(C_player_app& app) {
    C_screen* s = app.current_screen.Get();
    return s && s->id == SCREEN_WEB_SEARCH ? static_cast<C_web_search_screen*>(s) : nullptr;
}

bool IsCloseKey(int32_t key) {
    return key == C_display::KEY_SOFT_RIGHT || key == 27 || key == C_display::KEY_ESCAPE;
}

bool IsMenuKey(int32_t key) {
    return key == C_display::KEY_SOFT_LEFT || key == 30 || key == 132;
}

// The downloaded file read whole (then deleted); false when it could not be read.
bool TakePage(const Cstr_w& file, uint32_t limit, C_buffer<char>& page) {
    // The file is deleted whether or not the read worked, so a page never outlives this call.
    // Callers take the text length as page.Count() - 1, leaving out the buffer's last element.
    const bool ok = ReadWholeFile(file, page, limit);
    DeleteFileOrValue(file);
    return ok;
}

// Drops whatever the download still holds (a finished URL, a partial file) so it can start anew.
void ResetDownload(C_http_download& d) {
    // NextUrl runs until the queue is empty and then once more, before the partial file is
    // discarded. The zeroed url_progress.value matters to TickPictures, which reads it as a
    // picture index.
    while (!d.urls.IsEmpty())
        d.NextUrl();
    d.NextUrl();
    d.file.Discard();
    d.url_progress.value = 0;
    d.body_progress.value = 0;
}

void AppendText(C_vector<char>& out, const char16_t* text) {
    AppendPlainText(out, text, true);
}

void AppendText(C_vector<char>& out, const char* text) {
    AppendPlainText(out, text, false);
}

// A link whose id is the index of its target in the document's list.
void AppendLink(C_vector<char>& out, C_text_doc& doc, const char* target, const char16_t* text) {
    // The count before the push is the index the new target gets, so the id and the list position
    // agree. This holds only while targets are added in the order their links are written.
    const int32_t id = doc.links.Count();
    doc.links.PushBack(Cstr_c(target));
    // The id travels as two bytes, low byte first, between two copies of the code. Id 300 (0x012C)
    // is written as 0x2C, 0x01, and an id above 65535 would not fit.
    const char start[4] = {char(TEXT_CODE_LINK_START), char(id), char(id >> 8), char(TEXT_CODE_LINK_START)};
    const char end[4] = {char(TEXT_CODE_LINK_END), char(id), char(id >> 8), char(TEXT_CODE_LINK_END)};
    out.Insert(out.Count(), start, 4);
    AppendText(out, text);
    out.Insert(out.Count(), end, 4);
}

// Starts a new document in the view; its first attributes are the view's text font in black.
C_text_attr StartDocument(C_web_search_screen& s) {
    // The view rectangle comes from Layout and not from the text, so it is carried over the Clear.
    // ShowDocument lays the new text out inside it.
    const C_rect view = s.doc.view;
    s.doc.Clear();
    s.doc.view = view;
    return s.doc.first_attr;
}

// Lays the built document out from its top, selects its first link and shows state 2.
void ShowDocument(C_player_app& app, C_web_search_screen& s, const C_vector<char>& out) {
    s.doc.SetText(out);
    app.LayoutTextDoc(s.doc);
    s.doc.SelectNextLink();
    s.scroll_speed = 0;
    // The height is read after LayoutTextDoc, because it belongs to the text just set. The bar
    // shows only for a document taller than its view: 500 in a view of 400 shows it, 400 in 400
    // does not.
    s.scroll_bar.total = s.doc.total_height;
    s.scroll_bar.page = s.doc.view.h;
    s.scroll_bar.position = 0;
    s.scroll_bar.visible = s.doc.total_height > s.doc.view.h;
    s.state = S::STATE_PAGE;
}

// The label, a blank and the value in bold, then a line feed.
void AppendLabelLine(C_vector<char>& out, C_text_attr& attr, const char16_t* label, const Cstr_w& value) {
    AppendText(out, label);
    AppendText(out, u" ");
    C_text_attr bold = attr;
    bold.style |= TEXT_BOLD;
    C_text_attr::EmitChanges(attr, bold, out);
    AppendText(out, value.Text());
    C_text_attr plain = attr;
    plain.style &= ~uint32_t(TEXT_BOLD);
    C_text_attr::EmitChanges(attr, plain, out);
    AppendText(out, u"\n");
}

// The terms editor is opened and drawn before the message, so the user finds the album or title
// field ready for another try once the box is gone.
void ShowNothingFound(C_player_app& app, C_web_search_screen& s) {
    S::EditSearchTerms(app, s, 1);
    S::Draw(app, s, true);
    const bool covers = s.kind == SEARCH_COVERS;
    app.ShowMessage(covers ? TXT_ALBUM_ART : TXT_LYRICS,
                    Cstr_w(app.GetText(covers ? TXT_NO_COVER_FOUND : TXT_NO_LYRICS_FOUND)), kNothingFoundColour,
                    NO_ICON);
}

// Closes the screen, then an error box over the screen below it.
void FailWith(C_player_app& app, C_web_search_screen& s, const Cstr_w& message) {
    // The screen is closed without a redraw because the error box follows at once. The search has
    // dropped its work by then, so callers return straight after this.
    S::CloseWebSearch(app, s, false);
    app.ShowError(TXT_ERROR, message);
}

void FailWithText(C_player_app& app, C_web_search_screen& s, int32_t text) {
    FailWith(app, s, Cstr_w(app.GetText(text)));
}

void StartAccessRequest(C_player_app& app, C_web_search_screen& s) {
    // The state is set before anything is sent: FetchInput uses it to route the answer, and
    // DrawFetchState to choose the status text.
    s.state = S::STATE_ACCESS;
    // An unset service is as unreachable as a silent one, without opening a connection.
    if (!app.services.access.Length()) {
        FailWithText(app, s, TXT_DOWNLOAD_FAILED);
        return;
    }
    const Cstr_c url = MakeAccessRequestUrl(app.services.access, s.kind, app.engines.lyrics, app.GetText(229));
    const char* text = url.Text();
    // The main download takes the URL without its scheme.
    S::StartSearchDownload(app, s, Cstr_c(text + 7), kServiceAnswerLimit);
    S::Draw(app, s, true);
}

void TakeAccessAnswer(C_player_app& app, C_web_search_screen& s, const Cstr_w& file) {
    Cstr_w message;
    // A granted search begins with engine 0. A message carried by the answer is shown in place of
    // the general failure text, and both failing cases close the screen.
    switch (ParseAccessResponse(file, s.kind, app.engines.lyrics, app.engines.covers, message)) {
    case ACCESS_SEARCH:
        s.index = 0;
        S::StartSearch(app, s);
        return;
    case ACCESS_MESSAGE:
        FailWith(app, s, message);
        return;
    case ACCESS_FAILED:
        FailWithText(app, s, TXT_DOWNLOAD_FAILED);
        return;
    }
}

// The field's text goes back into the term it edits; the field stays.
void StoreEdit(C_web_search_screen& s) {
    // Without a field there is nothing to store, so this can be called from any state. The target
    // is chosen by edit_term, so it has to run before edit_term changes.
    if (!s.edit_field)
        return;
    Cstr_w text(s.edit_field->GetText());
    (s.edit_term == 0 ? s.artist : s.RequiredTerm()) = text;
}

// The picture of a document index failed with the text shown in its place.
void FailPicture(C_web_search_screen& s, int32_t i, const char16_t* text) {
    // An index past the end of the image list is ignored. There is no check for a negative one, so
    // callers must pass zero or more.
    if (C_text_image* e = i < s.doc.images.Count() ? &s.doc.images[i] : nullptr) {
        e->failed = true;
        e->alt_text = text;
    }
}

// One step of the pictures' download: results go to the picture in the queue's place, and a URL
// the download gave up on its own (an unusable answer) fails its picture.
void TickPictures(C_player_app& app, C_web_search_screen& s, bool& redraw) {
    const int32_t count = s.picture_files.Count();
    // pictures_reported counts the pictures from the front of the list that have a final result,
    // loaded or failed. Once it reaches the count the download is no longer stepped.
    if (s.pictures_reported >= count)
        return;
    C_http_download& d = s.image_download;
    bool changed = false;
    const E_http_result r = d.Tick(app, changed);
    // The place is read after Tick, because the step itself may move on to a later URL.
    const int32_t at = d.url_progress.value;
    bool layout = false;
    // Pictures that were passed over without a result are failed here. With 2 reported, the
    // download at 4 and 10 in all, pictures 2 and 3 fail and 4 is the current one. The minimum
    // keeps the index inside the list when the download has moved past its end.
    while (s.pictures_reported < std::min(at, count)) {
        FailPicture(s, s.pictures_reported++, u"<load failed>");
        layout = true;
    }
    switch (r) {
    case HTTP_RESULT_RUNNING:
        break;
    case HTTP_RESULT_COMPLETE:
        if (at < count) {
            // TakeName takes the finished file away from the download before NextUrl moves on. The
            // name is kept twice: temp_files is the list for deletion, picture_files finds the
            // file by picture index when it is saved.
            const Cstr_w name = d.file.TakeName();
            s.temp_files.PushBack(name);
            s.picture_files[at] = name;
            app.LoadInlineImage(name, s.doc, &s.doc.images[at]);
            // This has to be set before the next step. Otherwise the loop above would see the
            // download one place further on and mark this loaded picture as failed.
            s.pictures_reported = at + 1;
            layout = true;
        }
        d.NextUrl();
        break;
    case HTTP_RESULT_CLIENT_ERROR:
    case HTTP_RESULT_FAILED:
        if (at < count) {
            // A client error gets its own text. Either way the picture counts as reported and the
            // queue goes on, so one bad link does not hold up the rest.
            FailPicture(s, at, r == HTTP_RESULT_CLIENT_ERROR ? u"<file not found>" : u"<load failed>");
            s.pictures_reported = at + 1;
            layout = true;
        }
        d.NextUrl();
        break;
    case HTTP_RESULT_IDLE:
        // An idle download will bring no more results, so all the remaining pictures fail now.
        // Without this the progress bars would stay on the page for good.
        while (s.pictures_reported < count)
            FailPicture(s, s.pictures_reported++, u"<load failed>");
        layout = true;
        break;
    }
    // A loaded picture or a failure text can change the height of the document, so it is laid out
    // again and the bar's range follows. The scroll position is left where the user had it.
    if (layout) {
        app.LayoutTextDoc(s.doc);
        s.scroll_bar.total = s.doc.total_height;
        s.scroll_bar.visible = s.doc.total_height > s.doc.view.h;
    }
    if (changed || layout)
        redraw = true;
}

void OpenPageMenu(C_player_app& app, C_web_search_screen& s) {
    // MenuInput reports a choice by its text id, so the ids added here must match the cases in
    // PageInput. Choosing an item does the same as pressing Enter on the selected link.
    app.CreateMenu(s.menu, nullptr);
    s.menu->AddItem(TXT_CHOOSE);
    s.menu->AddItem(TXT_EDIT_SEARCH_TERMS);
    s.menu->AddItem(NO_TEXT);
    s.menu->AddItem(TXT_CANCEL);
    app.LayoutMenu(s.menu.Get(), 0);
}

// The edit is stored first.
void OpenTermsMenu(C_player_app& app, C_web_search_screen& s) {
    // Storing has to come before the length test below. Otherwise a title just typed into an empty
    // field would still leave Search disabled.
    StoreEdit(s);
    app.CreateMenu(s.menu, nullptr);
    s.menu->AddItem(TXT_SEARCH, s.RequiredTerm().Length() ? 0u : uint32_t(C_menu_item::DISABLED));
    s.menu->AddItem(NO_TEXT);
    s.menu->AddItem(TXT_CANCEL);
    app.LayoutMenu(s.menu.Get(), 0);
}

// Keys 3, 30 and 132 open the state's menu, keys 4, 27 and 31 close the screen: true for those.
bool MenuOrCloseKey(C_player_app& app, C_web_search_screen& s, int32_t key,
                    void (*open_menu)(C_player_app&, C_web_search_screen&)) {
    if (IsMenuKey(key)) {
        open_menu(app, s);
        S::Draw(app, s, true);
        return true;
    }
    if (IsCloseKey(key)) {
        // The search is closed after this, so a caller that gets true must return without stepping
        // or drawing it again.
        S::CloseWebSearch(app, s, true);
        return true;
    }
    return false;
}

// New terms make the old engine index meaningless, so the search restarts at 0. The field is
// stored before it is dropped, or the last edit would be lost.
void StartFromFirstEngine(C_player_app& app, C_web_search_screen& s) {
    StoreEdit(s);
    s.edit_field = nullptr;
    s.index = 0;
    S::StartSearch(app, s);
}

// States 1, 4, 5, 6 and 7: the main download's step.
void FetchInput(C_player_app& app, C_web_search_screen& s, C_input_state* input) {
    bool redraw = false;
    app.SoftKeysInput(input, redraw);
    // Cancelling the access request closes the screen, as no search has begun yet. In the later
    // states it stops the download and goes back to the terms, so the user can change them.
    if (IsCloseKey(input->key)) {
        if (s.state == S::STATE_ACCESS) {
            S::CloseWebSearch(app, s, true);
        } else {
            ResetDownload(s.download);
            S::EditSearchTerms(app, s, 1);
            S::Draw(app, s, true);
        }
        return;
    }
    bool changed = false;
    const E_http_result r = s.download.Tick(app, changed);
    // While the download runs, the screen is drawn only when its progress or a soft key changed.
    // The code below therefore runs once per download, when it has ended.
    if (r == HTTP_RESULT_RUNNING) {
        if (changed || redraw)
            S::Draw(app, s, false);
        return;
    }
    const bool result_page = s.state == S::STATE_TIMING || s.state == S::STATE_RESULT_PAGE;
    if (r != HTTP_RESULT_COMPLETE) {
        // A result page or timing answer that fails moves on; a search or access failure ends here.
        if (result_page)
            S::NextResultLink(app, s);
        else
            FailWithText(app, s, r == HTTP_RESULT_CLIENT_ERROR ? TXT_HTTP_ERROR : TXT_DOWNLOAD_FAILED);
        return;
    }
    // The name is taken before any handler runs. A handler may start the next download in the same
    // object, and ResetDownload would then discard the finished file along with its other
    // leftovers.
    const Cstr_w file = s.download.file.TakeName();
    switch (s.state) {
    case S::STATE_ACCESS:
        TakeAccessAnswer(app, s, file);
        break;
    case S::STATE_COVER_SEARCH:
        S::ShowCoverResults(app, s, file);
        break;
    case S::STATE_LYRICS_SEARCH:
        S::ShowLyricsLinks(app, s, file);
        break;
    case S::STATE_TIMING:
        S::TakeTimingAnswer(app, s, file);
        break;
    // STATE_RESULT_PAGE is the one state left, since ProcessInput sends only the five fetching
    // states here.
    default:
        S::ShowLyricsPage(app, s, file);
        break;
    }
}

void PageInput(C_player_app& app, C_web_search_screen& s, C_input_state* input) {
    bool redraw = false;
    // The pictures are stepped before the menu is looked at, so they go on loading while the menu
    // is open.
    TickPictures(app, s, redraw);
    if (s.menu) {
        const int32_t choice = app.MenuInput(s.menu, input);
        switch (choice) {
        case TXT_CHOOSE:
            S::OpenSelectedLink(app, s);
            return;
        case TXT_CANCEL:
            S::CloseWebSearch(app, s, true);
            return;
        case TXT_EDIT_SEARCH_TERMS:
            S::EditSearchTerms(app, s, 0);
            S::Draw(app, s, true);
            return;
        default:
            break;
        }
        // The menu can be gone after MenuInput without a choice that is handled above. The page is
        // then drawn again to remove it from the screen.
        if (!s.menu || choice || redraw)
            S::Draw(app, s, true);
        return;
    }
    app.SoftKeysInput(input, redraw);
    int32_t scroll = 0;
    if (s.scroll_bar.visible && ScrollBarInput(&s.scroll_bar, input) == 2) {
        // The document is scrolled by a difference and not to a position: with the bar at 300 and
        // the text at 120 it moves by 180.
        app.ScrollTextDoc(s.doc, s.scroll_bar.position - s.doc.scroll_pos);
        TextViewKeepLinkVisible(app, s, false);
        redraw = true;
    } else if (!s.scroll_bar.visible || !IsPenInRect(input, s.scroll_bar.rect)) {
        // A pen action that the text view answers with true is turned into the Enter key, so it
        // opens the selected link by the same path as the keyboard. Pen input on a visible scroll
        // bar does not reach the text.
        if (TextViewPenInput(app, s, input, scroll, redraw))
            input->key = '\r';
    }
    // The sign of the speed gives the direction, up being negative. A view 400 high gives 102400.
    // Keys 35 and 42 set the same speeds as Control with Down and Up.
    const int32_t page = s.doc.view.h * 256;
    const bool control = (input->held_keys & C_display::HELD_CONTROL) != 0;
    const int32_t key = input->key;
    if (MenuOrCloseKey(app, s, key, OpenPageMenu))
        return;
    switch (key) {
    case '\r':
        S::OpenSelectedLink(app, s);
        return;
    case C_display::KEY_UP:
    case C_display::KEY_DOWN:
        if (control)
            s.scroll_speed = key == C_display::KEY_UP ? -page : page;
        else
            TextViewKeyInput(app, s, input, scroll, redraw);
        break;
    case 35:
        s.scroll_speed = page;
        break;
    case 42:
        s.scroll_speed = -page;
        break;
    default:
        break;
    }
    // This runs in each frame without a menu, link or closing key, even when no key is pressed, so
    // a speed set earlier can go on moving the text.
    TextViewScrollTick(app, s, input->elapsed, scroll, redraw);
    if (redraw)
        S::Draw(app, s, true);
}

// The line of a term's label and value: term 0 lines 2-3 of the view, term 1 lines 4-5.
bool PenOnTerm(C_player_app& app, const C_web_search_screen& s, const C_input_state* input, int32_t term) {
    const int32_t lh = app.GetFontMetrics(app.normal_font).line_height;
    const C_rect& v = s.doc.view;
    // Each term takes two lines, its label and its value, and both react to the pen. With the view
    // at y 50 and lines of 20, term 0 covers 90 to 129 and term 1 covers 130 to 169. The rows must
    // match those in DrawTermsState.
    return IsPenInRect(input, C_rect(v.x, v.y + lh * (2 * term + 2), v.w, 2 * lh));
}

void TermsInput(C_player_app& app, C_web_search_screen& s, C_input_state* input) {
    if (s.menu) {
        const int32_t choice = app.MenuInput(s.menu, input);
        if (choice == TXT_SEARCH) {
            StartFromFirstEngine(app, s);
            return;
        }
        if (choice == TXT_CANCEL) {
            S::CloseWebSearch(app, s, true);
            return;
        }
        if (!s.menu || choice)
            S::Draw(app, s, true);
        return;
    }
    bool redraw = false;
    app.SoftKeysInput(input, redraw);
    // The pen is considered only in a frame without a key. The edit field is asked first, and
    // pressing on the other term moves the editing there.
    if (input->pen_events && !input->key) {
        if (s.edit_field && app.TextFieldPenInput(s.edit_field.Get(), input)) {
            redraw = true;
        } else if ((input->pen_events & C_display::POINTER_DOWN) && PenOnTerm(app, s, input, 1 - s.edit_term)) {
            S::EditSearchTerms(app, s, 1 - s.edit_term);
            redraw = true;
        }
    }
    const int32_t key = input->key;
    if (MenuOrCloseKey(app, s, key, OpenTermsMenu))
        return;
    switch (key) {
    case 0:
        break;
    case '\r':
        // The text is stored before the test, so Enter judges what is in the field now. With the
        // required term still empty, the editor stays open and no search starts.
        StoreEdit(s);
        if (s.RequiredTerm().Length()) {
            StartFromFirstEngine(app, s);
            return;
        }
        break;
    case C_display::KEY_UP:
    case C_display::KEY_DOWN:
        // There are two terms, numbered 0 and 1, so 1 - edit_term is the other one and both arrow
        // keys do the same.
        S::EditSearchTerms(app, s, 1 - s.edit_term);
        redraw = true;
        break;
    default:
        if (s.edit_field) {
            bool changed = false;
            s.edit_field->HandleKey(input, changed);
            redraw = true;
        }
        break;
    }
    if (s.edit_field && s.edit_field->text_changed) {
        // The flag is cleared here so that one change causes one redraw. It is tested apart from
        // the key handling, which also covers a change that did not come through HandleKey.
        s.edit_field->text_changed = false;
        redraw = true;
    }
    if (s.edit_field && s.edit_field->TickCaret(input->elapsed))
        redraw = true;
    if (redraw)
        S::Draw(app, s, true);
}

void DrawBands(C_player_app& app, C_web_search_screen& s) {
    C_display* d = app.GetDisplay();
    const int32_t lh = app.GetFontMetrics(app.normal_font).line_height;
    const uint32_t bars = app.GetThemeColour(COLOUR_BARS);
    d->Clear(app.GetThemeColour(COLOUR_BACKGROUND));
    d->FillRect(C_rect(0, 0, app.screen_width, s.box.y - 2), bars);
    app.DrawTitle(app.GetText(s.kind == SEARCH_COVERS ? TXT_COVER_SEARCH : TXT_LYRICS_SEARCH), bars);
    d->FillRect(C_rect(0, app.screen_height - lh, app.screen_width, lh), bars);
    const uint32_t fill = app.GetThemeColour(s.state == S::STATE_PAGE ? COLOUR_WHITE : COLOUR_PANELS);
    app.DrawRoundBox(s.box, app.GetThemeColour(COLOUR_BACKGROUND), fill,
                     {app.GetThemeColour(COLOUR_GREY), s.box_radius, s.box_border});
}

// A label and its value in bold on one line of the view.
void DrawTermLine(C_player_app& app, const C_web_search_screen& s, int32_t y, int32_t label, const Cstr_w& value,
                  uint32_t label_style, uint32_t label_colour, bool own_line) {
    const C_rect& v = s.doc.view;
    const int32_t lh = app.GetFontMetrics(app.normal_font).line_height;
    const int32_t cw = app.GetFontMetrics(app.normal_font).cell_width;
    Cstr_w text;
    // With own_line the value goes below its label at the same x. Otherwise the label ends in a
    // blank and the value follows its printed width: with v.x 10, a cell of 8 and a label of 60,
    // it starts at 78.
    text.Format(own_line ? u"%" : u"% ") << app.GetText(label);
    const int32_t lw = app.PrintString(text, v.x + cw, y, app.normal_font, label_style, label_colour, -(v.w - cw));
    const int32_t x = own_line ? v.x + cw : v.x + cw + lw;
    const int32_t vy = own_line ? y + lh : y;
    // A label that fills the line leaves no room, and the value is then not printed. The last
    // argument is kept at -1 or below, so it cannot become zero or change its sign when less than
    // a cell is left.
    if (x < v.x + v.w)
        app.PrintString(value, x, vy, app.normal_font, TEXT_BOLD, 0, -std::max(v.x + v.w - x - cw, 1));
}

void DrawFetchState(C_player_app& app, C_web_search_screen& s) {
    const C_font_metrics& m = app.GetFontMetrics(app.normal_font);
    const int32_t lh = m.line_height;
    const C_rect& v = s.doc.view;
    const bool covers = s.kind == SEARCH_COVERS;
    DrawTermLine(app, s, v.y + lh / 2, TXT_ARTIST, s.artist, 0, 0, false);
    DrawTermLine(app, s, v.y + lh / 2 + lh, covers ? TXT_ALBUM : TXT_TITLE, covers ? s.album : s.title, 0, 0,
                 false);
    const int32_t status = s.state == S::STATE_ACCESS        ? TXT_ASKING_SEARCH_SITES
                           : s.state == S::STATE_RESULT_PAGE ? TXT_DOWNLOADING
                                                             : TXT_SEARCHING;
    app.PrintText(app.GetText(status), true, s.box.x + s.box.w / 2, s.progress_rect.y - lh - lh / 2, 0,
                  app.normal_font, TEXT_CENTRED, 0);
    C_progress_bar bar;
    bar.rect = s.progress_rect;
    bar.total = s.download.body_progress.maximum;
    bar.value = s.download.body_progress.value;
    app.DrawProgressBar(bar, 0, true, 0);
    s.traffic_background = nullptr;
    app.DrawTrafficBox(s.traffic_background, false);
}

void DrawPageState(C_player_app& app, C_web_search_screen& s) {
    app.DrawTextDoc(s.doc);
    // The clip is set to the whole screen again after the document is drawn, since the scroll bar
    // and the progress bars lie outside the text view.
    app.SetClip(C_rect(0, 0, app.screen_width, app.screen_height));
    if (s.scroll_bar.visible) {
        s.scroll_bar.position = s.doc.scroll_pos;
        app.DrawScrollBar(&s.scroll_bar);
    }
    const int32_t count = s.picture_files.Count();
    if (s.pictures_reported >= count)
        return;
    // While pictures load: the current one's bytes in red and the count in green.
    const int32_t lh = app.GetFontMetrics(app.normal_font).line_height;
    const int32_t aw = app.GetFontMetrics(app.normal_font).average_width;
    // Both bars have to fit into the gap of one and a half lines that Layout leaves under the box.
    // With lines of 20 each bar is 7 high; they start 2 and 12 below the box and end at 19, within
    // the gap of 30.
    const int32_t h = std::max(lh / 2 - 3, 2);
    C_progress_bar bars[2];
    bars[0].rect = C_rect(s.box.x + aw, s.box.y + s.box.h + 2, s.box.w - 2 * aw, h);
    bars[0].total = s.image_download.body_progress.maximum;
    bars[0].value = s.image_download.body_progress.value;
    bars[1].rect = C_rect(bars[0].rect.x, bars[0].rect.y + h + 3, bars[0].rect.w, h);
    bars[1].total = count;
    bars[1].value = s.pictures_reported;
    const uint32_t colours[2] = {0xffff0000, 0xff00c000};
    for (int i = 0; i < 2; i++) {
        const C_rect& r = bars[i].rect;
        app.DrawFrame(C_rect(r.x - 1, r.y - 1, r.w + 2, r.h + 2), 0xff000000, 0xff000000);
        app.DrawProgressBar(bars[i], colours[i], false, 0);
    }
}

void DrawTermsState(C_player_app& app, C_web_search_screen& s) {
    const int32_t lh = app.GetFontMetrics(app.normal_font).line_height;
    const C_rect& v = s.doc.view;
    const int32_t cw = app.GetFontMetrics(app.normal_font).cell_width;
    app.PrintText(app.GetText(TXT_SEARCH_TERMS), true, v.x + cw, v.y + lh / 2, 0, app.normal_font, TEXT_BOLD, 0,
                  -(v.w - 2 * cw));
    const uint32_t label_colour = ScaleColour(app.GetThemeColour(COLOUR_PANELS), 0x4000) & 0xffffff;
    const bool covers = s.kind == SEARCH_COVERS;
    // The term being edited is given an empty value, because the edit field stands on that line.
    // Layout puts the field at 2 * edit_term + 3 lines, right under the label drawn here.
    DrawTermLine(app, s, v.y + 2 * lh, TXT_ARTIST, s.edit_term == 0 ? Cstr_w() : s.artist, TEXT_ITALIC,
                 label_colour, true);
    DrawTermLine(app, s, v.y + 4 * lh, covers ? TXT_ALBUM : TXT_TITLE, s.edit_term == 1 ? Cstr_w() : s.RequiredTerm(),
                 TEXT_ITALIC, label_colour, true);
    if (s.edit_field) {
        app.DrawTextField(s.edit_field.Get(), true);
        ShowNativeTextField(s.edit_field.Get());
    }
}

void EntryInput(C_player_app& app, C_input_state* input) {
    if (C_web_search_screen* s = Current(app))
        C_web_search_screen::ProcessInput(app, *s, input);
}

void EntryDraw(C_player_app& app, bool) {
    if (C_web_search_screen* s = Current(app))
        C_web_search_screen::Draw(app, *s, true);
}

E_layout_next EntryLayout(C_player_app& app) {
    // The search may lie below another screen when the size changes, so the whole parent chain is
    // looked through. An open menu is dropped, as it was laid out for the old size.
    for (C_screen* sc = app.current_screen.Get(); sc; sc = sc->parent.Get())
        if (sc->id == SCREEN_WEB_SEARCH) {
            C_web_search_screen& s = *static_cast<C_web_search_screen*>(sc);
            s.menu = nullptr;
            C_web_search_screen::Layout(app, s);
            break;
        }
    return LAYOUT_GO_ON_WITH_PARENT;
}

} // namespace

// The files also go when the screen is released without being closed properly. After DropWork both
// lists are empty and nothing is deleted a second time.
C_web_search_screen::~C_web_search_screen() {
    DeleteTempFiles();
    if (timing_file.Length())
        DeleteFileOrValue(timing_file);
}

void C_web_search_screen::DeleteTempFiles() {
    for (int32_t i = 0; i < temp_files.Count(); i++)
        DeleteFileOrValue(temp_files[i]);
    temp_files.Clear();
    // The deleted pictures are listed here too, so their names are emptied to stop a later save
    // from using them. The entries themselves stay, because their number is still the picture
    // count.
    for (int32_t i = 0; i < picture_files.Count(); i++)
        picture_files[i].Clear();
}

void C_web_search_screen::Open(C_player_app& app, int32_t kind) {
    C_audio_player* player = app.playback.GetPlayer();
    if (!player) {
        // Without a player there is no track to take the terms from, so no search screen is made.
        app.Redraw(true);
        return;
    }
    C_smart_ptr<C_web_search_screen> s;
    s.Attach(new C_web_search_screen(app.current_screen.Get()));
    s->kind = kind == SEARCH_COVERS ? SEARCH_COVERS : SEARCH_LYRICS;
    // A stream gives one title, which is split into artist and title. The album stays empty.
    if (player->IsLiveStream()) {
        Cstr_w stream_title;
        player->GetTitle(stream_title);
        SplitStreamTitle(stream_title, s->artist, s->title);
    } else {
        player->GetAlbum(s->album);
        player->GetArtist(s->artist);
        player->GetTitle(s->title);
    }
    app.SetScreen(s.Get());
    Layout(app, *s);
    // An empty target does not stop the search. The results can still be looked at, and only
    // saving then ends in an error box.
    if (s->kind == SEARCH_LYRICS) {
        if (!app.GetLyricsFileName(s->target))
            s->target.Clear();
    } else if (!app.FindAlbumArtFile(s->target, nullptr, true)) {
        s->target.Clear();
    }
    s->index = 0;
    // The choice depends on the kind and on the engine lists the program holds at this moment.
    // Either path may already close or change the screen, which the local reference s keeps alive
    // until the end.
    if (NeedsAccessRequest(s->kind, app.engines.lyrics, app.engines.covers))
        StartAccessRequest(app, *s);
    else
        StartSearch(app, *s);
}

void C_web_search_screen::Layout(C_player_app& app, C_web_search_screen& s) {
    const int32_t W = app.screen_width, H = app.screen_height;
    const C_font_metrics& m = app.GetFontMetrics(app.normal_font);
    const int32_t lh = m.line_height, aw = m.average_width;
    const int32_t side = std::min(W, H);
    s.box_radius = side / 40;
    s.box_border = std::max(side / 160, 1);
    const int32_t margin = side / 40 + 2;
    const int32_t top = margin + m.cell_height + 9;
    // One line at the foot is left for the soft keys and one and a half for the picture bars. On
    // 240 by 320 with lines of 16 the box ends at 280, and its margin is 240 / 40 + 2 = 8.
    const int32_t bottom = H - lh - 3 * lh / 2;
    s.box = C_rect(margin, top, W - 2 * margin, std::max(bottom - top, 2 * lh));
    const int32_t bar_w = std::max(W / 35, 3);
    s.scroll_bar.rect = C_rect(s.box.x + s.box.w - 2 - bar_w, s.box.y + 3, bar_w, s.box.h - 6);
    C_rect& v = s.doc.view;
    v.x = s.box.x + aw / 2;
    v.y = s.box.y + s.box_border + 1;
    // The text width always leaves room for the scroll bar, even while it is hidden, so its
    // appearing does not change the line breaks.
    v.w = std::max(s.scroll_bar.rect.x - 2 - v.x, 1);
    v.h = std::max(s.box.h - 2 * (s.box_border + 1), 1);
    s.progress_rect = C_rect(s.box.x + aw, s.box.y + s.box.h / 2 + lh / 2, s.box.w - 2 * aw, lh);
    if (s.state == STATE_PAGE) {
        app.LayoutTextDoc(s.doc);
        s.scroll_bar.total = s.doc.total_height;
        s.scroll_bar.page = v.h;
        s.scroll_bar.visible = s.doc.total_height > v.h;
        // A larger view or a shorter text can leave the position beyond the end. With a height of
        // 500, a view of 300 and the position at 260, the text moves by -60 to 200; if everything
        // fits, it moves to 0.
        if (s.doc.scroll_pos > 0 && s.doc.scroll_pos > s.doc.total_height - v.h)
            app.ScrollTextDoc(s.doc, std::max(s.doc.total_height - v.h, 0) - s.doc.scroll_pos);
    }
    if (s.edit_field)
        s.edit_field->rect = C_rect(v.x + m.cell_width, v.y + lh * (2 * s.edit_term + 3),
                                    std::max(v.w - 2 * m.cell_width, 1), lh);
}

void C_web_search_screen::Draw(C_player_app& app, C_web_search_screen& s, bool) {
    if (!app.GetDisplay())
        return;
    // The background is painted first, then the contents of the state, and the menu last so that
    // it lies on top. The whole screen is painted each time and the bool parameter is not used.
    DrawBands(app, s);
    switch (s.state) {
    case STATE_PAGE:
        DrawPageState(app, s);
        app.DrawSoftKeys(TXT_MENU, TXT_CANCEL, app.GetThemeColour(COLOUR_BARS));
        break;
    case STATE_TERMS:
        DrawTermsState(app, s);
        app.DrawSoftKeys(TXT_MENU, TXT_CANCEL, app.GetThemeColour(COLOUR_BARS));
        break;
    default:
        DrawFetchState(app, s);
        app.DrawSoftKeys(NO_TEXT, TXT_CANCEL, app.GetThemeColour(COLOUR_BARS));
        break;
    }
    if (s.menu)
        app.DrawMenu(s.menu.Get());
    app.present_pending = true;
}

void C_web_search_screen::ProcessInput(C_player_app& app, C_web_search_screen& s, C_input_state* input) {
    // Closing drops the current screen's reference; the screen goes at the end of this call.
    C_smart_ptr<C_screen> hold(&s);
    switch (s.state) {
    case STATE_ACCESS:
    case STATE_COVER_SEARCH:
    case STATE_LYRICS_SEARCH:
    case STATE_TIMING:
    case STATE_RESULT_PAGE:
        FetchInput(app, s, input);
        break;
    case STATE_PAGE:
        PageInput(app, s, input);
        break;
    case STATE_TERMS:
        TermsInput(app, s, input);
        break;
    default:
        // DropWork leaves STATE_NONE behind. If input still reaches such a screen, it is closed.
        CloseWebSearch(app, s, true);
        break;
    }
}

void C_web_search_screen::StartSearch(C_player_app& app, C_web_search_screen& s) {
    // The files and picture entries of the last result go before any early return below. With both
    // counts at zero, TickPictures has nothing to step.
    s.DeleteTempFiles();
    s.picture_files.Resize(0);
    s.pictures_reported = 0;
    if (!s.RequiredTerm().Length()) {
        EditSearchTerms(app, s, 1);
        Draw(app, s, true);
        return;
    }
    const C_vector<C_cover_engine>& covers = app.engines.covers;
    // This test must come before covers[s.index] is read. Lyrics have a single search template, so
    // for them the index plays no part here.
    if (s.kind == SEARCH_COVERS && s.index >= covers.Count()) {
        ShowNothingFound(app, s);
        return;
    }
    const char* search_template = s.kind == SEARCH_COVERS ? covers[s.index].search_template.Text()
                                                          : app.engines.lyrics.search_template.Text();
    Cstr_c url;
    ExpandSearchTemplate(search_template ? search_template : "", s.artist, s.album, s.title, url);
    s.state = s.kind == SEARCH_COVERS ? STATE_COVER_SEARCH : STATE_LYRICS_SEARCH;
    // The full URL is kept because relative picture links are resolved against it later. The
    // download gets the same URL without the scheme.
    s.search_url.Format("http://%") << url;
    StartSearchDownload(app, s, url, kSearchPageLimit);
    Draw(app, s, true);
}

void C_web_search_screen::StartSearchDownload(C_player_app&, C_web_search_screen& s, const Cstr_c& url,
                                              uint32_t limit) {
    ResetDownload(s.download);
    s.download.max_body_bytes = limit;
    Cstr_c full;
    full.Format("http://%") << url;
    // The host is everything before the first slash: "host/find?q=a" gives "host", and a URL
    // without a slash is used whole.
    const int slash = url.Find('/');
    s.download_host = slash < 0 ? url : url.Left(unsigned(slash));
    s.download.Start(full.Text(), Cstr_w());
}

void C_web_search_screen::ShowCoverResults(C_player_app& app, C_web_search_screen& s, const Cstr_w& page_file) {
    C_buffer<char> page;
    C_vector<Cstr_c> links, pictures;
    const C_cover_engine* engine = s.index < app.engines.covers.Count() ? &app.engines.covers[s.index] : nullptr;
    // TakePage stands first in the condition so that the page file is read and deleted even when
    // there is no engine for the index.
    if (TakePage(page_file, kSearchPageLimit, page) && engine) {
        Cstr_c base;
        GetBaseUrl(s.search_url.Text(), base);
        ExtractLinks(page.Data(), page.Count() - 1, engine->link_patterns.Text() ? engine->link_patterns.Text() : "",
                     base.Text(), LINK_BASE_RESOLVE, links);
    }
    for (int32_t i = 0; i < links.Count(); i++)
        if (IsJpegLink(links[i].Text()))
            pictures.PushBack(links[i]);
    if (pictures.IsEmpty()) {
        // An engine without a JPEG link counts as having found nothing, and the next one is asked.
        // The user sees the message only after the last engine.
        s.index++;
        if (s.index < app.engines.covers.Count())
            StartSearch(app, s);
        else
            ShowNothingFound(app, s);
        return;
    }
    C_text_attr attr = StartDocument(s);
    C_vector<char> out;
    if (s.artist.Length())
        AppendLabelLine(out, attr, app.GetText(TXT_ARTIST), s.artist);
    if (s.album.Length())
        AppendLabelLine(out, attr, app.GetText(TXT_ALBUM), s.album);
    AppendText(out, u"\n");
    C_text_attr centred = attr;
    centred.style |= TEXT_CENTRED;
    C_text_attr::EmitChanges(attr, centred, out);
    const int32_t side = std::max(s.doc.view.w * 3 / 4, 1);
    const int32_t count = pictures.Count();
    for (int32_t i = 0; i < count; i++) {
        // Image i, link i and picture_files[i] must all mean the same picture. Each pass therefore
        // adds one image and one link, and "#n" is added after the loop.
        AppendInlineImage(&app, s.search_url.Text(), Cstr_w(), side, side, pictures[i].Text(), s.doc, out, 0, 0);
        AppendText(out, u"\n");
        Cstr_w number;
        number.Format(u"- % -") << int(i + 1);
        AppendLink(out, s.doc, pictures[i].Text(), number.Text());
        AppendText(out, u"\n");
    }
    if (s.index + 1 < app.engines.covers.Count()) {
        C_text_attr right = attr;
        right.style = (right.style & ~uint32_t(TEXT_CENTRED)) | TEXT_RIGHT;
        C_text_attr::EmitChanges(attr, right, out);
        AppendLink(out, s.doc, "#n", app.GetText(TXT_NEXT_RESULT));
        AppendText(out, u"\n");
    }
    AppendText(out, u"\n");
    ShowDocument(app, s, out);
    // The pictures one after the other, each into a new file of the temporary folder.
    s.picture_files.Resize(0);
    s.picture_files.Resize(count);
    s.pictures_reported = 0;
    C_http_download& d = s.image_download;
    ResetDownload(d);
    d.max_body_bytes = kPictureLimit;
    // The first URL starts the download and the others wait behind it in picture order, which lets
    // url_progress.value serve as the picture index. Image 0 exists because an empty list has
    // returned above.
    d.Start(s.doc.images[0].url.Text(), Cstr_w());
    for (int32_t i = 1; i < count; i++)
        d.urls.PushBack(s.doc.images[i].url);
    d.url_progress.value = 0;
    d.url_progress.maximum = count;
    Draw(app, s, true);
}

void C_web_search_screen::ShowLyricsLinks(C_player_app& app, C_web_search_screen& s, const Cstr_w& page_file) {
    // Links, lyrics and timing of an earlier search belong to other terms, so they are all dropped
    // before the new page is read.
    s.result_links.Clear();
    s.DeleteTempFiles();
    if (s.timing_file.Length()) {
        DeleteFileOrValue(s.timing_file);
        s.timing_file.Clear();
    }
    const C_lyrics_engines& lyrics = app.engines.lyrics;
    C_buffer<char> page;
    if (TakePage(page_file, kSearchPageLimit, page)) {
        C_vector<Cstr_c> links;
        ExtractLinks(page.Data(), page.Count() - 1, lyrics.link_patterns.Text() ? lyrics.link_patterns.Text() : "",
                     "http://", LINK_BASE_PREFIX, links);
        FilterLyricsLinks(links, lyrics.sites, s.result_links);
    }
    // NextResultLink adds one before it loads, so -1 leads to the first link. The value also lasts
    // through the timing request, which ends in the same call.
    s.index = -1;
    // An unset timing service is skipped without a connection.
    if (!s.result_links.IsEmpty() && (lyrics.flags & kLyricsFlagTiming) && app.services.karaoke.Length()) {
        s.state = STATE_TIMING;
        StartSearchDownload(app, s, MakeTimingRequest(app.services.karaoke, s.artist, s.title),
                            kServiceAnswerLimit);
        Draw(app, s, true);
        return;
    }
    NextResultLink(app, s);
}

void C_web_search_screen::TakeTimingAnswer(C_player_app& app, C_web_search_screen& s, const Cstr_w& answer_file) {
    C_buffer<char> answer;
    // A real timing answer is kept, and timing_file then owns its file. Anything else is deleted,
    // and the lyrics pages are fetched in both cases, because timing is only an extra.
    if (ReadWholeFile(answer_file, answer, kServiceAnswerLimit) && IsTimingAnswer(answer.Data()))
        s.timing_file = answer_file;
    else
        DeleteFileOrValue(answer_file);
    NextResultLink(app, s);
}

void C_web_search_screen::NextResultLink(C_player_app& app, C_web_search_screen& s) {
    // The lower limit keeps the index at the first link or later. A page that cannot be used also
    // leads here, so a failed step back from 2 to 1 brings page 2 again.
    s.index = std::max(s.index + 1, 0);
    if (s.index < s.result_links.Count()) {
        s.DeleteTempFiles();
        s.state = STATE_RESULT_PAGE;
        StartSearchDownload(app, s, s.result_links[s.index], kSearchPageLimit);
        Draw(app, s, true);
        return;
    }
    ShowNothingFound(app, s);
}

void C_web_search_screen::ShowLyricsPage(C_player_app& app, C_web_search_screen& s, const Cstr_w& page_file) {
    C_buffer<char> page;
    const Cstr_c& link = s.result_links[s.index];
    const C_lyrics_engine* site = FindLyricsSite(app.engines.lyrics.sites, link.Text());
    Cstr_c text;
    int lines = 0;
    // The page is taken first so that its file is deleted even when no site matches the link. Each
    // failure here moves on to the next link without telling the user.
    if (!TakePage(page_file, kSearchPageLimit, page) || !site ||
        !CutLyricsPage(page.Data(), page.Count() - 1, *site, text, lines)) {
        NextResultLink(app, s);
        return;
    }
    const Cstr_w folder = app.GetTempFolder();
    Cstr_w name;
    MakeUniqueFileName(folder.Text(), name, u"lrc");
    Cstr_w file;
    file.Format(u"%%") << folder << name;
    if (!folder.Length() || !MakeParentDirs(file) ||
        WriteFileAtomic(file, text.Text(), text.Length()) != C_file::WRITE_OK) {
        NextResultLink(app, s);
        return;
    }
    // temp_files sees to the deletion, while lyrics_text_file only remembers which file SaveLyrics
    // has to read. A later page replaces both.
    s.temp_files.PushBack(file);
    s.lyrics_text_file = file;

    C_text_attr attr = StartDocument(s);
    C_vector<char> out;
    C_text_attr small = attr;
    small.font = app.small_font;
    small.colour = kPreviewGrey;
    C_text_attr::EmitChanges(attr, small, out);
    AppendText(out, app.GetText(TXT_FOUND_AT));
    AppendText(out, u"\n");
    AppendText(out, link.Text());
    Cstr_c count;
    count.Format(" (%/%)\n\n") << int(s.index + 1) << int(s.result_links.Count());
    AppendText(out, count.Text());
    C_text_attr links = attr;
    links.style = TEXT_CENTRED;
    C_text_attr::EmitChanges(attr, links, out);
    AppendLink(out, s.doc, "#d", app.GetText(TXT_SAVE_LYRICS));
    AppendText(out, u"\n");
    const bool later = s.index + 1 < s.result_links.Count();
    if (later || s.index > 0) {
        C_text_attr right = attr;
        right.style = TEXT_RIGHT;
        C_text_attr::EmitChanges(attr, right, out);
        if (s.index > 0)
            AppendLink(out, s.doc, "#lp", app.GetText(TXT_PREVIOUS_RESULT));
        if (later && s.index > 0)
            AppendText(out, u"   ");
        if (later)
            AppendLink(out, s.doc, "#ln", app.GetText(TXT_NEXT_RESULT));
        AppendText(out, u"\n");
    }
    C_text_attr note = small;
    note.font = attr.font;
    // The underline shows that a timing file is at hand, so saving will try the timed lyrics
    // first.
    note.style = TEXT_ITALIC | (s.timing_file.Length() ? uint32_t(TEXT_UNDERLINE) : 0u);
    C_text_attr::EmitChanges(attr, note, out);
    AppendText(out, app.GetText(TXT_LYRICS_PREVIEW));
    AppendText(out, u"\n");
    C_text_attr block = attr;
    block.style = TEXT_CENTRED;
    block.colour = 0xFFFFFF;
    block.value = kPreviewBackground;
    C_text_attr::EmitChanges(attr, block, out);
    // The first lines, up to and including the eighth line feed.
    const char* t = text.Text();
    int32_t shown = 0, feeds = 0;
    // The terminating zero is tested before the count, so a text with fewer line feeds is shown
    // whole.
    while (t[shown] && feeds < kPreviewLineFeeds)
        feeds += t[shown++] == '\n';
    AppendPlainText(out, t, false, shown);
    C_text_attr tail = attr;
    tail.value = 0;
    tail.colour = kPreviewGrey;
    C_text_attr::EmitChanges(attr, tail, out);
    Cstr_w more;
    more.Format(u"\n...\n(% %)\n\n\n") << lines << app.GetText(TXT_LINES);
    AppendText(out, more.Text());
    ShowDocument(app, s, out);
    Draw(app, s, true);
}

void C_web_search_screen::OpenSelectedLink(C_player_app& app, C_web_search_screen& s) {
    const Cstr_c* link = s.doc.GetSelectedLink();
    if (!link)
        return;
    if (link->EqualsText("#d")) {
        SaveLyrics(app, s);
    } else if (link->EqualsText("#ln")) {
        NextResultLink(app, s);
    } else if (link->EqualsText("#lp")) {
        // NextResultLink adds one again, so two are taken off: from page 3 the index goes to 1 and
        // then 2. From page 1 it goes to -1 and then 0.
        s.index -= 2;
        NextResultLink(app, s);
    } else if (link->EqualsText("#n")) {
        s.index++;
        StartSearch(app, s);
    } else if (s.kind == SEARCH_COVERS && s.doc.selected_link < s.picture_files.Count()) {
        const int32_t i = s.doc.selected_link;
        if (!s.doc.images[i].failed && s.picture_files[i].Length())
            SaveDownloadedPicture(app, s, i);
    }
}

void C_web_search_screen::SaveDownloadedPicture(C_player_app& app, C_web_search_screen& s, int32_t i) {
    // A stream has no album art file: nothing is written, nothing deleted.
    if (!s.target.Length()) {
        app.ShowError(TXT_CANNOT_CREATE_FILE, Cstr_w());
        return;
    }
    // The name is copied because the entry is emptied below, before the screen closes.
    const Cstr_w picture = s.picture_files[i];
    C_file source;
    if (!source.Open(picture)) {
        app.ShowError(COPY_WRITE_ERROR, s.target);
        return;
    }
    // The old picture is replaced only by a whole copy; a failed one keeps it, and the search stays
    // open under the error box with its pictures.
    if (!CopyFileWithProgress(app, source, app.GetText(TXT_ALBUM_ART), s.target, TXT_ALBUM_ART))
        return;
    source.Close();
    DeleteFileOrValue(picture);
    s.picture_files[i].Clear();
    Cstr_w art;
    // This is worked out while the target is still at hand. It tells whether the file just written
    // is the one the program finds as album art, and only then is the picture shown.
    const bool is_art = app.FindAlbumArtFile(art, nullptr, false) && art == s.target;
    CloseWebSearch(app, s, false);
    app.LoadAlbumArt();
    // The search was closed without a redraw, so the screen below must be drawn here whenever the
    // album art view does not open.
    if (!is_art || !app.pictures.album_art || !app.ShowAlbumArt())
        app.Redraw(true);
}

void C_web_search_screen::EditSearchTerms(C_player_app& app, C_web_search_screen& s, int32_t term) {
    // The old text is stored while edit_term still names the term it belongs to. Changing
    // edit_term first would write the artist into the other term, or the other way round.
    StoreEdit(s);
    s.edit_field = nullptr;
    s.menu = nullptr;
    s.state = STATE_TERMS;
    s.edit_term = term;
    s.edit_field.Attach(CreateEditField(&app, 0, app.normal_font, 0));
    const Cstr_w& value = term == 0 ? s.artist : s.RequiredTerm();
    s.edit_field->SetText(value, kMaxTermLength);
    // Both ends of the selection are set to the text length, which puts the caret at the end with
    // nothing selected.
    s.edit_field->SetSelection(s.edit_field->GetLength(), s.edit_field->GetLength());
    // Layout gives the new field its rectangle from edit_term, so it has to follow the creation of
    // the field and come before the field is made active.
    Layout(app, s);
    s.edit_field->SetActive(true);
}

void C_web_search_screen::CloseWebSearch(C_player_app& app, C_web_search_screen& s, bool redraw) {
    // SetScreen may release the last other reference to the search, so one is held until s.parent
    // has been read and the call is over. Pass redraw as false when the caller draws or opens a
    // box itself.
    C_smart_ptr<C_screen> hold(&s);
    s.DropWork();
    app.SetScreen(s.parent.Get());
    if (redraw)
        app.Redraw(true);
}

void C_web_search_screen::DropWork() {
    DeleteTempFiles();
    if (timing_file.Length()) {
        DeleteFileOrValue(timing_file);
        timing_file.Clear();
    }
    edit_field = nullptr;
    menu = nullptr;
    // Both downloads are stopped and their partial files discarded, so nothing goes on in the
    // background once the screen is closed.
    ResetDownload(download);
    ResetDownload(image_download);
    state = STATE_NONE;
}

void SaveLyrics(C_player_app& app, C_web_search_screen& s) {
    C_smart_ptr<C_screen> hold(&s);
    C_screen* parent = s.parent.Get();
    // The screen below is current again and gets any error box; the search's files stay until the
    // save is done.
    app.SetScreen(parent);
    if (!s.target.Length()) {
        app.ShowError(TXT_CANNOT_CREATE_FILE, Cstr_w());
    } else if (!s.timing_file.Length() || !SaveTimedLyrics(s.timing_file, s.lyrics_text_file, s.target)) {
        C_file source;
        if (!source.Open(s.lyrics_text_file)) {
            app.ShowError(COPY_WRITE_ERROR, s.target);
        } else if (CopyFileWithProgress(app, source, app.GetText(TXT_LYRICS), s.target, TXT_LYRICS)) {
            source.Close();
            DeleteFileOrValue(s.lyrics_text_file);
        }
    }
    // The lyrics screen below has loaded its text before the save, so it reads the file again.
    // Other parent screens are only redrawn.
    if (parent && parent->id == SCREEN_LYRICS)
        LoadLyrics(app, *static_cast<C_lyrics_screen*>(parent));
    // The search ends here even when the save failed, unlike a failed picture copy, which leaves
    // its screen open. Its temporary files are the source of the save and must not go earlier.
    s.DropWork();
    app.Redraw(true);
}

void RegisterWebSearchScreen() {
    RegisterScreenEntry(SCREEN_WEB_SEARCH, {EntryInput, EntryDraw, EntryLayout, false});
}
