// The main menu with its submenus, the key map of the main screen, and the commands behind both:
// play or pause, the toggles, the exit question, the file information box and adding a folder.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "app/about_screen.h"
#include "app/colour_scheme_screen.h"
#include "app/device_helpers.h"
#include "app/equalizer_presets.h"
#include "app/equalizer_screen.h"
#include "app/file_browser_screen.h"
#include "app/lyrics_screen.h"
#include "app/options_screen.h"
#include "app/player_app.h"
#include "app/playlist_screen.h"
#include "app/sleep_screen.h"
#include "app/station_list_screen.h"
#include "app/update_screen.h"
#include "app/web_search_screen.h"
#include "base/core/char_case.h"
#include "base/file/file.h"
#include "base/platform/host_path.h"
#include "text_ids.h"
#include "ui/draw.h"
#include "ui/message_box.h"

namespace {

// The tags tell apart menus whose items share a command: TXT_SHOW stands in both the album-art and
// the lyrics menu. The equalizer's tag also lets MainMenuCommand treat a mere move of the
// selection as a preview.
constexpr uint32_t kTagEqualizer = 0x45514c5a; // 'EQLZ'
constexpr uint32_t kTagAlbumArt = 0x41494d47;  // 'AIMG'
constexpr uint32_t kTagLyrics = 0x4c595243;    // 'LYRC'
// The presets follow the equalizer item and the separator, so the first has index 2. This must
// change along with the items OpenSubmenu puts before them.
constexpr int32_t kPresetItemFirst = 2;

uint32_t Enabled(bool on) {
    return on ? 0u : uint32_t(C_menu_item::DISABLED);
}

// Only the text is lowered, so the prefix must be given in lower case. A text shorter than the
// prefix gives false, and an empty prefix matches anything.
bool StartsWithNoCase(const char16_t* text, const char* prefix) {
    for (; *prefix; prefix++, text++)
        if (!*text || ToLower(*text) != char16_t(*prefix))
            return false;
    return true;
}

// Units 16-24 of outside text would be read as the document's codes: they become blanks.
Cstr_w PlainText(const Cstr_w& text) {
    std::u16string s(text.Text());
    for (char16_t& c : s)
        if (c >= 16 && c <= 24)
            c = u' ';
    return Cstr_w(s.c_str());
}

// Only the value goes through PlainText; the label is one of the program's own texts and keeps its
// codes.
void AppendLine(Cstr_w& out, const char16_t* label, const Cstr_w& value) {
    out.AppendFormat(u"% %\n") << label << PlainText(value);
}

// The callback receives the base class. The cast holds because the question was asked by a
// C_player_app.
void DeleteAlbumArtCallback(C_application_ui* app) {
    static_cast<C_player_app*>(app)->DeleteAlbumArt();
}


} // namespace

void ExitQuestionCallback(C_application_ui* app) {
    if (C_host* host = static_cast<C_player_app*>(app)->GetHost())
        host->RequestExit();
}

// Gives either a text id, which RunMainCommand carries out as if it came from the menu, or a
// KEYCMD_ value, which MainScreenKeys handles itself; 0 means no command. Both kinds share one
// return value, so their numbers must not meet. With Control held the letters are tried first and
// other keys fall through to the plain map, so Control with '5' still gives the information box.
int32_t MainKeyCommand(int32_t key, uint32_t held) {
    const bool ctrl = (held & C_display::HELD_CONTROL) != 0;
    if (ctrl) {
        switch (key) {
        case 'a':
            return TXT_ABOUT;
        case 'c':
            return TXT_COLOUR_SCHEME;
        case 'd':
            return (held & C_display::HELD_SHIFT) ? int32_t(KEYCMD_DELETE_WITH_FILE)
                                                  : int32_t(TXT_REMOVE);
        case 'i':
            return TXT_STATIONS;
        case 's':
            return TXT_SLEEP_TIMER;
        case 'u':
            return TXT_UPDATE_CHECK;
        default:
            break;
        }
    }
    switch (key) {
    case 1:
        return TXT_STATIONS;
    case 3:
    case 30:
    case 132:
        return KEYCMD_OPEN_MENU;
    case 4:
    case 27:
    case 31:
        return KEYCMD_EXIT_QUESTION;
    case 13:
    case 32:
    case '2':
    case 136:
        return KEYCMD_PLAY_PAUSE;
    case '#':
        return KEYCMD_LYRICS;
    case '*':
        return KEYCMD_ALBUM_ART;
    case '0':
        return TXT_OPTIONS;
    case '1':
    case 138:
        return KEYCMD_PREVIOUS;
    case '3':
    case 137:
        return KEYCMD_NEXT;
    case '4':
        return TXT_ADD_FOLDER;
    case '5':
        return TXT_INFORMATION;
    case '6':
        return KEYCMD_SHUFFLE;
    case '7':
        return TXT_EDIT_PLAYLIST;
    case '8':
        return TXT_EQUALIZER;
    case '9':
        return KEYCMD_REPEAT;
    case 135:
        return KEYCMD_PAUSE;
    default:
        return 0;
    }
}

// The menus.

void C_player_app::OpenMainMenu() {
    const bool has_list = playback.playlist.entries.Count() > 0;
    C_audio_player* player = playback.GetPlayer();
    CreateMenu(main_menu, nullptr);
    C_menu* m = main_menu.Get();
    // The order matters: MainScreenKeys selects the album-art item by its index, 3. Items that
    // can't work at the moment are disabled rather than left out, so the indexes don't shift.
    m->AddItem(TXT_ENTRY, C_menu_item::SUBMENU | Enabled(has_list));
    m->AddItem(TXT_PLAYLIST, C_menu_item::SUBMENU);
    m->AddItem(TXT_EQUALIZER_PRESETS, C_menu_item::SUBMENU);
    m->AddItem(TXT_ALBUM_ART, C_menu_item::SUBMENU | Enabled(player && IsMp3OrOgg()));
    m->AddItem(TXT_LYRICS, C_menu_item::SUBMENU | Enabled(player && HasLyricsSupport()));
    m->AddItem(TXT_TOOLS, C_menu_item::SUBMENU);
    m->AddItem(NO_TEXT, C_menu_item::DISABLED);
    m->AddItem(TXT_EXIT);
    LayoutMenu(m, 0);
    // -1 means that no equalizer preset is being previewed.
    main_screen.eq_preset_under_pen = -1;
    main_screen.menu_idle_time = 0;
}

// Opens as a submenu when the main menu is there, or alone with a null parent when the picture
// area was touched.
void C_player_app::OpenAlbumArtMenu() {
    Cstr_w path;
    uint32_t offset = 0;
    // A picture at offset 0 is a file of its own. One found further inside a file is part of
    // something larger, so deleting is offered only for offset 0.
    const bool own_file = pictures.album_art && FindAlbumArtFile(path, &offset, false) && offset == 0;
    C_smart_ptr<C_menu> sub;
    CreateMenu(sub, main_menu.Get());
    sub->tag = kTagAlbumArt;
    sub->AddItem(TXT_SHOW, Enabled(pictures.album_art.Get() != nullptr));
    sub->AddItem(TXT_SEARCH_WEB);
    sub->AddItem(TXT_DELETE, Enabled(own_file));
    // The old menu had to be given to CreateMenu as the parent before this line replaces it.
    main_menu = sub;
    // Without a picture "show" is disabled and the layout selects the search.
    LayoutMenu(main_menu.Get(), 0);
}

namespace {

// The items go into a separate menu that becomes main_menu only at the end, so an unknown id
// leaves the open menu as it was. The album-art case returns early because OpenAlbumArtMenu does
// its own creating, replacing and layout.
void OpenSubmenu(C_player_app& app, int32_t id) {
    C_playlist& list = app.playback.playlist;
    C_audio_player* player = app.playback.GetPlayer();
    const bool has_list = list.entries.Count() > 0;
    C_smart_ptr<C_menu> sub;
    app.CreateMenu(sub, app.main_menu.Get());
    C_menu* m = sub.Get();
    switch (id) {
    case TXT_ENTRY: {
        const bool repeat = (app.settings.options & C_settings::OPT_REPEAT) != 0;
        // On the last entry "next" needs repeat: with 5 entries and the index at 4, the comparison
        // 4 < 4 fails.
        m->AddItem(TXT_NEXT, Enabled(has_list && (list.current < list.entries.Count() - 1 || repeat)));
        m->AddItem(TXT_PREVIOUS, Enabled(list.current > 0));
        // One position holds three different commands: play without a player, pause while it
        // plays, resume while it is paused. RunMainCommand has a case for each.
        m->AddItem(!player ? TXT_PLAY : player->IsPlaying() ? TXT_PAUSE : TXT_RESUME, Enabled(has_list));
        m->AddItem(TXT_STOP, Enabled(player != nullptr));
        m->AddItem(TXT_REMOVE, Enabled(has_list));
        m->AddItem(TXT_INFORMATION, Enabled(has_list));
        break;
    }
    case TXT_PLAYLIST:
        m->AddItem(TXT_EDIT_PLAYLIST);
        m->AddItem(TXT_ADD_FOLDER);
        m->AddItem(TXT_STATIONS);
        break;
    case TXT_EQUALIZER_PRESETS: {
        m->tag = kTagEqualizer;
        m->AddItem(TXT_EQUALIZER);
        m->AddItem(NO_TEXT, C_menu_item::DISABLED);
        const uint8_t shown = ShownEqualizerPreset(app.settings.eq_preset);
        for (int k = 0; k < kNumEqualizerPresets; k++) {
            Cstr_w name;
            name.Format(u"%") << kEqualizerPresets[k].name;
            m->AddTextItem(name, k == shown ? uint32_t(C_menu_item::CHECKED) : 0u);
        }
        app.main_screen.eq_preset_under_pen = -1;
        break;
    }
    case TXT_ALBUM_ART:
        app.OpenAlbumArtMenu();
        return;
    case TXT_LYRICS:
        m->tag = kTagLyrics;
        m->AddItem(TXT_SHOW);
        break;
    case TXT_TOOLS:
        m->AddItem(TXT_OPTIONS);
        m->AddItem(TXT_SLEEP_TIMER, app.playback.sleep_time ? uint32_t(C_menu_item::CHECKED) : 0u);
        m->AddItem(TXT_UPDATE_CHECK);
        m->AddItem(TXT_COLOUR_SCHEME);
        m->AddItem(TXT_ABOUT);
        break;
    default:
        return;
    }
    app.main_menu = sub;
    app.LayoutMenu(app.main_menu.Get(), 0);
}

} // namespace

int32_t C_player_app::MainMenuInput(C_input_state* input, bool& closed) {
    // Choosing an item that opens no submenu closes the menu, so its tag is kept for the command.
    main_screen.chosen_menu_tag = main_menu ? main_menu->tag : 0;
    const int32_t choice = MenuInput(main_menu, input);
    // MenuInput may empty main_menu or put another menu there, so the pointer is looked at only
    // afterwards.
    closed = !main_menu;
    return choice;
}

// Closes the menu from outside its own input, after the idle time or on a new layout. Clearing the
// pointer alone would leave a previewed preset sounding; passing -1 ends the preview first.
void C_player_app::DropMainMenu() {
    if (main_screen.eq_preset_under_pen >= 0) {
        main_screen.eq_preset_under_pen = -1;
        PreviewEqualizerPreset(settings, -1, playback.GetPlayer());
    }
    main_menu = nullptr;
}

// Runs in each frame in which the menu takes input, also without a choice, because moving through
// the equalizer menu must be heard at once. `under` is the preset being previewed, or -1.
void C_player_app::MainMenuCommand(int32_t choice) {
    const uint32_t tag = main_menu ? main_menu->tag : main_screen.chosen_menu_tag;
    int32_t& under = main_screen.eq_preset_under_pen;
    C_audio_player* player = playback.GetPlayer();
    if (choice <= 0) {
        if (!main_menu) {
            // The menu closed without a choice: a preview gives way to the stored levels.
            if (under >= 0) {
                under = -1;
                PreviewEqualizerPreset(settings, -1, player);
            }
            return;
        }
        if (tag == kTagEqualizer) {
            // The two items above the presets give -2 and -1 and so mean no preview, while item 4
            // gives preset 2.
            const int32_t preset = main_menu->selected - kPresetItemFirst;
            const int32_t wanted = preset >= 0 && preset < kNumEqualizerPresets ? preset : -1;
            // The comparison keeps the same preset from being applied again in each frame while
            // the selection rests.
            if (wanted != under) {
                under = wanted;
                PreviewEqualizerPreset(settings, wanted, player);
            }
        } else if (under >= 0) {
            // The selection has left the equalizer menu for another one that is still open, so the
            // preview ends here as well.
            under = -1;
            PreviewEqualizerPreset(settings, -1, player);
        }
        return;
    }
    // Text items report kMenuLabelCommand plus their index in the menu. Preset 3 is item 5, so it
    // arrives as kMenuLabelCommand + 5, and taking off both constants gives 3 again.
    if (choice >= kMenuLabelCommand + kPresetItemFirst &&
        choice < kMenuLabelCommand + kPresetItemFirst + kNumEqualizerPresets) {
        // The choice takes the place of the preview, so there is nothing to put back and `under`
        // is cleared without a call to PreviewEqualizerPreset.
        under = -1;
        ChooseEqualizerPreset(settings, choice - kMenuLabelCommand - kPresetItemFirst, player);
        main_screen.redraw_bits = REDRAW_ALL;
        return;
    }
    // Any other command ends a preview before it runs, unless the equalizer menu is still open.
    if (under >= 0 && (!main_menu || tag != kTagEqualizer)) {
        under = -1;
        PreviewEqualizerPreset(settings, -1, player);
    }
    RunMainCommand(choice, tag);
    if (!main_menu)
        main_screen.redraw_bits = REDRAW_ALL;
}

// Shared by the menu and the keys. A key can arrive in a state where the menu item would be
// disabled, so cases that need a player or an entry test for it themselves. The tag matters only
// to TXT_SHOW, which does nothing with the 0 that the keys pass.
void C_player_app::RunMainCommand(int32_t id, uint32_t tag) {
    C_playlist& list = playback.playlist;
    C_audio_player* player = playback.GetPlayer();
    switch (id) {
    case TXT_EQUALIZER:
        C_equalizer_screen::Open(*this);
        break;
    case TXT_DELETE:
        // This only opens the question; the picture is deleted later, when the box runs the
        // callback.
        ShowQuestion(TXT_DELETE_FILE_QUESTION, GetText(TXT_DELETE_ART_QUESTION), DeleteAlbumArtCallback, TXT_YES,
                     TXT_NO);
        break;
    case TXT_OPTIONS:
        C_options_screen::Open(*this);
        break;
    case TXT_TOOLS:
    case TXT_ENTRY:
    case TXT_PLAYLIST:
    case TXT_EQUALIZER_PRESETS:
    case TXT_ALBUM_ART:
    case TXT_LYRICS:
        OpenSubmenu(*this, id);
        break;
    case TXT_UPDATE_CHECK:
        C_update_screen::Open(*this);
        break;
    case TXT_ABOUT:
        C_about_screen::Open(*this);
        break;
    case TXT_EXIT:
        if (C_host* host = GetHost())
            host->RequestExit();
        break;
    case TXT_PREVIOUS:
        PreviousTrack(false);
        break;
    case TXT_NEXT:
        NextTrack(true);
        break;
    case TXT_PLAY:
        PlayCurrent();
        break;
    case TXT_PAUSE:
        if (player)
            player->Pause();
        break;
    case TXT_RESUME:
        if (player)
            player->Resume();
        break;
    case TXT_STOP:
        Stop();
        break;
    case TXT_REMOVE:
        if (list.entries.Count())
            AskRemovePlaylistEntries(*this, false);
        break;
    case TXT_INFORMATION:
        // An empty list has the index -1, which must not reach GetCurrentEntry(). The player is
        // passed along so that the box can take the track's details from it instead of reading the
        // file anew.
        if (list.current >= 0 && list.current < list.entries.Count())
            ShowFileInfo(list.GetCurrentEntry().path, player);
        break;
    case TXT_EDIT_PLAYLIST:
        C_playlist_screen::Open(*this);
        break;
    case TXT_ADD_FOLDER:
        ChooseFolderToAdd();
        break;
    case TXT_SLEEP_TIMER:
        C_sleep_screen::Open(*this);
        main_screen.redraw_bits = REDRAW_ALL;
        break;
    case TXT_COLOUR_SCHEME:
        C_colour_scheme_screen::Open(*this);
        break;
    case TXT_SEARCH_WEB:
        if (player)
            C_web_search_screen::Open(*this, SEARCH_COVERS);
        break;
    case TXT_SHOW:
        if (tag == kTagAlbumArt) {
            ShowAlbumArt();
        } else if (tag == kTagLyrics) {
            main_screen.redraw_bits = REDRAW_ALL;
            C_lyrics_screen::Open(*this);
        }
        break;
    case TXT_STATIONS:
        C_station_list_screen::Open(*this);
        break;
    default:
        break;
    }
}

// Keys.

void C_player_app::PlayOrPause() {
    C_audio_player* player = playback.GetPlayer();
    // The empty list is tested first because PlayCurrent() would have nothing to start; the key
    // then leads to choosing a folder.
    if (!playback.playlist.entries.Count()) {
        ChooseFolderToAdd();
    } else if (!player) {
        PlayCurrent();
        main_screen.redraw_bits = REDRAW_ALL;
    } else if (player->IsPlaying()) {
        player->Pause();
    } else {
        player->Resume();
    }
    // The bits are added, not assigned, so a full redraw asked for above stays in force.
    main_screen.redraw_bits |= REDRAW_PLAY_BUTTON | REDRAW_VISUALISER;
}

// ApplyShuffleOption takes no argument, so the option must be flipped before the call.
void C_player_app::ToggleShuffle() {
    settings.options ^= C_settings::OPT_SHUFFLE;
    ApplyShuffleOption();
    main_screen.redraw_bits = REDRAW_ALL;
}

void C_player_app::ToggleRepeat() {
    settings.options ^= C_settings::OPT_REPEAT;
    main_screen.redraw_bits = REDRAW_ALL;
}

// The key asks first, whereas the exit item of the menu requests the exit at once.
void C_player_app::ExitQuestion() {
    ShowQuestion(TXT_EXIT, GetText(TXT_ARE_YOU_SURE), ExitQuestionCallback, TXT_YES, TXT_NO);
}

// True tells MainScreenFrame to end the frame, because a menu or a screen has taken over. False
// lets it go on to double presses, volume, seeking and the redraw, which then draws whatever bits
// were set here.
bool C_player_app::MainScreenKeys(C_input_state* input) {
    const int32_t command = MainKeyCommand(input->key, input->held_keys);
    if (!command)
        return false;
    C_audio_player* player = playback.GetPlayer();
    C_playlist& list = playback.playlist;
    uint32_t& bits = main_screen.redraw_bits;
    switch (command) {
    case KEYCMD_OPEN_MENU:
        OpenMainMenu();
        bits = REDRAW_ALL;
        // The menu is drawn here because returning true skips the draw at the end of the frame.
        DrawMainScreen(true);
        return true;
    case KEYCMD_EXIT_QUESTION:
        ExitQuestion();
        return true;
    case KEYCMD_PLAY_PAUSE:
        PlayOrPause();
        return false;
    case KEYCMD_LYRICS:
        if (player && HasLyricsSupport()) {
            bits = REDRAW_ALL;
            C_lyrics_screen::Open(*this);
            return true;
        }
        return false;
    case KEYCMD_ALBUM_ART:
        // If no picture could be shown, an MP3 or Ogg track gets the album-art menu, where the web
        // search is on offer. The main menu is opened first so that it becomes the parent of that
        // menu.
        if (ShowAlbumArt())
            return true;
        if (player && IsMp3OrOgg()) {
            OpenMainMenu();
            main_menu->selected = 3; // the album-art item under its submenu
            OpenAlbumArtMenu();
            bits = REDRAW_ALL;
            DrawMainScreen(true);
            return true;
        }
        return false;
    case KEYCMD_PREVIOUS:
        if (PreviousTrack(true))
            bits = REDRAW_ALL;
        return false;
    case KEYCMD_NEXT:
        if (NextTrack(true))
            bits = REDRAW_ALL;
        return false;
    case KEYCMD_SHUFFLE:
        ToggleShuffle();
        return false;
    case KEYCMD_REPEAT:
        ToggleRepeat();
        return false;
    case KEYCMD_PAUSE:
        if (player && player->IsPlaying()) {
            player->Pause();
            bits |= REDRAW_PLAY_BUTTON | REDRAW_VISUALISER;
        }
        return false;
    case KEYCMD_DELETE_WITH_FILE:
        if (list.entries.Count())
            AskRemovePlaylistEntries(*this, true);
        return current_screen.Get() != nullptr;
    case TXT_INFORMATION:
        if (!list.entries.Count())
            return false;
        break;
    default:
        break;
    }
    RunMainCommand(command, 0);
    // MainScreenFrame worked out `main` before the keys ran, so it would still go on to draw the
    // main screen after a command has opened another one. The true result prevents that.
    return current_screen.Get() != nullptr;
}

// File information.

void C_player_app::ShowFileInfo(const Cstr_w& path, C_track_info* info) {
    Cstr_w text;
    const bool url = StartsWithNoCase(path.Text(), "http://");
    // `made` owns an info object created here and frees it on each way out. `info` points either
    // to that one or to the caller's, which is left alone.
    std::unique_ptr<C_track_info> made;
    if (url) {
        text.Format(u"URL: %\n") << PlainText(path);
    } else {
        const char16_t* name = path.Text();
        // Keeps the part after the last backslash: \Music\a.mp3 gives a.mp3, and a path without
        // one is used whole.
        for (const char16_t* p = name; *p; p++)
            if (*p == u'\\')
                name = p + 1;
        if (!info) {
            made.reset(CreateTrackInfo(path));
            info = made.get();
            if (!info) {
                Cstr_w message;
                message.Format(u"Unknown file:\n%") << PlainText(Cstr_w(name));
                ShowError(TXT_ERROR, message);
                return;
            }
        }
        text.Format(u"%: %\n") << GetText(TXT_FILE) << PlainText(Cstr_w(name));
        C_file f;
        // A file that can't be opened merely loses its size line; the box still appears.
        if (f.Open(path)) {
            Cstr_w size;
            FormatSize(f.GetSize(), size, false, false);
            text.AppendFormat(u"% %\n") << GetText(TXT_FILE_SIZE) << size;
        }
        // A duration of 0 means unknown, and the line is left out.
        if (const uint32_t d = info->GetDuration()) {
            Cstr_w length;
            FormatMinSec(d / 1000, length);
            text.AppendFormat(u"% %\n") << GetText(TXT_LENGTH) << length;
        }
    }
    // Only a URL can get here without an info, since the file branch has made one or returned.
    if (info) {
        Cstr_w value;
        // A getter may succeed with an empty text, so the length is tested too and no label stands
        // alone. For a URL the artist field is labelled as the station.
        if (info->GetArtist(value) && value.Length())
            AppendLine(text, GetText(url ? TXT_STATION : TXT_ARTIST), value);
        if (info->GetTitle(value) && value.Length())
            AppendLine(text, GetText(TXT_TITLE), value);
        if (info->GetAlbum(value) && value.Length())
            AppendLine(text, GetText(TXT_ALBUM), value);
        if (info->GetYear(value) && value.Length())
            AppendLine(text, GetText(TXT_YEAR), value);
        if (info->GetGenre(value) && value.Length())
            AppendLine(text, GetText(TXT_GENRE), value);
    }
    ShowMessage(TXT_FILE_INFO, text, 0xffc0c0ff, 52);
}

// Adding a folder.

namespace {

// A missing list becomes an empty one. It is static because AddFolderToPlaylist takes a reference,
// which needs a real object behind it.
bool AddChosenFolders(C_player_app& app, const Cstr_w* path, const C_vector<Cstr_w>* list) {
    static const C_vector<Cstr_w> none;
    return app.AddFolderToPlaylist(path, list ? *list : none);
}

} // namespace

void C_player_app::ChooseFolderToAdd() {
    C_file_browser_screen::OpenAddFolder(*this, AddChosenFolders);
    main_screen.redraw_bits = REDRAW_ALL;
}

// Replaces the playlist with the audio files found in the chosen folders and their subfolders,
// then starts to play. A single chosen path takes precedence over the list. The result is true
// even when nothing was found, and the old list is gone in that case too.
bool C_player_app::AddFolderToPlaylist(const Cstr_w* chosen, const C_vector<Cstr_w>& chosen_list) {
    if (current_screen && current_screen->id == SCREEN_FILE_BROWSER)
        CloseScreen();
    C_playlist& list = playback.playlist;
    // Playback stops before the list is cleared, so no player is left running for an entry that no
    // longer exists.
    Stop();
    list.Clear();
    std::vector<std::u16string> folders;
    // Each queued folder ends in a backslash, which lets the loop below cut off exactly one
    // character. For the root that leaves an empty text, and adding a backslash and a name then
    // gives \name without a doubled separator.
    auto with_separator = [](std::u16string f) {
        if (f.empty() || f.back() != u'\\')
            f += u'\\';
        return f;
    };
    if (chosen) {
        folders.push_back(with_separator(chosen->Text()));
    } else {
        for (int i = 0; i < chosen_list.Count(); i++)
            folders.push_back(with_separator(chosen_list[i].Text()));
        std::sort(folders.begin(), folders.end(), [](const std::u16string& a, const std::u16string& b) {
            return CompareNoCaseW(a.c_str(), b.c_str()) < 0;
        });
    }
    // Each folder is scanned once by its resolved path, so links that lead back end.
    std::set<std::string> scanned;
    // The vector is also the work queue: subfolders are appended while the loop runs, so the size
    // is read again each time. An index is used because push_back may move the elements, and the
    // folder name is copied for the same reason. A folder's own files therefore come before those
    // of its subfolders.
    for (size_t i = 0; i < folders.size(); i++) {
        const std::u16string folder = folders[i].substr(0, folders[i].size() - 1);
        // realpath allocates the result, which must be freed, and gives null for a path it can't
        // resolve; such a folder is skipped.
        char* resolved =
            realpath(platform::DevicePathToHost(folder.empty() ? u"\\" : folder).c_str(), nullptr);
        if (!resolved)
            continue;
        // The set keeps its own copy of the text, so the buffer can be freed right after. If both
        // \Music and \Music\Rock were chosen, Rock is queued twice but scanned once.
        const bool fresh = scanned.insert(resolved).second;
        free(resolved);
        if (!fresh)
            continue;
        C_vector<C_browser_entry> entries;
        ListDirectory(Cstr_w(folder.c_str()), entries, LIST_FOLDERS | LIST_FILES, kAudioExtensions);
        // Pointers are sorted instead of the entries themselves. They stay valid because the
        // entries are not changed until the next folder.
        std::vector<const C_browser_entry*> sorted;
        for (int k = 0; k < entries.Count(); k++)
            sorted.push_back(&entries[k]);
        // This order decides both how the files follow each other in the playlist and how the
        // subfolders are queued. Names that differ only in case compare equal and keep the order
        // of the listing.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const C_browser_entry* a, const C_browser_entry* b) {
                             const bool fa = a->kind == C_browser_entry::KIND_FOLDER,
                                        fb = b->kind == C_browser_entry::KIND_FOLDER;
                             if (fa != fb)
                                 return fa;
                             return CompareNoCaseW(a->name.Text(), b->name.Text()) < 0;
                         });
        for (const C_browser_entry* e : sorted) {
            const std::u16string path = folder + u"\\" + e->name.Text();
            if (e->kind == C_browser_entry::KIND_FOLDER) {
                folders.push_back(path + u"\\");
            } else {
                C_playlist_entry entry;
                entry.path = Cstr_w(path.c_str());
                entry.file_exists = 1;
                list.AddEntry(entry);
            }
        }
    }
    // PlayCurrent() takes no index, so the current entry is set first. Shuffling waits until the
    // list is complete, as an order made earlier would not know the later entries.
    list.current = list.entries.Count() ? 0 : -1;
    if (settings.options & C_settings::OPT_SHUFFLE)
        list.Shuffle();
    if (list.entries.Count())
        PlayCurrent();
    main_screen.redraw_bits = REDRAW_ALL;
    return true;
}
