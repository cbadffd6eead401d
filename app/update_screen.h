// C_update_screen (screen 18): the program's version, the newest listed version and its changes;
// the list and package downloads through the download screen, the signed package handed to the
// desktop opener; and the reminder at start-up.
#pragma once

#include <cstdint>

#include "app/update_list.h"
#include "base/core/rect.h"
#include "base/core/str.h"
#include "ui/draw.h"
#include "ui/menu.h"
#include "ui/screen.h"
#include "ui/text_doc.h"

class C_player_app;
class C_application_ui;
struct C_input_state;

// What the update screen asked the download screen for; the arrived file is read by this, never by
// its name.
enum E_update_request : int32_t {
    UPDATE_REQUEST_NONE = 0,
    UPDATE_REQUEST_LIST,
    UPDATE_REQUEST_SIGNATURE,
    UPDATE_REQUEST_PACKAGE,
};

class C_update_screen : public C_screen {
public:
    explicit C_update_screen(C_screen* parent_) : C_screen(SCREEN_UPDATE_CHECK, parent_) {}

    // Opens the screen over the current one.
    static void Open(C_player_app& app);
    static void Layout(C_player_app& app, C_update_screen& screen);
    static void Draw(C_player_app& app, C_update_screen& screen);
    static void ProcessInput(C_player_app& app, C_update_screen& screen, C_input_state* input);

    C_smart_ptr<C_menu> menu;
    S_update_list list; // its has_newest is the known newest version
    bool show_all = false;
    C_rect info_box, changes_box;
    C_text_doc changes;
    C_scroll_bar scroll_bar;

    E_update_request request = UPDATE_REQUEST_NONE;
    Cstr_w signature_file;      // full path of the fetched signature while the package is asked for
    bool fetch_package = false; // the next frame starts the package download
};

// At start-up: asks whether to look for updates when the last check is 28 days old.
void CheckUpdateReminder(C_player_app& app);
// The reminder question's callback: opens the update screen and fetches the list.
void UpdateReminderCallback(C_application_ui* app);
// Fetches the version list through the download screen; box 51 at once when no server is set.
void StartUpdateListDownload(C_player_app& app);
// The download screen's hand-over of a file it fetched for the update screen (full path); the
// update screen's noted request says what the file is. held_keys: the frame's held keys.
void ParseUpdateList(C_player_app& app, C_update_screen& screen, const Cstr_w& full_path, uint32_t held_keys);
// A download of the update screen ended without a file: what was fetched for the request goes.
void AbandonUpdateRequest(C_update_screen& screen);

// Adds the screen's entry to the screen table.
void RegisterUpdateScreen();
