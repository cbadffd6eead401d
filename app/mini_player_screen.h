// The mini player: the small panel shown while the player is in the background.
#pragma once

class C_player_app;

class C_mini_player_screen {
public:
    // Opens the screen over the current one.
    static void Open(C_player_app& app);
};

// Minimises the main window, or restores and activates it.
void MinimizeMainWindow(C_player_app& app, bool minimize);
