// The station list screen.
#pragma once

class C_player_app;

class C_station_list_screen {
public:
    // Opens the screen over the current one.
    static void Open(C_player_app& app);
};
