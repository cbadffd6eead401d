// The equalizer screen: the bands, the presets and the link modes.
#pragma once

class C_player_app;

class C_equalizer_screen {
public:
    // Opens the screen over the current one.
    static void Open(C_player_app& app);
    // Drops the screen's open popup menu (the window lost or regained activation).
    static void DropMenu(C_player_app& app);
};
