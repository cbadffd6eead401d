// Empty stand-ins for the screens that are not built yet; each screen's source replaces its own.
#include "app/about_screen.h"
#include "app/equalizer_screen.h"
#include "app/file_browser_screen.h"
#include "app/lyrics_screen.h"
#include "app/options_screen.h"
#include "app/picture_viewer_screen.h"
#include "app/player_app.h"
#include "app/playlist_screen.h"
#include "app/sleep_screen.h"
#include "app/station_list_screen.h"
#include "app/update_screen.h"
#include "app/web_search_screen.h"

void C_equalizer_screen::Open(C_player_app&) {}
void C_equalizer_screen::DropMenu(C_player_app&) {}
void C_playlist_screen::Open(C_player_app&) {}
void C_sleep_screen::Open(C_player_app&) {}
void C_web_search_screen::Open(C_player_app&, int32_t) {}
void C_lyrics_screen::Open(C_player_app&) {}
void C_station_list_screen::Open(C_player_app&) {}
void C_picture_viewer_screen::Open(C_player_app&) {}
void C_options_screen::Open(C_player_app&) {}
void C_about_screen::Open(C_player_app&) {}
void C_file_browser_screen::Open(C_player_app&) {}
void C_update_screen::Open(C_player_app&) {}
void CheckUpdateReminder(C_player_app&) {}

