// The player's frame: input to the open screen by its id, the commands that reach the player under a
// screen, the main-screen frame (player tick, sleep timer, time and progress, the main menu, touch
// regions and keys, the end of a track, the redraw), and the layout and drawing dispatch.
#include "app/player_app.h"

#include "app/equalizer_screen.h"
#include "app/lyrics_screen.h"
#include "app/mini_player_screen.h"
#include "app/playlist_screen.h"
#include "app/screen_table.h"
#include "app/sleep_screen.h"
#include "audio/radio/net_stream_player.h"
#include "base/core/int_helpers.h"
#include "ui/draw.h"

namespace {

// A length with all 32 bits set stands for a live stream. Read as milliseconds it would be about
// 49.7 days.
constexpr uint32_t kLiveDuration = 0xFFFFFFFFu;

// A duration the progress bar can seek in: known and not a live stream's.
bool IsSeekableDuration(uint32_t d) {
    return d != 0 && d != kLiveDuration;
}

// The received kilobytes: the count with its low 10 bits cleared, as a size text.
Cstr_w ReceivedKbText(uint32_t bytes) {
    // Clearing the bits rounds down to a multiple of 1024, so 5000 becomes 4096. The text then
    // stays the same within a kilobyte, and MainScreenFrame, which compares texts, has no redraw
    // to ask for until the next one.
    Cstr_w text;
    FormatSize(bytes & ~0x3FFu, text, false, false);
    return text;
}

} // namespace

// A plain unsigned subtraction would wrap to a huge number once the position passes the duration.
// Here 1000 and 400 give 600, while 1000 and 1200 give 0, as does an unknown duration of 0.
uint32_t RemainingMs(uint32_t duration, uint32_t position) {
    return position < duration ? duration - position : 0;
}

// The first press stores its key and time and gives 0; the same key again within kDoublePressMs
// gives the key. A hit leaves the stored time alone, so a third quick press is still measured from
// the first. Repeats from a held key are no second press: they just restart the window.
int32_t DetectDoublePress(C_double_press& detector, const C_input_state* input, uint32_t now_ms) {
    if (!input->key)
        return 0;
    // The unsigned difference stays right when the clock wraps: 5 minus 0xFFFFFFFB is 10.
    if (input->key == detector.key && input->repeat == 0 &&
        now_ms - detector.time <= uint32_t(C_player_app::kDoublePressMs))
        return input->key;
    detector.time = now_ms;
    detector.key = input->key;
    return 0;
}

bool C_player_app::VolumeKeys(const C_input_state* input, bool in_screen) {
    return playback.VolumeKeys(input->key, input->held_keys, input->elapsed, in_screen);
}

uint32_t C_player_app::SeekByHolding(const C_input_state* input) {
    return playback.SeekByHolding(input->held_keys, input->elapsed);
}

// The open screen gets the input first and may close itself or open another, so current_screen is
// read afresh after its handler, while screen_was_open keeps the state from before it.
void C_player_app::ProcessInput(C_input_state* input) {
    const bool screen_was_open = current_screen.Get() != nullptr;
    if (screen_was_open) {
        const int32_t id = current_screen->id;
        if (const C_screen_entry* entry = GetScreenEntry(id); entry && entry->input)
            entry->input(*this, input);
        // The id was copied before the handler ran, so the frame in which a box is answered also
        // ends here, and just_activated stays set for a later frame.
        if (id == SCREEN_MESSAGE_BOX || id == SCREEN_QUESTION_BOX) {
            // Under a box only the player's own work goes on: the sleep timer stands still and a
            // finished track is not followed.
            if (C_audio_player* player = playback.GetPlayer())
                player->Tick(uint32_t(input->elapsed));
            return;
        }
        // The options screen has just closed. The flag equals IsEmpty() when the two disagree:
        // shuffle on without a play order, or off with one left over. Closing the screen without
        // such a change keeps the present order.
        if (id == SCREEN_OPTIONS && !current_screen) {
            const C_playlist& list = playback.playlist;
            const bool shuffle = (settings.options & C_settings::OPT_SHUFFLE) != 0;
            if (list.entries.Count() && shuffle == list.play_order.IsEmpty()) {
                ApplyShuffleOption();
                Redraw(true);
            }
        }
    }
    C_audio_player* player = playback.GetPlayer();
    // Volume and media keys work under a screen too. The mini player and the lyrics are left out,
    // so there a key has an effect only if their own handler gives it one.
    if (current_screen && player && current_screen->id != SCREEN_MINI_PLAYER &&
        current_screen->id != SCREEN_LYRICS) {
        VolumeKeys(input, true);
        bool moved = false;
        switch (input->key) {
        case C_display::KEY_MEDIA_STOP:
            if (player->IsPlaying())
                player->Pause();
            break;
        case C_display::KEY_MEDIA_PLAY:
            if (player->IsPlaying())
                player->Pause();
            else
                player->Resume();
            break;
        case C_display::KEY_MEDIA_NEXT:
            moved = NextTrack(true);
            break;
        case C_display::KEY_MEDIA_PREVIOUS:
            moved = PreviousTrack(true);
            break;
        default:
            break;
        }
        // The main screen is covered now; the bits wait until MainScreenFrame finds it in front
        // again.
        if (moved)
            main_screen.redraw_bits = REDRAW_ALL;
    }
    // The input belonged to the screen that was open at the start, even if it has closed since.
    // Without this the key that closes a screen would act a second time on the main screen. The
    // elapsed time is kept, as the timers below need it.
    if (screen_was_open) {
        input->held_keys = 0;
        input->key = 0;
        input->pen_events = 0;
    }
    MainScreenFrame(input);
    just_activated = false;
}

// The pixels the knob can travel: a bar 200 wide with a knob of 12 leaves 184. A bar that is too
// narrow gives 0, which MainScreenPen tests before it divides by the span.
int32_t C_player_app::ProgressSpan() const {
    const C_main_screen_rects& r = main_screen.rects;
    const int32_t span = r.progress.w - r.knob_width - 4;
    return span > 0 ? span : 0;
}

// Runs under most open screens as well: playback goes on there, while touch, keys and drawing need
// `main`. A return before the end puts off the end-of-track step and the last redraw to a later
// frame.
void C_player_app::MainScreenFrame(C_input_state* input) {
    uint32_t& bits = main_screen.redraw_bits;
    C_audio_player* player = playback.GetPlayer();
    if (player && player->IsPlaying()) {
        // The countdown advances here only during playback, so a pause holds it. When it reports
        // true the frame ends before the player pointer taken above is used again.
        if (playback.SleepCountdown(input->elapsed))
            return;
        player->Tick(uint32_t(input->elapsed));
    }
    // A tick may have ended a stream's player; take it again.
    player = playback.GetPlayer();
    const bool main = active && !current_screen;
    if (player) {
        if (main) {
            // Under an open screen this frame leaves the change flags with the player.
            if (uint32_t flags = player->TakeChangeFlags())
                RefreshTrackInfo(flags);
        }
        if (main && player->IsLiveStream()) {
            // The cast relies on IsLiveStream() being true for no other class than the network
            // stream player.
            Cstr_w kb = ReceivedKbText(static_cast<C_net_stream_player*>(player)->GetBytesReceived());
            if (!(kb == playback.received_kb_text)) {
                playback.received_kb_text = kb;
                bits |= REDRAW_RECEIVED_KB;
            }
        }
        if (main && !player->IsLiveStream()) {
            uint32_t t = player->GetPosition();
            if (settings.options & C_settings::OPT_SHOW_REMAINING_TIME)
                t = RemainingMs(player->GetDuration(), t);
            // Comparing whole seconds keeps the time from being redrawn in each frame: 61000 and
            // 61999 both give 61.
            if (int64_t(t / 1000) != int64_t(main_screen.last_shown_seconds))
                bits |= REDRAW_TIME;
            if (!(bits & REDRAW_PROGRESS)) {
                const uint32_t d = player->GetDuration();
                if (d) {
                    // The preview counts in 1/256 of a millisecond, the position in milliseconds.
                    // At 60000 of 240000 with a span of 184 the knob stands at 46. The product
                    // needs 64 bits: an hour times 1500 pixels already exceeds 32.
                    const uint64_t p = playback.seek_preview >= 0 ? uint64_t(playback.seek_preview / 256)
                                                                  : uint64_t(player->GetPosition());
                    const int32_t knob = int32_t(p * uint64_t(ProgressSpan()) / d);
                    if (knob != playback.progress_knob_position) {
                        playback.progress_knob_position = knob;
                        bits |= REDRAW_PROGRESS;
                        if (player->GetBitrate() != playback.last_bitrate)
                            bits |= REDRAW_BITRATE;
                    }
                }
            }
        }
        bits |= playback.SleepFadeStep(input->elapsed);
    }

    // An open menu takes the input for itself. Each path through this block returns, so the touch
    // regions and keys of the main screen stay out of reach.
    if (main_menu) {
        if (!main)
            return;
        if (input->key || input->pen_events) {
            main_screen.menu_idle_time = 0;
        } else {
            main_screen.menu_idle_time += input->elapsed;
            if (main_screen.menu_idle_time >= kMenuIdleCloseMs) {
                DropMainMenu();
                bits = REDRAW_ALL;
                return;
            }
        }
        // A part painted alone could cover the menu, so any pending bit is widened to the whole
        // screen.
        if (bits) {
            bits = REDRAW_ALL;
            DrawMainScreen(false);
        }
        bool closed = false;
        const int32_t choice = MainMenuInput(input, closed);
        if (closed) {
            bits = REDRAW_ALL;
            // A left key still down as the menu closes would otherwise reach SeekByHolding in the
            // next frame and move the track.
            GetDisplay()->ClearKeyBits(C_display::HELD_LEFT);
        }
        MainMenuCommand(choice);
        // Tested again because the command may have put a submenu in place of the closed menu.
        if (!main_menu)
            DrawMainScreen(true);
        return;
    }

    if (just_activated)
        bits = REDRAW_ALL;
    if (main) {
        bool soft_key_redraw = false;
        SoftKeysInput(input, soft_key_redraw);
        if (soft_key_redraw)
            bits |= REDRAW_SOFT_KEYS;
        // The pen comes before the keys because releasing the play button writes '\r' into
        // input->key, which MainScreenKeys turns into play or pause in this same frame.
        if (input->pen_events && MainScreenPen(input))
            return;
        if (MainScreenKeys(input))
            return;
        const int32_t k = DetectDoublePress(main_screen.double_press, input, GetDisplay()->GetTime());
        bool moved = false;
        if (k == C_display::KEY_LEFT)
            moved = PreviousTrack(true);
        else if (k == C_display::KEY_RIGHT)
            moved = NextTrack(true);
        if (moved)
            bits = REDRAW_ALL;
    }
    // The pen and the keys above can start, stop or change the track, so the old pointer must not
    // be used.
    player = playback.GetPlayer();
    if (player) {
        if (main) {
            if (VolumeKeys(input, false))
                bits |= REDRAW_VOLUME;
            if (!player->IsLiveStream())
                bits |= SeekByHolding(input);
            const C_sound_history_block* block = player->GetHistoryBlock();
            if ((block ? block->GetSerial() : 0u) != main_screen.last_visualiser_serial)
                bits |= REDRAW_VISUALISER;
            bits |= ScrollTitle(input->elapsed);
        }
        // This stands outside the `main` test, so a finished track is followed under an open
        // screen too, except under a box, where ProcessInput has returned already.
        bits |= playback.EndOfTrackStep();
    }
    if (bits && main)
        DrawMainScreen(true);
}

// The first rectangle that holds the pen wins, so the table's order settles overlaps. An element
// without width or height can't be hit. A miss gives REGION_NONE and no bits.
int32_t C_player_app::HitTestMainScreen(const C_input_state* input, uint32_t& pressed_bits) const {
    const C_main_screen_rects& r = main_screen.rects;
    // The touch area is twice as high as the bar and centred on it: a bar at 100 with height 10
    // answers from 95 to 115.
    const C_rect progress(r.progress.x, r.progress.y - r.progress.h / 2, r.progress.w, r.progress.h * 2);
    const C_rect& line = r.track_counter;
    // The counter's area starts a quarter into its line, ends at the sleep button and takes the
    // upper half. If the button lies further left, the width is not positive and the region is
    // skipped.
    const int32_t counter_x = line.x + line.w / 4;
    const C_rect counter(counter_x, line.y, r.sleep.x - counter_x, line.h / 2);
    const struct {
        const C_rect& rect;
        int32_t region;
        uint32_t bits;
    } regions[] = {
        {r.time, REGION_TIME, REDRAW_TIME},
        {r.album_art, REGION_ALBUM_ART, REDRAW_ALL},
        {r.sleep, REGION_SLEEP, REDRAW_ALL},
        {r.lyrics, REGION_LYRICS, REDRAW_ALL},
        {r.shuffle, REGION_SHUFFLE, REDRAW_ALL},
        {r.repeat, REGION_REPEAT, REDRAW_ALL},
        {r.play, REGION_PLAY, REDRAW_PLAY_BUTTON},
        {r.previous, REGION_PREVIOUS, REDRAW_PREVIOUS_BUTTON},
        {r.next, REGION_NEXT, REDRAW_NEXT_BUTTON},
        {r.volume, REGION_VOLUME, REDRAW_VOLUME},
        {r.visualiser, REGION_VISUALISER, REDRAW_ALL},
        {r.minimize, REGION_MINIMIZE, REDRAW_MINIMIZE_BUTTON},
        {progress, REGION_PROGRESS, REDRAW_PROGRESS},
        {counter, REGION_TRACK_COUNTER, REDRAW_ALL},
    };
    for (const auto& g : regions)
        if (g.rect.w > 0 && g.rect.h > 0 && IsPenInRect(input, g.rect)) {
            pressed_bits = g.bits;
            return g.region;
        }
    pressed_bits = 0;
    return REGION_NONE;
}

// Follows one press from down to up. The pressed region is the one where the pen went down;
// region_under_pen equals it while the pen is over it and is 0 once it slides off. A button acts
// only if the pen is lifted over the region it pressed.
bool C_player_app::MainScreenPen(C_input_state* input) {
    uint32_t& bits = main_screen.redraw_bits;
    int32_t& pressed = playback.pressed_region;
    uint32_t hit_bits = 0;
    const int32_t region = HitTestMainScreen(input, hit_bits);
    if ((input->pen_events & C_display::POINTER_DOWN) && region) {
        pressed = main_screen.region_under_pen = region;
        bits |= hit_bits;
        // The added move event sends the press through the branch below at once, so a tap on
        // either bar works without dragging.
        if (region == REGION_VOLUME || region == REGION_PROGRESS)
            input->pen_events |= C_display::POINTER_MOVE;
        if (region == REGION_VOLUME)
            bits = REDRAW_ALL;
    }
    if ((input->pen_events & C_display::POINTER_MOVE) && pressed) {
        const int32_t r = region == pressed ? region : 0;
        if (r != main_screen.region_under_pen) {
            main_screen.region_under_pen = r;
            // On the way back in, hit_bits belongs to the pressed region. On the way out it
            // describes another region or none, so everything is redrawn.
            bits |= r == pressed ? hit_bits : REDRAW_ALL;
        }
        const C_main_screen_rects& rects = main_screen.rects;
        if (pressed == REGION_VOLUME && rects.volume.h > 0) {
            // The level counts upwards from the bottom edge: a bar 100 high that ends at 300 gives
            // 40 for a pen at 260. The clamp holds it at 0 or 100 beyond the ends.
            const int32_t bottom = rects.volume.y + rects.volume.h;
            const int32_t v = Clamp(bottom - input->pen_y, 0, rects.volume.h) * 100 / rects.volume.h;
            if (v != settings.volume) {
                settings.volume = v;
                ApplyVolume();
                playback.volume_display = C_fixed(v);
                playback.volume_display_time = 1000;
                bits |= REDRAW_VOLUME;
            }
        }
        C_audio_player* player = playback.GetPlayer();
        const int32_t span = ProgressSpan();
        // Only a file of known length gets a preview: a length of 0 or a stream's would seek to 0.
        if (pressed == REGION_PROGRESS && player && !player->IsLiveStream() &&
            IsSeekableDuration(player->GetDuration()) && span > 0) {
            // Half the knob is taken off to put its centre under the pen, and the 2 is one side of
            // the 4 pixels ProgressSpan() leaves free. With x at 92 of 184, a track of 240000 ms
            // previews 120000, stored as 30720000.
            const int32_t x = Clamp(input->pen_x - rects.knob_width / 2 - rects.progress.x - 2, 0, span);
            playback.seek_preview = int64_t(uint64_t(x) * player->GetDuration() / uint64_t(span)) * 256;
        }
    }
    if ((input->pen_events & C_display::POINTER_UP) && pressed) {
        const int32_t released = region == pressed ? region : 0;
        if (pressed == REGION_VOLUME)
            bits = REDRAW_ALL;
        // The test is on the pressed region, so the seek happens even if the pen was lifted beside
        // the bar. After -1 the knob follows the playing position again.
        if (pressed == REGION_PROGRESS) {
            C_audio_player* player = playback.GetPlayer();
            if (player && playback.seek_preview >= 0 && !player->IsLiveStream() &&
                IsSeekableDuration(player->GetDuration()))
                player->Seek(uint32_t(playback.seek_preview / 256));
            playback.seek_preview = -1;
            bits = REDRAW_ALL;
        }
        bits |= hit_bits;
        // The press is cleared before ReleaseRegion, so a screen opened there finds none left
        // over.
        pressed = main_screen.region_under_pen = 0;
        if (released)
            return ReleaseRegion(released, input);
    }
    return false;
}

bool C_player_app::ReleaseRegion(int32_t region, C_input_state* input) {
    uint32_t& bits = main_screen.redraw_bits;
    C_audio_player* player = playback.GetPlayer();
    switch (region) {
    case REGION_TIME:
        settings.options ^= C_settings::OPT_SHOW_REMAINING_TIME;
        break;
    case REGION_ALBUM_ART: {
        // GetCurrentEntry() is called only when there is a current entry; an empty list or an
        // index of -1 counts as PLAYER_NONE and leads to ShowAlbumArt().
        const E_player_kind kind = playback.playlist.entries.Count() && playback.playlist.current >= 0
                                       ? GetPlayerKind(playback.playlist.GetCurrentEntry().path)
                                       : PLAYER_NONE;
        if (!pictures.album_art && (kind == PLAYER_MP3 || kind == PLAYER_OGG)) {
            // OpenAlbumArtMenu doesn't reset the idle time as OpenMainMenu does, so time left from
            // an earlier menu would close this one too soon.
            main_screen.menu_idle_time = 0;
            OpenAlbumArtMenu();
        } else {
            ShowAlbumArt();
        }
        break;
    }
    case REGION_SLEEP:
        C_sleep_screen::Open(*this);
        break;
    case REGION_LYRICS:
        if (player) {
            bits = REDRAW_ALL;
            C_lyrics_screen::Open(*this);
        }
        break;
    case REGION_SHUFFLE:
        settings.options ^= C_settings::OPT_SHUFFLE;
        ApplyShuffleOption();
        break;
    case REGION_REPEAT:
        settings.options ^= C_settings::OPT_REPEAT;
        break;
    case REGION_PLAY:
        input->key = '\r';
        break;
    case REGION_PREVIOUS:
        if (PreviousTrack(true))
            bits = REDRAW_ALL;
        return true;
    case REGION_NEXT:
        if (NextTrack(true))
            bits = REDRAW_ALL;
        return true;
    case REGION_VISUALISER:
        C_equalizer_screen::Open(*this);
        break;
    case REGION_MINIMIZE:
        MinimizeMainWindow(*this, true);
        break;
    case REGION_TRACK_COUNTER:
        C_playlist_screen::Open(*this);
        break;
    default: // the volume and the progress bar did their work while the pen moved
        break;
    }
    return false;
}

// Screens are laid out from the top one down through their parents until one reports LAYOUT_STOP
// or has no layout function. The main screen is laid out in any case, and an open main menu is
// dropped instead of being fitted to the new size.
void C_player_app::Relayout(int32_t, int32_t) {
    LayoutSoftKeys();
    for (C_screen* s = current_screen.Get(); s; s = s->parent.Get()) {
        const C_screen_entry* entry = GetScreenEntry(s->id);
        if (!entry || !entry->layout || entry->layout(*this) == LAYOUT_STOP)
            break;
    }
    DropMainMenu();
    LayoutMainScreen();
}

void C_player_app::Redraw(bool full) {
    if (!current_screen) {
        main_screen.redraw_bits = REDRAW_ALL;
        DrawMainScreen(full);
        return;
    }
    const C_screen_entry* entry = GetScreenEntry(current_screen->id);
    // A screen marked draw_always_full is drawn in full even when the caller asks for less.
    if (entry && entry->draw)
        entry->draw(*this, entry->draw_always_full || full);
}
