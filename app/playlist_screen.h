// The playlist screen: the entries, their order and the list files.
#pragma once

class C_player_app;

class C_playlist_screen {
public:
    // Opens the screen over the current one.
    static void Open(C_player_app& app);
};
