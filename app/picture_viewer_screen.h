// The picture viewer.
#pragma once

class C_player_app;

class C_picture_viewer_screen {
public:
    // Opens the screen over the current one.
    static void Open(C_player_app& app);
};
