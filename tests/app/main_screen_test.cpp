// The main screen, its menu and commands, and the colour scheme screen in process: the pure formats,
// the key map, the menu's enabling rules and preset preview, the album-art lookup, adding a folder,
// the file information box, and the colour scheme screen's keys and sliders.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/colour_scheme_screen.h"
#include "app/equalizer_presets.h"
#include "app/headless_player.h"
#include "app/player_app.h"
#include "app/screen_table.h"
#include "base/display/display.h"
#include "base/platform/clock.h"
#include "base/platform/headless_window.h"
#include "support/fake_players.h"
#include "support/temp_dir.h"
#include "support/test_sound_device.h"
#include "text_ids.h"
#include "ui/message_box.h"

namespace {

namespace fs = std::filesystem;
using app_test::Touch;
using app_test::U;
using app_test::W;

TEST(MainScreenFormats, TimeWedgeStreamSleepAndNames) {
    struct {
        uint32_t ms;
        bool remaining;
        const char16_t* text;
    } times[] = {
        {83000, true, u"-1:23"}, {RemainingMs(1000, 5000), true, u"-0:00"}, {754000, false, u"12:34"}};
    for (const auto& t : times) {
        Cstr_w minutes, seconds;
        // 83000 ms are 83 s, 1:23 with a minus for remaining time; 754000 ms are 12 * 60 + 34 s.
        // In the second row 5000 exceeds 1000, and the difference must stop at zero instead of
        // wrapping around as an unsigned value.
        FormatMainTime(t.ms, t.remaining, minutes, seconds);
        // The two parts are joined before the comparison, so the test does not fix which of them
        // holds the colon.
        EXPECT_EQ(U(minutes) + U(seconds), t.text);
    }
    Cstr_w ms;
    // Takes seconds, not milliseconds: 605 = 10 * 60 + 5, with the seconds padded to two digits.
    FormatMinSec(605, ms);
    EXPECT_EQ(U(ms), u"10:05");

    // Half of 59 rows is 29.5, and the unlit count is rounded down to 29. Volume 0 leaves all 59
    // rows unlit and volume 100 none.
    EXPECT_EQ(WedgeUnlitRows(50, 59), 29);
    EXPECT_EQ(WedgeUnlitRows(0, 59), 59);
    EXPECT_EQ(WedgeUnlitRows(100, 59), 0);

    // 25000 & 0x400 is 0 as well, yet the icon shows: with that much time left it does not blink.
    // At 15400 the bit is set, and it flips every 1024 ms.
    EXPECT_TRUE(SleepIconShown(25000));
    EXPECT_TRUE(SleepIconShown(-1));
    EXPECT_FALSE(SleepIconShown(15000)); // 15000 & 0x400 == 0: the off phase
    EXPECT_TRUE(SleepIconShown(15400));

    const Cstr_w tag = W(u"A/B - C?\"*:<>\\|.jpg");
    Cstr_w name = tag; // shares the tag's text
    // Must give name a text of its own before writing, or the tag would change too. Each forbidden
    // character becomes one underscore, so the length stays the same; blanks and the dot are kept.
    SanitizeFileName(name);
    EXPECT_EQ(U(name), u"A_B - C________.jpg");
    EXPECT_EQ(U(tag), u"A/B - C?\"*:<>\\|.jpg") << "the tag it was copied from keeps its text";
}

// The last three rows pin the value for no command, 0: a letter without its modifier, with the
// wrong one, or one that has no shortcut. Shift matters beside Ctrl, as the two rows for 'd' show.
TEST(MainScreenKeys, KeyMap) {
    const uint32_t ctrl = C_display::HELD_CONTROL, shift = C_display::HELD_SHIFT;
    struct {
        int32_t key;
        uint32_t held;
        int32_t command;
    } rows[] = {
        {1, 0, TXT_STATIONS},
        {3, 0, KEYCMD_OPEN_MENU},
        {30, 0, KEYCMD_OPEN_MENU},
        {132, 0, KEYCMD_OPEN_MENU},
        {4, 0, KEYCMD_EXIT_QUESTION},
        {27, 0, KEYCMD_EXIT_QUESTION},
        {31, 0, KEYCMD_EXIT_QUESTION},
        {13, 0, KEYCMD_PLAY_PAUSE},
        {32, 0, KEYCMD_PLAY_PAUSE},
        {'2', 0, KEYCMD_PLAY_PAUSE},
        {136, 0, KEYCMD_PLAY_PAUSE},
        {'#', 0, KEYCMD_LYRICS},
        {'*', 0, KEYCMD_ALBUM_ART},
        {'0', 0, TXT_OPTIONS},
        {'1', 0, KEYCMD_PREVIOUS},
        {138, 0, KEYCMD_PREVIOUS},
        {'3', 0, KEYCMD_NEXT},
        {137, 0, KEYCMD_NEXT},
        {'4', 0, TXT_ADD_FOLDER},
        {'5', 0, TXT_INFORMATION},
        {'6', 0, KEYCMD_SHUFFLE},
        {'7', 0, TXT_EDIT_PLAYLIST},
        {'8', 0, TXT_EQUALIZER},
        {'9', 0, KEYCMD_REPEAT},
        {'a', ctrl, TXT_ABOUT},
        {'c', ctrl, TXT_COLOUR_SCHEME},
        {'d', ctrl, TXT_REMOVE},
        {'d', ctrl | shift, KEYCMD_DELETE_WITH_FILE},
        {'i', ctrl, TXT_STATIONS},
        {'s', ctrl, TXT_SLEEP_TIMER},
        {'u', ctrl, TXT_UPDATE_CHECK},
        {135, 0, KEYCMD_PAUSE},
        {'c', 0, 0},
        {'a', shift, 0},
        {'x', ctrl, 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(MainKeyCommand(r.key, r.held), r.command) << r.key << " " << r.held;
}

// The fixture is the headless player itself, so tests reach app_ and dirs_ directly. Each test
// calls Start() before it uses app_, and creates files and hooks needed by the opening before
// Play().
class MainScreenApp : public ::testing::Test, public test::C_headless_player {
protected:
    // Entries by device path; the current one opened (a fake player).
    void Play(const std::vector<std::u16string>& paths, int32_t current) {
        C_playlist& list = app_->playback.playlist;
        list.Clear();
        for (const auto& p : paths) {
            C_playlist_entry e;
            e.path = W(p);
            list.AddEntry(e);
        }
        // Set after the list is filled, so that the index refers to the new entries when the track
        // is opened.
        list.current = current;
        // A failed ASSERT here leaves only Play(), not the calling test. The paths need not exist
        // on disk, because the fake player opens them anyway.
        ASSERT_TRUE(app_->OpenCurrentTrack(false));
    }
    // Hides the base version and puts the key first, since most calls care about the key and take
    // the usual 33 ms step.
    void Frame(int32_t key = 0, uint32_t held = 0, int32_t elapsed = 33) {
        C_headless_player::Frame(elapsed, key, held);
    }
    // Ask again after each opening: a pointer kept from before may belong to an earlier player.
    test::C_fake_player_state* Player() { return test::LastFakePlayer(); }
    // Reads what the player applies, not what the settings hold. The difference between the two is
    // how a preview is told from a stored choice. Widened to int so that a failure prints numbers
    // instead of characters.
    std::vector<int> Levels() {
        int8_t l[C_settings::kNumEqBands];
        app_->playback.GetPlayer()->GetEqualizerLevels(l);
        return std::vector<int>(l, l + C_settings::kNumEqBands);
    }
    std::u16string Dev(const fs::path& p) const { return dirs_.Device(p); }
};

TEST_F(MainScreenApp, NextIsEnabledOnTheLastEntryOnlyWithRepeat) {
    Start();
    Play({u"\\a.mp3", u"\\b.mp3"}, 1);
    for (bool repeat : {false, true}) {
        // Only the repeat bit changes between the two rounds; the other options stay as they were.
        app_->settings.options = repeat ? (app_->settings.options | C_settings::OPT_REPEAT)
                                        : (app_->settings.options & ~C_settings::OPT_REPEAT);
        app_->OpenMainMenu();
        app_->RunMainCommand(TXT_ENTRY, 0);
        ASSERT_TRUE(app_->main_menu);
        const C_menu& m = *app_->main_menu;
        EXPECT_EQ(m.items[0].id, TXT_NEXT);
        // Position 1 is the last of two entries, so there is a next one only when repeat leads
        // back to the start.
        EXPECT_EQ((m.items[0].flags & C_menu_item::DISABLED) == 0, repeat);
        EXPECT_EQ(m.items[1].flags & C_menu_item::DISABLED, 0u); // previous: position 1
        EXPECT_EQ(m.items[2].id, TXT_RESUME);
        // Dropped so that the next round builds its menu from the new options.
        app_->DropMainMenu();
    }
}

TEST_F(MainScreenApp, PresetsPreviewUnderThePenAndRestoreWhenLeft) {
    Start();
    Play({u"\\a.mp3"}, 0);
    // 200 is not the index of a preset, which makes the levels below count as the user's own.
    app_->settings.eq_preset = 200;
    const int8_t stored[10] = {1, 2, 3, 4, 5, 6, 7, 8, -1, -2};
    std::copy(stored, stored + 10, app_->settings.eq_levels);
    // Hands the stored levels to the player as well; otherwise the checks for their return would
    // compare with something that was never applied.
    ApplyEqualizerLevels(app_->settings.eq_levels, -1, 0, app_->playback.GetPlayer());
    const std::vector<int> stored_levels(stored, stored + 10);

    app_->OpenMainMenu();
    app_->RunMainCommand(TXT_EQUALIZER_PRESETS, 0);
    C_menu* presets = app_->main_menu.Get();
    // Makes sure the presets submenu is the current one before its items are addressed by index.
    ASSERT_EQ(presets->tag, 0x45514c5au);
    for (int i = 2; i < 11; i++)
        EXPECT_EQ(presets->items[i].flags & C_menu_item::CHECKED, 0u) << "200 counts as custom";
    for (int k = 0; k < kNumEqualizerPresets; k++) {
        // The presets start at item 2, so preset k is item 2 + k.
        presets->selected = 2 + k;
        // -1 chooses nothing; it makes the app look at the new selection, which is what starts or
        // ends a preview.
        app_->MainMenuCommand(-1);
        int8_t want[10];
        ASSERT_TRUE(LoadEqualizerPreset(k, want));
        EXPECT_EQ(Levels(), std::vector<int>(want, want + 10)) << k;
    }
    // Back to the top of the menu, then an idle close during a preview: the stored levels again.
    presets->selected = 0;
    // Item 0 is no preset, so moving there must end the preview without closing the menu.
    app_->MainMenuCommand(-1);
    EXPECT_EQ(Levels(), stored_levels);
    presets->selected = 4;
    app_->MainMenuCommand(-1);
    // Proves that a preview is running, so that the restore checked below cannot pass by doing
    // nothing.
    EXPECT_NE(Levels(), stored_levels);
    // One frame as long as the idle limit closes the menu at once. The pointer presets is not used
    // after this; later steps go through app_->main_menu.
    Frame(0, 0, C_player_app::kMenuIdleCloseMs);
    EXPECT_FALSE(app_->main_menu);
    EXPECT_EQ(Levels(), stored_levels);
    // The preview must change the player only, never the stored choice.
    EXPECT_EQ(app_->settings.eq_preset, 200);
    // A relayout drops the menu the same way.
    app_->OpenMainMenu();
    app_->RunMainCommand(TXT_EQUALIZER_PRESETS, 0);
    app_->main_menu->selected = 6;
    app_->MainMenuCommand(-1);
    EXPECT_NE(Levels(), stored_levels);
    app_->Relayout(320, 240);
    EXPECT_FALSE(app_->main_menu);
    EXPECT_EQ(Levels(), stored_levels);

    // Choosing the item at index 5 stores preset 3.
    app_->OpenMainMenu();
    app_->RunMainCommand(TXT_EQUALIZER_PRESETS, 0);
    app_->main_menu->selected = 5;
    app_->MainMenuCommand(-1);
    // The command carries the item index, not the preset number: item 5 is preset 5 - 2 = 3. The
    // levels now stay after the menu has done its work.
    app_->MainMenuCommand(kMenuLabelCommand + 5);
    EXPECT_EQ(app_->settings.eq_preset, 3);
    int8_t rock[10];
    LoadEqualizerPreset(3, rock);
    EXPECT_EQ(Levels(), std::vector<int>(rock, rock + 10));
}

TEST_F(MainScreenApp, AlbumArtCandidatesInOrder) {
    const fs::path album = dirs_.Root() / "Music" / "Album";
    fs::create_directories(album);
    Touch(album / "x.mp3");
    Touch(dirs_.Root() / "y.mp3");
    // The hook fills the tags during the opening, so it has to be in place before Play(). It runs
    // for the second track too.
    test::FakePlayers().on_open = [](test::C_fake_player_state& s) {
        s.artist = W(u"A/B");
        s.album = W(u"C?");
    };
    Start();
    Play({Dev(album / "x.mp3"), Dev(dirs_.Root() / "y.mp3")}, 0);
    Cstr_w path;
    // Starts at 7 so that the check for 0 shows the call wrote it even though no picture was
    // found.
    uint32_t offset = 7;
    EXPECT_FALSE(app_->FindAlbumArtFile(path, &offset, false));
    EXPECT_EQ(offset, 0u);
    // With true as the last argument the call gives a name although no such file exists. It is
    // built from artist and album with forbidden characters replaced: "A/B" and "C?" become "A_B -
    // C_.jpg".
    EXPECT_TRUE(app_->FindAlbumArtFile(path, nullptr, true));
    EXPECT_EQ(U(path), Dev(album / "A_B - C_.jpg"));

    Touch(album / "ALBUM.JPG");
    // The folder is called Album, so its name matches ALBUM.JPG without regard to case.
    EXPECT_TRUE(app_->FindAlbumArtFile(path, nullptr, false));
    EXPECT_EQ(U(path), Dev(album / "ALBUM.JPG")) << "the name on disk";
    Touch(album / "a_b - c_.JPG");
    // ALBUM.JPG is still there, so this result also shows that artist and album go before the
    // folder name.
    EXPECT_TRUE(app_->FindAlbumArtFile(path, nullptr, false));
    EXPECT_EQ(U(path), Dev(album / "a_b - c_.JPG"));

    // Album alone.
    Player()->artist = Cstr_w();
    Touch(album / "C_.jpg");
    // Without an artist the file named after both no longer matches, and the album name alone
    // still goes before the folder name.
    EXPECT_TRUE(app_->FindAlbumArtFile(path, nullptr, false));
    EXPECT_EQ(U(path), Dev(album / "C_.jpg"));

    // A track in the root folder has no folder-name candidate; an invalid position has no entry.
    app_->playback.playlist.current = 1;
    app_->OpenCurrentTrack(false);
    // Opening the second track ran the hook again, so the album has to be cleared on the new
    // player. The artist alone gives no candidate.
    Player()->album = Cstr_w();
    EXPECT_FALSE(app_->FindAlbumArtFile(path, nullptr, false));
    app_->playback.playlist.current = -1;
    // Even when a name is enough and no file is needed, there must be an entry to take the folder
    // from.
    EXPECT_FALSE(app_->FindAlbumArtFile(path, nullptr, true));
}

TEST_F(MainScreenApp, DeleteRemovesTheArtShownByItsNameOnDisk) {
    const fs::path album = dirs_.Root() / "Album";
    fs::create_directories(album);
    Touch(album / "x.mp3");
    Touch(album / "album.JPG");
    Start();
    Play({Dev(album / "x.mp3")}, 0);
    // The file differs in case from the folder name it is matched by. On a file system that tells
    // case apart, deleting by the candidate name would miss it.
    app_->DeleteAlbumArt();
    EXPECT_FALSE(fs::exists(album / "album.JPG"));
    EXPECT_TRUE(fs::exists(album / "x.mp3"));
}

TEST_F(MainScreenApp, AddFolderIsBreadthFirstFoldersFirstAndEndsInALinkLoop) {
    const fs::path a = dirs_.Root() / "A";
    fs::create_directories(a / "z");
    Touch(a / "b.mp3");
    Touch(a / "A.OGG");
    Touch(a / "note.txt");
    Touch(a / "z" / "c.xm");
    // The link leads back to the starting folder. A walk that followed it without noticing would
    // go round for ever or list the same tracks again.
    fs::create_directory_symlink(a, a / "z" / "loop");
    Start();
    C_vector<Cstr_w> none;
    const Cstr_w chosen = W(Dev(a));
    EXPECT_TRUE(app_->AddFolderToPlaylist(&chosen, none));
    const C_playlist& list = app_->playback.playlist;
    std::vector<std::u16string> paths;
    for (int i = 0; i < list.entries.Count(); i++)
        paths.push_back(U(list.entries[i].path));
    // The files of A come before those of its subfolder z. note.txt is left out, an extension in
    // capitals counts, and nothing reached through the link appears.
    EXPECT_EQ(paths,
              (std::vector<std::u16string>{Dev(a / "A.OGG"), Dev(a / "b.mp3"), Dev(a / "z" / "c.xm")}));
}

TEST_F(MainScreenApp, FileInformation) {
    Touch(dirs_.Root() / "odd.wav");
    Start();
    // Takes the text and closes the box, so each call sees only the message of the ShowFileInfo
    // before it. The text is copied before the close, and an empty result means that no box was
    // open.
    auto message = [&]() -> std::u16string {
        C_screen* s = app_->current_screen.Get();
        if (!s || s->id != SCREEN_MESSAGE_BOX)
            return u"";
        std::u16string m = U(static_cast<C_message_box*>(s)->message);
        app_->CloseScreen();
        return m;
    };
    // The scheme is recognised in capitals, and the address is shown as it was given.
    app_->ShowFileInfo(W(u"HTTP://radio.example/live"), nullptr);
    EXPECT_EQ(message(), u"URL: HTTP://radio.example/live\n");
    // The file exists but comes without a player, so only its name without the folder is shown.
    app_->ShowFileInfo(W(Dev(dirs_.Root() / "odd.wav")), nullptr);
    EXPECT_EQ(message(), u"Unknown file:\nodd.wav");

    // A file that does not open has no size line; codes in tags become blanks.
    test::FakePlayers().on_open = [](test::C_fake_player_state& s) {
        // The literal is split because a hex escape takes every hex digit that follows: "\x10"
        // directly before b would be read as one longer code.
        s.title = W(u"a\x10"
                    u"b\x18"
                    u"c");
        s.artist = W(u"Me");
    };
    Play({u"\\gone\\t.mp3"}, 0);
    app_->ShowFileInfo(W(u"\\gone\\t.mp3"), app_->playback.GetPlayer());
    const std::u16string text = message();
    EXPECT_EQ(text.find(u"Size"), std::u16string::npos) << std::string(text.begin(), text.end());
    // The codes 0x10 and 0x18 each turn into one blank, so the words stay apart.
    EXPECT_NE(text.find(u"Title a b c\n"), std::u16string::npos);
    EXPECT_NE(text.find(u"Artist Me\n"), std::u16string::npos);
}

TEST_F(MainScreenApp, TrackInfoOfNoPositionTouchesNoEntry) {
    Start();
    Play({u"\\a.mp3", u"\\b.mp3"}, 1);
    Player()->title = W(u"B title");
    Player()->artist = W(u"B artist");
    app_->playback.playlist.current = -1;
    // The player is open and has tags, but position -1 names no entry to store them in. Neither
    // entry may receive them, and nothing may be written in front of the list.
    app_->RefreshTrackInfo(1 | 2 | 8);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(app_->playback.playlist.entries[i].title.Length(), 0u) << i;
        EXPECT_EQ(app_->playback.playlist.entries[i].artist.Length(), 0u) << i;
    }
    app_->playback.playlist.current = 1;
    // The counter-check: with a valid position the same tags do reach the entry, so the empty
    // titles above were not caused by a refresh that does nothing.
    app_->RefreshTrackInfo(1 | 2);
    EXPECT_EQ(U(app_->playback.playlist.entries[1].title), u"B title");
}

TEST_F(MainScreenApp, CtrlCOpensTheColourSchemeScreen) {
    Start();
    // Sent as a key in a frame, so the key map and the running of the command are tested together.
    Frame('c', C_display::HELD_CONTROL);
    ASSERT_TRUE(app_->current_screen);
    EXPECT_EQ(app_->current_screen->id, SCREEN_COLOUR_SCHEME);
}

TEST_F(MainScreenApp, TitleScrollRestsScrollsAndRestsAgain) {
    Start();
    C_playback_control& p = app_->playback;
    const int32_t cw = app_->GetFontMetrics(app_->normal_font).cell_width;
    p.title_scroll_width = 40 * cw;
    // A negative position is the rest before the scroll: it counts up to zero while the line stays
    // still.
    p.title_scroll_position = C_fixed(-15 * cw).Raw();
    // 15 cells at three cells a second: about 5 s of rest, then the line moves.
    int32_t frames = 0;
    // Counts the frames that do not ask for a redraw of the title line. 15 cells at three a second
    // are 5000 ms, about 151 frames of 33 ms, hence the small tolerance.
    while (!(app_->ScrollTitle(33) & REDRAW_TITLE_LINE))
        frames++;
    EXPECT_NEAR(frames, 150, 3);
    while (p.title_scroll_position > 0)
        app_->ScrollTitle(33);
    // After a full pass the position goes back to -45 cells, a longer rest of 15 s at the same
    // speed.
    EXPECT_EQ(p.title_scroll_position, C_fixed(-45 * cw).Raw());
}

// What the size picks: the font rows, the skin, the play icons, the main screen's rectangles and
// the title's scroll width.
std::vector<int32_t> LookOf(C_player_app& app) {
    // All values go into one flat list, so a single comparison covers the whole look. The scroll
    // width depends on the title, so compare lists only when the same track is open.
    std::vector<int32_t> v;
    for (int32_t font : {app.normal_font, app.small_font})
        v.insert(v.end(), {font, app.GetFontMetrics(font).cell_width, app.GetFontMetrics(font).line_height});
    const C_sprite_set::C_sprite* arrow = app.skin_sprites->GetSprite(43);
    v.insert(v.end(), {arrow->width, arrow->height, app.pictures.play_icons[0]->GetHeight(),
                       app.main_screen.big_buttons ? 1 : 0, app.playback.title_scroll_width});
    const C_main_screen_rects& r = app.main_screen.rects;
    for (const C_rect* rect : {&r.panel, &r.time, &r.album_art, &r.visualiser, &r.volume, &r.title_line,
                               &r.progress, &r.bottom_line, &r.repeat, &r.play, &r.next, &r.minimize})
        v.insert(v.end(), {rect->x, rect->y, rect->w, rect->h});
    return v;
}

TEST_F(MainScreenApp, AResizeAcrossTheHighResolutionSideLooksLikeAStartAtTheNewSize) {
    // A title too long for the line at both sizes.
    const std::u16string track = u"\\Forty letters of a long file name here.mp3";
    Start(480, 640);
    Play({track}, 0);
    const std::vector<int32_t> big = LookOf(*app_);
    EXPECT_EQ(app_->GetFontMetrics(app_->normal_font).cell_width, 16);
    // A second start gives a fresh app at the small size; both reference lists thus come from
    // starts, not from resizes.
    Start(240, 320);
    Play({track}, 0);
    const std::vector<int32_t> small = LookOf(*app_);
    EXPECT_EQ(app_->GetFontMetrics(app_->normal_font).cell_width, 9);
    // If both sizes looked alike, the comparisons below would pass even when a resize changed
    // nothing.
    ASSERT_NE(big, small);

    struct {
        int32_t w, h;
        const std::vector<int32_t>& look;
    } steps[] = {{480, 640, big}, {240, 320, small}};
    // The app runs at 240x320 now, so the steps cross the limit upwards and then back down. The
    // second step finds anything left over from the large size.
    for (const auto& s : steps) {
        Window()->Push({platform::WINDOW_RESIZED, 0, false, 0, s.w, s.h});
        // The resize is only queued by the push; the tick takes it from the window and lays the
        // screen out again.
        app_->Tick();
        ASSERT_EQ(app_->screen_width, s.w);
        EXPECT_EQ(LookOf(*app_), s.look) << s.w << "x" << s.h;
    }
}

class ColourSchemeScreen : public MainScreenApp {
protected:
    // Null when no screen or another one is open, so the cast happens only after the id has been
    // checked. Asking again is also how a test sees that the screen has closed.
    C_colour_scheme_screen* Screen() {
        C_screen* s = app_->current_screen.Get();
        return s && s->id == SCREEN_COLOUR_SCHEME ? static_cast<C_colour_scheme_screen*>(s) : nullptr;
    }
};

TEST_F(ColourSchemeScreen, RowsWrapSlidersClampHueWraps) {
    Start(480, 240);
    C_colour_scheme_screen::Open(*app_);
    ASSERT_TRUE(Screen());
    Frame(C_display::KEY_UP);
    // Up from row 0 goes to the last row, 3, and Down from there returns to 0.
    EXPECT_EQ(Screen()->selected_row, 3);
    Frame(C_display::KEY_DOWN);
    EXPECT_EQ(Screen()->selected_row, 0);
    Frame(C_display::KEY_LEFT);
    EXPECT_EQ(Screen()->slot, 0);
    Frame(C_display::KEY_RIGHT);
    // Slot 1 stays chosen from here on, which is why the checks below read colours[1].
    EXPECT_EQ(Screen()->slot, 1);

    // Drag the hue far past both ends.
    C_colour_scheme_screen* s = Screen();
    const int32_t lh = app_->GetFontMetrics(app_->normal_font).line_height;
    // The middle of the third text line of the panel, which is row 1, the hue. The line height is
    // taken from the font so that the position follows the layout.
    const int32_t y = s->panel.y + 2 * lh + lh / 2;
    Pen(C_display::POINTER_DOWN, s->panel.x + s->panel.w / 2, y);
    EXPECT_EQ(s->selected_row, 1);
    Pen(C_display::POINTER_MOVE, -5000, y);
    // The drag goes on outside the panel, and the value stops at the end of its range, 0 on the
    // left and 255 on the right.
    EXPECT_EQ(app_->settings.colours[1].hue, 0);
    Pen(C_display::POINTER_MOVE, 9000, y);
    EXPECT_EQ(app_->settings.colours[1].hue, 255);
    Pen(C_display::POINTER_UP, 9000, y);
    // Taken after the pen is up and before the key is held, so a difference can only come from the
    // held key.
    const uint32_t before = app_->GetThemeColour(COLOUR_BARS);
    // No key press, only the held state for 100 ms. Unlike the pen, it carries the hue past 255
    // and on from 0, so a small value is expected.
    Frame(0, C_display::HELD_RIGHT, 100);
    EXPECT_LT(app_->settings.colours[1].hue, 20) << "held right at 255 wraps";
    // The theme colour must follow the setting at once, not only when the screen is closed.
    EXPECT_NE(app_->GetThemeColour(COLOUR_BARS), before);
    Frame(C_display::KEY_ESCAPE);
    EXPECT_FALSE(Screen());
}

} // namespace
