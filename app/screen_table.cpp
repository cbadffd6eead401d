// The screen table and the list of the screens that register in it.
#include "app/screen_table.h"

#include "app/about_screen.h"
#include "app/colour_scheme_screen.h"
#include "app/download_screen.h"
#include "app/equalizer_screen.h"
#include "app/file_browser_screen.h"
#include "app/lyrics_screen.h"
#include "app/mini_player_screen.h"
#include "app/options_screen.h"
#include "app/picture_viewer_screen.h"
#include "app/player_app.h"
#include "app/playlist_screen.h"
#include "app/sleep_screen.h"
#include "app/station_list_screen.h"
#include "app/update_screen.h"
#include "app/web_search_screen.h"
#include "ui/message_box.h"

namespace {

// Keeps one handler entry per screen id in a fixed array, through which the application reaches
// the input, drawing and layout of its screens. RegisterScreens fills the array, writing the two
// boxes' entries itself and calling one registration function for each other screen.
// GetScreenEntry answers null for an id until its entry has a handler. The box handlers search the
// chain of open screens for their box before calling the shared message box code.
C_screen_entry g_entries[kScreenIdCount];

// The draw_always_full flag does not count, so storing a default entry is enough to remove a
// screen.
bool HasHandlers(const C_screen_entry& e) {
    return e.input || e.draw || e.layout;
}

// The nearest open screen with the id, from the current one down (a layout walk reaches parents).
C_screen* FindOpenScreen(C_player_app& app, E_screen_id id) {
    for (C_screen* s = app.current_screen.Get(); s; s = s->parent.Get())
        if (s->id == id)
            return s;
    return nullptr;
}

// Searches below the current screen too, unlike ScreenDrawEntry. The flag is ignored because both
// boxes register with draw_always_full.
template <E_screen_id ID> void DrawBox(C_player_app& app, bool) {
    if (C_screen* box = FindOpenScreen(app, ID))
        DrawMessageBox(&app, box);
}

template <E_screen_id ID> E_layout_next LayoutBox(C_player_app& app) {
    if (C_screen* box = FindOpenScreen(app, ID))
        LayoutMessageBox(&app, box);
    // Goes on even when no box was found, so the screen beneath is laid out as well.
    return LAYOUT_GO_ON_WITH_PARENT;
}

void MessageInput(C_player_app& app, C_input_state* input) {
    if (C_screen* box = FindOpenScreen(app, SCREEN_MESSAGE_BOX))
        MessageBoxInput(&app, box, input);
}

void QuestionInput(C_player_app& app, C_input_state* input) {
    if (C_screen* box = FindOpenScreen(app, SCREEN_QUESTION_BOX))
        QuestionBoxInput(&app, box, input);
}

} // namespace

void RegisterScreenEntry(E_screen_id id, const C_screen_entry& entry) {
    // An id outside 0-18 is dropped here, as it would write past the array.
    if (int32_t(id) >= 0 && int32_t(id) < kScreenIdCount)
        g_entries[id] = entry;
}

const C_screen_entry* GetScreenEntry(int32_t id) {
    if (id < 0 || id >= kScreenIdCount || !HasHandlers(g_entries[id]))
        return nullptr;
    // Points into the table itself, so a later registration of the same id changes what the caller
    // sees.
    return &g_entries[id];
}

void RegisterScreens() {
    RegisterScreenEntry(SCREEN_MESSAGE_BOX, {MessageInput, DrawBox<SCREEN_MESSAGE_BOX>,
                                             LayoutBox<SCREEN_MESSAGE_BOX>, true});
    RegisterScreenEntry(SCREEN_QUESTION_BOX, {QuestionInput, DrawBox<SCREEN_QUESTION_BOX>,
                                              LayoutBox<SCREEN_QUESTION_BOX>, true});
    C_equalizer_screen::Register();
    C_playlist_screen::Register();
    C_options_screen::Register();
    RegisterDownloadScreen();
    RegisterUpdateScreen();
    RegisterFileBrowserScreen();
    C_colour_scheme_screen::Register();
    RegisterLyricsScreen();
    RegisterPictureViewerScreen();
    RegisterSleepScreen();
    RegisterStationListScreen();
    RegisterAboutScreen();
    RegisterMiniPlayerScreen();
    RegisterWebSearchScreen();
}
