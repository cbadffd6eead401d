// The station list screen in process: the menu's states, typed and cancelled new stations, a
// rename with '"', moves out of a group, delete and restore through their questions, the files
// written at close, and play appending the station to the playlist.
#include <gtest/gtest.h>

#include <string>

#include "app/headless_player_fixture.h"
#include "app/station_fixture.h"
#include "app/station_list_screen.h"
#include "text_ids.h"
#include "ui/message_box.h"

namespace {

using station_test::Describe;

// Six records but five visible rows, as Jazz is collapsed: Top is row 0, Rock 1, R1 2, R2 3 and
// Jazz 4. The tests below select by these numbers.
constexpr const char* kTwoGroups = "1 ;version\r\n"
                                   "\"Top\" \"http://top.example/a.mp3\" 128\r\n"
                                   "-\"Rock\"\r\n"
                                   " \"R1\" \"http://r1.example/\" 0\r\n"
                                   " \"R2\" \"http://r2.example/\" 320\r\n"
                                   "+\"Jazz\"\r\n"
                                   " \"J1\" \"http://j1.example/\" 64\r\n";

// Drives the real screen by frames and keys, and looks at its fields in between. The files it
// reads and writes are checked as text.
class StationListScreen : public app_test::HeadlessPlayer {
protected:
    // Writes the files first, since the screen reads them as it opens. An empty text writes no
    // file, and whatever is there from an earlier call stays.
    void Open(const std::string& stations, const std::string& pos = "") {
        if (!stations.empty())
            app_test::Touch(Data() / "Stations.txt", stations);
        if (!pos.empty())
            app_test::Touch(Data() / "StationsPos.txt", pos);
        Start();
        C_station_list_screen::Open(*app_);
        ASSERT_EQ(ScreenId(), SCREEN_STATIONS);
    }
    // The cast is not checked, so this may be used only while the station list is the screen
    // shown, not while a question box is up or after the close.
    C_station_list_screen* S() { return static_cast<C_station_list_screen*>(Screen()); }
    std::string Stations() { return Read(Data() / "Stations.txt"); }
    // Opens the menu and picks the item with the text id.
    void Pick(int32_t id) {
        // The menu exists only after this frame has handled the key, so it is fetched afterwards.
        Frame(33, C_display::KEY_SOFT_LEFT);
        PickItem(S()->menu.Get(), id);
    }
    // Needs the menu to be open. An unknown id counts as a failure, since the 0 returned would
    // otherwise pass for an enabled item.
    uint32_t MenuFlags(int32_t id) {
        for (int32_t i = 0; i < S()->menu->item_count; i++)
            if (S()->menu->items[i].id == id)
                return S()->menu->items[i].flags;
        ADD_FAILURE() << "no item " << id;
        return 0;
    }
    // Types into the open field and commits it with the left soft key.
    void Type(const char16_t* text) {
        ASSERT_TRUE(S()->edit_field);
        C_text_field* f = S()->edit_field.Get();
        // Selects the whole text so that the insert replaces the prefill. An empty text thus
        // clears the field.
        f->SetSelection(0, f->GetLength());
        f->InsertText(text, false);
        Frame(33, C_display::KEY_SOFT_LEFT);
    }
    // Sets the row directly, without a key press. The scroller is set up for the selected row's
    // name, so it has to be prepared again here.
    void Select(int row) {
        S()->view.selected = row;
        S()->PrepareScroller(*app_);
    }
};

TEST_F(StationListScreen, EmptyListMenu) {
    Open("1 ;version\r\n");
    EXPECT_EQ(S()->view.visible_rows, 0);
    Frame(33, C_display::KEY_SOFT_LEFT);
    ASSERT_TRUE(S()->menu);
    // These items act on a selected row, and an empty list has none. The items checked after them
    // work without one.
    for (int32_t id : {TXT_PLAY, TXT_RENAME, TXT_EDIT_URL, TXT_DELETE, TXT_MOVE_UP})
        EXPECT_TRUE(MenuFlags(id) & C_menu_item::DISABLED) << id;
    for (int32_t id : {TXT_NEW_GROUP, TXT_NEW_STATION, TXT_BACK})
        EXPECT_FALSE(MenuFlags(id) & C_menu_item::DISABLED) << id;
    EXPECT_TRUE(MenuFlags(TXT_TOOLS) & C_menu_item::SUBMENU);
}

TEST_F(StationListScreen, NewItemsDisabledAt400Rows) {
    for (int rows : {399, 400}) {
        SCOPED_TRACE(rows);
        std::string file = "1 ;version\r\n+\"G\"\r\n";
        // Starts at 1 because the group is a row too, so the file holds exactly the number of rows
        // named by the case. The group is collapsed, which shows that the limit counts hidden rows
        // as well as visible ones.
        for (int i = 1; i < rows; i++)
            file += " \"s\" \"http://s/\" 0\r\n";
        Open(file);
        Frame(33, C_display::KEY_SOFT_LEFT);
        const bool disabled = rows == 400;
        EXPECT_EQ(bool(MenuFlags(TXT_NEW_GROUP) & C_menu_item::DISABLED), disabled);
        EXPECT_EQ(bool(MenuFlags(TXT_NEW_STATION) & C_menu_item::DISABLED), disabled);
        // Ends this run of the app, so that the next pass can start a new one on the new file.
        app_.reset();
    }
}

// A new station goes through three fields in turn: name, URL and bitrate. The list counts as
// modified after that, and closing the screen writes it.
TEST_F(StationListScreen, TypedStationIsSavedAtClose) {
    Open(kTwoGroups);
    Pick(TXT_NEW_STATION);
    ASSERT_EQ(S()->edit_type, C_station_list_screen::EDIT_NEW_STATION_NAME);
    Type(u"Caf\u00e9 \"Live\"");
    ASSERT_EQ(S()->edit_type, C_station_list_screen::EDIT_NEW_STATION_URL);
    C_text_field* f = S()->edit_field.Get();
    EXPECT_EQ(f->mode, uint32_t(C_text_field::MODE_AS_TYPED)) << "URLs type as typed";
    EXPECT_EQ(f->GetLength(), 0) << "a new station's field has no \"http://\" in it";
    // An empty URL keeps the field.
    Frame(33, C_display::KEY_SOFT_LEFT);
    ASSERT_EQ(S()->edit_type, C_station_list_screen::EDIT_NEW_STATION_URL);
    // The field takes the quotes, and they reach the file as %22. In the name they become
    // apostrophes, as a bare quote would end the text early.
    Type(u"cafe.example/live.mp3?a=\"b\"");
    ASSERT_EQ(S()->edit_type, C_station_list_screen::EDIT_NEW_STATION_BITRATE);
    Type(u"96");
    EXPECT_EQ(S()->edit_type, C_station_list_screen::EDIT_NONE);
    EXPECT_TRUE(S()->modified);
    // With no field open the right soft key closes the screen, and this is what writes both files.
    Frame(33, C_display::KEY_SOFT_RIGHT);
    EXPECT_EQ(ScreenId(), -1);
    // The new station stands right after "Top", which was selected when the menu was opened. It is
    // also the selected row from then on, so the position file has "0 1".
    EXPECT_EQ(Stations(), "1 ;version\r\n"
                          "\"Top\" \"http://top.example/a.mp3\" 128\r\n"
                          "\"Caf\xc3\xa9 'Live'\" \"http://cafe.example/live.mp3?a=%22b%22\" 96\r\n"
                          "-\"Rock\"\r\n"
                          " \"R1\" \"http://r1.example/\" 0\r\n"
                          " \"R2\" \"http://r2.example/\" 320\r\n"
                          "+\"Jazz\"\r\n"
                          " \"J1\" \"http://j1.example/\" 64\r\n");
    EXPECT_EQ(Read(Data() / "StationsPos.txt"), "0 1");
}

TEST_F(StationListScreen, CancellingANewRowDeletesIt) {
    Open(kTwoGroups);
    const std::string before = Describe(S()->list);
    Pick(TXT_NEW_STATION);
    Type(u"X");
    Type(u"x.example/");
    // By now the row is in the list with its name and URL, so the cancel has to take it out again
    // and not just close the field.
    ASSERT_EQ(S()->edit_type, C_station_list_screen::EDIT_NEW_STATION_BITRATE);
    Frame(33, C_display::KEY_SOFT_RIGHT);
    EXPECT_EQ(S()->edit_type, C_station_list_screen::EDIT_NONE);
    EXPECT_EQ(Describe(S()->list), before);
    EXPECT_EQ(ScreenId(), SCREEN_STATIONS) << "the cancel does not close the screen";
    // A rename cancelled keeps the row and its name.
    Frame(33, '7');
    ASSERT_EQ(S()->edit_type, C_station_list_screen::EDIT_NAME);
    // Code 27 is Escape. This row was there before the edit, so the cancel may only drop the typed
    // text.
    Frame(33, 27);
    EXPECT_EQ(Describe(S()->list), before);
}

TEST_F(StationListScreen, RenameUrlEditAndMoveOutOfAGroup) {
    Open(kTwoGroups);
    // Visible row 2 is the first station in the group at list index 1, hence list[1].stations[0]
    // below.
    Select(2); // R1
    Frame(33, '9');
    ASSERT_EQ(S()->edit_type, C_station_list_screen::EDIT_URL);
    EXPECT_EQ(app_test::U(Cstr_w(S()->edit_field->GetText())), u"r1.example/") << "prefill without http://";
    Type(u"r1.example/new.ogg");
    ASSERT_EQ(S()->edit_type, C_station_list_screen::EDIT_BITRATE) << "the URL edit goes on to the bitrate";
    // An empty bitrate is taken as 0 and ends the edit, unlike an empty URL, which keeps its field
    // open.
    Type(u"");
    EXPECT_EQ(S()->list[1].stations[0].bitrate, 0);
    Frame(33, '7');
    Type(u"Say \"hi\"");
    EXPECT_EQ(station_test::Narrow(S()->list[1].stations[0].name), "Say 'hi'");
    // Shift+Up from the group's first station takes it out, just before the group.
    Frame(33, C_display::KEY_UP, C_display::HELD_SHIFT);
    EXPECT_EQ(Describe(S()->list), "Top Say 'hi' -Rock(R2) +Jazz(J1)");
    // The selection moves along with the station, from row 2 to row 1, where the group was before.
    EXPECT_EQ(S()->view.selected, 1);
    Frame(33, C_display::KEY_SOFT_RIGHT);
    // The moved station has lost its leading space. That space is what marks a station as part of
    // the group above it.
    EXPECT_EQ(Stations(), "1 ;version\r\n"
                          "\"Top\" \"http://top.example/a.mp3\" 128\r\n"
                          "\"Say 'hi'\" \"http://r1.example/new.ogg\" 0\r\n"
                          "-\"Rock\"\r\n"
                          " \"R2\" \"http://r2.example/\" 320\r\n"
                          "+\"Jazz\"\r\n"
                          " \"J1\" \"http://j1.example/\" 64\r\n");
}

TEST_F(StationListScreen, KeysWalkExpandAndWrap) {
    Open(kTwoGroups);
    EXPECT_EQ(S()->view.visible_rows, 5);
    Keys({C_display::KEY_UP});
    EXPECT_EQ(S()->view.selected, 4) << "up from the first row wraps to the last";
    Keys({C_display::KEY_DOWN});
    EXPECT_EQ(S()->view.selected, 0);
    // Rock is already expanded, so there is nothing to open and the two presses end on its first
    // station.
    Keys({C_display::KEY_RIGHT, C_display::KEY_RIGHT});
    EXPECT_EQ(S()->view.selected, 2);
    Keys({C_display::KEY_LEFT});
    EXPECT_EQ(S()->view.selected, 1) << "left in a group selects the group";
    Keys({C_display::KEY_LEFT});
    EXPECT_FALSE(S()->list[1].expanded) << "left on an expanded group collapses it";
    EXPECT_TRUE(S()->modified);
    // Rock's two stations are hidden now, so Jazz has moved up from row 4 to row 2.
    Select(2); // Jazz
    Keys({'\r'});
    EXPECT_TRUE(S()->list[2].expanded) << "OK on a group expands it";
    Keys({C_display::KEY_SOFT_RIGHT});
    // The sign before a group's name keeps its state: '+' for collapsed, '-' for expanded. Both
    // groups have changed theirs since the file was read.
    EXPECT_NE(Stations().find("+\"Rock\""), std::string::npos);
    EXPECT_NE(Stations().find("-\"Jazz\""), std::string::npos);
}

TEST_F(StationListScreen, DeleteAndRestoreByQuestion) {
    Open(kTwoGroups, "0 1");
    ASSERT_EQ(S()->view.selected, 1);
    // Ctrl+D on a group: its question, then yes.
    Frame(33, 100, C_display::HELD_CONTROL);
    ASSERT_EQ(ScreenId(), SCREEN_QUESTION_BOX);
    EXPECT_EQ(static_cast<C_message_box*>(Screen())->title, TXT_DELETE_GROUP);
    Frame(33, C_display::KEY_SOFT_LEFT);
    ASSERT_EQ(ScreenId(), SCREEN_STATIONS);
    // The group's stations went with it and did not move to the top level.
    EXPECT_EQ(Describe(S()->list), "Top +Jazz(J1)");
    // A station's question answered no keeps it.
    Select(0);
    Pick(TXT_DELETE);
    ASSERT_EQ(ScreenId(), SCREEN_QUESTION_BOX);
    EXPECT_EQ(static_cast<C_message_box*>(Screen())->title, TXT_DELETE_STATION);
    // The first press answers no and goes back to the list, and only the next one closes the
    // screen.
    Frame(33, C_display::KEY_SOFT_RIGHT);
    EXPECT_EQ(Describe(S()->list), "Top +Jazz(J1)");
    Frame(33, C_display::KEY_SOFT_RIGHT);
    ASSERT_EQ(ScreenId(), -1);
    const std::string edited = Stations();
    EXPECT_EQ(edited, "1 ;version\r\n"
                      "\"Top\" \"http://top.example/a.mp3\" 128\r\n"
                      "+\"Jazz\"\r\n"
                      " \"J1\" \"http://j1.example/\" 64\r\n");

    // Restore through the submenu: the package's list, the position file gone.
    C_station_list_screen::Open(*app_);
    Pick(TXT_TOOLS);
    // The menu is fetched again after the first pick, because the item is in the submenu that the
    // pick opened.
    PickItem(S()->menu.Get(), TXT_RESTORE_DEFAULTS);
    ASSERT_EQ(ScreenId(), SCREEN_QUESTION_BOX);
    Frame(33, C_display::KEY_SOFT_LEFT);
    ASSERT_EQ(ScreenId(), SCREEN_STATIONS);
    EXPECT_FALSE(std::filesystem::exists(Data() / "StationsPos.txt"));
    // The screen is still open, so the restore has written the file at once and did not leave it
    // for the close.
    EXPECT_NE(Stations(), edited);
    // The edited list shows two rows, Top and the collapsed Jazz, so more than two means that the
    // view was updated for the new list as well.
    EXPECT_GT(S()->view.visible_rows, 2);
    EXPECT_EQ(S()->view.selected, 0);
}

// All five rows fit on the page here, so the top is 0 whatever the file says, and only the
// selection can differ: 99 becomes the last row, 4.
TEST_F(StationListScreen, PositionFileIsClampedToTheRows) {
    struct Case {
        const char* pos;
        int top, selected;
    } cases[] = {{"5 99", 0, 4}, {"99 0", 0, 0}, {"-4 -1", 0, 0}, {"abc", 0, 0}, {"0 3", 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        Open(kTwoGroups, c.pos);
        EXPECT_EQ(S()->view.top, c.top);
        EXPECT_EQ(S()->view.selected, c.selected);
        app_.reset();
    }
}

TEST_F(StationListScreen, TapOnTheSelectedStationPlaysIt) {
    Open(kTwoGroups);
    C_playlist& list = app_->playback.playlist;
    C_playlist_entry e;
    e.path = Cstr_w(u"\\Music\\a.mp3");
    list.AddEntry(e);
    list.AddEntry(e);
    list.play_order.Resize(2);
    // An order other than the list's own, as shuffling gives. The new entry has to go in with its
    // own index, 2, at the end of it.
    list.play_order[0] = 1;
    list.play_order[1] = 0;
    const C_rect& r = S()->list_rect;
    // Two full rows down and half a row more is the middle of row 2, which is R1, away from the
    // edges between rows.
    const int32_t row_y = r.y + 2 * S()->row_height + S()->row_height / 2;
    Tap(r.x + 10, row_y);
    ASSERT_EQ(ScreenId(), SCREEN_STATIONS);
    EXPECT_EQ(S()->view.selected, 2) << "a tap selects";
    Tap(r.x + 10, row_y);
    EXPECT_EQ(ScreenId(), -1) << "a tap on the selected row plays and closes";
    ASSERT_EQ(list.entries.Count(), 3);
    // The playlist entry has no field of its own for a station: the URL goes in as the path and
    // the station's name as the artist.
    EXPECT_EQ(app_test::U(list.entries[2].path), u"http://r1.example/");
    EXPECT_EQ(app_test::U(list.entries[2].artist), u"R1");
    ASSERT_EQ(list.play_order.Count(), 3);
    EXPECT_EQ(list.play_order[2], 2u);
    EXPECT_EQ(list.current, 2);
    EXPECT_TRUE(list.needs_save);
    ASSERT_FALSE(test::FakePlayers().opened.empty());
    EXPECT_EQ(test::FakePlayers().opened.back(), u"http://r1.example/");
    ASSERT_TRUE(test::LastFakePlayer());
    EXPECT_TRUE(test::LastFakePlayer()->playing);
    EXPECT_EQ(Read(Data() / "StationsPos.txt"), "0 2");
}

} // namespace

namespace {

TEST_F(StationListScreen, LongSelectedNameScrollsAfterAPause) {
    const std::string name(60, 'W');
    Open("1 ;version\r\n\"" + name + "\" \"http://a.example/\" 128\r\n\"b\" \"http://b.example/\" 0\r\n");
    // A reference to the screen's own scroller, so the values below follow each frame while the
    // screen stays open.
    const C_name_scroller& s = S()->scroller;
    const int32_t cw = app_->GetFontMetrics(app_->normal_font).cell_width;
    ASSERT_GT(s.length, 0) << "the name is wider than its space";
    // The scroll length is the width of the bold name plus a gap of five cells.
    EXPECT_EQ(s.length, app_->GetTextWidth(S()->list[0].name.Text(), true, 0, app_->normal_font, TEXT_BOLD) + 5 * cw);
    // The offset has 16 fraction bits, and a negative one is the pause still to go. The start is
    // 12 cells before zero.
    EXPECT_EQ(s.offset, -12 * cw * 65536);
    Frame(1000);
    // Each millisecond adds 6 * 66 parts of 65536 for each unit of cell width, about six cells a
    // second. The first pause of 12 cells thus lasts about 2 seconds.
    EXPECT_EQ(s.offset, -12 * cw * 65536 + 1000 * 6 * cw * 66);
    // It moves through its length, then starts again after the long pause.
    int32_t frames = 0;
    // Runs through the rest of the pause and the whole length. It stops only when the offset falls
    // to -12 cells or lower, which happens at the restart.
    while (s.offset >= 0 || (s.offset >> 16) > -12 * cw) {
        Frame(100);
        // Makes a scroller that never restarts fail the test and not hang it.
        ASSERT_LT(++frames, 10000);
    }
    // At about six cells a second, 90 cells are a pause of about 15 seconds. The exact match works
    // because the loop stops on the very frame of the restart.
    EXPECT_EQ(s.offset, -90 * cw * 65536);
    // A short name has no scroller.
    Keys({C_display::KEY_DOWN});
    EXPECT_EQ(S()->scroller.length, 0);
}

} // namespace
