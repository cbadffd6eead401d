// Empty stand-ins for the screens that are not built yet; each screen's source replaces its own.
#include "app/player_app.h"
#include "app/web_search_screen.h"

// Calls so far, counted for the tests of the screens that open the search.
int32_t g_web_search_open_calls = 0;
void C_web_search_screen::Open(C_player_app&, int32_t) {
    ++g_web_search_open_calls;
}
