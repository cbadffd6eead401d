// Playback control: players by entry, next and previous, volume curve, held buttons, track ends.
#include "app/playback_control.h"

#include "audio/module/module_player.h"
#include "audio/mp3/mp3_player.h"
#include "audio/ogg/ogg_player.h"
#include "audio/radio/net_stream_player.h"
#include "base/file/file.h"

#include <string>

// Turns playlist entries into playing audio and keeps volume, seeking and the sleep timer in step
// with the open player. Playback goes through OpenCurrentTrack, which picks a player by path,
// gives it the shared sound device, and sets equalizer and volume before opening. NextTrack,
// PreviousTrack and PlayCurrent move the play position, call Stop and then open, skipping entries
// that fail. The per-frame methods take the elapsed milliseconds and report what must be redrawn.
// SleepCountdown has to run before SleepFadeStep in a frame, because the fade compares the reduced
// time with the time before it.
const int32_t C_playback_control::kVolumeCurve[26] = {
    0,     1044,  2127,  3253,  4425,  5648,  6926,  8264,  9668,  11145, 12702, 14350, 16099,
    18866, 19957, 22102, 24421, 26946, 29718, 32789, 36231, 40148, 44691, 50100, 56784, 65536,
};

namespace {

C_audio_player* CreateRealPlayer(E_player_kind kind, C_sound_device* device, C_net_environment* environment) {
    switch (kind) {
    case PLAYER_RADIO:
        return CreateRadioPlayer(device, environment);
    case PLAYER_OGG:
        return CreateOggPlayer(device);
    case PLAYER_MP3:
        return CreateMp3Player(device);
    case PLAYER_MODULE:
        return CreateModulePlayer(device);
    default:
        return nullptr;
    }
}

// Shared by all playback controls. A change takes effect at the next OpenCurrentTrack; a player
// that is already open stays as it is.
T_player_factory g_player_factory = CreateRealPlayer;

// The stream player's lyrics file in the temporary folder.
constexpr char16_t kRadioLyricsName[] = u"net_radio.lrc";

} // namespace

E_player_kind GetPlayerKind(const Cstr_w& path) {
    // The URL test comes before the extension, so a stream address ending in ".mp3" still gets the
    // radio player.
    if (IsUrl(path.Text()))
        return PLAYER_RADIO;
    Cstr_c ext = GetLowerExtension(path);
    if (ext.EqualsText("ogg"))
        return PLAYER_OGG;
    if (ext.EqualsText("mp3"))
        return PLAYER_MP3;
    if (ext.EqualsText("mod") || ext.EqualsText("s3m") || ext.EqualsText("xm") || ext.EqualsText("it"))
        return PLAYER_MODULE;
    return PLAYER_NONE;
}

void SetPlayerFactory(T_player_factory factory) {
    g_player_factory = factory ? factory : CreateRealPlayer;
}

C_playback_control::~C_playback_control() {
    // The player was created on the device, so it is let go while the device still exists.
    player = nullptr;
    sound_device = nullptr;
}

bool C_playback_control::OpenCurrentTrack(bool play) {
    // The device is made once and kept across tracks; only the player is replaced.
    if (!sound_device.Get()) {
        C_sound_device* device = CreateSoundDevice(44100, 2, SOUND_DEVICE_WRITERS_OWN_BUFFER);
        sound_device = device;
        // The smart pointer holds its own reference by now, so the one from creation is given
        // back. The player below is handled the same way.
        device->Release();
    }
    owner_.DropAlbumArt();
    int32_t index = playlist.GetCurrentEntryIndex();
    if (index < 0)
        return false;
    const Cstr_w path = playlist.entries[index].path;
    E_player_kind kind = GetPlayerKind(path);
    if (kind == PLAYER_NONE) {
        // The screens that open entries do not stop first; the old player must not play on.
        Stop();
        return false;
    }
    C_audio_player* created = g_player_factory(kind, sound_device.Get(), owner_.GetNetEnvironment());
    player = created;
    if (created)
        created->Release();
    if (!player.Get())
        return false;
    // A new player knows nothing of the user's settings, so equalizer and volume are set before
    // any sound can start.
    for (int band = 0; band < C_settings::kNumEqBands; band++)
        player->SetEqualizerBand(band, Settings().eq_levels[band]);
    ApplyVolume();
    if (!player->Open(path)) {
        player = nullptr;
        return false;
    }
    // Recorded only after a successful open; PlayCurrent uses it to tell whether the wanted entry
    // or a later one was opened.
    opened_position_ = playlist.current;
    owner_.LoadAlbumArt();
    owner_.LoadStationIcon();
    last_bitrate = 0;
    received_kb_text.Clear();
    owner_.BuildTitleLine();
    if (play)
        player->Play();
    return true;
}

void C_playback_control::ApplyVolume() {
    int32_t v = Settings().volume;
    if (v < 0 || v > 100 || !sound_device.Get() || !player.Get())
        return;
    uint32_t n = sound_device->GetVolumeSteps();
    C_fixed fade = C_fixed(1);
    // Runs from 1 down to 0 over the last 20 s: 20000 >> 8 is 78, giving 1, and 10000 >> 8 is 39,
    // giving one half. Below 256 ms the fade is 0.
    if (sleep_time > 0 && sleep_time < kSleepFadeMs)
        fade = C_fixed(sleep_time >> 8) / C_fixed(78);
    int32_t g = kVolumeCurve[v / 4];
    // Interpolates between two table entries. Volume 50 gives index 12 and r = 2, so (2 * 16099 +
    // 2 * 18866) / 4 = 17482. At volume 100 r is 0, so the entry past the table's end is not read.
    if (int32_t r = v % 4)
        g = ((4 - r) * kVolumeCurve[v / 4] + r * kVolumeCurve[v / 4 + 1]) / 4;
    // With this many steps the device carries the whole curve, and the player's gain is left for
    // the fade alone.
    if (n >= 256) {
        uint64_t level = (uint64_t(n) * uint64_t(g)) >> 16;
        sound_device->SetVolumeLevel(uint32_t(level < n ? level : n));
        player->SetGain(fade);
        return;
    }
    // Few device steps: the first step at or above the gain, the player makes up the rest.
    int32_t step = n ? int32_t(0x10000 / n) : 0x10000;
    uint32_t i = 0;
    while (i < n && int32_t(i) * step < g)
        i++;
    sound_device->SetVolumeLevel(i > 1 ? i : 1);
    // With 31 steps a step is 2114. For a gain of 17482 the loop stops at i = 9 (19026), and the
    // player scales by 17482 / 19026, about 0.92. At volume 0 the device stays at level 1 and the
    // player's gain of 0 makes the silence.
    C_fixed gain = i > 0 ? C_fixed::FromRaw(g) / C_fixed::FromRaw(int32_t(i) * step) : C_fixed(0);
    player->SetGain(gain * fade);
}

void C_playback_control::Stop() {
    if (player.Get() && player->IsLiveStream()) {
        // Only the stream's own file in the temporary folder; never a name built from the list,
        // which may have been replaced meanwhile and would name a user's lyrics.
        Cstr_w folder = owner_.GetNetEnvironment() ? owner_.GetNetEnvironment()->GetTempFolder() : Cstr_w();
        if (folder.Length()) {
            std::u16string name(folder.Text(), folder.Length());
            if (name.back() != u'\\')
                name += u'\\';
            DeleteFileOrValue(Cstr_w((name + kRadioLyricsName).c_str()));
        }
    }
    player = nullptr;
    opened_position_ = -1;
    seek_preview = -1;
    progress_knob_position = -1;
    title_text.Clear();
    title_scroll_width = 0;
    title_scroll_position = 0;
    owner_.DropAlbumArt();
    owner_.DropStationIcon();
}

bool C_playback_control::NextTrack(bool play) {
    int32_t count = playlist.entries.Count();
    int32_t cur = playlist.current;
    for (;;) {
        if (cur >= count - 1) {
            // These returns come before Stop, so asking for the next track at the end of the list
            // leaves the current player running.
            if (count == 0 || cur == count)
                return false;
            if (!HasOption(C_settings::OPT_REPEAT))
                return false;
            if (HasOption(C_settings::OPT_SHUFFLE))
                playlist.Shuffle();
            // The increment below turns this into position 0. The wrap can happen only on the
            // first pass, since a failure on the last entry returns, so a list of unplayable
            // entries cannot loop forever.
            cur = -1;
        }
        Stop();
        playlist.current = ++cur;
        if (OpenCurrentTrack(play))
            return true;
        if (cur >= count - 1)
            return false;
    }
}

bool C_playback_control::PreviousTrack(bool restart_allowed) {
    for (;;) {
        // More than 2 s into a track, going back means its start; earlier than that, the previous
        // entry.
        if (restart_allowed && player.Get() && !player->IsLiveStream() && player->GetPosition() > 2000) {
            // A paused player ignores seeks: play first.
            player->Play();
            player->Seek(0);
            return true;
        }
        if (playlist.current <= 0)
            return false;
        Stop();
        playlist.current--;
        if (OpenCurrentTrack(true))
            return true;
        restart_allowed = true;
    }
}

bool C_playback_control::PlayCurrent() {
    Stop();
    int32_t wanted = playlist.current < 0 ? 0 : playlist.current;
    // NextTrack advances before it opens, so stepping back one makes it land on the current entry:
    // 3 becomes 2, then 3 again.
    if (playlist.current > -1)
        playlist.current--;
    if (!NextTrack(true))
        return false;
    if (playlist.saved_position != -1) {
        // Only on the entry it was saved for: a skipped missing file must not pass it on.
        if (opened_position_ == wanted)
            player->Seek(uint32_t(playlist.saved_position));
        playlist.saved_position = -1;
    }
    return true;
}

void C_playback_control::StartPlayback() {
    volume_display = C_fixed(Settings().volume);
    owner_.LayoutMainScreen();
    if (!HasOption(C_settings::OPT_START_WITHOUT_PLAYING)) {
        PlayCurrent();
        return;
    }
    if (playlist.current > -1)
        playlist.current--;
    // Nothing is played here, so the saved position is dropped and a later PlayCurrent will not
    // jump to it.
    playlist.saved_position = -1;
    NextTrack(false);
}

void C_playback_control::ApplyShuffleOption() {
    if (HasOption(C_settings::OPT_SHUFFLE)) {
        playlist.Shuffle();
        int32_t cur = playlist.current;
        if (cur < 0 || cur >= playlist.entries.Count())
            return;
        // Keeps the current track in place after shuffling. With current 2 and order {2, 0, 3, 1},
        // entry 2 is found in slot 0 and swapped to give {3, 0, 2, 1}, so position 2 still means
        // entry 2. This relies on current being an entry index, as it is while no order is in use.
        int32_t slot = playlist.FindOrderPosition(cur);
        if (slot >= 0) {
            uint32_t held = playlist.play_order[cur];
            playlist.play_order[cur] = playlist.play_order[slot];
            playlist.play_order[slot] = held;
        }
        return;
    }
    if (playlist.current != -1)
        playlist.current = playlist.GetCurrentEntryIndex();
    playlist.play_order.Resize(0);
}

bool C_playback_control::VolumeKeys(int32_t key, uint32_t held_keys, int32_t elapsed, bool in_screen) {
    C_settings& s = Settings();
    bool result = false;
    auto changed = [&] {
        ApplyVolume();
        volume_display = C_fixed(s.volume);
        volume_display_time = 1000;
        result = true;
    };
    if (key == KEY_VOLUME_UP && s.volume < 100) {
        s.volume = s.volume + 2 < 100 ? s.volume + 2 : 100;
        changed();
    } else if (key == KEY_VOLUME_DOWN && s.volume > 0) {
        s.volume = s.volume - 2 > 0 ? s.volume - 2 : 0;
        changed();
    }
    uint32_t up = HELD_VOLUME_UP | (in_screen ? 0 : uint32_t(C_display::HELD_UP));
    uint32_t down = HELD_VOLUME_DOWN | (in_screen ? 0 : uint32_t(C_display::HELD_DOWN));
    if (held_keys & (up | down)) {
        // The step is in 1/65536 of a percent. At first 660 per ms moves about 10 percent a
        // second; after some 2.6 s of holding the added speed reaches its cap of 13200.
        C_fixed step = C_fixed::FromRaw(elapsed * (volume_hold_speed + 660));
        if (held_keys & up) {
            volume_display = volume_display + step;
            if (volume_display > C_fixed(100))
                volume_display = C_fixed(100);
        } else {
            volume_display = volume_display - step;
            if (volume_display < C_fixed(0))
                volume_display = C_fixed(0);
        }
        volume_hold_speed = volume_hold_speed + elapsed * 5 < 13200 ? volume_hold_speed + elapsed * 5 : 13200;
        // The setting takes the whole part only. The fraction stays in volume_display, so frames
        // that move less than one percent still add up.
        s.volume = volume_display.Raw() >> 16;
        volume_display_time = 1000;
        ApplyVolume();
        return true;
    }
    volume_hold_speed = 0;
    if (volume_display_time > 0) {
        volume_display_time -= elapsed;
        // Answers true once when the time runs out, so that the number is taken off the screen.
        if (volume_display_time <= 0) {
            volume_display_time = 0;
            return true;
        }
    }
    return result;
}

uint32_t C_playback_control::SeekByHolding(uint32_t held_keys, int32_t elapsed) {
    // A knob drag also uses seek_preview; going on would take the unheld buttons for a release and
    // seek in the middle of the drag.
    if (pressed_region == kRegionProgressKnob)
        return 0;
    // Nothing to seek in: no player, a stream, or a track of unknown length (it would go to 0).
    if (!player.Get() || player->IsLiveStream() || player->GetDuration() == 0)
        return 0;
    if (held_keys & (C_display::HELD_LEFT | C_display::HELD_RIGHT)) {
        if (seek_preview == -1)
            seek_preview = int64_t(player->GetPosition()) * 256;
        // In 1/256 ms: 500 per ms is about twice normal speed, rising to nearly 200 times. The
        // 64-bit type matters, as milliseconds times 256 would overflow 32 bits after about 2.3
        // hours.
        int64_t step = int64_t(seek_hold_speed + 500) * elapsed;
        if (held_keys & C_display::HELD_RIGHT) {
            int64_t end = int64_t(player->GetDuration()) * 256;
            seek_preview = seek_preview + step < end ? seek_preview + step : end;
        } else {
            seek_preview = seek_preview - step > 0 ? seek_preview - step : 0;
        }
        seek_hold_speed = seek_hold_speed + elapsed * 30 < 50000 ? seek_hold_speed + elapsed * 30 : 50000;
        return REDRAW_PROGRESS_AND_TIME;
    }
    // From here on no button is held. A preview still set means one was just released, and only
    // now does the player really seek.
    if (seek_preview == -1)
        return 0;
    uint32_t result = 0;
    // Resumed before the seek, because a paused player ignores seeks.
    if (!player->IsPlaying()) {
        player->Resume();
        result = REDRAW_PLAY_BUTTON;
    }
    player->Seek(uint32_t(seek_preview / 256));
    seek_hold_speed = 0;
    seek_preview = -1;
    return result;
}

bool C_playback_control::SleepCountdown(int32_t elapsed) {
    // The -1 for stopping at the list's end is also excluded here; EndOfTrackStep deals with it.
    if (!player.Get() || !player->IsPlaying() || sleep_time <= 0)
        return false;
    sleep_time -= elapsed;
    if (sleep_time > 0)
        return false;
    owner_.GetHost()->RequestExit();
    return true;
}

uint32_t C_playback_control::SleepFadeStep(int32_t elapsed) {
    if (!player.Get() || !player->IsPlaying() || sleep_time <= 0 || sleep_time >= kSleepFadeMs)
        return 0;
    // The sum is the time before this frame's countdown, so volume is reapplied only when a 1024
    // ms boundary is crossed: 10250 to 10234 goes from 10 to 9.
    if (sleep_time / 1024 == (sleep_time + elapsed) / 1024)
        return 0;
    ApplyVolume();
    return REDRAW_SLEEP_INDICATOR;
}

uint32_t C_playback_control::EndOfTrackStep() {
    if (!player.Get() || !player->IsFinished())
        return 0;
    // Checked before NextTrack, which with repeat on would wrap round and keep playing.
    if (sleep_time == -1 && playlist.current >= playlist.entries.Count() - 1) {
        Stop();
        owner_.GetHost()->RequestExit();
        return 0;
    }
    if (!NextTrack(true)) {
        if (HasOption(C_settings::OPT_REPEAT)) {
            if (HasOption(C_settings::OPT_SHUFFLE))
                playlist.Shuffle();
            PlayCurrent();
        } else {
            Stop();
        }
    }
    return REDRAW_ALL;
}

int32_t HoldRepeatSteps(C_hold_state& state, bool held, int32_t elapsed, int32_t start_speed,
                        int32_t maximum_speed, int32_t acceleration) {
    if (!held) {
        state = C_hold_state();
        return 0;
    }
    // Counts in thousandths of a step and carries the rest over, so short frames are not lost. At
    // 10 steps a second a 16 ms frame adds 160; the seventh reaches 1120, giving one step and
    // leaving 120.
    int32_t total = state.ms_remainder + elapsed * (start_speed + state.speed);
    int32_t steps = total / 1000;
    state.ms_remainder = total - steps * 1000;
    int32_t a = state.acceleration_remainder + elapsed * acceleration;
    // The cap applies to the speed gained, which is added to start_speed, so the fastest rate is
    // the sum of both.
    state.speed = state.speed + a / 1000 < maximum_speed ? state.speed + a / 1000 : maximum_speed;
    state.acceleration_remainder = a - (a / 1000) * 1000;
    return steps;
}
