// The file browser screen.
#pragma once

class C_player_app;

class C_file_browser_screen {
public:
    // Opens the screen over the current one.
    static void Open(C_player_app& app);
};
