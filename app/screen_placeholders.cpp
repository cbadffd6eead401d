// Empty stand-ins for the screens that are not built yet; each screen's source replaces its own.
#include "app/mini_player_screen.h"
#include "app/player_app.h"
#include "app/web_search_screen.h"

void C_mini_player_screen::Open(C_player_app&) {}
// Calls so far, counted for the tests of the screens that open the search.
int32_t g_web_search_open_calls = 0;
void C_web_search_screen::Open(C_player_app&, int32_t) {
    ++g_web_search_open_calls;
}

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
