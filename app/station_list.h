// The station list in memory: stations, top-level entries and groups, the walk over their rows and
// the list operations of the station list screen (expand, new rows, delete, move).
#pragma once

#include <cstdint>

#include "base/core/str.h"
#include "base/core/vector.h"

struct C_station {
    Cstr_w name;
    Cstr_c url;          // the full address, "http://..."
    int32_t bitrate = 0; // kbit/s as entered; 0 = none
};

// One top-level row: a station, or a group (only its name is used) holding stations. No nesting.
struct C_station_entry : C_station {
    bool is_group = false;
    bool expanded = false;
    C_vector<C_station> stations;
};

using C_station_list = C_vector<C_station_entry>;

// Rows can be made through the screen while all rows count at most this.
inline constexpr int kMaxStationRows = 400;

// A row of the list: an entry, and a station inside it or -1 for the entry itself.
class C_station_cursor {
public:
    explicit C_station_cursor(const C_station_list& list, int entry = 0, int station = -1)
        : list_(&list), entry_(entry), station_(station) {}
    // The cursor on a visible row; past the end when the row does not exist.
    static C_station_cursor AtVisibleRow(const C_station_list& list, int row);

    bool IsValid() const { return entry_ >= 0 && entry_ < list_->Count(); }
    int EntryIndex() const { return entry_; }
    int StationIndex() const { return station_; }
    // Enters expanded groups only.
    void NextVisible() { Next(false); }
    // Enters every group (the order of the file).
    void NextInFile() { Next(true); }

    const C_station& Record() const;
    bool IsGroup() const;
    // The entry's flag for a group; for a station inside a group the group's (true when visible).
    bool IsExpanded() const;
    bool InGroup() const { return station_ >= 0; }

private:
    void Next(bool all);

    const C_station_list* list_;
    int entry_, station_;
};

int CountVisibleRows(const C_station_list& list);
int CountAllRows(const C_station_list& list);
// The visible row of an entry (station -1) or of a station in it.
int VisibleRowOf(const C_station_list& list, int entry, int station);
// New groups and stations may be added.
inline bool CanAddStationRows(const C_station_list& list) {
    return CountAllRows(list) < kMaxStationRows;
}

// The view over the rows: the screen's top row, selected row, rows per page and visible row count.
struct C_station_view {
    int top = 0;
    int selected = 0;
    int rows_per_page = 1;
    int visible_rows = 0;

    // Recounts the rows, clamps the selection to them and keeps it on the page.
    void Update(const C_station_list& list);
    // Clamps the top to 0 .. max(0, rows - rows per page) and moves it so the selection shows.
    void KeepSelectionVisible();
};

// The operations act on the selected row, leave the selection on the row they made or moved, and
// update the view. Each returns true when the list changed.

// Flips a group's expanded flag; after expanding, the top moves down (at most to the group's row)
// so that its stations fit on the page.
bool ToggleStationGroup(C_station_list& list, C_station_view& view);
// An expanded group named "" after the selected entry, or after the run of expanded groups that
// the selection is in.
bool InsertStationGroup(C_station_list& list, C_station_view& view);
// A station named "" with URL "http://" next to the selection: first in a selected group
// (expanded first), after a selected station in its group or at the top level.
bool InsertStation(C_station_list& list, C_station_view& view);
// Removes the selected row (a group with its stations); the selection is clamped to the rows.
bool DeleteStationRow(C_station_list& list, C_station_view& view);
// Moves the selected row up or down, into and out of expanded groups.
bool MoveStationRow(C_station_list& list, C_station_view& view, bool down);
