// The lyrics screen: the current entry's lyrics as centred rows, the row of the play position
// highlighted and scrolled to smoothly, with the artist and title, a progress bar, a volume bar and
// the play, follow-mode and timed buttons; the album art can show faintly behind the rows.
#pragma once

#include <cstdint>

#include "app/lyrics.h"
#include "app/playback_control.h"
#include "base/core/fixed.h"
#include "base/core/rect.h"
#include "base/core/str.h"
#include "base/core/unknown.h"
#include "ui/draw.h"
#include "ui/image/image.h"
#include "ui/menu.h"
#include "ui/screen.h"

class C_application_ui;
class C_display;
class C_player_app;
struct C_input_state;

class C_lyrics_screen : public C_screen {
public:
    // The redraw flags of Draw; -1 is all.
    enum : uint32_t {
        DRAW_ALL = 0x1,
        DRAW_PROGRESS = 0x2,
        DRAW_VOLUME = 0x4,
        DRAW_PLAY = 0x8,
        DRAW_LYRICS = 0x10,
        DRAW_TIMED = 0x20,
        DRAW_FOLLOW = 0x40,
    };
    // Touch regions of HitTest.
    enum : int32_t {
        REGION_NONE = 0,
        REGION_LYRICS = 1,
        REGION_VOLUME = 2,
        REGION_PROGRESS = 3,
        REGION_PLAY = 4,
        REGION_FOLLOW = 6,
    };

    // The display's keep-alive is switched off when the screen goes, with or without Close.
    C_lyrics_screen(C_screen* parent, C_display* display);
    ~C_lyrics_screen() override;

    // Creates the screen, makes it current, switches the keep-alive on, lays it out and draws it.
    static void Open(C_player_app& app);
    // All rectangles, the speaker pictures, the lyrics and the album art; a relayout (first false)
    // keeps the follow mode.
    static void Layout(C_player_app& app, C_lyrics_screen& screen, bool first);
    static void Draw(C_player_app& app, C_lyrics_screen& screen, bool frame, uint32_t flags);
    static void ProcessInput(C_player_app& app, C_lyrics_screen& screen, C_input_state* input);
    static int32_t HitTest(const C_lyrics_screen& screen, const C_input_state* input, uint32_t& redraw);
    static void Close(C_player_app& app);
    // The faint album art behind the rows (option 0x1000), tinted for the light or dark view.
    static void UpdateAlbumArt(C_player_app& app, C_lyrics_screen& screen);

    C_smart_ptr<C_menu> menu;
    C_rect info_rect;
    int32_t info_radius = 0, info_border = 0;
    C_rect lyrics_rect;
    int32_t lyrics_radius = 0, lyrics_border = 0;
    C_smart_ptr<C_image> album_art;
    Cstr_w album_art_file;
    C_scroll_bar scroll_bar;
    Cstr_w artist, title;
    C_rect progress_rect;
    int32_t thumb_width = 0;
    C_rect speaker_rect;
    int32_t speaker_size = 0;
    C_rect volume_rect;
    C_rect play_rect, follow_rect, timed_rect;
    int32_t icon_size = 0;
    C_fixed volume_scale = C_fixed(0);
    C_smart_ptr<C_image> speaker[2]; // "repro.pcx" and its opacity "repro_a.pcx"
    int32_t progress_pixel = -1;
    C_hold_state offset_hold[2]; // Up and Down
    C_lyrics lyrics;
    int32_t loaded_position = -1;         // the playlist position the lyrics belong to
    C_fixed scroll_position = C_fixed(0); // row index; its integer part is the highlighted row
    int32_t current_row = -1;
    bool follow = false;
    bool timed = false;      // the loaded lyrics' timed flag
    int32_t user_offset = 0; // ms added to the play position
    int32_t captured_region = 0, pressed_region = 0;
    int32_t pen_y = 0;
    int32_t visible_rows = 1;

private:
    C_smart_ptr<C_display> display_;
};

// Reloads the screen's lyrics from the current entry's lyrics file and resets its scroll state.
void LoadLyrics(C_player_app& app, C_lyrics_screen& screen);
// The delete question's callback: deletes the lyrics file the loader reads and reloads.
void DeleteLyricsCallback(C_application_ui* app);
// The user offset as shown: sign, seconds, tenths and 's' ("+1.5s", "-0.2s").
Cstr_w FormatLyricsOffset(int32_t ms);
// Registers the screen's dispatch entry.
void RegisterLyricsScreen();
