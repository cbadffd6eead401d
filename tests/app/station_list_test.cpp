// The station list model: the row walks and counts, and the screen's list operations (expand,
// new rows, delete, move) with where they leave the selection and the top row.
#include <gtest/gtest.h>

#include <string>

#include "app/station_list.h"
#include "station_fixture.h"

using namespace station_test;

namespace {

std::string Walk(const C_station_list& list, bool all) {
    std::string out;
    for (C_station_cursor c(list); c.IsValid(); all ? c.NextInFile() : c.NextVisible()) {
        out += out.empty() ? "" : " ";
        out += Label(c.Record().name);
        if (c.IsGroup())
            out += c.IsExpanded() ? "[-]" : "[+]";
        else if (c.InGroup())
            out += c.IsExpanded() ? "<in>" : "<hidden>";
    }
    return out;
}

} // namespace

TEST(StationCursor, WalksVisibleRowsAndFileRows) {
    const C_station_list list = MakeList("a -G(b c) +H(d) -E() e");
    EXPECT_EQ(Walk(list, false), "a G[-] b<in> c<in> H[+] E[-] e");
    // Saving walks the collapsed group's stations too; they read as in a collapsed group.
    EXPECT_EQ(Walk(list, true), "a G[-] b<in> c<in> H[+] d<hidden> E[-] e");
    EXPECT_EQ(CountVisibleRows(list), 7);
    EXPECT_EQ(CountAllRows(list), 8);
    EXPECT_EQ(Label(C_station_cursor::AtVisibleRow(list, 3).Record().name), "c");
    EXPECT_EQ(VisibleRowOf(list, 2, -1), 4);
    EXPECT_EQ(VisibleRowOf(list, 1, 1), 3);
    EXPECT_FALSE(C_station_cursor::AtVisibleRow(list, 7).IsValid());
    EXPECT_FALSE(C_station_cursor::AtVisibleRow(C_station_list(), 0).IsValid());
}

TEST(StationList, NewRowsMayBeAddedBelow400RowsInAll) {
    C_station_list list = MakeList("-G()");
    for (int i = 0; i < 398; ++i)
        list[0].stations.PushBack(Station("s"));
    list[0].expanded = false; // hidden rows count too
    EXPECT_EQ(CountAllRows(list), 399);
    EXPECT_TRUE(CanAddStationRows(list));
    list.PushBack(MakeList("x")[0]);
    EXPECT_FALSE(CanAddStationRows(list));
}

struct C_op_case {
    const char* list;
    int selected;
    const char* expected;
    int expected_selected;
};

void RunOps(const C_op_case* cases, size_t n, bool (*op)(C_station_list&, C_station_view&),
            bool changes = true) {
    for (size_t i = 0; i < n; ++i) {
        const C_op_case& c = cases[i];
        SCOPED_TRACE(std::string(c.list) + " at row " + std::to_string(c.selected));
        C_station_list list = MakeList(c.list);
        C_station_view view = ViewAt(list, c.selected);
        EXPECT_EQ(op(list, view), changes && std::string(c.list) != c.expected);
        EXPECT_EQ(Describe(list), c.expected);
        EXPECT_EQ(view.selected, c.expected_selected);
        EXPECT_EQ(view.visible_rows, CountVisibleRows(list));
    }
}

TEST(StationList, MoveUp) {
    const C_op_case cases[] = {
        {"a b", 1, "b a", 0},
        {"a b", 0, "a b", 0},                     // nothing above
        {"a -G(b c)", 1, "-G(b c) a", 0},         // a group as a block
        {"-G(b c) +H(d)", 3, "+H(d) -G(b c)", 0}, // past another group and its stations
        {"-G(b c) a", 3, "-G(b c a)", 3},         // onto an expanded group's last station
        {"+G(b) a", 1, "a +G(b)", 0},             // past a collapsed group
        {"-G() a", 1, "a -G()", 0},               // an empty group has no last station
        {"x -G(b c)", 3, "x -G(c b)", 2},         // within the group
        {"x -G(b c)", 2, "x b -G(c)", 1},         // the first station leaves, just before
    };
    RunOps(cases, std::size(cases),
           [](C_station_list& l, C_station_view& v) { return MoveStationRow(l, v, false); });
}

TEST(StationList, MoveDown) {
    const C_op_case cases[] = {
        {"a b", 0, "b a", 1},
        {"a b", 1, "a b", 1},         // the last visible row stays
        {"-G(b) a", 0, "a -G(b)", 1}, // a group as a block
        {"a -G(b)", 0, "-G(a b)", 1}, // onto an expanded group's row: its first station
        {"a -G()", 0, "-G(a)", 1},
        {"a +G(b) c", 0, "+G(b) a c", 1}, // past a collapsed group
        {"-G(b c) x", 1, "-G(c b) x", 2}, // within the group
        {"-G(b c) x", 2, "-G(b) c x", 2}, // the last station leaves, just after
        {"x -G(b c)", 3, "x -G(b c)", 3}, // the last visible row, even inside a group
    };
    RunOps(cases, std::size(cases),
           [](C_station_list& l, C_station_view& v) { return MoveStationRow(l, v, true); });
}

TEST(StationList, NewGroup) {
    const C_op_case cases[] = {
        {"", 0, "-*()", 0},
        {"a b", 0, "a -*() b", 1},                               // after a top-level station
        {"+G(x) b", 0, "+G(x) -*() b", 1},                       // after a collapsed group
        {"-G(x y) b", 0, "-G(x y) -*() b", 3},                   // after an expanded group's stations
        {"-G(x y) b", 1, "-G(x y) -*() b", 3},                   // from inside it
        {"-G(x) -H(y) +K() b", 1, "-G(x) -H(y) -*() +K() b", 4}, // past a run of expanded groups
        {"-G(x) -H(y)", 0, "-G(x) -H(y) -*()", 4},               // at the end when nothing stops it
    };
    RunOps(cases, std::size(cases), InsertStationGroup);
}

TEST(StationList, NewStation) {
    const C_op_case cases[] = {
        {"", 0, "*", 0},
        {"a b", 0, "a * b", 1},             // after a top-level station
        {"-G(x y) b", 0, "-G(* x y) b", 1}, // first in a selected group
        {"+G(x y) b", 0, "-G(* x y) b", 1}, // a collapsed group is expanded first
        {"-G(x y) b", 1, "-G(x * y) b", 2}, // after a station in its group
    };
    RunOps(cases, std::size(cases), InsertStation);
    C_station_list list;
    C_station_view view = ViewAt(list, 0);
    InsertStation(list, view);
    EXPECT_EQ(std::string(list[0].url.Text()), "http://");
    EXPECT_EQ(list[0].bitrate, 0);
}

TEST(StationList, DeleteClampsTheSelection) {
    const C_op_case cases[] = {
        {"a b c", 1, "a c", 1},         {"a b c", 2, "a b", 1}, // the last row: the selection moves up
        {"a -G(x y) b", 1, "a b", 1},                           // a group with all its stations
        {"a -G(x y)", 3, "a -G(x)", 2}, {"a", 0, "", 0},        {"", 0, "", 0},
    };
    RunOps(cases, std::size(cases), DeleteStationRow);
}

TEST(StationList, ExpandingMovesTheTopSoTheStationsFit) {
    struct Case {
        const char* list;
        int selected, top, rows_per_page;
        int expected_top;
    } cases[] = {
        {"a b c d +G(1 2 3)", 4, 2, 3, 4},     // the group's row goes to the top, no further
        {"a b c d e f g +G(1 2)", 7, 3, 5, 5}, // just enough to show the last station
        {"a b +G(1)", 2, 0, 5, 0},             // already fits
        {"a b c d +G(1 2 3 4 5 6)", 4, 0, 5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        C_station_list list = MakeList(c.list);
        C_station_view view = ViewAt(list, c.selected, c.rows_per_page, c.top);
        ASSERT_EQ(view.top, c.top);
        ASSERT_TRUE(ToggleStationGroup(list, view));
        EXPECT_TRUE(list.Back().expanded);
        EXPECT_EQ(view.top, c.expected_top);
        EXPECT_EQ(view.selected, c.selected);
        // Collapsing again keeps the group's row selected and on the page.
        ASSERT_TRUE(ToggleStationGroup(list, view));
        EXPECT_FALSE(list.Back().expanded);
        EXPECT_EQ(view.selected, c.selected);
        EXPECT_LE(view.top, c.selected);
    }
    C_station_list list = MakeList("a");
    C_station_view view = ViewAt(list, 0);
    EXPECT_FALSE(ToggleStationGroup(list, view)); // not a group
}
