// The web search screen for lyrics and covers.
#pragma once

#include <cstdint>

class C_player_app;

class C_web_search_screen {
public:
    // Opens the screen over the current one.
    static void Open(C_player_app& app, int32_t kind);
};
