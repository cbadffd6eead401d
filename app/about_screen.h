// The About screen: the logo, the name and version, and the hidden network-log switch and sound
// driver parameters.
#pragma once

#include <cstdint>

#include "base/core/rect.h"
#include "base/core/str.h"
#include "base/core/unknown.h"
#include "ui/screen.h"

class C_player_app;
#include "ui/image/image.h"
struct C_input_state;

class C_about_screen : public C_screen {
public:
    static constexpr E_screen_id kId = SCREEN_ABOUT;

    explicit C_about_screen(C_screen* parent) : C_screen(kId, parent) {}
    ~C_about_screen() override;

    // Opens the screen over the current one, titled with the product name.
    static void Open(C_player_app& app);

    void Layout(C_player_app& app);
    void Draw(C_player_app& app, bool full);
    void ProcessInput(C_player_app& app, C_input_state* input);
    // The hidden square the taps go to.
    C_rect SecretSquare(const C_player_app& app) const;

    C_rect text_box;
    C_smart_ptr<C_image> logo; // null when it failed to load
    Cstr_w title;
    int32_t step = 0; // of the hidden sequence
};

// The dispatch entry of screen 14.
void RegisterAboutScreen();
