// C_player_app: the music player's application object. It adds to the UI base the playback control
// (playlist, sound device, player, sleep timer), the main screen's pictures, state and geometry, the
// main popup menu, the web search's engine lists, the service addresses and the temporary folder;
// it dispatches each frame's input and drawing to the open screen and runs the main-screen frame.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/lyrics_engines.h"
#include "app/playback_control.h"
#include "app/redraw_bits.h"
#include "app/services.h"
#include "base/core/fixed.h"
#include "base/core/rect.h"
#include "base/core/str.h"
#include "base/core/unknown.h"
#include "base/core/vector.h"
#include "ui/application_ui.h"
#include "ui/image/image.h"
#include "ui/menu.h"

// Touch regions of the main screen (HitTestMainScreen); 0 is none.
enum E_main_region : int32_t {
    REGION_NONE = 0,
    REGION_TIME = 1,
    REGION_ALBUM_ART = 2,
    REGION_VISUALISER = 3,
    REGION_VOLUME = 4,
    REGION_PROGRESS = 5,
    REGION_SLEEP = 6,
    REGION_LYRICS = 7,
    REGION_SHUFFLE = 8,
    REGION_REPEAT = 9,
    REGION_PLAY = 10,
    REGION_PREVIOUS = 11,
    REGION_NEXT = 12,
    REGION_TRACK_COUNTER = 13,
    REGION_MINIMIZE = 14,
};

// The box a progress bar's frame is drawn as: the colour around it, its corner radius and border width.
struct C_bar_frame {
    uint32_t outside;
    int32_t radius, border;
};

// The widget rectangles of the main screen, set by its layout.
struct C_main_screen_rects {
    C_rect time, album_art, sleep, lyrics, shuffle, repeat, play, previous, next, volume, visualiser,
        minimize, progress, track_counter;
    int32_t knob_width = 0; // the progress knob
    // Drawn only: the panel, the wedge's box with the speaker, the volume number's box, the lines.
    C_rect panel, speaker, volume_box, volume_number, station_icon, stream_state, label_line, artist_line,
        title_label, title_line, bottom_line;
    int32_t panel_radius = 1, panel_border = 1;
    C_fixed wedge_slope = C_fixed(0);
};

// The last key and when it came, for double presses.
struct C_double_press {
    uint32_t time = 0;
    int32_t key = 0;
};

// The main screen's state between frames.
struct C_main_screen_state {
    int32_t eq_preset_under_pen = -1; // in the presets menu
    int32_t menu_idle_time = 0;       // ms without input while the main menu is open
    uint32_t chosen_menu_tag = 0;     // the tag of the menu that the last choice closed
    int32_t last_shown_seconds = -1;
    uint32_t redraw_bits = REDRAW_ALL;
    C_main_screen_rects rects;
    uint32_t last_visualiser_serial = 0;
    int32_t region_under_pen = 0; // the pressed region while the pen is on it, else 0
    bool big_buttons = false;
    C_double_press double_press;
    // Paths whose tags the next-track line read this run: each is read once, never stored.
    std::set<std::u16string> next_tags_read;
    // The rectangles drawn by the last DrawMainScreen, for a partial present.
    std::vector<C_rect> drawn;
};

// The main screen's pictures.
struct C_main_screen_pictures {
    C_smart_ptr<C_image> play_icons[2]; // "play_icons.png" and its opacity picture
    C_smart_ptr<C_image> default_art;   // "logo_mini.pcx"
    C_smart_ptr<C_image> album_art;
    C_smart_ptr<C_image> station_icon;
    C_smart_ptr<C_image> speaker[2]; // "repro.pcx", "repro_a.pcx"
};

// The web search's engine lists.
struct C_search_engines {
    C_vector<C_cover_engine> covers;
    C_lyrics_engines lyrics;
};

// The time left of a track: duration - position, never below 0.
uint32_t RemainingMs(uint32_t duration, uint32_t position);

// The key code when it repeats the stored key within 300 ms as a fresh press (the stored pair then
// stays, so a third press counts again); otherwise stores (now, key) and gives 0. Code 0 gives 0
// and stores nothing.
int32_t DetectDoublePress(C_double_press& detector, const C_input_state* input, uint32_t now_ms);

class C_player_app : public C_application_ui, public C_playback_owner {
public:
    static constexpr int32_t kDoublePressMs = 300;
    static constexpr int32_t kMenuIdleCloseMs = 30000;

    // The connection manager serves the connection and its destinations; null is the system's.
    explicit C_player_app(platform::C_connection_manager* manager = nullptr);
    // Saves the list and its position, deletes the temporary folder, releases the player before the
    // sound device, then the base saves the settings.
    ~C_player_app() override;

    // C_application.
    int32_t GetFrameRate() override { return 30; }
    bool TickWhenInactive() override { return true; }
    void OnActivate(bool active) override;
    void Init(bool has_argument, C_host* host) override;
    void OpenFile(const char16_t* path) override;
    std::string DumpState() override;

    // C_application_ui.
    void Relayout(int32_t height, int32_t width) override;
    void Redraw(bool full) override;
    C_zip_archive* OpenDataArchive() override;
    void ProcessInput(C_input_state* input) override;
    // The play icons at the new normal font's line height, and the title measured again.
    void OnFontsChanged(C_zip_archive* archive) override;

    // C_net_environment: nothing once the folder is forgotten.
    Cstr_w GetTempFolder() const override { return temp_folder ? Cstr_w(temp_folder) : Cstr_w(); }
    // After an installer was handed to the shell: the folder (and the installer in it) stays.
    void ForgetTempFolder() { temp_folder = nullptr; }
    // "play_icons.png" and its opacity picture, at most the normal font's line height high.
    void LoadPlayIcons(C_zip_archive* archive);

    // C_playback_owner.
    C_settings& GetSettings() override { return settings; }
    C_net_environment* GetNetEnvironment() override { return this; }
    C_host* GetHost() override { return host_; }
    void LoadAlbumArt() override;
    void LoadStationIcon() override;
    void DropAlbumArt() override;
    void DropStationIcon() override;
    void BuildTitleLine() override;
    void LayoutMainScreen() override;

    // Playback, forwarded to the playback control.
    bool OpenCurrentTrack(bool play) { return playback.OpenCurrentTrack(play); }
    void ApplyVolume() { playback.ApplyVolume(); }
    void Stop() { playback.Stop(); }
    bool NextTrack(bool play) { return playback.NextTrack(play); }
    bool PreviousTrack(bool restart_allowed) { return playback.PreviousTrack(restart_allowed); }
    bool PlayCurrent() { return playback.PlayCurrent(); }
    void StartPlayback() { playback.StartPlayback(); }
    void ApplyShuffleOption() { playback.ApplyShuffleOption(); }
    bool VolumeKeys(const C_input_state* input, bool in_screen);
    uint32_t SeekByHolding(const C_input_state* input);

    // The frame of the main screen, also when a screen other than a box is open.
    void MainScreenFrame(C_input_state* input);
    // The region under the pen (0 none) and the redraw bits that show it pressed.
    int32_t HitTestMainScreen(const C_input_state* input, uint32_t& pressed_bits) const;

    // The main screen (drawing, layout, title line, keys and menu). Drawing clears the redraw bits;
    // present: show the drawn rectangles at once, else a present at the end of the frame.
    void DrawMainScreen(bool present);
    void RefreshTrackInfo(uint32_t change_flags);
    // The title line's scrolling step; answers redraw bits.
    uint32_t ScrollTitle(int32_t elapsed);
    // The main screen's key code step; true when the frame ends there.
    bool MainScreenKeys(C_input_state* input);
    // The open main menu's input: its choice (0 none) and whether the menu closed itself.
    int32_t MainMenuInput(C_input_state* input, bool& closed);
    // Acts on a choice of the main menu (-1 or 0: none this frame, the preset preview follows the pen).
    void MainMenuCommand(int32_t choice);
    // The action of a command id; the tag tells the menus with shared ids apart.
    void RunMainCommand(int32_t id, uint32_t tag);
    // Closes the main menu; a preset preview gives way to the stored levels.
    void DropMainMenu();
    void OpenMainMenu();
    void OpenAlbumArtMenu();
    bool ShowAlbumArt();
    // The album art's file: false when there is none. offset null: the embedded picture is not
    // looked for; without_test: the first candidate is given without opening it.
    bool FindAlbumArtFile(Cstr_w& path, uint32_t* offset, bool without_test);
    // Deletes the art file of its own shown for the current track (the question's callback).
    void DeleteAlbumArt();
    bool IsMp3OrOgg();
    bool HasLyricsSupport();
    bool GetLyricsFileName(Cstr_w& path);
    void ShowFileInfo(const Cstr_w& path, C_track_info* info);
    void ChooseFolderToAdd();
    // Clears the list and fills it with the chosen folders' tracks, breadth-first; starts playing.
    bool AddFolderToPlaylist(const Cstr_w* chosen, const C_vector<Cstr_w>& chosen_list);
    // A command of the main screen by its id (menu ids, plus the toggles and play or pause).
    void PlayOrPause();
    void ToggleShuffle();
    void ToggleRepeat();
    void ExitQuestion();

    // Drawing shared with other screens.
    using C_application_ui::DrawProgressBar;
    void DrawTitleBar(const char16_t* text);
    void DrawBottomBar();
    // frame_box: where the frame sits (the main screen's panel when null).
    void DrawProgressBar(const C_rect& rect, int32_t knob_width, bool frame, bool knob, int64_t position_ms,
                         bool pressed, const C_bar_frame* frame_box = nullptr);
    void DrawVolumeWedge(const C_rect& rect, C_fixed slope, uint32_t colour);
    void DrawVisualiser(const C_rect& rect, uint32_t colour, uint32_t& serial);
    // One pixel of the colour written straight into the back buffer, inside the clip rectangle.
    void PutPixel(int32_t x, int32_t y, uint32_t argb);

    // Fields, after those of the UI base.
    const char16_t* temp_folder = u"Melodeck\\tmp\\"; // relative to the program folder; null forgotten
    bool just_activated = false;
    int32_t selected_eq_band = 4;
    C_playback_control playback{*this}; // the playlist, the sound device, the player, the sleep timer
    C_main_screen_pictures pictures;
    C_smart_ptr<C_menu> main_menu;
    C_main_screen_state main_screen;
    C_search_engines engines;
    C_service_settings services;

protected:
    // Creates the display and loads the skin; tests give a headless display instead.
    virtual bool MakeDisplayAndSkin(C_zip_archive* archive) { return InitDisplayAndSkin(archive); }

private:
    // The pen step of the main screen; true when the frame ends there.
    bool MainScreenPen(C_input_state* input);
    // What a release on its own pressed region does; true when the frame ends there.
    bool ReleaseRegion(int32_t region, C_input_state* input);
    // The progress bar's span of knob positions (bar width - knob width - 4), at least 0.
    int32_t ProgressSpan() const;
    void DeleteTempFolder();
};

// "%:#02%" of seconds / 60 and seconds % 60.
void FormatMinSec(uint32_t seconds, Cstr_w& out);
// Each of " * / : < > ? \ | becomes '_'.
void SanitizeFileName(Cstr_w& name);
// The main screen's time: the seconds ("#02%") and the minutes ("%:", with '-' for the time left).
void FormatMainTime(uint32_t ms, bool remaining, Cstr_w& minutes, Cstr_w& seconds);
// The unlit rows from the top of a volume wedge of that height.
int32_t WedgeUnlitRows(int32_t volume, int32_t height);
// Whether the sleep icon shows: always with -1 or above 19999 ms, else blinking by 1024 ms.
bool SleepIconShown(int32_t sleep_time);
// The text of a stream state (with the reconnect delay in ms for state 9); empty for others.
Cstr_w StreamStateText(const C_application_ui& app, uint32_t state, int32_t reconnect_delay_ms);
// The question's yes: the program ends.
void ExitQuestionCallback(C_application_ui* app);
// The command of a key on the main screen (0 none); menu ids, or one of E_main_key_command.
enum E_main_key_command : int32_t {
    KEYCMD_OPEN_MENU = -1,
    KEYCMD_EXIT_QUESTION = -2,
    KEYCMD_PLAY_PAUSE = -3,
    KEYCMD_LYRICS = -4,
    KEYCMD_ALBUM_ART = -5,
    KEYCMD_PREVIOUS = -6,
    KEYCMD_NEXT = -7,
    KEYCMD_SHUFFLE = -8,
    KEYCMD_REPEAT = -9,
    KEYCMD_PAUSE = -10,
    KEYCMD_DELETE_WITH_FILE = -11,
};
int32_t MainKeyCommand(int32_t key, uint32_t held_keys);

// The background option opens the mini player unless the download screen, the web search or a box is
// open.
bool OpensMiniPlayerInBackground(const C_screen* screen, uint32_t options);
