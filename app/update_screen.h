// The update check screen and the reminder at start-up.
#pragma once

class C_player_app;

class C_update_screen {
public:
    // Opens the screen over the current one.
    static void Open(C_player_app& app);
};

// At start-up: asks whether to look for updates when the last check is 28 days old.
void CheckUpdateReminder(C_player_app& app);
