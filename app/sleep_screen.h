// The sleep timer screen: the minutes (0 for the end of the playlist), start and cancel.
#pragma once

#include <cstdint>

#include "base/core/rect.h"
#include "base/core/unknown.h"
#include "ui/screen.h"

class C_player_app;
#include "ui/menu.h"
#include "ui/image/image.h"
struct C_input_state;

class C_sleep_screen : public C_screen {
public:
    static constexpr E_screen_id kId = SCREEN_SLEEP_TIMER;
    static constexpr int32_t kMaxMinutes = 60;

    C_sleep_screen() : C_screen(kId, nullptr) {}
    ~C_sleep_screen() override;

    // Opens the screen; the main screen shows again when it closes.
    static void Open(C_player_app& app);

    void Layout(C_player_app& app);
    void Draw(C_player_app& app, bool full);
    void ProcessInput(C_player_app& app, C_input_state* input);
    // The stored minutes; a damaged value above 60 counts as 60.
    static int32_t Minutes(const C_player_app& app);

    C_smart_ptr<C_menu> menu;
    C_rect box;
    int32_t corner = 0, border = 0;
    C_rect picture_rect;
    C_smart_ptr<C_image> pictures[2]; // "sleep.jpg" and its opacity "sleep_m.jpg"
    int32_t shown_second = -1;        // the whole second of the remaining time last drawn
};

// The dispatch entry of screen 3.
void RegisterSleepScreen();
