// Empty stand-ins for the screens that are not built yet; each screen's source replaces its own.
#include "app/equalizer_screen.h"
#include "app/file_browser_screen.h"
#include "app/lyrics_screen.h"
#include "app/mini_player_screen.h"
#include "app/options_screen.h"
#include "app/picture_viewer_screen.h"
#include "app/player_app.h"
#include "app/playlist_screen.h"
#include "app/update_screen.h"
#include "app/web_search_screen.h"

void C_mini_player_screen::Open(C_player_app&) {}
void C_equalizer_screen::Open(C_player_app&) {}
void C_equalizer_screen::DropMenu(C_player_app&) {}
void C_playlist_screen::Open(C_player_app&) {}
void C_web_search_screen::Open(C_player_app&, int32_t) {}
void C_lyrics_screen::Open(C_player_app&) {}
void C_picture_viewer_screen::Open(C_player_app&) {}
void C_options_screen::Open(C_player_app&) {}
void C_file_browser_screen::Open(C_player_app&) {}
void C_update_screen::Open(C_player_app&) {}
void CheckUpdateReminder(C_player_app&) {}

// Until the mini player is built this only minimises the display's window (or gives it back).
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
