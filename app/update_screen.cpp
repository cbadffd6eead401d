// The update check: the reminder at start-up, the update screen with its menu, the list and package
// downloads, the version list read into the changes document, and the signed package handed to the
// desktop opener before the program ends.
#include "app/update_screen.h"

#include "app/device_helpers.h"
#include "app/download_screen.h"
#include "app/package_signature.h"
#include "app/player_app.h"
#include "app/screen_table.h"
#include "base/core/date_time.h"
#include "base/display/display.h"
#include "base/file/file.h"
#include "text_ids.h"

namespace {

constexpr int32_t kReminderSeconds = 2419200; // 28 days
constexpr uint32_t kChangesFrame = 0xff808080, kChangesFill = 0xffc0c0c0;
constexpr uint32_t kVersionColour = 0x000040;
constexpr const char16_t* kPackageName = u"Downloading update";

// Looks only at the top screen and gives null while another one covers the update screen, so input
// and drawing then do nothing here.
C_update_screen* Current(C_player_app& app) {
    C_screen* s = app.current_screen.Get();
    return s && s->id == SCREEN_UPDATE_CHECK ? static_cast<C_update_screen*>(s) : nullptr;
}

Cstr_w Wide(const Cstr_c& text) {
    Cstr_w out;
    out.AssignOtherWidth(text.Text());
    return out;
}

// Built anew from the newest listed version each time, so the signature request, the package
// request and the error texts name the same package as long as the list is not replaced in
// between.
Cstr_c PackageUrl(C_player_app& app, const C_update_screen& screen) {
    return MakePackageUrl(app.services.update, screen.list.newest);
}

// The changes of the listed versions: "2.11 " in bold and dark blue, the text in italic.
void BuildChanges(C_player_app& app, C_update_screen& screen) {
    C_text_doc& doc = screen.changes;
    // Carried over the Clear below, so the rectangle set by Layout stays in force for the new
    // text.
    const C_rect view = doc.view;
    doc.Clear();
    doc.view = view;
    doc.first_attr.font = app.normal_font;
    // attr is the starting point handed to each style switch, while version and text are the two
    // targets the loop alternates between.
    C_text_attr attr = doc.first_attr, version = attr, text = attr;
    version.style = TEXT_BOLD;
    version.colour = kVersionColour;
    text.style = TEXT_ITALIC;
    C_vector<char> out;
    for (int32_t i = 0; i < screen.list.changes.Count(); i++) {
        const S_update_change& change = screen.list.changes[i];
        if (!ShowsChanges(change.version, screen.show_all))
            continue;
        Cstr_c number;
        FormatVersion(change.version, number);
        C_text_attr::EmitChanges(attr, version, out);
        AppendPlainText(out, number.Text(), false);
        AppendPlainText(out, " ", false);
        C_text_attr::EmitChanges(attr, text, out);
        // The changes come from the server: codes in them would restyle or forge links.
        AppendPlainText(out, change.text.Text(), false);
        out.PushBack('\n');
    }
    doc.SetText(out);
}

// The scroll bar follows the document.
void SyncScrollBar(C_update_screen& screen) {
    // Copies one way, from document to bar, so it has to run after each layout or key scroll. A
    // text 300 high in a view of 200 shows the bar; one of exactly 200 does not.
    C_scroll_bar& bar = screen.scroll_bar;
    bar.total = screen.changes.total_height;
    bar.page = screen.changes.view.h;
    bar.position = screen.changes.scroll_pos;
    bar.visible = bar.total > bar.page;
}

void OpenMenu(C_player_app& app, C_update_screen& screen) {
    C_vector<int> items;
    // The menu is built anew on each opening, so its commands and check mark follow the present
    // list and settings.
    BuildUpdateMenu(screen.list, screen.show_all, items);
    app.CreateMenu(screen.menu, nullptr);
    for (int32_t i = 0; i < items.Count(); i++) {
        const int id = items[i];
        uint32_t flags = 0;
        // The option bit means "no reminder", so the mark is set while the bit is clear.
        if (id == UPDATE_MENU_NO_REMINDER && !(app.settings.options & C_settings::OPT_NO_UPDATE_REMINDER))
            flags = C_menu_item::CHECKED;
        // The command numbers serve as text ids too, and ProcessInput compares the result of
        // MenuInput with the same constants.
        screen.menu->AddItem(id == UPDATE_MENU_SEPARATOR ? NO_TEXT : id, flags);
    }
    app.LayoutMenu(screen.menu.Get(), 0);
    C_update_screen::Draw(app, screen);
}

void StartSignatureDownload(C_player_app& app, C_update_screen& screen) {
    const Cstr_c package = PackageUrl(app, screen);
    // Without the key nothing could be checked, so nothing is fetched.
    if (!app.services.update.Length() || !IsServiceKey(app.services.update_key.Text())) {
        app.ShowError(TXT_DOWNLOAD_FAILED, Wide(package));
        return;
    }
    // Set before the start, because ParseUpdateList has only this field to tell what the finished
    // file is. The small signature goes first; the package follows only once a signature of the
    // right size is there.
    screen.request = UPDATE_REQUEST_SIGNATURE;
    C_download_screen::Start(app, MakeSignatureUrl(package), kPackageName, TXT_DOWNLOADING,
                             kPackageSignatureLimit);
}

void StartPackageDownload(C_player_app& app, C_update_screen& screen) {
    screen.request = UPDATE_REQUEST_PACKAGE;
    C_download_screen::Start(app, PackageUrl(app, screen), kPackageName, TXT_DOWNLOADING, kPackageLimit);
}

void ReadList(C_player_app& app, C_update_screen& screen, const Cstr_w& file, uint32_t held_keys) {
    // Read into a local list, so a file that cannot be read leaves the screen's list and changes
    // as they were.
    S_update_list list;
    if (ReadUpdateListFile(file, list)) {
        C_date_time now;
        // The time is stored only after a successful read; a failed one leaves the reminder as due
        // as before.
        app.settings.last_update_check = int32_t(now.SetNow());
        app.SaveSettings();
        screen.show_all = (held_keys & C_display::HELD_SHIFT) != 0;
        screen.list = list;
        // The order matters: BuildChanges reads show_all and the list, and Layout then measures
        // the text it made.
        BuildChanges(app, screen);
        C_update_screen::Layout(app, screen);
    }
    // Reached on success and failure alike; the list no longer needs the file by now.
    DeleteFileOrValue(file);
}

// A detached Ed25519 signature is 64 raw bytes.
bool IsSignatureFile(const Cstr_w& file) {
    C_buffer<char> data;
    // The count is looked at only after a successful read, and again holds one element beyond the
    // file's bytes: a 64-byte file counts 65.
    return ReadWholeFile(file, data, kPackageSignatureLimit) && data.Count() - 1 == 64;
}

// Last step of the chain: the package is opened only after its signature was found valid. Any
// other result deletes it and shows the error with its address.
void CheckPackage(C_player_app& app, C_update_screen& screen, const Cstr_w& package) {
    const E_signature_result r =
        VerifyPackageSignature(package, screen.signature_file, app.services.update_key);
    // The signature is used up whatever the result. Clearing the name keeps AbandonUpdateRequest
    // from deleting the same file again.
    DeleteFileOrValue(screen.signature_file);
    screen.signature_file.Clear();
    if (r != SIGNATURE_VALID) {
        DeleteFileOrValue(package);
        app.ShowError(TXT_DOWNLOAD_FAILED, Wide(PackageUrl(app, screen)));
        return;
    }
    // When opening fails, the package is not deleted here and the program goes on; the message
    // gives its path.
    if (!ShellOpen(package)) {
        app.ShowError(TXT_CANNOT_OPEN, package);
        return;
    }
    // The installer is in the temporary folder: the exit must not delete it.
    app.ForgetTempFolder();
    app.GetHost()->RequestExit();
}

void Input(C_player_app& app, C_input_state* input) {
    if (C_update_screen* s = Current(app))
        C_update_screen::ProcessInput(app, *s, input);
}

// The flag is ignored because Draw repaints the whole screen each time.
void DrawEntry(C_player_app& app, bool) {
    if (C_update_screen* s = Current(app))
        C_update_screen::Draw(app, *s);
}

// Walks down the parents instead of using Current, since the update screen needs new rectangles
// even while another screen covers it. The first one found is laid out.
E_layout_next LayoutEntry(C_player_app& app) {
    for (C_screen* s = app.current_screen.Get(); s; s = s->parent.Get())
        if (s->id == SCREEN_UPDATE_CHECK) {
            C_update_screen::Layout(app, *static_cast<C_update_screen*>(s));
            break;
        }
    return LAYOUT_GO_ON_WITH_PARENT;
}

} // namespace

void CheckUpdateReminder(C_player_app& app) {
    C_settings& settings = app.settings;
    if ((settings.options & C_settings::OPT_NO_UPDATE_REMINDER) || !app.services.update.Length())
        return;
    C_date_time now;
    const int64_t seconds = now.SetNow();
    // -1 stands for no time stored yet.
    if (settings.last_update_check == -1) {
        // The first run only starts the clock.
        settings.last_update_check = int32_t(seconds);
        app.SaveSettings();
        return;
    }
    // After 27 days 2332800 seconds have passed and nothing is asked; from exactly 28 days on the
    // question appears. The stored time is not changed here, so the question stays due until a
    // list has been read.
    if (seconds - settings.last_update_check < kReminderSeconds)
        return;
    app.ShowQuestion(TXT_UPDATE_CHECK, app.GetText(TXT_UPDATE_REMINDER_QUESTION), UpdateReminderCallback,
                     TXT_YES, TXT_NO);
}

void UpdateReminderCallback(C_application_ui* ui) {
    C_player_app& app = *static_cast<C_player_app*>(ui);
    // The screen is opened first because StartUpdateListDownload notes its request only on an
    // update screen that is on top.
    C_update_screen::Open(app);
    StartUpdateListDownload(app);
}

void StartUpdateListDownload(C_player_app& app) {
    if (!app.services.update.Length()) {
        app.ShowError(TXT_DOWNLOAD_FAILED, Cstr_w());
        return;
    }
    // Noted before the start, while the update screen can still be found on top.
    if (C_update_screen* screen = Current(app))
        screen->request = UPDATE_REQUEST_LIST;
    C_download_screen::Start(app, MakeUpdateListUrl(app.services.update), u"...", TXT_DOWNLOADING,
                             kUpdateListLimit);
}

void ParseUpdateList(C_player_app& app, C_update_screen& screen, const Cstr_w& full_path,
                     uint32_t held_keys) {
    // The request is taken and cleared before it is handled, so each one accepts a single file.
    // Every branch settles what becomes of that file: deleted, kept as the signature, or handed to
    // CheckPackage.
    const E_update_request request = screen.request;
    screen.request = UPDATE_REQUEST_NONE;
    switch (request) {
    case UPDATE_REQUEST_LIST:
        ReadList(app, screen, full_path, held_keys);
        break;
    case UPDATE_REQUEST_SIGNATURE:
        if (!IsSignatureFile(full_path)) {
            // Nothing could check the package: it is not fetched.
            DeleteFileOrValue(full_path);
            app.ShowError(TXT_DOWNLOAD_FAILED, Wide(PackageUrl(app, screen)));
            break;
        }
        screen.signature_file = full_path;
        // The package download is not started from here; the flag lets the next ProcessInput call
        // do it.
        screen.fetch_package = true;
        break;
    case UPDATE_REQUEST_PACKAGE:
        CheckPackage(app, screen, full_path);
        break;
    // A file that no request waits for, such as one arriving after AbandonUpdateRequest, is
    // removed.
    case UPDATE_REQUEST_NONE:
        DeleteFileOrValue(full_path);
        break;
    }
}

// Breaks off the chain of downloads at whatever step it has reached and removes a kept signature.
// The list and its changes stay on the screen.
void AbandonUpdateRequest(C_update_screen& screen) {
    screen.request = UPDATE_REQUEST_NONE;
    screen.fetch_package = false;
    if (screen.signature_file.Length())
        DeleteFileOrValue(screen.signature_file);
    screen.signature_file.Clear();
}

void C_update_screen::Open(C_player_app& app) {
    C_smart_ptr<C_update_screen> screen;
    // The screen that was current becomes the parent, and the local pointer holds the new one
    // while it is set, laid out and drawn.
    screen.Attach(new C_update_screen(app.current_screen.Get()));
    app.SetScreen(screen.Get());
    Layout(app, *screen);
    Draw(app, *screen);
}

// Derives all rectangles from the screen size and the normal font, then fits the document and the
// bar to them. Draw only uses the results, so this must run first, and again when the text
// changes.
void C_update_screen::Layout(C_player_app& app, C_update_screen& screen) {
    const C_font_metrics& m = app.GetFontMetrics(app.normal_font);
    const int32_t lh = m.line_height, aw = m.average_width, W = app.screen_width, H = app.screen_height;
    C_rect& info = screen.info_box;
    info.x = 3;
    info.y = m.cell_height + 9;
    info.w = W - 6;
    // Leaves one and a half lines free at the bottom. With H 320 and line and cell heights of 16,
    // info.y is 25 and info.h is 320 - 24 - 25 = 271.
    info.h = H - 3 * lh / 2 - info.y;
    C_rect& box = screen.changes_box;
    box.x = info.x + aw;
    box.y = info.y + 4 * lh;
    box.w = info.w - 2 * aw;
    // Ends one line above the info box's bottom. With the same numbers box.y is 89 and box.h is 25
    // + 271 - 16 - 89 = 191.
    box.h = info.y + info.h - lh - box.y;
    const int32_t bar_width = W / 35;
    screen.scroll_bar.rect = C_rect(box.x + box.w - bar_width, box.y, bar_width, box.h);
    C_text_doc& doc = screen.changes;
    // Set afresh from the box each time, so the narrowing below does not add up over repeated
    // layouts.
    doc.view = C_rect(box.x + 2, box.y + 1, box.w - 4, box.h - 2);
    app.LayoutTextDoc(doc);
    // The text is first tried at full width. Only when it is too high does it give up the bar's
    // width, and then it must be laid out again because its lines break differently.
    if (doc.total_height > doc.view.h) {
        doc.view.w -= bar_width;
        app.LayoutTextDoc(doc);
    }
    SyncScrollBar(screen);
    // An open menu is dropped, not fitted to the new layout.
    screen.menu = nullptr;
}

// Paints from back to front: panel, title, info box, changes, soft keys and last the menu, which
// must lie over everything else.
void C_update_screen::Draw(C_player_app& app, C_update_screen& screen) {
    C_display* d = app.GetDisplay();
    const C_font_metrics& m = app.GetFontMetrics(app.normal_font);
    const int32_t lh = m.line_height, aw = m.average_width, W = app.screen_width;
    const C_rect& info = screen.info_box;
    d->FillRect(C_rect(0, 0, W, app.screen_height), app.GetThemeColour(COLOUR_PANELS));
    app.DrawTitle(app.GetText(TXT_UPDATE_CHECK), app.GetThemeColour(COLOUR_BARS));
    app.DrawFrame(info, app.GetThemeColour(COLOUR_GREY_2), app.GetThemeColour(COLOUR_WHITE_2));
    d->FillRect(info, app.GetThemeColour(COLOUR_BACKGROUND));

    const int32_t x = info.x + aw;
    int32_t y = info.y + lh / 4;
    const S_version own = OwnVersion();
    Cstr_w line;
    line.Format(u"% %.#02%") << app.GetText(TXT_YOUR_VERSION) << own.major << own.minor;
    app.PrintString(line, x, y, app.normal_font, 0, 0, -(info.w - 2 * aw));
    y += lh;
    const S_update_list& list = screen.list;
    if (list.has_newest)
        line.Format(u"% %.#02%") << app.GetText(TXT_NEWEST_VERSION) << list.newest.major << list.newest.minor;
    else
        line.Format(u"% ?") << app.GetText(TXT_NEWEST_VERSION);
    app.PrintString(line, x, y, app.normal_font, 0, 0, -(info.w - 2 * aw));
    if (list.has_newest) {
        // Under the two lines, above the changes box four lines below the info box's top.
        y += lh + lh / 4;
        app.DrawLine(W / 16, y, 7 * W / 8, y, app.GetThemeColour(COLOUR_PANELS));
        // With a line height of 16 the rule is 40 below the info box's top and this text starts at
        // 44, so a line of it ends at 60, above the changes box at 64.
        y += lh / 4;
        // The same test as in BuildUpdateMenu, so the changes box and the download command appear
        // under the same condition.
        const bool newer = ShowsChanges(list.newest, screen.show_all);
        app.PrintText(app.GetText(newer ? TXT_NEW_VERSION : TXT_UP_TO_DATE), true, W / 2, y, 0,
                      app.normal_font, TEXT_CENTRED, 0, -(info.w - 2 * aw));
        if (newer) {
            const C_rect& box = screen.changes_box;
            app.DrawFrame(box, kChangesFrame, kChangesFrame);
            d->FillRect(box, kChangesFill);
            app.DrawTextDoc(screen.changes);
            // Opens the clip to the whole screen again, so that the scroll bar, soft keys and menu
            // are not cut to the document's area.
            app.SetClip(C_rect(0, 0, W, app.screen_height));
            if (screen.scroll_bar.visible)
                app.DrawScrollBar(&screen.scroll_bar);
        }
    }
    app.DrawSoftKeys(TXT_MENU, TXT_BACK, app.GetThemeColour(COLOUR_BARS));
    if (screen.menu)
        app.DrawMenu(screen.menu.Get());
    app.present_pending = true;
}

void C_update_screen::ProcessInput(C_player_app& app, C_update_screen& screen, C_input_state* input) {
    // Holds a reference until the return, because the close commands below can take the screen
    // away while it is still in use here.
    C_smart_ptr<C_screen> keep(&screen);
    // Comes before all input: the call that starts the package download ignores the key or touch
    // it was given. The flag is cleared first, so the download starts once.
    if (screen.fetch_package) {
        // The signature arrived on the previous frame.
        screen.fetch_package = false;
        StartPackageDownload(app, screen);
        return;
    }
    // An open menu takes all the input; scrolling and the keys further down are not reached.
    if (screen.menu) {
        const int32_t command = app.MenuInput(screen.menu, input);
        switch (command) {
        case UPDATE_MENU_CLOSE:
            app.CloseScreen();
            return;
        case UPDATE_MENU_NO_REMINDER:
            // Flips the bit and saves at once; the new check mark shows when the menu is next
            // built.
            app.settings.options ^= C_settings::OPT_NO_UPDATE_REMINDER;
            app.SaveSettings();
            break;
        case UPDATE_MENU_CHECK_AGAIN:
            StartUpdateListDownload(app);
            return;
        case UPDATE_MENU_DOWNLOAD:
            StartSignatureDownload(app, screen);
            return;
        default:
            break;
        }
        // With the menu gone, the picture under it has to be painted again.
        if (!screen.menu)
            Draw(app, screen);
        return;
    }
    bool redraw = false;
    app.SoftKeysInput(input, redraw);
    C_text_doc& doc = screen.changes;
    if (screen.scroll_bar.visible && ScrollBarInput(&screen.scroll_bar, input) == 2) {
        // The bar has moved already and the document follows by the difference: bar at 50, text at
        // 30, scroll by 20. The arrow keys work the other way round, moving the document first and
        // then the bar.
        app.ScrollTextDoc(doc, screen.scroll_bar.position - doc.scroll_pos);
        redraw = true;
    }
    switch (input->key) {
    case C_display::KEY_SOFT_LEFT:
    case 13:
    case 30:
    case 132:
        OpenMenu(app, screen);
        return;
    case C_display::KEY_SOFT_RIGHT:
    case 27:
    case C_display::KEY_ESCAPE:
        app.CloseScreen();
        return;
    case C_display::KEY_UP:
    case C_display::KEY_DOWN: {
        const int32_t lh = app.GetFontMetrics(app.normal_font).line_height;
        // One text line per key press. A false result leaves the bar and the picture untouched.
        if (app.ScrollTextDoc(doc, input->key == C_display::KEY_UP ? -lh : lh)) {
            SyncScrollBar(screen);
            redraw = true;
        }
        break;
    }
    default:
        break;
    }
    if (redraw)
        Draw(app, screen);
}

void RegisterUpdateScreen() {
    // The wrappers are registered because the members need a C_update_screen, which the wrappers
    // first look up from the app.
    RegisterScreenEntry(SCREEN_UPDATE_CHECK, {Input, DrawEntry, LayoutEntry, false});
}
