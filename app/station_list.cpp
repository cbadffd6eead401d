// The station list's rows and the list operations of the station list screen.
#include "app/station_list.h"

#include <algorithm>
#include <utility>

// Numbers the rows of the two-level list as the screen shows them and edits the entries behind
// those numbers. A view stores only a visible row number, so each list operation first turns
// view.selected into an entry and a station with a cursor walk and then changes the list.
// C_station_view::Update recounts and clamps afterwards, with VisibleRowOf giving the row where
// the selection must follow a new or moved item. A cursor or row number taken before a change does
// not hold after it.
C_station_cursor C_station_cursor::AtVisibleRow(const C_station_list& list, int row) {
    C_station_cursor c(list);
    for (; row > 0 && c.IsValid(); --row)
        c.NextVisible();
    return c;
}

// From a group's own row station_ is -1, so adding one enters at station 0: an expanded group with
// two stations gives -1, 0, 1 and then the next entry. An empty group fails the count test and
// goes straight on.
void C_station_cursor::Next(bool all) {
    if (!IsValid())
        return;
    const C_station_entry& e = (*list_)[entry_];
    if (e.is_group && (all || e.expanded) && station_ + 1 < e.stations.Count()) {
        ++station_;
        return;
    }
    ++entry_;
    station_ = -1;
}

const C_station& C_station_cursor::Record() const {
    const C_station_entry& e = (*list_)[entry_];
    return station_ < 0 ? static_cast<const C_station&>(e) : e.stations[station_];
}

bool C_station_cursor::IsGroup() const {
    return station_ < 0 && (*list_)[entry_].is_group;
}

bool C_station_cursor::IsExpanded() const {
    return (*list_)[entry_].expanded;
}

int CountVisibleRows(const C_station_list& list) {
    int n = 0;
    for (const C_station_entry& e : list)
        n += 1 + (e.is_group && e.expanded ? e.stations.Count() : 0);
    return n;
}

int CountAllRows(const C_station_list& list) {
    int n = 0;
    for (const C_station_entry& e : list)
        n += 1 + (e.is_group ? e.stations.Count() : 0);
    return n;
}

// Station -1 cancels the added 1 and gives the entry's own row. With one station above an expanded
// group, that group's station 2 is on row 1 + 2 + 1 = 4. A station index needs its group expanded.
int VisibleRowOf(const C_station_list& list, int entry, int station) {
    int row = 0;
    for (int i = 0; i < entry; ++i)
        row += 1 + (list[i].is_group && list[i].expanded ? list[i].stations.Count() : 0);
    return row + station + 1;
}

// With 5 rows on a page and top 0, selecting row 7 moves the top to 3. The last clamp uses
// visible_rows from the latest Update and cannot hide a selection that lies within the rows.
void C_station_view::KeepSelectionVisible() {
    int page = std::max(rows_per_page, 1);
    if (selected >= top + page)
        top = selected - page + 1;
    if (selected < top)
        top = selected;
    top = std::clamp(top, 0, std::max(0, visible_rows - page));
}

void C_station_view::Update(const C_station_list& list) {
    visible_rows = CountVisibleRows(list);
    selected = std::clamp(selected, 0, std::max(0, visible_rows - 1));
    KeepSelectionVisible();
}

namespace {

// Selects the row of an entry or of a station in it and updates the view.
void Select(const C_station_list& list, C_station_view& view, int entry, int station) {
    view.selected = VisibleRowOf(list, entry, station);
    view.Update(list);
}

C_station_cursor Selected(const C_station_list& list, const C_station_view& view) {
    return C_station_cursor::AtVisibleRow(list, view.selected);
}

C_station NewStation() {
    C_station s;
    s.url = "http://";
    return s;
}

} // namespace

bool ToggleStationGroup(C_station_list& list, C_station_view& view) {
    C_station_cursor c = Selected(list, view);
    if (!c.IsValid() || !c.IsGroup())
        return false;
    C_station_entry& g = list[c.EntryIndex()];
    g.expanded = !g.expanded;
    view.Update(list);
    if (g.expanded) {
        // The group's last station on the page, without scrolling the group's row off it.
        int last = view.selected + g.stations.Count();
        // With 5 rows per page, top 0 and the group on row 3, two stations end on row 5 and the
        // top becomes 1; ten end on row 13 and the top stops at 3, the group's own row.
        if (last >= view.top + view.rows_per_page)
            view.top = std::min(view.selected, last - view.rows_per_page + 1);
        view.KeepSelectionVisible();
    }
    return true;
}

bool InsertStationGroup(C_station_list& list, C_station_view& view) {
    C_station_cursor c = Selected(list, view);
    int at = list.Count();
    if (c.IsValid()) {
        at = c.EntryIndex() + 1;
        if (list[c.EntryIndex()].is_group && list[c.EntryIndex()].expanded) {
            while (at < list.Count() && list[at].is_group && list[at].expanded)
                ++at;
        }
    }
    C_station_entry g;
    g.is_group = true;
    g.expanded = true;
    list.Insert(at, g);
    Select(list, view, at, -1);
    return true;
}

bool InsertStation(C_station_list& list, C_station_view& view) {
    C_station_cursor c = Selected(list, view);
    if (!c.IsValid()) {
        C_station_entry e;
        static_cast<C_station&>(e) = NewStation();
        int at = list.Count();
        list.Insert(at, e);
        Select(list, view, at, -1);
        return true;
    }
    int entry = c.EntryIndex();
    C_station_entry& e = list[entry];
    if (e.is_group) {
        int at = c.StationIndex() + 1; // 0 on the group's row
        // Select needs the group open, since a station in a collapsed group has no visible row.
        e.expanded = true;
        e.stations.Insert(at, NewStation());
        Select(list, view, entry, at);
        return true;
    }
    C_station_entry s;
    static_cast<C_station&>(s) = NewStation();
    list.Insert(entry + 1, s);
    Select(list, view, entry + 1, -1);
    return true;
}

// The row number is kept, so the row that followed the deleted one becomes selected, or the new
// last row when none followed.
bool DeleteStationRow(C_station_list& list, C_station_view& view) {
    C_station_cursor c = Selected(list, view);
    if (!c.IsValid())
        return false;
    if (c.InGroup())
        list[c.EntryIndex()].stations.Erase(c.StationIndex());
    else
        list.Erase(c.EntryIndex());
    view.Update(list);
    return true;
}

namespace {

void SwapEntries(C_station_list& list, int a, int b) {
    C_station_entry t = list[a];
    list[a] = list[b];
    list[b] = t;
}

// A top-level station entry made from a station of a group.
C_station_entry TopLevel(const C_station& s) {
    C_station_entry e;
    static_cast<C_station&>(e) = s;
    return e;
}

} // namespace

bool MoveStationRow(C_station_list& list, C_station_view& view, bool down) {
    C_station_cursor c = Selected(list, view);
    if (!c.IsValid() || (down && view.selected >= CountVisibleRows(list) - 1))
        return false;
    int entry = c.EntryIndex();
    if (c.InGroup()) {
        C_vector<C_station>& in = list[entry].stations;
        int s = c.StationIndex();
        int next = down ? s + 1 : s - 1;
        if (next >= 0 && next < in.Count()) {
            std::swap(in[s], in[next]);
            Select(list, view, entry, next);
            return true;
        }
        C_station_entry out = TopLevel(in[s]);
        in.Erase(s);
        // Leaving upwards takes the group's own index and pushes the group down by one; leaving
        // downwards lands right after it.
        int at = down ? entry + 1 : entry;
        list.Insert(at, out);
        Select(list, view, at, -1);
        return true;
    }
    // An expanded last group has station rows below it and so passes the first test; the range
    // check here stops it.
    int next = down ? entry + 1 : entry - 1;
    if (next < 0 || next >= list.Count())
        return false;
    C_station_entry& other = list[next];
    // Moving down, a station enters even an empty expanded group; moving up, it changes places
    // with an empty one instead.
    if (!list[entry].is_group && other.is_group && other.expanded && (down || other.stations.Count())) {
        // Into the expanded group: first station from above, last from below.
        C_station s = list[entry];
        list.Erase(entry);
        // The erase moved a group below up by one, into entry; a group above keeps its index.
        int group = down ? entry : next;
        C_vector<C_station>& in = list[group].stations;
        int at = down ? 0 : in.Count();
        in.Insert(at, s);
        Select(list, view, group, at);
        return true;
    }
    SwapEntries(list, entry, next);
    Select(list, view, next, -1);
    return true;
}
