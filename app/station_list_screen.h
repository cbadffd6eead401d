// The station list screen: the tree of groups and stations with its menu, keys, edits and play.
#pragma once

#include <cstdint>

#include "app/station_list.h"
#include "base/core/rect.h"
#include "base/core/str.h"
#include "base/core/unknown.h"
#include "ui/draw.h"
#include "ui/screen.h"

class C_player_app;
#include "ui/menu.h"
#include "ui/edit_field.h"
struct C_input_state;

// The selected station's name when it is wider than its space.
struct C_name_scroller {
    Cstr_w text;
    C_rect rect;
    int32_t length = 0; // 0: the name fits
    int32_t offset = 0; // 16.16 pixels; negative is the pause before it moves
};

class C_station_list_screen : public C_screen {
public:
    static constexpr E_screen_id kId = SCREEN_STATIONS;

    enum E_edit : int32_t {
        EDIT_NONE = 0,
        EDIT_NAME = 1,
        EDIT_URL = 2,
        EDIT_BITRATE = 3,
        EDIT_NEW_GROUP = 4,
        EDIT_NEW_STATION_NAME = 5,
        EDIT_NEW_STATION_URL = 6,
        EDIT_NEW_STATION_BITRATE = 7,
    };
    static constexpr int32_t kNameLength = 256;
    static constexpr int32_t kUrlLength = 512;
    static constexpr int32_t kBitrateDigits = 3;

    explicit C_station_list_screen(C_screen* parent) : C_screen(kId, parent) {}
    ~C_station_list_screen() override;

    // Opens the screen over the current one: the list and its position, or the defaults.
    static void Open(C_player_app& app);

    void Layout(C_player_app& app);
    void Draw(C_player_app& app, bool full);
    void ProcessInput(C_player_app& app, C_input_state* input);

    // Menu commands and actions, also called by the keys.
    void OpenMenu(C_player_app& app);
    void Command(C_player_app& app, int32_t id);
    void StartEdit(C_player_app& app, int32_t type);
    // False when the text is refused (an empty name or URL) and the field stays open.
    bool CommitEdit(C_player_app& app);
    void CancelEdit(C_player_app& app);
    void AskDelete(C_player_app& app);
    void PrepareScroller(C_player_app& app);
    // Saves the files and closes the screen.
    void SaveAndClose(C_player_app& app);

    C_station_view view;
    C_scroll_bar scroll_bar;
    C_rect list_rect;
    int32_t row_height = 0;
    C_station_list list;
    C_name_scroller scroller;
    C_smart_ptr<C_menu> menu;
    bool modified = false;
    int32_t edit_type = EDIT_NONE;
    C_smart_ptr<C_edit_field> edit_field;
    // The list file there did not load whole: it is kept as the backup before it is written over.
    bool backup_pending = false;

private:
    void Changed(C_player_app& app);
    void UpdateScrollBar();
    void PlaySelected(C_player_app& app);
    void Toggle(C_player_app& app);
};

// The dispatch entry of screen 8.
void RegisterStationListScreen();
