// C_playback_control: the player's transport over the playlist: opening the current entry in a
// player, next and previous with repeat and shuffle, the volume curve and sleep fade, held volume
// and seek buttons, and what happens when a track ends. HoldRepeatSteps, the accelerating repeat
// of held controls.
#pragma once

#include <cstdint>

#include "app/playlist.h"
#include "app/redraw_bits.h"
#include "audio/player/audio_player.h"
#include "base/core/fixed.h"
#include "base/core/str.h"
#include "base/core/unknown.h"
#include "base/display/display.h"
#include "base/shell/application.h"
#include "base/sound/sound_device.h"
#include "net/connection/net_environment.h"
#include "ui/settings.h"

// What playback needs of the application.
class C_playback_owner {
public:
    virtual C_settings& GetSettings() = 0;
    virtual C_net_environment* GetNetEnvironment() = 0;
    virtual C_host* GetHost() = 0;
    // The main screen's pictures and title line.
    virtual void LoadAlbumArt() = 0;
    virtual void LoadStationIcon() = 0;
    virtual void DropAlbumArt() = 0;
    virtual void DropStationIcon() = 0;
    virtual void BuildTitleLine() = 0;
    virtual void LayoutMainScreen() = 0;

protected:
    ~C_playback_owner() = default;
};

// The players an entry can open in.
enum E_player_kind : int {
    PLAYER_NONE = -1,
    PLAYER_RADIO = 0,
    PLAYER_OGG = 1,
    PLAYER_MP3 = 2,
    PLAYER_MODULE = 3,
};

// "http://" gives the radio player; else the lower-cased extension "ogg", "mp3", "mod", "s3m", "xm"
// or "it"; anything else PLAYER_NONE.
E_player_kind GetPlayerKind(const Cstr_w& path);

// Makes a new player (reference count 1) of a kind; null when it cannot be made.
using T_player_factory = C_audio_player* (*)(E_player_kind kind, C_sound_device* device,
                                             C_net_environment* environment);
// Tests replace the factory of the real players; null restores it.
void SetPlayerFactory(T_player_factory factory);

// The volume commands: held-key bits beside the display's, and key codes.
enum : uint32_t {
    HELD_VOLUME_UP = 0x1000000,
    HELD_VOLUME_DOWN = 0x2000000,
};
enum : int32_t {
    KEY_VOLUME_UP = 133,
    KEY_VOLUME_DOWN = 134,
};


class C_playback_control {
public:
    // The volume curve: one 16.16 gain per 4 volume steps.
    static const int32_t kVolumeCurve[26];
    // The last 20 s of the sleep timer fade the volume out.
    static constexpr int32_t kSleepFadeMs = 20000;
    // The pressed region of the progress knob while it is dragged.
    static constexpr int32_t kRegionProgressKnob = 5;

    explicit C_playback_control(C_playback_owner& owner) : owner_(owner) {}
    // Releases the player, then the sound device.
    ~C_playback_control();
    C_playback_control(const C_playback_control&) = delete;
    C_playback_control& operator=(const C_playback_control&) = delete;

    // A device to use instead of making one at the first open (tests).
    void SetSoundDevice(C_sound_device* device) { sound_device = device; }

    bool OpenCurrentTrack(bool play);
    void ApplyVolume();
    void Stop();
    bool NextTrack(bool play);
    bool PreviousTrack(bool restart_allowed);
    bool PlayCurrent();
    void StartPlayback();
    void ApplyShuffleOption();
    // A queued key code and the held-key bits of this frame; true when the volume must be redrawn.
    bool VolumeKeys(int32_t key, uint32_t held_keys, int32_t elapsed, bool in_screen);
    // The held seek buttons of this frame; answers redraw bits.
    uint32_t SeekByHolding(uint32_t held_keys, int32_t elapsed);
    // The sleep timer's count down while a player plays; true when it ran out and the program exits
    // (nothing else happens in that frame).
    bool SleepCountdown(int32_t elapsed);
    // The fade over the timer's last 20 s, about once a second; answers redraw bits.
    uint32_t SleepFadeStep(int32_t elapsed);
    // When the open player has finished: the next entry, the list's end or the sleep timer's exit;
    // answers redraw bits.
    uint32_t EndOfTrackStep();

    C_audio_player* GetPlayer() const { return player.Get(); }

    C_playlist playlist;
    C_smart_ptr<C_sound_device> sound_device;
    C_smart_ptr<C_audio_player> player;
    C_fixed volume_display = C_fixed(0); // the volume as shown, with a fraction while held
    int32_t volume_display_time = 0;     // ms left to show the volume number
    int32_t volume_hold_speed = 0;
    int32_t seek_hold_speed = 0;
    int64_t seek_preview = -1; // ms x 256 while a seek button is held or the knob dragged
    int32_t progress_knob_position = -1;
    int32_t pressed_region = 0; // the main screen's pressed touch region
    Cstr_w title_text;
    int32_t title_scroll_width = 0;
    int32_t title_scroll_position = 0;
    int32_t sleep_time = 0; // ms; 0 off, -1 stop at the end of the list
    int32_t last_bitrate = 0;
    Cstr_w received_kb_text;

private:
    C_settings& Settings() { return owner_.GetSettings(); }
    bool HasOption(uint32_t bit) { return (Settings().options & bit) != 0; }

    C_playback_owner& owner_;
    // The play position whose entry the player holds; -1 none.
    int32_t opened_position_ = -1;
};

// The accelerating repeat of a held control.
struct C_hold_state {
    int32_t speed = 0;
    int32_t ms_remainder = 0;
    int32_t acceleration_remainder = 0;
};
// The steps due this frame: start speed per second at first, faster by the acceleration per second
// each second, up to the maximum.
int32_t HoldRepeatSteps(C_hold_state& state, bool held, int32_t elapsed, int32_t start_speed,
                        int32_t maximum_speed, int32_t acceleration);
