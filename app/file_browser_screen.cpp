// The file browser: the tree of entries, its navigation, ticking, choosing, drawing and input.
#include "app/file_browser_screen.h"

#include <algorithm>

#include "app/player_app.h"
#include "app/screen_table.h"
#include "base/core/char_case.h"
#include "base/core/sort.h"
#include "base/display/display.h"
#include "net/text/file_name.h"
#include "text_ids.h"
#include "ui/font.h"

// Shows the file system as one flat array of entries in display order, where an entry's parent is
// the nearest earlier entry of smaller depth. Expanding inserts a folder's children right after it
// and collapsing cuts them out; both keep the selection, scroll position and bar total in step,
// since drawing and input read them. Opening creates the screen, lists the roots and walks to a
// start path; after that, input goes to the menu, the pen, the name field or the keys, in that
// order. Ticks are kept as paths, not rows, and the result leaves through the callback. An index
// of -1 stands for the selected row.
const char kPlaylistExtensions[] = "m3u\0pls\0";

namespace {

constexpr int32_t kSpriteTick = 57;
constexpr int32_t kSpriteClosed = 78;
constexpr int32_t kSpriteOpen = 79;
constexpr int32_t kSpriteFolder = 81;
// Base of a run of sprites: Draw adds the numeric file kind to it to pick a file's icon.
constexpr int32_t kSpriteFileKinds = 82;
constexpr uint32_t kTreeLineColour = 0xFF808080;
constexpr uint32_t kTickedColour = 0xFFFF0000;
// A high bit or'd into a key code, so the long press of a key gets a case label of its own, such
// as 100 | kLongPress, and the plain key falls to the default case.
constexpr int32_t kLongPress = 0x40000000;
// A menu command handled like TXT_BACK; it shares its number with a sprite above but has nothing
// to do with it.
constexpr int32_t kCloseCommand = 82;

// The four callers' settings.
constexpr uint32_t kAddFolderOptions = 0x1D87;
// Each of these words is a set of BROWSER_ bits; the methods test single bits of it to decide what
// may be chosen, ticked, renamed or deleted.
constexpr uint32_t kLoadPlaylistOptions = 0x1A07;
constexpr uint32_t kSaveAsOptions = 0x0E8F;
constexpr int32_t kAddFolderTitle = TXT_CHOOSE_FOLDER_TO_ADD;
constexpr int32_t kSavePlaylistTitle = TXT_SAVE_PLAYLIST;

// Orders by kind first, so folders and files stay in separate groups, and by name without regard
// to case inside a group.
int CompareEntries(const void* a, const void* b, void*) {
    const C_browser_entry& x = *static_cast<const C_browser_entry*>(a);
    const C_browser_entry& y = *static_cast<const C_browser_entry*>(b);
    if (x.kind != y.kind)
        return x.kind < y.kind ? -1 : 1;
    return CompareNoCaseW(x.name.Text(), y.name.Text());
}

// Entries own string objects, so the sort exchanges them through std::swap instead of moving raw
// bytes.
void SwapEntries(void* a, void* b, int, void*) {
    std::swap(*static_cast<C_browser_entry*>(a), *static_cast<C_browser_entry*>(b));
}

// Gives menu item flags: zero leaves the item usable, and the result can be or'd with others such
// as SUBMENU.
uint32_t Enabled(bool on) {
    return on ? 0u : uint32_t(C_menu_item::DISABLED);
}

bool SameNoCase(const char16_t* a, const char16_t* b) {
    return CompareNoCaseW(a, b) == 0;
}

// Multiplies each of the three low colour bytes by num/den and keeps the top byte as it is. The
// cap stops a byte from spilling into its neighbour: 0x80 at 5/4 gives 0xA0, while 0xFF would give
// 318 and becomes 0xFF.
uint32_t Scale(uint32_t colour, int32_t num, int32_t den) {
    uint32_t out = colour & 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = std::min<uint32_t>(((colour >> shift) & 0xFF) * num / den, 0xFF);
        out |= c << shift;
    }
    return out;
}

// The cast is valid only because the id has been checked; when another screen is current the
// result is null and the table functions below do nothing.
C_file_browser_screen* CurrentBrowser(C_player_app& app) {
    C_screen* s = app.current_screen.Get();
    return s && s->id == SCREEN_FILE_BROWSER ? static_cast<C_file_browser_screen*>(s) : nullptr;
}

void BrowserInput(C_player_app& app, C_input_state* input) {
    if (C_file_browser_screen* b = CurrentBrowser(app))
        b->ProcessInput(input);
}

void BrowserDraw(C_player_app& app, bool) {
    if (C_file_browser_screen* b = CurrentBrowser(app))
        b->Draw(true);
}

// Lays out every browser of the stack (the walk calls this once for each); the walk goes on.
E_layout_next BrowserLayout(C_player_app& app) {
    for (C_screen* s = app.current_screen.Get(); s; s = s->parent.Get())
        if (s->id == SCREEN_FILE_BROWSER)
            static_cast<C_file_browser_screen*>(s)->Layout();
    return LAYOUT_GO_ON_WITH_PARENT;
}

} // namespace

void RegisterFileBrowserScreen() {
    RegisterScreenEntry(SCREEN_FILE_BROWSER, {BrowserInput, BrowserDraw, BrowserLayout, false});
}

// Opening and the setups.

C_file_browser_screen* C_file_browser_screen::Open(C_player_app& app, int32_t mode, bool draw_now,
                                                   T_callback callback, int32_t title,
                                                   const Cstr_w* start_path, uint32_t listing_flags,
                                                   const char* extensions) {
    // The holder keeps a reference while the screen is being set up. The returned pointer is a
    // plain one and does not keep the browser alive for the caller.
    C_smart_ptr<C_file_browser_screen> holder;
    holder.Attach(new C_file_browser_screen(app.current_screen.Get()));
    C_file_browser_screen* b = holder.Get();
    app.SetScreen(b);
    b->app = &app;
    b->mode = mode;
    b->callback = callback;
    b->title = title;
    b->listing_flags = listing_flags;
    // The user's setting can only add hidden files to the listing; it never removes a flag the
    // caller asked for.
    if (app.settings.options & C_settings::OPT_SHOW_HIDDEN_FILES)
        b->listing_flags |= LIST_HIDDEN;
    b->extensions = extensions;
    // Needs app and title, which are set above, and must come before the start path is walked,
    // because Expand scrolls by the row count worked out here.
    b->Layout();
    ListRootFolders(b->entries);
    // At this point the array holds just the roots, so each folder in it gets its free and total
    // space.
    for (int32_t i = 0; i < b->entries.Count(); i++)
        if (b->entries[i].kind == C_browser_entry::KIND_FOLDER)
            b->UpdateRootSpace(i);

    // An empty start path counts as none, and the folder remembered in the settings is used
    // instead.
    Cstr_w start = start_path && start_path->Length() ? *start_path : Cstr_w(app.settings.last_folder);
    std::u16string s(start.Text(), start.Length());
    bool open_last = false;
    // A leading star, written by Close, says that the last folder of the path was open. It is
    // taken off before the path is split.
    if (!s.empty() && s[0] == u'*') {
        open_last = true;
        s.erase(0, 1);
    }
    if (!s.empty()) {
        std::vector<std::u16string> parts;
        // The search starts at position 1, so a leading backslash stays part of the root's name.
        // "C:\Music\Rock" splits into "C:", "Music" and "Rock".
        size_t cut = s.find(u'\\', 1);
        parts.push_back(s.substr(0, cut));
        while (cut != std::u16string::npos) {
            size_t next = s.find(u'\\', cut + 1);
            std::u16string part = s.substr(cut + 1, next == std::u16string::npos ? next : next - cut - 1);
            // Empty parts are dropped, so doubled or trailing backslashes do no harm.
            if (!part.empty())
                parts.push_back(part);
            cut = next;
        }
        int32_t found = -1;
        for (int32_t i = b->entries.Count(); i-- > 0;)
            if (SameNoCase(b->entries[i].name.Text(), parts[0].c_str())) {
                found = i;
                break;
            }
        if (found >= 0) {
            b->list.selected = found;
            bool walked = true;
            for (size_t p = 1; p < parts.size(); p++) {
                const int32_t sel = b->list.selected;
                // A part can only be looked for once its parent's children are in the array.
                // Expand refuses files and folders known to be empty, and the walk then ends with
                // the deepest entry found still selected.
                if (!b->Expand(sel)) {
                    walked = false;
                    break;
                }
                const int32_t depth = b->entries[sel].depth + 1;
                int32_t child = -1;
                // Rows deeper than the wanted depth belong to subfolders and are passed over; the
                // first shallower row ends the parent's children.
                for (int32_t i = sel + 1; i < b->entries.Count() && b->entries[i].depth >= depth; i++)
                    if (b->entries[i].depth == depth && SameNoCase(b->entries[i].name.Text(), parts[p].c_str())) {
                        child = i;
                        break;
                    }
                if (child < 0) {
                    walked = false;
                    break;
                }
                b->list.selected = child;
            }
            // Only a path found in full is opened at its end; after a partial walk the folder that
            // was reached is not the one the star referred to.
            if (walked && open_last)
                b->Expand(-1);
        }
        b->list.bar.total = b->entries.Count();
        ClampListScroll(&b->list);
    }
    if (draw_now)
        b->Draw(true);
    return b;
}

C_file_browser_screen* C_file_browser_screen::OpenSaveAs(C_player_app& app, const Cstr_w& file_name,
                                                         T_callback callback, int32_t title,
                                                         const Cstr_w* start_path) {
    C_file_browser_screen* b = Open(app, MODE_SAVE_AS, false, callback, title, start_path,
                                    LIST_FOLDERS | LIST_FILES, nullptr);
    // Open was told not to draw, so that the options and the file name are in place before the
    // first picture. The walk to the start path has already run without these options.
    b->options = kSaveAsOptions;
    b->file_name = file_name;
    b->Draw(true);
    return b;
}

C_file_browser_screen* C_file_browser_screen::OpenAddFolder(C_player_app& app, T_callback callback) {
    C_file_browser_screen* b = Open(app, MODE_BROWSE, false, callback, kAddFolderTitle, nullptr, LIST_FOLDERS,
                                    nullptr);
    b->options = kAddFolderOptions;
    b->Draw(true);
    return b;
}

C_file_browser_screen* C_file_browser_screen::OpenAddFiles(C_player_app& app, T_callback callback) {
    // Sets nothing after opening, so Open may draw at once.
    return Open(app, MODE_BROWSE, true, callback, NO_TEXT, nullptr, LIST_FOLDERS | LIST_FILES, kAudioExtensions);
}

C_file_browser_screen* C_file_browser_screen::OpenLoadPlaylist(C_player_app& app, T_callback callback) {
    C_file_browser_screen* b = Open(app, MODE_BROWSE, false, callback, NO_TEXT, nullptr,
                                    LIST_FOLDERS | LIST_FILES, kPlaylistExtensions);
    b->options = kLoadPlaylistOptions;
    b->Draw(true);
    return b;
}

C_file_browser_screen* C_file_browser_screen::OpenSavePlaylist(C_player_app& app, const Cstr_w& file_name,
                                                               T_callback callback) {
    return OpenSaveAs(app, file_name, callback, kSavePlaylistTitle, nullptr);
}

// Geometry.

int32_t C_file_browser_screen::Rows() const {
    // Layout sets this to at least 1, so page steps and scroll sums can rely on a positive row
    // count once it has run.
    return list.bar.page;
}

void C_file_browser_screen::Layout() {
    const C_font_metrics& m = app->GetFontMetrics(app->normal_font);
    const int32_t W = app->screen_width, H = app->screen_height, lh = m.line_height;
    // Room above the list for the path line, and for one more line when there is a title.
    int32_t top = m.cell_height + 8;
    if (title != NO_TEXT)
        top += lh;
    const int32_t small_lh = app->GetFontMetrics(app->small_font).line_height;
    const int32_t rows = std::max((H - top - small_lh * 3 / 2) / lh, 1);
    list_rect = C_rect(1, top, W - 2, rows * lh);
    C_scroll_bar& bar = list.bar;
    bar.visible = true;
    bar.rect = C_rect(list_rect.x + list_rect.w - W / 35 - 1, top + 3, W / 35, rows * lh - 6);
    bar.page = rows;
    bar.total = entries.Count();
    ClampListScroll(&list);
    // An open name field sits over the selected row, so it has to move when the list does.
    if (name_field)
        name_field->rect.y = top + lh * (list.selected - list.first) + 1;
}

// Paths and tree shape.

void C_file_browser_screen::GetEntryPath(int32_t index, Cstr_w& out) const {
    index = Index(index);
    if (index < 0 || index >= entries.Count()) {
        out.Clear();
        return;
    }
    // Builds the path from the end backwards: going up the array, the first entry one level
    // shallower is the parent and is put in front, until depth 0 is reached. For rows C: (0),
    // Music (1), a.mp3 (2), the last one gives "C:\Music\a.mp3". An index out of range gives an
    // empty path.
    std::u16string path(entries[index].name.Text(), entries[index].name.Length());
    int32_t depth = entries[index].depth;
    for (int32_t i = index; i-- > 0 && depth > 0;)
        if (entries[i].depth == depth - 1) {
            path = std::u16string(entries[i].name.Text(), entries[i].name.Length()) + u'\\' + path;
            depth--;
        }
    out = Cstr_w(path.c_str());
}

// Anything that is not a file gets a trailing backslash. That tells a ticked folder from a file
// and lets PruneTicked compare whole folder names. The index must be valid, since the entry is
// read without a check.
Cstr_w C_file_browser_screen::TickPath(int32_t index) const {
    Cstr_w p;
    GetEntryPath(index, p);
    if (entries[Index(index)].kind != C_browser_entry::KIND_FILE)
        p = Cstr_w((std::u16string(p.Text(), p.Length()) + u'\\').c_str());
    return p;
}

int32_t C_file_browser_screen::FolderOf(int32_t index) const {
    index = Index(index);
    // Only a file is mapped to the folder that holds it; a folder, or an index out of range, is
    // handed back as it is. A file with no shallower row above it also gives itself.
    if (index < 0 || index >= entries.Count() || entries[index].kind != C_browser_entry::KIND_FILE)
        return index;
    for (int32_t i = index; i-- > 0;)
        if (entries[i].depth < entries[index].depth)
            return i;
    return index;
}

int32_t C_file_browser_screen::RootOf(int32_t index) const {
    index = Index(index);
    // Children follow their root directly, so the first row of depth 0 at or above the index is
    // its root.
    while (index > 0 && entries[index].depth > 0)
        index--;
    return index;
}

bool C_file_browser_screen::HasContents(const Cstr_w& path) const {
    C_vector<C_browser_entry> probe;
    // Probes with the same flags and extensions as a real listing, so a folder holding nothing the
    // browser would show counts as empty.
    return ListDirectory(path, probe, listing_flags | LIST_TEST_ONLY, extensions);
}

bool C_file_browser_screen::Expand(int32_t index) {
    index = Index(index);
    if (index < 0 || index >= entries.Count())
        return false;
    C_browser_entry& e = entries[index];
    // Callers rely on false for files, open folders and empty folders: they then try Collapse or
    // simply move on.
    if (e.kind != C_browser_entry::KIND_FOLDER || e.state != FOLDER_CLOSED)
        return false;
    e.state = FOLDER_OPEN;
    Cstr_w path;
    GetEntryPath(index, path);
    C_vector<C_browser_entry> children;
    ListDirectory(path, children, listing_flags, extensions);
    if (children.IsEmpty()) {
        // A folder that turns out to have nothing to show is marked, so it loses its box and is
        // not listed again by later calls. The result is still true because the entry has changed.
        entries[index].state = FOLDER_EMPTY;
        return true;
    }
    const int32_t depth = entries[index].depth + 1;
    // The closing backslash serves both to build the children's paths and to compare whole folder
    // names further down.
    const std::u16string base = std::u16string(path.Text(), path.Length()) + u'\\';
    for (C_browser_entry& c : children) {
        c.depth = depth;
        c.state = FOLDER_CLOSED;
        // Each subfolder is probed in advance, so that a box is drawn only where there is
        // something to open. This costs one test listing per subfolder.
        if (c.kind == C_browser_entry::KIND_FOLDER &&
            !HasContents(Cstr_w((base + std::u16string(c.name.Text(), c.name.Length())).c_str())))
            c.state = FOLDER_EMPTY;
    }
    QuickSort(children.Begin(), children.Count(), sizeof(C_browser_entry), CompareEntries, nullptr, SwapEntries);
    // The insert may move the array's storage, so entries are reached by index from here on and
    // not through the reference taken above.
    entries.Insert(index + 1, children.Begin(), children.Count());
    // Rows below the folder have moved down; without this the selection would land on a different
    // entry.
    if (list.selected > index)
        list.selected += children.Count();
    const int32_t rows = Rows();
    // Scrolls down until the last child is visible, but keeps the folder itself on the second row
    // at the furthest. With 8 rows, first 0 and index 5, 3 children scroll by 1, while 10 children
    // scroll by 4 and the rest stay below the edge.
    for (int32_t left = children.Count() + index - rows - list.first; list.first < index - 1 && left >= 0; left--)
        list.first++;
    if (options & BROWSER_SINGLE_OPEN_BRANCH) {
        const std::u16string mine = base;
        // Goes from the end because collapsing row i removes only rows after it, so the lower
        // indices still to be visited remain valid.
        for (int32_t i = entries.Count(); i-- > 0;) {
            if (i == index || entries[i].state != FOLDER_OPEN)
                continue;
            Cstr_w other;
            GetEntryPath(i, other);
            const std::u16string o = std::u16string(other.Text(), other.Length()) + u'\\';
            // An open folder whose path begins this folder's path is an ancestor and stays open.
            // When "C:\Music\" is opened, "C:\" is kept and "C:\Video\" is closed.
            if (mine.compare(0, o.size(), o) != 0) {
                const bool before = i < index;
                const int32_t count = entries.Count();
                Collapse(i);
                // Rows removed above the opened folder move it up, and the index has to follow or
                // the next comparisons would skip the wrong entry.
                if (before)
                    index -= count - entries.Count();
            }
        }
    }
    list.bar.total = entries.Count();
    ClampListScroll(&list);
    return true;
}

// Removes every row below the folder that is deeper than it, nested open folders included. It
// leaves the folder's state and the scroll bar to the caller. The index must be valid.
void C_file_browser_screen::CloseFolderRun(int32_t index) {
    const int32_t depth = entries[index].depth;
    int32_t end = index + 1;
    while (end < entries.Count() && entries[end].depth > depth)
        end++;
    const int32_t n = end - index - 1;
    entries.Erase(index + 1, n);
    // A selection inside the removed rows moves to the folder, and one below them moves up. With
    // index 3 and rows 4 to 8 removed, selected 6 becomes 3 and selected 11 becomes 6.
    if (list.selected > index && list.selected < end)
        list.selected = index;
    else if (list.selected >= end)
        list.selected -= n;
}

bool C_file_browser_screen::Collapse(int32_t index) {
    index = Index(index);
    if (index < 0 || index >= entries.Count() || entries[index].kind != C_browser_entry::KIND_FOLDER ||
        entries[index].state != FOLDER_OPEN)
        return false;
    entries[index].state = FOLDER_CLOSED;
    CloseFolderRun(index);
    // Scrolls back while the page would reach past the last entry, so that a shorter list does not
    // leave blank rows under it.
    while (list.first > 0 && list.first + Rows() > entries.Count())
        list.first--;
    list.bar.total = entries.Count();
    ClampListScroll(&list);
    return true;
}

// Compares the tree with the disk in place, so open folders that gained nothing new keep their
// open subfolders. The array changes during the loop, and subfolders that are still open are
// refreshed when the loop reaches them.
void C_file_browser_screen::Refresh() {
    for (int32_t i = 0; i < entries.Count(); i++) {
        C_browser_entry& e = entries[i];
        if (e.kind != C_browser_entry::KIND_FOLDER)
            continue;
        Cstr_w path;
        GetEntryPath(i, path);
        if (e.state != FOLDER_OPEN) {
            // A closed folder may have gained its first entry or lost its last one, so its box has
            // to be decided anew.
            e.state = HasContents(path) ? FOLDER_CLOSED : FOLDER_EMPTY;
            continue;
        }
        C_vector<C_browser_entry> fresh;
        ListDirectory(path, fresh, listing_flags, extensions);
        const int32_t depth = e.depth;
        for (int32_t c = i + 1; c < entries.Count() && entries[c].depth > depth;) {
            // Deeper rows belong to a subfolder and are compared when the outer loop gets to that
            // subfolder.
            if (entries[c].depth != depth + 1) {
                c++;
                continue;
            }
            int32_t match = -1;
            // Kind and name must both agree. A match is taken out of the fresh listing, so
            // whatever remains there at the end is new.
            for (int32_t k = 0; k < fresh.Count(); k++)
                if (fresh[k].kind == entries[c].kind && fresh[k].name == entries[c].name) {
                    match = k;
                    break;
                }
            if (match >= 0) {
                fresh.Erase(match);
                c++;
            } else {
                // The vanished entry's own rows go first, then the entry. Removing only the entry
                // would leave its children to be read as belonging to the row above.
                CloseFolderRun(c);
                entries.Erase(c);
                if (list.selected > c)
                    list.selected--;
            }
        }
        if (!fresh.IsEmpty()) {
            // New names: the children are built again in order.
            const int32_t selected = list.selected;
            entries[i].state = FOLDER_OPEN;
            Collapse(i);
            Expand(i);
            list.selected = selected;
        }
        // With no deeper row after it, the open folder has lost all its children and must stop
        // showing a box.
        if (i + 1 >= entries.Count() || entries[i + 1].depth <= depth)
            entries[i].state = FOLDER_EMPTY;
    }
    // The outer limit turns the -1 of an empty list into 0, so the selection never becomes
    // negative.
    list.selected = std::max(std::min(list.selected, entries.Count() - 1), 0);
    list.bar.total = entries.Count();
    ClampListScroll(&list);
}

void C_file_browser_screen::UpdateRootSpace(int32_t index) {
    index = RootOf(index);
    if (index < 0 || index >= entries.Count())
        return;
    Cstr_w path;
    GetEntryPath(index, path);
    uint32_t fl = 0, fh = 0, tl = 0, th = 0;
    if (!GetDiskSpace(path, fl, fh, tl, th))
        return;
    // For a root, size holds the free space instead of a file size; Draw relies on this when it
    // prints free and total. The two 32-bit halves are joined here. If the query fails, the old
    // values stay.
    entries[index].size = uint64_t(fh) << 32 | fl;
    entries[index].volume_total = uint64_t(th) << 32 | tl;
}

// Ticking.

bool C_file_browser_screen::MayChoose(const C_browser_entry& e) const {
    return e.kind == C_browser_entry::KIND_FILE ? (options & BROWSER_CHOOSE_FILES) != 0
                                                 : (options & BROWSER_CHOOSE_FOLDERS) != 0;
}

bool C_file_browser_screen::FindTicked(int32_t index, int32_t* out_index) const {
    index = Index(index);
    if (index < 0 || index >= entries.Count())
        return false;
    // Ticks are looked up by full path, so they outlive collapsing, re-sorting and refreshing,
    // which change row numbers.
    const Cstr_w p = TickPath(index);
    for (int32_t i = ticked.Count(); i-- > 0;)
        if (ticked[i] == p) {
            if (out_index)
                *out_index = i;
            return true;
        }
    return false;
}

// Works on the selected row. Toggle alone flips the tick, force alone only sets it, and neither of
// them only clears it. Entries the options do not allow to be chosen are passed over in silence.
void C_file_browser_screen::ToggleTick(bool toggle, bool force) {
    if (entries.IsEmpty() || !MayChoose(entries[list.selected]))
        return;
    int32_t at = -1;
    if (FindTicked(-1, &at)) {
        if (force && !toggle)
            return;
        // The last tick takes the freed place, so the order of ticks is not kept.
        ticked[at] = ticked.Back();
        ticked.Erase(ticked.Count() - 1);
    } else if (toggle || force) {
        ticked.PushBack(TickPath(-1));
    }
}

// Drops ticks that lie inside another ticked folder, so the callback does not get the same files
// twice. "C:\Music\" removes "C:\Music\a.mp3" but leaves "C:\Music2\", because the folder's text
// ends in a backslash.
void C_file_browser_screen::PruneTicked() {
    for (int32_t i = ticked.Count(); i-- > 0;) {
        const std::u16string p(ticked[i].Text(), ticked[i].Length());
        for (int32_t k = 0; k < ticked.Count(); k++) {
            const std::u16string f(ticked[k].Text(), ticked[k].Length());
            if (k != i && !f.empty() && f.back() == u'\\' && p.size() > f.size() && p.compare(0, f.size(), f) == 0) {
                ticked.Erase(i);
                break;
            }
        }
    }
}

// Choosing and closing.

bool C_file_browser_screen::Choose() {
    if (entries.IsEmpty())
        return false;
    const C_browser_entry& e = entries[list.selected];
    Cstr_w path;
    GetEntryPath(-1, path);
    if (callback) {
        if (!ticked.IsEmpty()) {
            PruneTicked();
            // The callback gets a local copy, which stays valid even if it closes this browser and
            // the tick list goes with it.
            const C_vector<Cstr_w> copy(ticked);
            return callback(*app, nullptr, &copy);
        }
        if (e.kind == C_browser_entry::KIND_FILE && (options & BROWSER_CHOOSE_FILES))
            return callback(*app, &path, nullptr);
        if (e.kind == C_browser_entry::KIND_FOLDER && (options & BROWSER_CHOOSE_FOLDERS)) {
            const Cstr_w folder = TickPath(-1);
            return callback(*app, &folder, nullptr);
        }
        return false;
    }
    if (e.kind != C_browser_entry::KIND_FILE)
        return false;
    if (ShellOpen(path)) {
        Draw(true);
        return true;
    }
    app->ShowError(TXT_CANNOT_OPEN, path);
    return false;
}

void C_file_browser_screen::Close() {
    // Replacing the current screen can release the last other reference to this object, and
    // members are still used after that.
    C_smart_ptr<C_file_browser_screen> keep(this);
    if (options & BROWSER_STORE_LAST_FOLDER) {
        std::u16string stored;
        if (!entries.IsEmpty()) {
            Cstr_w path;
            GetEntryPath(-1, path);
            stored.assign(path.Text(), path.Length());
            const C_browser_entry& e = entries[list.selected];
            // The star lets the next Open expand this folder again instead of only selecting it.
            if (e.kind == C_browser_entry::KIND_FOLDER && e.state == FOLDER_OPEN)
                stored.insert(0, 1, u'*');
            // Too long for the field: the longest ancestor that fits, without the open mark.
            constexpr size_t kField = sizeof(app->settings.last_folder) / sizeof(char16_t) - 1;
            if (stored.size() > kField) {
                if (stored[0] == u'*')
                    stored.erase(0, 1);
                while (stored.size() > kField) {
                    // Cuts at a backslash so that a whole ancestor remains rather than half a
                    // name; with no backslash in reach nothing is stored.
                    const size_t cut = stored.rfind(u'\\', kField);
                    stored.resize(cut == std::u16string::npos ? 0 : cut);
                }
            }
        }
        std::copy(stored.begin(), stored.end(), app->settings.last_folder);
        // The field limit above leaves one character free for this end mark.
        app->settings.last_folder[stored.size()] = 0;
        app->SaveSettings();
    }
    menu = nullptr;
    name_field = nullptr;
    app->SetScreen(parent.Get());
    // A browser underneath may show folders that were changed from here, so it is compared with
    // the disk before it is drawn.
    if (C_screen* under = app->current_screen.Get(); under && under->id == SCREEN_FILE_BROWSER)
        static_cast<C_file_browser_screen*>(under)->Refresh();
    app->Redraw(true);
}

void C_file_browser_screen::PageMove(bool down) {
    // One row less than a page, so a row of the old page stays in view. With a single row the step
    // is still 1.
    const int32_t step = std::max(Rows() - 1, 1);
    list.selected = std::max(std::min(list.selected + (down ? step : -step), entries.Count() - 1), 0);
    list.bar.total = entries.Count();
    ClampListScroll(&list);
}

// Drawing.

int32_t C_file_browser_screen::IconEnd(int32_t index) const {
    // Gives the right edge of a row's icon from the same sums Draw uses for x and ix. The two must
    // change together, or a press would hit a different zone from the one that is seen.
    const C_sprite_set::C_sprite* box = app->skin_sprites->GetSprite(kSpriteClosed);
    const C_sprite_set::C_sprite* icon = app->skin_sprites->GetSprite(kSpriteFolder);
    const int32_t bw = box ? box->width : 0, iw = icon ? icon->width : 0;
    return list_rect.x + 1 + entries[index].depth * (bw / 2 + 2) + bw + iw;
}

void C_file_browser_screen::Draw(bool soft_keys) {
    C_display* d = app->GetDisplay();
    if (!d)
        return;
    const C_font_metrics& m = app->GetFontMetrics(app->normal_font);
    const int32_t W = app->screen_width, lh = m.line_height, aw = m.average_width;
    C_sprite_set* sprites = app->skin_sprites.Get();
    app->SetClipRect(C_rect(0, 0, W, app->screen_height));
    d->FillRect(list_rect, app->GetThemeColour(COLOUR_PANELS) | 0xFF000000);
    d->FillRect(C_rect(0, 0, W, list_rect.y), app->GetThemeColour(COLOUR_BARS) | 0xFF000000);
    app->FillBackgroundBelow(list_rect.y + list_rect.h + 2);

    int32_t y = 1;
    if (title != NO_TEXT) {
        app->PrintText(app->GetText(title), true, aw / 2, y, 0, app->normal_font, 0, 0);
        y += lh;
    }
    // The path line: folder part, then the name part in bold.
    int32_t line_w = W - aw;
    if (!ticked.IsEmpty()) {
        Cstr_w count;
        count.Format(u"%") << unsigned(ticked.Count());
        const int32_t cw = app->GetTextWidth(count.Text(), true, 0, app->normal_font, 0);
        const C_sprite_set::C_sprite* t = sprites->GetSprite(kSpriteTick);
        const int32_t tw = t ? t->width : 0;
        app->PrintText(count.Text(), true, W - aw / 2 - cw, y, 0, app->normal_font, 0, 0);
        sprites->Draw(W - aw / 2 - cw - tw - 1, y + 1, kSpriteTick);
        if (title == NO_TEXT)
            line_w -= cw + tw + 2;
    }
    if (!entries.IsEmpty()) {
        Cstr_w path;
        GetEntryPath(-1, path);
        // A root's path has no backslash; the -1 becomes 0 and the whole path counts as the name.
        // Otherwise the backslash goes with the name part.
        const int32_t cut = std::max(path.FindReverse(u'\\'), 0);
        const Cstr_w folder = path.Left(unsigned(cut)), name = path.Mid(unsigned(cut));
        const int32_t fw = app->GetTextWidth(folder.Text(), true, 0, app->normal_font, 0);
        const int32_t nw = app->GetTextWidth(name.Text(), true, 0, app->normal_font, TEXT_BOLD);
        const int32_t x0 = aw / 2;
        if (fw + nw <= line_w) {
            app->PrintString(folder, x0, y, app->normal_font, 0, 0);
            app->PrintString(name, x0 + fw, y, app->normal_font, TEXT_BOLD, 0);
        } else {
            // When both parts do not fit, the name goes to the right end and the folder gets what
            // is left. With line_w 200 and a name of 80, the name starts 120 in; a name wider than
            // the line leaves no room for the folder at all.
            const int32_t nx = x0 + std::max(line_w - nw, 0);
            if (nx > x0)
                app->PrintString(folder, x0, y, app->normal_font, 0, 0, -(nx - x0));
            app->PrintString(name, nx, y, app->normal_font, TEXT_BOLD, 0, -(line_w - (nx - x0)));
        }
    }

    app->DrawFrame(list_rect, app->GetThemeColour(COLOUR_GREY_2), app->GetThemeColour(COLOUR_WHITE_2));
    const C_rect outer(list_rect.x - 1, list_rect.y - 1, list_rect.w + 2, list_rect.h + 2);
    app->DrawFrame(outer, app->GetThemeColour(COLOUR_WHITE_2), app->GetThemeColour(COLOUR_GREY_2));

    // Rows.
    const C_sprite_set::C_sprite* box = sprites->GetSprite(kSpriteClosed);
    const C_sprite_set::C_sprite* folder_icon = sprites->GetSprite(kSpriteFolder);
    const int32_t bw = box ? box->width : 0, bh = box ? box->height : 0, iw = folder_icon ? folder_icon->width : 0;
    const int32_t indent = bw / 2 + 2;
    // The same test decides in PenInput whether the bar takes the pen.
    const bool bar_shown = entries.Count() > Rows();
    const int32_t right = (bar_shown ? list.bar.rect.x : list_rect.x + list_rect.w) - 3;
    app->SetClipRect(list_rect);
    for (int32_t r = 0; r < Rows() && list.first + r < entries.Count(); r++) {
        const int32_t i = list.first + r;
        const C_browser_entry& e = entries[i];
        const int32_t ry = list_rect.y + r * lh;
        const bool selected = i == list.selected;
        const uint32_t back = app->GetThemeColour(selected ? COLOUR_SELECTION : COLOUR_PANELS) | 0xFF000000;
        if (selected) {
            const C_rect row(list_rect.x, ry, list_rect.w, lh);
            d->FillRect(row, back);
            app->DrawFrame(row, Scale(back, 5, 4), Scale(back, 3, 4));
        }
        // Each level moves in by half a box and two pixels; a box 9 wide gives 6, so depth 2
        // starts 12 pixels further right than a root.
        const int32_t x = list_rect.x + 1 + e.depth * indent;
        const int32_t mid = ry + lh / 2;
        // Tree lines: from the parent down to this row, and on to later siblings.
        if (e.depth > 0) {
            // The middle of the parent's box, one indent to the left, where the vertical line
            // runs.
            const int32_t lx = x - indent + bw / 2;
            d->DrawLine(lx, ry, lx, mid + 1, kTreeLineColour);
            d->DrawLine(lx, mid, x + bw / 2, mid, kTreeLineColour);
            bool later = false;
            // Scans forward until a shallower row ends the parent's children; a row at this same
            // depth before that is a later sibling, and the line must go on to it.
            for (int32_t k = i + 1; k < entries.Count() && entries[k].depth >= e.depth; k++)
                if (entries[k].depth == e.depth) {
                    later = true;
                    break;
                }
            if (later)
                d->DrawLine(lx, mid, lx, ry + lh, kTreeLineColour);
        }
        for (int32_t level = 1; level < e.depth; level++) {
            // Lines of the ancestors that have later siblings pass through.
            bool passes = false;
            for (int32_t k = i + 1; k < entries.Count() && entries[k].depth >= level; k++)
                if (entries[k].depth == level) {
                    passes = true;
                    break;
                }
            if (passes) {
                // A line for this level hangs under the box of the level above it, hence level -
                // 1.
                const int32_t lx = list_rect.x + 1 + (level - 1) * indent + bw / 2;
                d->DrawLine(lx, ry, lx, ry + lh, kTreeLineColour);
            }
        }
        if (e.kind == C_browser_entry::KIND_FOLDER && e.state != FOLDER_EMPTY) {
            sprites->Draw(x, ry + (lh - bh) / 2, e.state == FOLDER_OPEN ? kSpriteOpen : kSpriteClosed);
            if (e.state == FOLDER_OPEN) {
                // The open folder's line down to its first child.
                d->DrawLine(x + bw / 2, ry + (lh + bh) / 2, x + bw / 2, ry + lh, kTreeLineColour);
            }
        }
        const int32_t ix = x + bw;
        const int32_t icon = e.kind == C_browser_entry::KIND_FILE
                                 ? kSpriteFileKinds + int32_t(GetFileKind(GetPathExtension(e.name.Text())))
                                 : kSpriteFolder;
        const C_sprite_set::C_sprite* is = sprites->GetSprite(icon);
        const int32_t ih = is ? is->height : 0;
        sprites->Draw(ix, ry + (lh - ih) / 2, icon);
        const bool hidden = e.flags & C_browser_entry::FLAG_HIDDEN;
        const bool is_ticked = FindTicked(i);
        // Laid over the icon after it is drawn, in the row's own background colour with half
        // alpha, so that hidden entries look faded.
        if (hidden)
            d->FillRect(C_rect(ix, ry, iw, lh), (back & 0xFFFFFF) | 0x80000000);
        if (is_ticked)
            sprites->Draw(ix, ry + 1, kSpriteTick);
        uint32_t colour = 0xFF000000;
        if (hidden)
            colour = Scale(back, 3, 4);
        // Set after the hidden colour on purpose, so a hidden entry that is ticked still shows as
        // ticked.
        if (is_ticked)
            colour = kTickedColour;
        int32_t name_right = right;
        Cstr_w size;
        if (e.kind == C_browser_entry::KIND_FILE) {
            FormatSize(e.size, size, false, true);
        } else if (e.depth == 0 && e.volume_total) {
            Cstr_w free_text, total_text;
            FormatSize(e.size, free_text, true, false);
            FormatSize(e.volume_total, total_text, true, false);
            size.Format(u"%/%") << free_text << total_text;
        }
        if (size.Length()) {
            const int32_t sw = app->GetTextWidth(size.Text(), true, 0, app->small_font, 0);
            app->PrintString(size, right - sw, ry + (lh - app->GetFontMetrics(app->small_font).line_height) / 2,
                             app->small_font, 0, colour);
            name_right = right - sw - aw / 2;
        }
        const int32_t nx = ix + iw + aw / 2;
        // The selected row's name is left out while it is being edited, since the field is drawn
        // over that place. A name with no width left is skipped.
        if (!(name_field && selected) && name_right > nx)
            app->PrintString(e.name, nx, ry, app->normal_font,
                             e.kind == C_browser_entry::KIND_FILE ? 0u : uint32_t(TEXT_BOLD), colour, -(name_right - nx));
    }
    // The clip of the rows would cut off the field, the soft keys and the menu, so it is widened
    // again first.
    app->SetClipRect(C_rect(0, 0, W, app->screen_height));
    if (bar_shown) {
        list.bar.total = entries.Count();
        list.bar.page = Rows();
        list.bar.position = list.first;
        app->DrawScrollBar(&list.bar);
    }
    if (name_field) {
        if (soft_keys)
            app->DrawSoftKeys(0, TXT_CANCEL, app->GetThemeColour(COLOUR_BARS));
        app->DrawTextField(name_field.Get(), true);
    } else if (soft_keys) {
        app->DrawSoftKeys(TXT_MENU, TXT_BACK, app->GetThemeColour(COLOUR_BARS));
    }
    // Drawn last so that it lies on top of everything else.
    if (menu)
        app->DrawMenu(menu.Get());
    app->present_pending = true;
}

// Input.

void C_file_browser_screen::OpenMenu() {
    app->CreateMenu(menu, nullptr);
    C_menu* mn = menu.Get();
    const bool any = !entries.IsEmpty();
    // Any tick is enough to enable choosing, even when the selected entry itself may not be
    // chosen, because Choose prefers the ticks.
    if (options & BROWSER_MENU_CHOOSE)
        mn->AddItem(TXT_CHOOSE, Enabled(!ticked.IsEmpty() || (any && MayChoose(entries[list.selected]))));
    else
        mn->AddItem(TXT_OPEN, Enabled(any));
    mn->AddItem(NO_TEXT, C_menu_item::DISABLED);
    bool added = false;
    if (options & BROWSER_ALLOW_TICKING) {
        mn->AddItem(TXT_TICKING, C_menu_item::SUBMENU | Enabled(any));
        added = true;
    }
    if (options & BROWSER_ALLOW_PROPERTIES) {
        mn->AddItem(TXT_PROPERTIES, Enabled(any && ticked.IsEmpty()));
        added = true;
    }
    if (options & BROWSER_ALLOW_DELETE) {
        mn->AddItem(TXT_DELETE, Enabled(any), nullptr, 6);
        added = true;
    }
    if (options & BROWSER_ALLOW_RENAME) {
        mn->AddItem(TXT_RENAME, Enabled(any));
        added = true;
    }
    if (options & BROWSER_ALLOW_NEW_FOLDER) {
        mn->AddItem(TXT_NEW_FOLDER);
        added = true;
    }
    // The second separator appears only if something stands between the two.
    if (added)
        mn->AddItem(NO_TEXT, C_menu_item::DISABLED);
    mn->AddItem(TXT_BACK);
    app->LayoutMenu(mn, 0);
}

bool C_file_browser_screen::OpenOrChooseSelected() {
    if (entries.IsEmpty())
        return false;
    // True comes only from Choose. A folder opens if it is closed and closes if it is open; an
    // empty one stays as it is.
    if (entries[list.selected].kind == C_browser_entry::KIND_FILE)
        return Choose();
    if (!Expand(-1))
        Collapse(-1);
    return false;
}

// True when the handling ends there (the screen may be gone).
bool C_file_browser_screen::MenuCommand(int32_t command) {
    const bool any = !entries.IsEmpty();
    switch (command) {
    case TXT_OPEN:
        // The answer for a file has to be passed on, because choosing it may have closed the
        // screen.
        if (any && entries[list.selected].kind == C_browser_entry::KIND_FILE)
            return Choose();
        OpenOrChooseSelected();
        break;
    case TXT_DELETE:
        AskDelete();
        return true;
    case TXT_TICKING: {
        C_smart_ptr<C_menu> sub;
        app->CreateMenu(sub, menu.Get());
        sub->AddItem(TXT_TICK_ALL_HERE, Enabled(any));
        sub->AddItem(TXT_TICK, Enabled(any));
        sub->AddItem(TXT_UNTICK_ALL, Enabled(!ticked.IsEmpty()));
        app->LayoutMenu(sub.Get(), 0);
        // The submenu takes the place of the menu it was opened from, so the next input goes to
        // it.
        menu = sub;
        break;
    }
    case TXT_TICK:
        ToggleTick(true, false);
        break;
    case TXT_TICK_ALL_HERE:
        if (any) {
            const int32_t depth = entries[list.selected].depth, keep = list.selected;
            int32_t first = keep, last = keep;
            // Spreads out from the selected row over everything at its depth or deeper, which
            // stops at the parent above and at the next shallower row below.
            while (first > 0 && entries[first - 1].depth >= depth)
                first--;
            while (last + 1 < entries.Count() && entries[last + 1].depth >= depth)
                last++;
            for (int32_t i = first; i <= last; i++)
                if (entries[i].depth == depth) {
                    // ToggleTick works on the selected row, so the selection is moved along and
                    // put back afterwards. Force without toggle leaves existing ticks alone.
                    list.selected = i;
                    ToggleTick(false, true);
                }
            list.selected = keep;
        }
        break;
    case TXT_UNTICK_ALL:
        ticked.Clear();
        break;
    case TXT_PAGE_UP:
    case TXT_PAGE_DOWN:
        PageMove(command == TXT_PAGE_DOWN);
        break;
    case TXT_CHOOSE:
        // Saving needs a name first, so the name field opens instead of calling back at once.
        if (mode == MODE_SAVE_AS) {
            StartFileName();
            break;
        }
        if (Choose())
            return true;
        break;
    case TXT_RENAME:
        StartRename();
        break;
    case TXT_NEW_FOLDER:
        StartNewFolder();
        break;
    case TXT_PROPERTIES:
        ShowProperties();
        return true;
    case kCloseCommand:
    case TXT_BACK:
        Close();
        return true;
    default:
        break;
    }
    return false;
}

// While a name is being edited, every key ends here, so none of them can move the list or close
// the browser.
bool C_file_browser_screen::NameFieldKeys(C_input_state* input) {
    switch (input->key) {
    case 3:
    case 13:
        ConfirmName();
        return true;
    case 4:
    case 27:
    case 31:
        CancelName();
        return true;
    default: {
        bool changed = false;
        name_field->HandleKey(input, changed);
        if (changed) {
            // Needed after a change so that the caret stays inside the visible part of the field.
            app->ScrollTextFieldToCaret(name_field.Get());
            Draw(true);
        }
        return true;
    }
    }
}

bool C_file_browser_screen::PenInput(C_input_state* input) {
    const uint32_t ev = input->pen_events;
    bool redraw = false;
    if (app->SoftKeysInput(input, redraw)) {
        if (redraw)
            Draw(true);
        // A tap on a soft key can leave a key code in the input; false then lets ProcessInput
        // handle it as a key press.
        return input->key == 0;
    }
    if (!ev)
        return false;
    if (name_field && app->TextFieldPenInput(name_field.Get(), input)) {
        Draw(true);
        return true;
    }
    // The bar's numbers are brought up to date before it measures the pen against them. Only a
    // result of 2 moves the list; other non-zero results just use up the input.
    if (entries.Count() > Rows()) {
        list.bar.total = entries.Count();
        list.bar.page = Rows();
        list.bar.position = list.first;
        const int32_t r = ScrollBarInput(&list.bar, input);
        if (r) {
            if (r == 2) {
                list.first = list.bar.position;
                Draw(true);
            }
            return true;
        }
    }
    // Lifting the pen ends a tick drag, wherever it happens.
    if (ev & C_display::POINTER_UP)
        drag_tick = -1;
    // Pen events outside the list are used up here, and while a name is edited the list itself
    // does not react either.
    if (!IsPenInRect(input, list_rect) || name_field)
        return true;
    const int32_t lh = app->GetFontMetrics(app->normal_font).line_height;
    // With first 10, row height 20 and the pen 45 pixels below the top edge, this is row 12.
    const int32_t row = list.first + (input->pen_y - list_rect.y) / lh;
    if (row < 0 || row >= entries.Count())
        return true;
    const bool ticking = options & BROWSER_ALLOW_TICKING;
    if (ev & C_display::POINTER_DOWN) {
        if (input->pen_x < IconEnd(row)) {
            list.selected = row;
            if (ticking) {
                ToggleTick(true, false);
                // The drag repeats what the first press did: 1 sets ticks on the rows it reaches,
                // 0 clears them.
                drag_tick = FindTicked(-1) ? 1 : 0;
            } else if (!Expand(-1)) {
                Collapse(-1);
            }
        } else if (row != list.selected) {
            // The first press on a name only selects it; a second press on the same row opens it.
            list.selected = row;
        } else if (!ticking) {
            // Without ticking, the second press behaves like key 13, so saving opens the name
            // field here too. A copy is used to leave the caller's input unchanged.
            C_input_state enter = *input;
            enter.key = 13;
            enter.pen_events = 0;
            return KeyInput(&enter);
        } else if (OpenOrChooseSelected()) {
            // Returns without drawing, since the callback may have closed the browser.
            return true;
        }
        Draw(true);
    } else if ((ev & C_display::POINTER_MOVE) && drag_tick >= 0 && row != list.selected) {
        list.selected = row;
        // Each row entered is set to the drag's state and not flipped, so crossing a row again
        // does not undo it.
        if (drag_tick == 1)
            ToggleTick(false, true);
        else if (FindTicked(-1))
            ToggleTick(true, false);
        list.bar.total = entries.Count();
        ClampListScroll(&list);
        Draw(true);
    }
    return true;
}

bool C_file_browser_screen::KeyInput(C_input_state* input) {
    int32_t key = input->key;
    if (!key)
        return false;
    // A long press comes with the Ctrl state.
    if ((input->held_keys & C_display::HELD_CONTROL) && (key == 100 || key == 101 || key == 102 || key == 114))
        key |= kLongPress;
    const bool shift = input->held_keys & C_display::HELD_SHIFT;
    const bool ticking = options & BROWSER_ALLOW_TICKING;
    if (!entries.IsEmpty()) {
        // The first key with Shift held fixes the mark for the whole run: 1 if the selected row
        // was not ticked, otherwise 0. A key without Shift ends the run.
        if (!shift)
            shift_tick = -1;
        else if (shift_tick < 0)
            shift_tick = FindTicked(-1) ? 0 : 1;
    }
    auto shift_mark = [&] {
        // The negations turn both sides into plain yes or no; the tick flips only when it differs
        // from the run's mark.
        if (!FindTicked(-1) != !shift_tick)
            ToggleTick(true, false);
    };
    switch (key) {
    case 3:
    case 30:
    case 132:
        OpenMenu();
        break;
    case 4:
    case 27:
    case 31:
        Close();
        return true;
    case 13:
        if (shift && ticking) {
            ToggleTick(true, false);
        } else if (mode == MODE_SAVE_AS) {
            StartFileName();
            return true;
        } else {
            if (Choose())
                return true;
            // Reached when Choose gave false, as it does for a folder the options do not allow to
            // be chosen; the folder is then opened or closed.
            if (!entries.IsEmpty() && entries[list.selected].kind == C_browser_entry::KIND_FOLDER && !Expand(-1))
                Collapse(-1);
        }
        break;
    case 20:
        // An open folder is closed first. On any other row the selection jumps to the parent; a
        // root has none and stays selected.
        if (!entries.IsEmpty() && !Collapse(-1)) {
            const int32_t depth = entries[list.selected].depth;
            for (int32_t i = list.selected; i-- > 0;)
                if (entries[i].depth < depth) {
                    list.selected = i;
                    break;
                }
        }
        break;
    case 21:
    case 23:
        if (entries.IsEmpty())
            break;
        // Marks the row being left here and the row reached after the move, so the first row of a
        // run is included.
        if (shift && ticking)
            shift_mark();
        // The selection wraps around: up from the first row goes to the last, and down from the
        // last to the first.
        if (key == 21)
            list.selected = list.selected > 0 ? list.selected - 1 : entries.Count() - 1;
        else
            list.selected = list.selected + 1 < entries.Count() ? list.selected + 1 : 0;
        if (shift && ticking)
            shift_mark();
        break;
    case 22:
        // A closed folder opens; when there is nothing to open, the selection goes one row down
        // instead.
        if (!Expand(-1) && list.selected + 1 < entries.Count())
            list.selected++;
        break;
    case 35:
    case 42:
        PageMove(key == 35);
        break;
    case 100 | kLongPress:
        if (options & BROWSER_ALLOW_DELETE) {
            AskDelete();
            return true;
        }
        // False reports the key as not handled, as with unknown keys.
        return false;
    case 101 | kLongPress:
        if (!entries.IsEmpty() && ticked.IsEmpty()) {
            ShowProperties();
            return true;
        }
        return false;
    case 102 | kLongPress:
        StartNewFolder();
        break;
    case 114 | kLongPress:
        if (options & BROWSER_ALLOW_RENAME)
            StartRename();
        break;
    default:
        return false;
    }
    // Shared end for the cases that leave the browser on screen: a move may have taken the
    // selection out of view or changed the number of rows.
    list.bar.total = entries.Count();
    ClampListScroll(&list);
    Draw(true);
    return true;
}

void C_file_browser_screen::ProcessInput(C_input_state* input) {
    // A command, a key or the callback can close the browser in the middle of this call; the
    // reference keeps it alive until the end.
    C_smart_ptr<C_file_browser_screen> keep(this);
    if (menu) {
        const int32_t command = app->MenuInput(menu, input);
        if (command > 0 && MenuCommand(command))
            return;
        // Once the menu is gone the whole screen is drawn to remove its picture, but only if this
        // browser is still the current screen. While a menu is open, drawing the menu is enough.
        if (app->current_screen.Get() == this && !menu)
            Draw(true);
        else if (menu)
            app->DrawMenu(menu.Get());
        return;
    }
    if (PenInput(input))
        return;
    // Tested before the list keys, so that typing a name does not act on the tree.
    if (name_field) {
        if (input->key)
            NameFieldKeys(input);
        return;
    }
    KeyInput(input);
}
