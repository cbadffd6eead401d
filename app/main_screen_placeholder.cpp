// Stand-ins for the main screen until it is built: a title band with the current title, play or
// pause on 13 and 32, exit on 4 and 31; the pictures, the menu and the title scrolling do nothing.
#include "app/player_app.h"

#include "text_ids.h"

// Paints a bare main screen and handles play, pause and exit. BuildTitleLine leaves a name in
// playback.title_text, DrawMainScreen prints it, and MainScreenKeys acts on the player and marks
// the play button in main_screen.redraw_bits. Nothing is laid out beforehand, since the text
// position comes from the font metrics at each paint.
void C_player_app::LayoutMainScreen() {}

void C_player_app::DrawMainScreen(bool) {
    C_display* d = GetDisplay();
    if (!d)
        return;
    d->Clear(GetThemeColour(COLOUR_BACKGROUND));
    DrawTitle(u"Tuneloft", GetThemeColour(COLOUR_BARS));
    const int32_t y = GetFontMetrics(normal_font).line_height + 8;
    PrintString(playback.title_text, 4, y, normal_font, 0, 0, -(screen_width - 8));
    DrawSoftKeys(TXT_MENU, TXT_BACK, GetThemeColour(COLOUR_BARS));
    // The whole display was just cleared and repainted, so partial repaints still waiting are
    // dropped.
    main_screen.redraw_bits = 0;
    present_pending = true;
}

void C_player_app::RefreshTrackInfo(uint32_t) {}

void C_player_app::LoadAlbumArt() {}

void C_player_app::LoadStationIcon() {}

void C_player_app::DropAlbumArt() {
    pictures.album_art = nullptr;
}

void C_player_app::DropStationIcon() {
    pictures.station_icon = nullptr;
}

// With no current entry the old title stays. For C:\a\b.mp3 start ends at 5, giving b.mp3; a path
// without a backslash is kept whole.
void C_player_app::BuildTitleLine() {
    C_playlist& list = playback.playlist;
    if (list.GetCurrentEntryIndex() < 0)
        return;
    const Cstr_w& path = list.GetCurrentEntry().path;
    int32_t start = 0;
    for (int32_t i = 0; i < int32_t(path.Length()); i++)
        if (path.Text()[i] == u'\\')
            start = i + 1;
    playback.title_text = Cstr_w(path.Text() + start);
}

uint32_t C_player_app::ScrollTitle(int32_t) {
    return 0;
}

// Returns true just for the exit keys; play and pause return false although they were handled.
bool C_player_app::MainScreenKeys(C_input_state* input) {
    switch (input->key) {
    case '\r':
    case ' ':
        if (C_audio_player* player = playback.GetPlayer()) {
            if (player->IsPlaying())
                player->Pause();
            else
                player->Resume();
        } else {
            PlayCurrent();
        }
        main_screen.redraw_bits |= REDRAW_PLAY_BUTTON;
        return false;
    case C_display::KEY_SOFT_RIGHT:
    case C_display::KEY_ESCAPE:
        GetHost()->RequestExit();
        return true;
    default:
        return false;
    }
}

int32_t C_player_app::MainMenuInput(C_input_state* input, bool& closed) {
    const int32_t choice = MenuInput(main_menu, input);
    // Must be read after MenuInput, so that a menu closed by this very input is reported.
    closed = !main_menu;
    return choice;
}

void C_player_app::MainMenuCommand(int32_t) {}

void C_player_app::OpenAlbumArtMenu() {}

void C_player_app::ShowAlbumArt() {}
