// The lyrics screen in process on a headless display with fake players: loading and the keep-alive,
// following the play position, the offset keys, live streams, the pen regions, the volume and seek
// controls, reloads and the delete.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/headless_player.h"
#include "app/lyrics_screen.h"
#include "app/player_app.h"
#include "app/screen_table.h"
#include "base/display/display.h"
#include "base/platform/clock.h"
#include "base/platform/headless_window.h"
#include "support/disk_output.h"
#include "support/fake_players.h"
#include "support/golden.h"
#include "support/host_tools.h"
#include "support/temp_dir.h"
#include "support/test_sound_device.h"

namespace {

namespace fs = std::filesystem;
using app_test::U;
using app_test::W;

// Row i starts at second i, so the expected row is the position divided by 1000. The zero is added
// for one-digit numbers, and i has to stay below 60. The leading "ar" tag makes no row: 20 timed
// lines load as 20 rows.
std::string TimedLyrics(int rows) {
    std::string text = "[ar:Someone]\n";
    for (int i = 0; i < rows; i++)
        text +=
            "[00:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "]line " + std::to_string(i) + "\n";
    return text;
}

class LyricsScreen : public ::testing::Test, public test::C_headless_player {
protected:
    // The folder is made before the application starts, so the tests can write into it at once.
    LyricsScreen() {
        fs::create_directories(dirs_.Root() / "Music");
        Start();
    }

    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(dirs_.Root() / "Music" / name, std::ios::binary) << bytes;
    }
    // Plays the files of the list (under the root's Music folder) from the position.
    void Play(const std::vector<std::string>& names, int32_t current, uint32_t position = 0) {
        // The list is filled anew on every call. A stream address is widened character by
        // character, which is right for ASCII; any other name becomes a device path under Music.
        // The names need not exist on disk, as the fake players open them all the same.
        C_playlist& list = app_->playback.playlist;
        list.Clear();
        for (const auto& n : names) {
            C_playlist_entry e;
            e.path = n.starts_with("http://") ? W(std::u16string(n.begin(), n.end()))
                                              : W(dirs_.Device(dirs_.Root() / "Music" / n));
            list.AddEntry(e);
        }
        list.current = current;
        // Set before the track is opened, since the hook supplies the position and the duration at
        // that moment. The position is captured by value because the hook can outlive this call.
        test::FakePlayers().on_open = [position](test::C_fake_player_state& s) {
            s.position = position;
            s.duration = 60000;
        };
        ASSERT_TRUE(app_->OpenCurrentTrack(true));
    }
    C_lyrics_screen* Screen() {
        C_screen* s = app_->current_screen.Get();
        // The id is checked before the cast, so the result is null when no screen or a different
        // one is current, and a test can tell that the lyrics screen has closed.
        return s && s->id == SCREEN_LYRICS ? static_cast<C_lyrics_screen*>(s) : nullptr;
    }
    void Open() {
        C_lyrics_screen::Open(*app_);
        ASSERT_NE(Screen(), nullptr);
    }
    void Tap(const C_rect& r) {
        Pen(C_display::POINTER_DOWN, r.x + r.w / 2, r.y + r.h / 2);
        Pen(C_display::POINTER_UP, r.x + r.w / 2, r.y + r.h / 2);
    }
    test::C_fake_player_state* Player() { return test::LastFakePlayer(); }
};

TEST_F(LyricsScreen, OpensOnTheTimedRowAndHoldsTheKeepAliveWhileOpen) {
    Write("a.mp3", "x");
    Write("a.lrc", TimedLyrics(20));
    Play({"a.mp3"}, 0, 5500);
    EXPECT_FALSE(Window()->inhibited());
    Open();
    // The reference is good while the screen is open; after the right soft key below, the test
    // goes through Screen() again.
    C_lyrics_screen& s = *Screen();
    EXPECT_TRUE(Window()->inhibited());
    EXPECT_TRUE(s.timed);
    EXPECT_TRUE(s.follow);
    EXPECT_EQ(s.lyrics.rows.Count(), 20);
    // 5500 ms lies between row 5 at 5000 and row 6 at 6000, so row 5 is the current one.
    EXPECT_EQ(s.current_row, 5);
    // The scroll position is a fixed-point row number with 16 fraction bits. Opening puts it on
    // the row at once, with no glide from the top.
    EXPECT_EQ(s.scroll_position.Raw(), 5 << 16);
    // An odd number of rows has a middle one, where the current row rests.
    EXPECT_EQ(s.visible_rows % 2, 1);
    // Any of the 20 rows can be scrolled to the middle, so the bar has 19 steps beyond one page.
    EXPECT_EQ(s.scroll_bar.total, s.scroll_bar.page + 19);
    EXPECT_EQ(s.loaded_position, 0);

    // A relayout keeps the follow mode the user chose.
    Frame(33, '0');
    ASSERT_FALSE(s.follow);
    app_->Relayout(320, 240);
    EXPECT_FALSE(s.follow);
    EXPECT_EQ(s.lyrics.rows.Count(), 20);

    Frame(33, C_display::KEY_SOFT_RIGHT);
    EXPECT_EQ(Screen(), nullptr);
    EXPECT_FALSE(Window()->inhibited());

    // Released without Close (replaced by another screen): the keep-alive goes off as well.
    Open();
    EXPECT_TRUE(Window()->inhibited());
    app_->current_screen = nullptr;
    EXPECT_FALSE(Window()->inhibited());
}

TEST_F(LyricsScreen, ScrollingConvergesOnTheCurrentRowWithoutOvershoot) {
    Write("a.mp3", "x");
    Write("a.lrc", TimedLyrics(40));
    Play({"a.mp3"}, 0, 0);
    Open();
    C_lyrics_screen& s = *Screen();
    EXPECT_EQ(s.current_row, 0);
    // A long way down, one row up and a long way up, each starting where the last ended, so both
    // directions and a short glide are covered.
    for (int32_t target : {30, 29, 2}) {
        // 100 ms into the row, clear of the boundary with the row before.
        Player()->position = uint32_t(target) * 1000 + 100;
        const int64_t start = s.scroll_position.Raw();
        int64_t previous = start;
        int frames = 0;
        // The frame limit turns a glide that never arrives into a failed check after the loop
        // instead of an endless test.
        while (s.scroll_position.Raw() != int64_t(target) << 16 && frames < 1000) {
            Frame(33);
            const int64_t now = s.scroll_position.Raw();
            EXPECT_EQ(s.current_row, target);
            // Each frame may only move towards the target and may not pass it. Equal positions are
            // allowed, since a frame can move by less than the smallest step.
            if (target << 16 > start)
                EXPECT_TRUE(now >= previous && now <= int64_t(target) << 16) << frames;
            else
                EXPECT_TRUE(now <= previous && now >= int64_t(target) << 16) << frames;
            previous = now;
            frames++;
        }
        EXPECT_EQ(s.scroll_position.Raw(), int64_t(target) << 16) << target;
        EXPECT_EQ(s.scroll_bar.position, target);
    }
}

TEST_F(LyricsScreen, OffsetHoldAcceleratesAndStopsAtZero) {
    Write("a.mp3", "x");
    Write("a.lrc", TimedLyrics(10));
    Play({"a.mp3"}, 0, 0);
    Open();
    C_lyrics_screen& s = *Screen();
    std::vector<int32_t> offsets;
    for (int i = 0; i < 3; i++) {
        Frame(100, 0, C_display::HELD_DOWN);
        offsets.push_back(s.user_offset);
    }
    // Each further frame of 100 ms adds 10 ms to the step: 300, then 310, then 320.
    EXPECT_EQ(offsets, (std::vector<int32_t>{300, 610, 930}));
    // A frame without the key ends the hold, so the next one starts again with a step of 300.
    Frame(100); // released
    Frame(100, 0, C_display::HELD_UP);
    Frame(100, 0, C_display::HELD_UP);
    // 930 - 300 - 310.
    EXPECT_EQ(s.user_offset, 320);
    Frame(200, 0, C_display::HELD_UP); // a step of 660 would carry it to -340
    EXPECT_EQ(s.user_offset, 0) << "stops at exactly 0";
    // The key is still held, but the stop at 0 ended the run: the step is back to 300 instead of
    // going on beyond 660.
    Frame(100, 0, C_display::HELD_UP);
    EXPECT_EQ(s.user_offset, -300) << "a new press starts again at the start speed";
    EXPECT_EQ(FormatLyricsOffset(s.user_offset).Length(), 5u);
}

// Tenths are cut and not rounded, so 12345 ms gives 12.3. For -200 the whole seconds are 0, so the
// sign has to come from the number itself. The smallest int has no positive counterpart in 32 bits
// and must still print its digits.
TEST(LyricsOffsetText, SignSecondsAndTenths) {
    const struct {
        int32_t ms;
        std::u16string text;
    } cases[] = {{1500, u"+1.5s"}, {-200, u"-0.2s"}, {12345, u"+12.3s"}, {-2147483647 - 1, u"-2147483.6s"}};
    for (const auto& c : cases)
        EXPECT_EQ(U(FormatLyricsOffset(c.ms)), c.text) << c.ms;
}

// The darkest and the lightest pixel (as 0-255 grey, from the 565 green) in a band of rows.
std::pair<int, int> GreyRange(C_display* d, const C_rect& band) {
    const uint16_t* p = static_cast<const uint16_t*>(d->GetBackBuffer());
    // The limits start the wrong way round so that the first pixel sets both; an empty band would
    // return them unchanged.
    int darkest = 255, lightest = 0;
    for (int32_t y = band.y; y < band.y + band.h; y++)
        for (int32_t x = band.x; x < band.x + band.w; x++) {
            // Green has 6 bits in this format, the finest of the three channels. Its 0 to 63 is
            // stretched to 0 to 255, so 31 becomes 125.
            const int g = ((p[y * d->GetWidth() + x] >> 5) & 63) * 255 / 63;
            darkest = std::min(darkest, g);
            lightest = std::max(lightest, g);
        }
    return {darkest, lightest};
}

TEST_F(LyricsScreen, HighlightCrossFadesBetweenRowsInBothViews) {
    Write("a.mp3", "x");
    Write("a.lrc", TimedLyrics(12));
    Play({"a.mp3"}, 0, 0);
    Open();
    C_lyrics_screen& s = *Screen();
    s.follow = false;
    const int32_t lh = app_->GetFontMetrics(app_->small_font).line_height;
    const C_rect& a = s.lyrics_rect;
    const int32_t n = s.visible_rows;
    // The band of row i at the scroll position: the middle row is centred in the area.
    auto band = [&](int32_t i, int32_t position_raw) {
        // The block of n rows is centred in the area and then moved up by the fraction of the
        // scroll position: at 0x38000, which is 3.5 rows, by half a line. The whole part picks the
        // slot, so row 3 falls in the middle one.
        const int32_t top = a.y + (a.h - n * lh) / 2 - int32_t(int64_t(position_raw & 0xFFFF) * lh >> 16);
        // The middle half only: the rows are centred, the scroll bar is at the right.
        return C_rect(a.x + a.w / 4, top + (i - ((position_raw >> 16) - n / 2)) * lh + 1, a.w / 2, lh - 2);
    };
    for (bool dark : {false, true}) {
        app_->settings.options = dark ? app_->settings.options | C_settings::OPT_LYRICS_DARK
                                      : app_->settings.options & ~uint32_t(C_settings::OPT_LYRICS_DARK);
        // Ink: the text's own extreme (darkest on white, lightest on black).
        auto ink = [&](int32_t i, int32_t position) {
            const auto [darkest, lightest] = GreyRange(app_->GetDisplay(), band(i, position));
            // Measured as the distance from full ink, so 0 is full highlight in either view and
            // the same limits serve both.
            return dark ? 255 - lightest : darkest;
        };
        s.scroll_position = C_fixed(3);
        C_lyrics_screen::Draw(*app_, s, true, 0xffffffffu);
        EXPECT_LE(ink(3, 3 << 16), 8) << "the resting row is black (white when dark) " << dark;
        // The neighbours of the resting row are at half strength, which is where a row ends up
        // when its highlight has faded out.
        EXPECT_NEAR(ink(2, 3 << 16), 128, 10) << dark;
        EXPECT_NEAR(ink(4, 3 << 16), 128, 10) << dark;
        s.scroll_position = C_fixed::FromRaw(0x38000);
        C_lyrics_screen::Draw(*app_, s, true, 0xffffffffu);
        EXPECT_NEAR(ink(3, 0x38000), 64, 10) << "both halves mid-grey " << dark;
        EXPECT_NEAR(ink(4, 0x38000), 64, 10) << dark;
        EXPECT_NEAR(ink(2, 0x38000), 128, 10) << dark;
    }
}

TEST_F(LyricsScreen, Goldens) {
    const std::string script = std::string(TUNELOFT_TEST_SOURCE_DIR) + "/app/make_viewer_pictures.py";
    test::CommandOutput("/usr/bin/python3 " + script + " '" + (dirs_.Root() / "p").string() + "'");
    // The picture is given the name of its folder and has to be there before the screen opens,
    // which is when the album art is looked up.
    fs::copy_file(dirs_.Root() / "p/cover.jpg", dirs_.Root() / "Music/Music.jpg");
    Write("a.mp3", "x");
    Write("a.lrc", "[00:00]The first line\n[00:01]A second, somewhat longer line of the song\n"
                   "[00:02]Third\n[00:03]Fourth line\n[00:04]Fifth\n[00:05]Sixth\n");
    Play({"a.mp3"}, 0, 2000);
    // Set after Play, because the player that holds these texts exists once the track is open.
    Player()->artist = W(u"Someone");
    Player()->title = W(u"A Song");
    // Switched on before opening, so the screen loads the picture as it starts; the assertion
    // below depends on it.
    app_->settings.options |= C_settings::OPT_LYRICS_ALBUM_ART;
    Open();
    C_lyrics_screen& s = *Screen();
    ASSERT_TRUE(s.album_art);
    auto snap = [&](const char* name) {
        // With all part bits set the whole screen is drawn, so the picture does not depend on what
        // earlier frames left in the back buffer.
        C_lyrics_screen::Draw(*app_, s, true, 0xffffffffu);
        C_display* d = app_->GetDisplay();
        test::ExpectGolden(name, static_cast<const uint16_t*>(d->GetBackBuffer()), 240, 320);
    };
    snap("app/lyrics_art_behind");
    Frame(33, C_display::KEY_SOFT_LEFT);
    ASSERT_TRUE(s.menu);
    // Without an open menu this key closes the lyrics screen, so the check that follows shows that
    // the menu took it.
    Frame(33, C_display::KEY_SOFT_RIGHT); // the menu closes
    ASSERT_EQ(Screen(), &s) << "the key was the menu's";
    app_->settings.options |= C_settings::OPT_LYRICS_DARK;
    // The remembered file name is cleared before the update because the dark option has changed
    // since the picture was prepared.
    s.album_art_file.Clear();
    C_lyrics_screen::UpdateAlbumArt(*app_, s);
    snap("app/lyrics_dark");

    fs::remove(dirs_.Root() / "Music/a.lrc");
    app_->settings.options &= ~uint32_t(C_settings::OPT_LYRICS_DARK | C_settings::OPT_LYRICS_ALBUM_ART);
    // No track change takes place here, so the test itself loads the lyrics again after removing
    // the file and changing the options.
    LoadLyrics(*app_, s);
    C_lyrics_screen::UpdateAlbumArt(*app_, s);
    snap("app/lyrics_empty");
}

TEST_F(LyricsScreen, MenuEntriesAndTheirEnabling) {
    Write("a.mp3", "x");
    Write("b.mp3", "x");
    Play({"a.mp3", "b.mp3"}, 0, 0);
    Open();
    C_lyrics_screen& s = *Screen();
    Frame(33, C_display::KEY_SOFT_LEFT);
    ASSERT_TRUE(s.menu);
    std::vector<std::pair<int32_t, bool>> items;
    // Reduced to id and disabled state, so one comparison covers the order, the ids and the
    // enabling together.
    for (int32_t i = 0; i < s.menu->item_count; i++)
        items.push_back({s.menu->items[i].id, (s.menu->items[i].flags & C_menu_item::DISABLED) != 0});
    const std::vector<std::pair<int32_t, bool>> expected = {
        {185, false}, {3, true}, {87, false}, {148, false}, {105, false}, {NO_TEXT, true}, {83, false}};
    EXPECT_EQ(items, expected) << "delete is off without rows";
    // Down to the track submenu (the disabled entry is skipped) and into it: next on, previous off
    // at the first entry.
    for (int i = 0; i < 2; i++)
        Frame(33, C_display::KEY_DOWN);
    Frame(33, '\r');
    ASSERT_TRUE(s.menu);
    ASSERT_EQ(s.menu->item_count, 2);
    EXPECT_EQ(s.menu->items[0].id, 130);
    EXPECT_FALSE(s.menu->items[0].flags & C_menu_item::DISABLED);
    EXPECT_EQ(s.menu->items[1].id, 129);
    EXPECT_TRUE(s.menu->items[1].flags & C_menu_item::DISABLED);
    // The submenu opens with its first entry selected, so Enter alone picks the next track.
    Frame(33, '\r');
    EXPECT_EQ(app_->playback.playlist.current, 1) << "next track";
}

TEST_F(LyricsScreen, LiveStreamNeverFollows) {
    fs::create_directories(dirs_.ProgramDir() / "Melodeck/tmp");
    // The file has valid time tags, so it is the stream and not the text that makes the screen
    // untimed.
    std::ofstream(dirs_.ProgramDir() / "Melodeck/tmp/net_radio.lrc") << TimedLyrics(5);
    Play({"http://radio.example/"}, 0);
    app_->playback.playlist.GetCurrentEntry().title = W(u"Artist - Song");
    Open();
    C_lyrics_screen& s = *Screen();
    EXPECT_FALSE(s.timed);
    EXPECT_FALSE(s.follow);
    // On a timed file this key switches the follow mode.
    Frame(33, '0');
    EXPECT_FALSE(s.follow) << "cannot be switched on";
    Frame(33, 'd', C_display::HELD_CONTROL);
    EXPECT_EQ(app_->current_screen->id, SCREEN_LYRICS) << "no delete question for a stream";
}

TEST_F(LyricsScreen, PenReleaseSnapsToTheNearestRow) {
    Write("a.mp3", "x");
    // The line without a tag in front makes the whole file count as untimed although the other
    // rows have times, so the pen and the keys are free to move the rows.
    Write("a.lrc", "untimed\n" + TimedLyrics(30));
    Play({"a.mp3"}, 0, 0);
    Open();
    C_lyrics_screen& s = *Screen();
    ASSERT_FALSE(s.follow);
    const C_rect a = s.lyrics_rect;
    const int32_t lh = app_->GetFontMetrics(app_->small_font).line_height;
    // A third of the way in, away from the scroll bar at the right edge.
    const int32_t x = a.x + a.w / 3;
    Pen(C_display::POINTER_DOWN, x, a.y + a.h - 2);
    // A drag of 3.6 lines upwards. The rows stay under the pen, so the whole part of the scroll
    // position is 3 while the pen is down.
    Pen(C_display::POINTER_MOVE, x, a.y + a.h - 2 - 3 * lh - lh * 6 / 10);
    EXPECT_EQ(s.scroll_position.Raw() >> 16, 3);
    Pen(C_display::POINTER_UP, x, a.y + a.h - 2 - 3 * lh - lh * 6 / 10);
    // 3.6 is nearer to 4 than to 3, so the release picks row 4; dropping the fraction would give
    // 3.
    EXPECT_EQ(s.current_row, 4);
    for (int i = 0; i < 100; i++)
        Frame(33);
    EXPECT_EQ(s.scroll_position.Raw(), 4 << 16) << "glides there";

    // The keys move the row while not following.
    Frame(33, C_display::KEY_UP);
    EXPECT_EQ(s.current_row, 3);
}

TEST_F(LyricsScreen, EmptyAreaTapSearchesAndDoublePressesChangeTrack) {
    Write("a.mp3", "x");
    Write("b.mp3", "x");
    Play({"a.mp3", "b.mp3"}, 1, 0);
    Open();
    C_lyrics_screen& s = *Screen();
    ASSERT_EQ(s.lyrics.rows.Count(), 0);
    // The engine list is there already, so the search opens without asking for it; each opening
    // is seen and the lyrics screen made current again.
    app_->engines.lyrics.fetched = true;
    app_->engines.lyrics.search_template = "127.0.0.1:1/s?t=@2";
    auto search_opened = [&] {
        C_screen* current = app_->current_screen.Get();
        const bool opened = current && current->id == SCREEN_WEB_SEARCH && current->parent.Get() == &s;
        // Put back whether or not a search was opened, so the next step starts on the lyrics
        // screen and an earlier search cannot be counted twice.
        app_->SetScreen(&s);
        return opened;
    };
    const C_rect a = s.lyrics_rect;
    Pen(C_display::POINTER_DOWN, a.x + 10, a.y + 10);
    // A move of 30 pixels would scroll a filled area; with no rows there is nothing to scroll, and
    // a release inside the area still counts as a tap.
    Pen(C_display::POINTER_MOVE, a.x + 12, a.y + 40);
    Pen(C_display::POINTER_UP, a.x + 12, a.y + 40);
    EXPECT_TRUE(search_opened());
    Pen(C_display::POINTER_DOWN, a.x + 10, a.y + 10);
    Pen(C_display::POINTER_UP, s.info_rect.x + 2, s.info_rect.y + 2);
    EXPECT_FALSE(search_opened()) << "released outside: no tap";
    Frame(33, '#');
    EXPECT_TRUE(search_opened());

    Frame(33, C_display::KEY_LEFT);
    // The list starts at its second entry, so a press that acted at once would show as 0 here.
    EXPECT_EQ(app_->playback.playlist.current, 1) << "one press does nothing";
    Frame(33, C_display::KEY_LEFT);
    EXPECT_EQ(app_->playback.playlist.current, 0) << "the second within 300 ms";
    // One millisecond over the limit, before each of the two presses, so neither pairs with the
    // press before it.
    clock_.Advance(301);
    Frame(33, C_display::KEY_RIGHT);
    clock_.Advance(301);
    Frame(33, C_display::KEY_RIGHT);
    EXPECT_EQ(app_->playback.playlist.current, 0) << "too far apart";
}

TEST_F(LyricsScreen, VolumeByDragAndByTheDigitKeys) {
    Write("a.mp3", "x");
    Play({"a.mp3"}, 0, 0);
    Open();
    C_lyrics_screen& s = *Screen();
    const C_rect v = s.volume_rect;
    Pen(C_display::POINTER_DOWN, v.x + 1, v.y + v.h - 1);
    // The bottom row of the bar counts as one of its h rows, which gives 100 / h and not 0. Zero
    // is reached by going below the bar.
    EXPECT_EQ(app_->settings.volume, 100 / v.h);
    // The drag began on the bar and keeps its hold on the volume after the pen has left it, above
    // as well as below.
    Pen(C_display::POINTER_MOVE, v.x + 1, v.y + v.h + 30);
    EXPECT_EQ(app_->settings.volume, 0) << "clamped at the bottom";
    Pen(C_display::POINTER_MOVE, v.x + 1, v.y - 40);
    EXPECT_EQ(app_->settings.volume, 100) << "clamped at the top";
    Pen(C_display::POINTER_UP, v.x + 1, v.y - 40);

    // The volume and its fixed-point counterpart are set to the same value, so the key steps start
    // from an agreed 50.
    app_->settings.volume = 50;
    app_->playback.volume_display = C_fixed(50);
    // The bit of a digit key is that of '0' shifted by the digit.
    Frame(100, 0, C_display::HELD_DIGIT_0 << 9); // '9'
    EXPECT_LT(app_->settings.volume, 50);
    const int32_t down = app_->settings.volume;
    Frame(100, 0, C_display::HELD_DOWN); // Down moves the offset here, not the volume
    EXPECT_EQ(app_->settings.volume, down);
    Frame(100, 0, C_display::HELD_DIGIT_0 << 6); // '6'
    EXPECT_GT(app_->settings.volume, down);
}

TEST_F(LyricsScreen, SeekPreviewOnALongTrackAndNoneWithoutDuration) {
    Write("a.mp3", "x");
    Play({"a.mp3"}, 0, 0);
    Open();
    C_lyrics_screen& s = *Screen();
    // Large enough to need 64-bit arithmetic: with a span of 200 pixels the product is
    // 7,200,000,000, past the range of 32 bits.
    const uint32_t ten_hours = 36000000;
    Player()->duration = ten_hours;
    Player()->position = ten_hours - 1000;
    Frame(33);
    // The distance the knob can travel: the width of the bar less the knob and 4 pixels of margin.
    const int32_t span = s.progress_rect.w - s.thumb_width - 4;
    EXPECT_EQ(s.progress_pixel, int32_t(uint64_t(ten_hours - 1000) * span / ten_hours));
    const C_rect p = s.progress_rect;
    Pen(C_display::POINTER_DOWN, p.x + p.w - 1, p.y + 1);
    Pen(C_display::POINTER_MOVE, p.x + p.w + 20, p.y + 1);
    // The preview is kept in 1/256 ms. A pen beyond the right end gives exactly the duration and
    // no more.
    EXPECT_EQ(app_->playback.seek_preview, int64_t(ten_hours) * 256);
    // The pen holds the knob by its centre, so half the knob and the left margin are added to
    // reach the middle of the span.
    Pen(C_display::POINTER_MOVE, p.x + 2 + s.thumb_width / 2 + span / 2, p.y + 1);
    EXPECT_EQ(app_->playback.seek_preview, int64_t(uint64_t(span / 2) * ten_hours / span) * 256);
    Pen(C_display::POINTER_UP, p.x + 2 + s.thumb_width / 2 + span / 2, p.y + 1);
    // The seek happens on release and in whole milliseconds; the preview then returns to -1, which
    // means that none is active.
    EXPECT_EQ(Player()->position, uint32_t(uint64_t(span / 2) * ten_hours / span));
    EXPECT_EQ(app_->playback.seek_preview, -1);

    // Without a duration there is nothing to divide by: the knob rests at 0 and a press on the bar
    // starts no preview.
    Player()->duration = 0;
    Frame(33);
    EXPECT_EQ(s.progress_pixel, 0);
    Pen(C_display::POINTER_DOWN, p.x + p.w / 2, p.y + 1);
    EXPECT_EQ(app_->playback.seek_preview, -1) << "nothing to seek";
    Pen(C_display::POINTER_UP, p.x + p.w / 2, p.y + 1);
}

// The progress knob sits at the seek preview while one is active, and the volume bar is lit from
// the bottom row the volume gives, as on the main screen.
TEST_F(LyricsScreen, BarsDrawTheSeekPreviewAndTheVolume) {
    Write("a.mp3", "x");
    Play({"a.mp3"}, 0, 0);
    Open();
    C_lyrics_screen& s = *Screen();
    C_display* d = app_->GetDisplay();
    auto pixel = [&](int32_t x, int32_t y) {
        return static_cast<const uint16_t*>(d->GetBackBuffer())[y * d->GetWidth() + x];
    };
    const C_rect p = s.progress_rect;
    // The knob's top row is its fill colour alone; at position 0 it starts one pixel in.
    const uint16_t knob = pixel(p.x + 1, p.y + 1);
    auto knob_x = [&] {
        for (int32_t x = p.x; x < p.x + p.w; x++)
            if (pixel(x, p.y + 1) == knob)
                return x;
        return -1;
    };
    const int32_t span = p.w - s.thumb_width - 4;
    // 45000 of the 60000 ms that the fake player reports is three quarters of the span, while the
    // play position stays at 0.
    app_->playback.seek_preview = int64_t(45000) * 256;
    C_lyrics_screen::Draw(*app_, s, false, C_lyrics_screen::DRAW_PROGRESS);
    EXPECT_EQ(knob_x(), p.x + 1 + 45000 * span / 60000) << "the preview, not the position";
    app_->playback.seek_preview = -1;
    // This redraws the progress part alone, so it has to erase the knob at the old place itself;
    // the scan from the left would otherwise still be right, but the colour comes from the same
    // drawing.
    C_lyrics_screen::Draw(*app_, s, false, C_lyrics_screen::DRAW_PROGRESS);
    EXPECT_EQ(knob_x(), p.x + 1) << "the old knob is gone";

    const C_rect v = s.volume_rect;
    auto first_lit_row = [&] {
        for (int32_t i = 0; i < v.h; i++) {
            const uint16_t c = pixel(v.x + 1, v.y + i);
            // In the 565 format: no red, no blue and more than 16 of 63 in green. The lower limit
            // keeps out black and very dark pixels.
            if ((c >> 11) == 0 && (c & 31) == 0 && ((c >> 5) & 63) > 16)
                return i;
        }
        return v.h;
    };
    for (const int32_t volume : {0, 50, 100}) {
        app_->settings.volume = volume;
        C_lyrics_screen::Draw(*app_, s, false, C_lyrics_screen::DRAW_VOLUME);
        int32_t lit = WedgeUnlitRows(volume, v.h);
        // Every third row of the bar is a separator. If the first lit row would be one, say row 5,
        // the first green row is 6. At the very bottom this yields v.h, the value the scan returns
        // when it finds no green.
        if (lit < v.h && lit % 3 == 2)
            lit++; // separator rows are not green
        EXPECT_EQ(first_lit_row(), lit) << volume;
    }
}

TEST_F(LyricsScreen, ReloadsOnPositionChangeAndTitleFlags) {
    Write("a.mp3", "x");
    Write("b.mp3", "x");
    Write("a.lrc", TimedLyrics(3));
    Write("b.lrc", TimedLyrics(7));
    Play({"a.mp3", "b.mp3"}, 0, 0);
    Open();
    C_lyrics_screen& s = *Screen();
    EXPECT_EQ(s.lyrics.rows.Count(), 3);
    // The key changes the track, and the frame after it gives the screen the chance to notice the
    // new position and load the other file.
    Frame(33, '3'); // next track
    Frame(33);
    EXPECT_EQ(s.loaded_position, 1);
    EXPECT_EQ(s.lyrics.rows.Count(), 7);

    for (uint32_t flag : {1u, 2u}) {
        // The new file has 2 rows for the first flag and 3 for the second, so each count differs
        // from the one loaded before and can come from a reload alone.
        Write("b.lrc", TimedLyrics(int(flag) + 1));
        Player()->change_flags = flag;
        Frame(33);
        EXPECT_EQ(s.lyrics.rows.Count(), int32_t(flag) + 1) << flag;
    }
}

TEST_F(LyricsScreen, DeleteRemovesTheFileTheLoaderRead) {
    Write("Song.mp3", "x");
    // The extension is in upper case, so on a case-sensitive file system the plain "Song.lrc" does
    // not exist. The delete must use the name that was really opened.
    Write("Song.LRC", TimedLyrics(4));
    Play({"Song.mp3"}, 0, 0);
    Open();
    C_lyrics_screen& s = *Screen();
    EXPECT_EQ(s.lyrics.rows.Count(), 4) << "read by the case fallback";
    Frame(33, 'd', C_display::HELD_CONTROL);
    ASSERT_EQ(app_->current_screen->id, SCREEN_QUESTION_BOX);
    // The question box is closed and the callback called directly, in place of a confirmed answer.
    app_->CloseScreen();
    DeleteLyricsCallback(app_.get());
    EXPECT_FALSE(fs::exists(dirs_.Root() / "Music/Song.LRC"));
    EXPECT_EQ(s.lyrics.rows.Count(), 0);
}

TEST_F(LyricsScreen, TheLyricsFileNameFollowsTheCurrentEntry) {
    Cstr_w name;
    EXPECT_FALSE(app_->GetLyricsFileName(name)) << "empty list";
    Write("my.music", "x");
    Play({"a.mp3"}, 0);
    // Neither a.mp3 nor a.lrc has been written: the name is made from the entry's path by changing
    // the extension, and success does not mean that the file exists.
    ASSERT_TRUE(app_->GetLyricsFileName(name));
    EXPECT_EQ(U(name), dirs_.Device(dirs_.Root() / "Music/a.lrc"));
}

} // namespace

namespace {

// A real MP3 played by the real player through SDL's disk driver at about real time: after each
// step of decoded sound the highlighted row is the one of the play position.
TEST(LyricsScreenRealTrack, HighlightFollowsTheDecoder) {
    ASSERT_EQ(test::MissingPrograms({{"sox", "sox"}, {"lame", "lame"}}), "");
    test::C_headless_player t(test::C_headless_player::REAL_PLAYERS | test::C_headless_player::REAL_CLOCK);
    const fs::path music = t.dirs_.Root() / "Music";
    fs::create_directories(music);
    const std::string cmd = "cd '" + music.string() +
                            "' && sox -n -r 44100 -c 2 -b 16 tone.wav synth 6 sine 440 vol 0.3 && "
                            "lame --quiet -b 128 tone.wav tone.mp3";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // Twelve rows half a second apart cover the 6 seconds of the tone; row 7, for example, is at
    // 3.5 seconds.
    std::string lrc;
    for (int i = 0; i < 12; i++)
        lrc += "[00:0" + std::to_string(i / 2) + (i % 2 ? ".5" : ".0") + "]row " + std::to_string(i) + "\n";
    std::ofstream(music / "tone.lrc") << lrc;

    test::C_disk_output output;
    test::C_scoped_env pace;
    // Has to be in the environment before the player opens its audio device, as SDL reads the
    // delay between its disk writes, in milliseconds, from there.
    pace.Set("SDL_DISKAUDIODELAY", "20");
    t.Start(false);
    C_player_app* app = t.app_.get();
    C_playlist_entry e;
    e.path = W(t.dirs_.Device(music / "tone.mp3"));
    app->playback.playlist.AddEntry(e);
    app->playback.playlist.current = 0;
    ASSERT_TRUE(app->OpenCurrentTrack(true));
    C_lyrics_screen::Open(*app);
    auto* s = static_cast<C_lyrics_screen*>(app->current_screen.Get());
    ASSERT_TRUE(s && s->id == SCREEN_LYRICS);
    ASSERT_EQ(s->lyrics.rows.Count(), 12);
    C_audio_player* player = app->playback.GetPlayer();
    uint32_t last = 0;
    int checked = 0;
    while (checked < 10) {
        // Waits for at least 400 ms of further playing, so each check sees a new position; the end
        // of the track ends the wait as well, or it would run into its time limit.
        ASSERT_TRUE(test::C_disk_output::WaitUntil(
            [&] { return player->GetPosition() >= last + 400 || player->IsFinished(); }));
        if (player->IsFinished())
            break;
        // Playback goes on while the frame is processed, so the exact position the screen used is
        // unknown. It lies between the two readings, and the row must lie between the rows of
        // both.
        const uint32_t before = player->GetPosition();
        t.Frame(33);
        const uint32_t after = player->GetPosition();
        EXPECT_GE(s->current_row, FindLyricsLine(s->lyrics, before)) << before;
        EXPECT_LE(s->current_row, FindLyricsLine(s->lyrics, after)) << after;
        last = before;
        checked++;
    }
    // Ten checks need at least 4 of the 6 seconds. Two may be missing, as a slow machine can
    // overshoot the 400 ms and reach the end sooner.
    EXPECT_GE(checked, 8);
    // The output and the environment setting were declared after the player and would be destroyed
    // before it, so the application is released here while both still exist.
    t.app_.reset();
}

} // namespace
