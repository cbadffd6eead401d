// The playlist screen in process, over five entries under the test's file-system root (an MP3, an
// Ogg and a module file, a URL and a missing file), with and without a play order: removing,
// moving, the URL field, deleting real files, list growth, the information scan, key wraps, the
// list files' errors, and goldens of the rows, ticks, move mode and the URL field.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/headless_player.h"
#include "app/playlist_screen.h"
#include "support/golden.h"
#include "text_ids.h"
#include "ui/message_box.h"

namespace {

namespace fs = std::filesystem;
using app_test::Touch;
using app_test::W;

// Letter compares a path with this whole string, so a different address falls through to the
// suffix checks.
constexpr char16_t kUrl[] = u"http://radio.example/stream";

// Starts a player with five known entries for each test. The helpers reduce paths to letters, so a
// test can state a whole list, play order or run of opened tracks as one short string. Table tests
// call SetUp again for every case, which makes the order SetUp, UseOrder, PlayEntry, Open.
class PlaylistScreen : public ::testing::Test {
protected:
    void SetUp() override {
        t_.Start();
        // With repeat and shuffle off, what follows a track depends only on the list, or on the
        // order that UseOrder puts in.
        t_.app_->settings.options &= ~(C_settings::OPT_REPEAT | C_settings::OPT_SHUFFLE);
        music_ = t_.dirs_.Root() / "Music";
        fs::create_directories(music_);
        // gone.mp3 is left out here on purpose: its entry is added below but no file stands behind
        // it.
        for (const char* name : {"a.mp3", "b.ogg", "c.mod"})
            Touch(music_ / name);
        C_playlist& list = List();
        // SetUp can run many times within one test, so the five entries must go into an emptied
        // list.
        list.Clear();
        // A B U M C: letters name the entries in the checks below.
        for (const std::u16string& p :
             {Dev("a.mp3"), Dev("b.ogg"), std::u16string(kUrl), Dev("gone.mp3"), Dev("c.mod")}) {
            C_playlist_entry e;
            e.path = W(p);
            // Set by hand to match the disk: 0 for the missing file, 1 for the real files and also
            // for the URL.
            e.file_exists = p.ends_with(u"gone.mp3") ? 0 : 1;
            list.AddEntry(e);
        }
    }
    // Turns a name in the music folder into the device form of its path, which is what entries
    // hold.
    std::u16string Dev(const std::string& name) const { return t_.dirs_.Device(music_ / name); }
    C_playlist& List() { return t_.app_->playback.playlist; }
    // Opens the screen and returns it as its real type. The cast holds only because the playlist
    // screen is the current one, which the check before it confirms.
    C_playlist_screen& Open() {
        C_playlist_screen::Open(*t_.app_);
        EXPECT_EQ(t_.ScreenId(), SCREEN_PLAYLIST);
        return *static_cast<C_playlist_screen*>(t_.app_->current_screen.Get());
    }
    // Matches by the end of the path, so a.mp3 in another folder is also an A; the folder test
    // relies on that. Anything unknown gives '?', which makes a string comparison fail visibly.
    static char Letter(const C_playlist_entry& e) {
        const std::u16string p = app_test::U(e.path);
        if (p == kUrl)
            return 'U';
        if (p.ends_with(u"gone.mp3"))
            return 'M';
        if (p.ends_with(u"a.mp3"))
            return 'A';
        if (p.ends_with(u"b.ogg"))
            return 'B';
        if (p.ends_with(u"c.mod"))
            return 'C';
        return '?';
    }
    std::string Names() {
        std::string s;
        for (const C_playlist_entry& e : List().entries)
            s += Letter(e);
        return s;
    }
    // The play order holds indexes into the entries, so 2 0 4 1 3 over A B U M C reads UACBM.
    // Without an order the result is an empty string.
    std::string OrderNames() {
        std::string s;
        for (uint32_t i : List().play_order)
            s += Letter(List().entries[int32_t(i)]);
        return s;
    }
    // A negative index means there is no current entry, so it is tested before the entry is
    // fetched.
    char Current() { return List().GetCurrentEntryIndex() < 0 ? '-' : Letter(List().GetCurrentEntry()); }
    // The entries opened since the mark, as letters.
    std::string OpenedSince(size_t mark) {
        std::string s;
        const auto& opened = test::FakePlayers().opened;
        for (size_t i = mark; i < opened.size(); i++) {
            // Only the path matters to Letter, so a throwaway entry is enough to name an opened
            // file.
            C_playlist_entry e;
            e.path = W(opened[i]);
            s += Letter(e);
        }
        return s;
    }
    // Gives the first entry with that letter, or -1 when none has it. Tests call it again after a
    // change, because indexes shift.
    int32_t Index(char letter) {
        for (int32_t i = 0; i < List().entries.Count(); i++)
            if (Letter(List().entries[i]) == letter)
                return i;
        return -1;
    }
    // Must come before PlayEntry, which looks up the position of its track in whatever order is
    // set at that moment.
    void UseOrder() {
        const uint32_t order[] = {2, 0, 4, 1, 3}; // U A C B M
        List().play_order.Assign(order, order + 5);
    }
    void PlayEntry(char letter) {
        // The current value is a position in the play order, not an entry index: with the order
        // above, C is entry 4 but stands at position 2.
        List().current = List().FindOrderPosition(Index(letter));
        // ASSERT_TRUE needs a void function, and a failure leaves only this helper, not the
        // calling test.
        ASSERT_TRUE(t_.app_->OpenCurrentTrack(true));
    }

    test::C_headless_player t_;
    fs::path music_;
};

// Removing another track must not disturb the playing one. Removing the playing one opens the
// track that took its place, or opens nothing if it was last, and then the entry before it becomes
// current.
TEST_F(PlaylistScreen, RemovingKeepsCurrentOnItsTrackAndPlaysWhatFollows) {
    // The plays column lists what the removal itself opens. Removing U, entry 2, from the order 2
    // 0 4 1 3 must give 0 3 1 2: the 2 goes and higher indexes drop by one, which reads ACBM over
    // A B M C. When C is removed while playing at position 2, B moves into that position and is
    // opened.
    const struct {
        bool order;
        char current, removed;
        const char* entries;
        const char* order_names;
        char current_after;
        const char* plays;
    } cases[] = {
        {false, 'C', 'A', "BUMC", "", 'C', ""},
        {false, 'B', 'B', "AUMC", "", 'U', "U"},
        {false, 'A', 'C', "ABUM", "", 'A', ""},
        // The last entry while it plays: no repeat, nothing after it.
        {false, 'C', 'C', "ABUM", "", 'M', ""},
        {true, 'C', 'U', "ABMC", "ACBM", 'C', ""},
        {true, 'C', 'C', "ABUM", "UABM", 'B', "B"},
        {true, 'A', 'M', "ABUC", "UACB", 'A', ""},
        {true, 'M', 'M', "ABUC", "UACB", 'B', ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.order ? "order" : "list") + " current " + c.current + " removed " +
                     c.removed);
        SetUp();
        if (c.order)
            UseOrder();
        PlayEntry(c.current);
        C_playlist_screen& s = Open();
        // No row is ticked, so the removal acts on the selected row.
        s.list.selected = Index(c.removed);
        // Reset so that the check below proves the removal itself marked the list as changed.
        List().needs_save = false;
        // Taken after PlayEntry, so the opening of the current track is not counted.
        const size_t mark = test::FakePlayers().opened.size();
        // With false the entries only leave the list; the delete test passes true to remove files
        // as well.
        RemovePlaylistEntries(*t_.app_, false);
        EXPECT_EQ(Names(), c.entries);
        EXPECT_EQ(OrderNames(), c.order_names);
        EXPECT_EQ(Current(), c.current_after);
        EXPECT_EQ(OpenedSince(mark), c.plays);
        // Ticks run parallel to the entries, one for each, so both must shrink together.
        EXPECT_EQ(s.ticks.Count(), List().entries.Count());
        EXPECT_TRUE(List().needs_save);
        t_.app_->CloseScreen();
    }
}

// The counterpart of the case above where C is removed while it plays last: with repeat on,
// playback goes round to A instead of stopping.
TEST_F(PlaylistScreen, RemovingTheLastPlayingEntryWithRepeatStartsAgainAtTheTop) {
    // SetUp cleared this option, so it is set after it and before the track is opened.
    t_.app_->settings.options |= C_settings::OPT_REPEAT;
    PlayEntry('C');
    C_playlist_screen& s = Open();
    s.list.selected = Index('C');
    const size_t mark = test::FakePlayers().opened.size();
    RemovePlaylistEntries(*t_.app_, false);
    EXPECT_EQ(OpenedSince(mark), "A");
}

// Moving swaps an entry with its neighbour in the list only. Playback must not notice: the order
// still names the same tracks and B stays current, whether B or another entry moved.
TEST_F(PlaylistScreen, MovingKeepsTheCurrentTrackAndTheOrdersTracks) {
    // Direction 1 moves towards the end and -1 towards the start. Moving B down swaps entries 1
    // and 2, so the order 2 0 4 1 3 has to become 1 0 4 2 3 to still read UACBM. In the final case
    // C is already last, so the list stays as it was.
    const struct {
        bool order;
        char moved;
        int32_t direction;
        const char* entries;
    } cases[] = {
        {false, 'B', 1, "AUBMC"}, {false, 'B', -1, "BAUMC"}, {true, 'B', 1, "AUBMC"},
        {true, 'C', -1, "ABUCM"}, {false, 'C', 1, "ABUMC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.order ? "order " : "list ") + c.moved);
        SetUp();
        if (c.order)
            UseOrder();
        PlayEntry('B');
        C_playlist_screen& s = Open();
        s.list.selected = Index(c.moved);
        // Only the moved row is ticked, so the check after the move shows that the tick travelled
        // with its entry.
        s.ticks[Index(c.moved)] = 1;
        const std::string order_before = OrderNames();
        MovePlaylistEntry(*t_.app_, c.direction);
        EXPECT_EQ(Names(), c.entries);
        EXPECT_EQ(OrderNames(), order_before);
        EXPECT_EQ(Current(), 'B');
        // Index searches the changed list, so this compares the selection with the entry's new
        // place.
        EXPECT_EQ(s.list.selected, Index(c.moved));
        EXPECT_EQ(s.ticks[Index(c.moved)], 1);
        t_.app_->CloseScreen();
    }
}

// An entry is added as soon as the URL field opens, so cancelling has to take it out again, from
// the list, the ticks and the play order alike.
TEST_F(PlaylistScreen, UrlFieldAddsThroughThePlayOrderAndCancelRemovesTheEditedEntry) {
    for (bool order : {false, true}) {
        SCOPED_TRACE(order ? "order" : "list");
        SetUp();
        if (order)
            UseOrder();
        C_playlist_screen& s = Open();
        AddPlaylistUrl(*t_.app_);
        ASSERT_TRUE(s.url_field);
        // The new entry is there before anything is typed, and with an order in use it has a place
        // in that too.
        EXPECT_EQ(List().entries.Count(), 6);
        EXPECT_EQ(s.ticks.Count(), 6);
        EXPECT_EQ(List().play_order.Count(), order ? 6 : 0);
        EXPECT_EQ(s.url_field->mode, C_text_field::MODE_AS_TYPED);
        CancelPlaylistUrl(*t_.app_);
        EXPECT_FALSE(s.url_field);
        EXPECT_EQ(Names(), "ABUMC");
        EXPECT_EQ(OrderNames(), order ? "UACBM" : "");

        // A middle entry that is still "http://": cancelling removes that one, not the last.
        List().entries[1].path = u"http://";
        // This entry was B, so cancelling leaves A U M C. Removing the last entry by mistake would
        // lose C instead.
        s.list.selected = 1;
        EditPlaylistUrl(*t_.app_);
        ASSERT_TRUE(s.url_field);
        CancelPlaylistUrl(*t_.app_);
        EXPECT_EQ(Names(), "AUMC");
        EXPECT_EQ(s.ticks.Count(), 4);

        // Taking a typed URL; the field keeps the whole of a long one.
        const std::u16string long_rest(150, u'x');
        // Entry 1 is now the radio URL, since the old entry 1 has just been removed.
        List().entries[1].path = W(u"http://" + long_rest);
        s.list.selected = 1;
        EditPlaylistUrl(*t_.app_);
        ASSERT_TRUE(s.url_field);
        EXPECT_EQ(s.url_field->GetLength(), 150);
        s.url_field->SetText(Cstr_w(u"a.example/a.mp3"), 0);
        List().needs_save = false;
        // Taking the URL puts the prefix back in front of the field's text and marks the list as
        // changed.
        EXPECT_TRUE(TakePlaylistUrl(*t_.app_));
        EXPECT_TRUE(List().entries[1].path.EqualsText(u"http://a.example/a.mp3"));
        EXPECT_TRUE(List().needs_save);
        t_.app_->CloseScreen();
    }
}

// Seven entries are in play: A B U M C, a second A and a link. Ticked ones leave the list whatever
// they are, but on disk only the song, its lyrics and the link itself may go.
TEST_F(PlaylistScreen, DeleteRemovesRegularFilesAndTheirLyricsOnly) {
    // Shares its base name with a.mp3, which is how the lyrics file is tied to the song.
    Touch(music_ / "a.lrc");
    Touch(music_ / "target.mp3");
    fs::create_symlink(music_ / "target.mp3", music_ / "link.mp3");
    C_playlist& list = List();
    C_playlist_entry copy;
    copy.path = W(Dev("a.mp3"));
    list.AddEntry(copy); // 5: the same path again
    C_playlist_entry link;
    link.path = W(Dev("link.mp3"));
    list.AddEntry(link); // 6
    C_playlist_screen& s = Open();
    // The extra entries were added before Open, so the ticks already reach index 6.
    s.ticks[0] = s.ticks[2] = s.ticks[6] = 1; // a.mp3, the URL, the link
    RemovePlaylistEntries(*t_.app_, true);
    EXPECT_FALSE(fs::exists(music_ / "a.mp3"));
    EXPECT_FALSE(fs::exists(music_ / "a.lrc"));
    // symlink_status looks at the link itself; a plain exists would follow it to the target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(music_ / "link.mp3")));
    EXPECT_TRUE(fs::exists(music_ / "target.mp3"));
    EXPECT_TRUE(fs::exists(music_ / "b.ogg"));
    EXPECT_EQ(Names(), "BMCA");
    // This entry was not ticked, so it stays, but its file went with the first one and it must now
    // show as missing.
    EXPECT_EQ(list.entries[3].file_exists, 0); // the other a.mp3 entry
    EXPECT_EQ(s.ticks.Count(), 4);
}

// Deleting cannot be undone by the list, so the question has to show which file is meant even when
// the entry has a title.
TEST_F(PlaylistScreen, DeleteQuestionNamesThePathNotTheTitle) {
    List().entries[0].title = u"Nice song";
    C_playlist_screen& s = Open();
    s.list.selected = 0;
    AskRemovePlaylistEntries(*t_.app_, true);
    ASSERT_EQ(t_.ScreenId(), SCREEN_QUESTION_BOX);
    const std::u16string message =
        app_test::U(static_cast<C_message_box*>(t_.app_->current_screen.Get())->message);
    EXPECT_NE(message.find(Dev("a.mp3")), std::u16string::npos);
    EXPECT_EQ(message.find(u"Nice song"), std::u16string::npos);
    t_.Key(3); // yes
    // The file goes only after the answer, through the same question box.
    EXPECT_FALSE(fs::exists(music_ / "a.mp3"));
    EXPECT_EQ(t_.ScreenId(), SCREEN_PLAYLIST);
}

// Entries can be added to the playlist without going through the screen. PlaylistChanged then
// brings the ticks up to the new count, here from 5 to 6, before a row is ticked or drawn.
TEST_F(PlaylistScreen, ListGrowthWhileOpenKeepsTicksInStep) {
    C_playlist_screen& s = Open();
    C_playlist_entry station;
    station.path = u"http://station.example/";
    List().AddEntry(station);
    PlaylistChanged(*t_.app_);
    EXPECT_EQ(s.ticks.Count(), 6);
    // Index 5 exists only because PlaylistChanged has grown the ticks.
    s.ticks[5] = 1;
    t_.app_->Redraw(true);
    ClearPlaylist(*t_.app_);
    EXPECT_EQ(s.ticks.Count(), 0);
    // An empty list has no row to select, so the selection is -1, and the redraw below must cope
    // with that.
    EXPECT_EQ(s.list.selected, -1);
    t_.app_->Redraw(true);
}

// The scan fills in one entry per step, starting around the rows in view, and returns false when
// nothing is left to look up.
TEST_F(PlaylistScreen, InformationScanStaysInsideTheList) {
    // Brings the list to 25 entries, so that it can be scrolled to a last page.
    for (int i = 0; i < 20; i++) {
        C_playlist_entry e;
        e.path = W(Dev("b.ogg"));
        List().AddEntry(e);
    }
    C_playlist_screen& s = Open();
    EXPECT_EQ(s.info_countdown, C_playlist_screen::kInfoFirstMs);
    // 499 ms is not enough to run out the first countdown, so no entry has been read yet.
    s.InfoTick(*t_.app_, 499);
    EXPECT_EQ(List().entries[0].duration, 0);
    // At the top the first row is the first looked up.
    ASSERT_TRUE(s.InfoScanStep(*t_.app_));
    EXPECT_NE(List().entries[0].duration, 0);
    EXPECT_EQ(List().entries[1].duration, 0);
    // Over the URL: looked up without a reader.
    ASSERT_TRUE(s.InfoScanStep(*t_.app_));
    ASSERT_TRUE(s.InfoScanStep(*t_.app_));
    // A duration of -1 marks the entry as looked up with no length known, which differs from 0,
    // not looked up yet.
    EXPECT_EQ(List().entries[2].duration, -1);
    // At the bottom nothing past the last entry is read, and the scan ends.
    s.list.first = List().entries.Count() - s.VisibleRows();
    int steps = 0;
    while (s.InfoScanStep(*t_.app_))
        steps++;
    // Counts the steps that did something: one more than the rows in view. The loop ending at all
    // shows that the scan stops.
    EXPECT_EQ(steps, s.VisibleRows() + 1);
    EXPECT_NE(List().entries[List().entries.Count() - 1].duration, 0);
    // One millisecond is left and the tick brings five, so the scan is due. With nothing left to
    // look up, the countdown goes to -1, which means stopped.
    s.info_countdown = 1;
    s.InfoTick(*t_.app_, 5);
    EXPECT_EQ(s.info_countdown, -1);
}

// With five entries, up from row 0 lands on row 4, and down from there returns to row 0.
TEST_F(PlaylistScreen, UpAndDownWrapAtTheEnds) {
    C_playlist_screen& s = Open();
    s.list.selected = 0;
    t_.Key(C_display::KEY_UP);
    EXPECT_EQ(s.list.selected, 4);
    t_.Key(C_display::KEY_DOWN);
    EXPECT_EQ(s.list.selected, 0);
    // With shift both rows take the inverse of the first row's tick.
    t_.Frame(33, C_display::KEY_DOWN, C_display::HELD_SHIFT);
    EXPECT_EQ(s.ticks[0], 1);
    EXPECT_EQ(s.ticks[1], 1);
}

// Saves, fails to save, fails to load and then loads again, checking that neither error changes
// the list.
TEST_F(PlaylistScreen, ListFilesSaveAsAppendsTheExtensionAndErrorsKeepTheList) {
    Open();
    EXPECT_TRUE(SavePlaylistAs(*t_.app_, W(Dev("x"))));
    EXPECT_TRUE(fs::exists(music_ / "x.m3u"));
    EXPECT_TRUE(List().file_name.EqualsText(W(Dev("x.m3u")).Text()));
    // The extension is recognised in capitals too, so no second one is added.
    EXPECT_TRUE(SavePlaylistAs(*t_.app_, W(Dev("y.M3U"))));
    EXPECT_TRUE(fs::exists(music_ / "y.M3U"));

    // a.mp3 is a file, so a path that uses it as a folder cannot be created.
    EXPECT_FALSE(SavePlaylistAs(*t_.app_, W(Dev("a.mp3") + u"\\x")));
    EXPECT_EQ(t_.ScreenId(), SCREEN_MESSAGE_BOX);
    // Closes the message box, so that the box checked after the next failure is a new one.
    t_.Key(13);
    ASSERT_EQ(t_.ScreenId(), SCREEN_PLAYLIST);
    EXPECT_FALSE(LoadPlaylistFile(*t_.app_, W(Dev("none.m3u"))));
    EXPECT_EQ(t_.ScreenId(), SCREEN_MESSAGE_BOX);
    EXPECT_EQ(Names(), "ABUMC");

    t_.Key(13);
    // Reads back the list saved first, with the URL and the missing file still in their places.
    EXPECT_TRUE(LoadPlaylistFile(*t_.app_, W(Dev("x.m3u"))));
    EXPECT_EQ(Names(), "ABUMC");
}

// The three pictures build on each other: rows, then move mode, then the URL field, all on the
// same open screen.
TEST_F(PlaylistScreen, Goldens) {
    C_playlist& list = List();
    // One entry has full information and the URL has an artist and bitrate but no title; the
    // others keep their bare paths, so the rows show different amounts of text.
    list.entries[0].artist = u"The Artist";
    list.entries[0].title = u"A Song";
    list.entries[0].duration = 185;
    list.entries[2].artist = u"Radio Station";
    list.entries[2].bitrate = 128;
    PlayEntry('B');
    C_playlist_screen& s = Open();
    // Stops the information scan, which could otherwise fill in durations between frames and
    // change the picture.
    s.info_countdown = -1;
    s.ticks[0] = s.ticks[3] = 1;
    s.list.selected = 4;
    t_.app_->Redraw(true);
    test::ExpectGolden("app/playlist_rows",
                       static_cast<const uint16_t*>(t_.app_->GetDisplay()->GetBackBuffer()),
                       t_.app_->screen_width, t_.app_->screen_height);
    t_.Key('2');
    ASSERT_TRUE(s.move_mode);
    t_.Key(C_display::KEY_UP);
    test::ExpectGolden("app/playlist_move",
                       static_cast<const uint16_t*>(t_.app_->GetDisplay()->GetBackBuffer()),
                       t_.app_->screen_width, t_.app_->screen_height);
    t_.Key(13);
    s.list.selected = 2;
    EditPlaylistUrl(*t_.app_);
    // An empty selection at the start keeps highlighted text out of the picture.
    s.url_field->SetSelection(0, 0);
    s.url_field->idle_ms = 0; // the caret stays on
    t_.app_->Redraw(true);
    test::ExpectGolden("app/playlist_url_field",
                       static_cast<const uint16_t*>(t_.app_->GetDisplay()->GetBackBuffer()),
                       t_.app_->screen_width, t_.app_->screen_height);
}

// Files are created out of order and with decoys, so the result shows the sorting, the filter by
// extension, the descent into sub-folders and that a linked folder is not entered.
TEST_F(PlaylistScreen, AddingAFolderTakesItsAudioFilesThenItsSubFoldersLevelByLevel) {
    const fs::path top = t_.dirs_.Root() / "Add";
    fs::create_directories(top / "sub" / "deeper");
    fs::create_directories(t_.dirs_.Root() / "Outside");
    Touch(top / "b.OGG");
    Touch(top / "a.mp3");
    Touch(top / "notes.txt");
    Touch(top / "sub" / "c.xm");
    Touch(top / "sub" / "deeper" / "d.it");
    Touch(t_.dirs_.Root() / "Outside" / "e.mp3");
    // If the link were followed, e.mp3 would turn up in the list.
    fs::create_directory_symlink(t_.dirs_.Root() / "Outside", top / "link");
    ClearPlaylist(*t_.app_);
    C_playlist_screen& s = Open();
    // The trailing backslash is part of the path given for a folder.
    AddPlaylistFiles(*t_.app_, {W(t_.dirs_.Device(top) + u"\\")});
    std::vector<std::u16string> names;
    for (const C_playlist_entry& e : List().entries) {
        const std::u16string p = app_test::U(e.path);
        // Keeps what follows the last backslash. Without one, rfind gives npos, and adding 1 wraps
        // to 0, so the whole path is kept.
        names.push_back(p.substr(p.rfind(u'\\') + 1));
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"a.mp3", u"b.OGG", u"c.xm", u"d.it"}));
    EXPECT_EQ(s.ticks.Count(), 4);
    EXPECT_EQ(s.list.selected, 0);
    EXPECT_TRUE(List().needs_save);
    // Nothing was selected: playback starts at the first entry.
    EXPECT_EQ(Current(), 'A');
    EXPECT_TRUE(t_.app_->playback.GetPlayer());
}

// Control with a key opens a question and changes nothing by itself; shift turns removing into
// deleting. The plain letters must do neither.
TEST_F(PlaylistScreen, ControlKeysAskBeforeRemovingDeletingOrClearing) {
    const struct {
        int32_t key;
        uint32_t held;
        int32_t title; // of the question, 0 none
    } cases[] = {
        {'d', C_playlist_screen::kHeldControl, TXT_REMOVE_TITLE},
        {'d', C_playlist_screen::kHeldControl | C_display::HELD_SHIFT, TXT_DELETE_TITLE},
        {'c', C_playlist_screen::kHeldControl, TXT_CLEAR_TITLE},
        {'d', 0, 0},
        {'c', 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, char(c.key)) + " held " + std::to_string(c.held));
        SetUp();
        Open();
        t_.Frame(33, c.key, c.held);
        // Without control no box opens, so there is no answer to give.
        if (!c.title) {
            EXPECT_EQ(t_.ScreenId(), SCREEN_PLAYLIST);
            continue;
        }
        ASSERT_EQ(t_.ScreenId(), SCREEN_QUESTION_BOX);
        EXPECT_EQ(static_cast<C_message_box*>(t_.app_->current_screen.Get())->title, c.title);
        t_.Key(4); // no
        EXPECT_EQ(t_.ScreenId(), SCREEN_PLAYLIST);
        // Answering no leaves all five entries in their places.
        EXPECT_EQ(Names(), "ABUMC");
        t_.app_->CloseScreen();
    }
}

} // namespace
