// The file browser in process on a headless display, over a temporary device root: listing and
// sorting, start paths, opening, closing and refreshing folders, ticking and choosing for each
// caller, the desktop opener, typed names, save-as, deletes, properties, the copy's boxes and the
// drawn screen.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/file_browser_screen.h"
#include "app/file_operations.h"
#include "app/headless_player.h"
#include "app/player_app.h"
#include "app/stub_opener.h"
#include "base/display/display.h"
#include "base/file/file.h"
#include "base/platform/clock.h"
#include "base/platform/host_files.h"
#include "support/golden.h"
#include "support/temp_dir.h"
#include "text_ids.h"
#include "ui/edit_field.h"
#include "ui/message_box.h"

namespace {

namespace fs = std::filesystem;
using app_test::Touch;
using app_test::U;
using app_test::W;
using platform::C_fault_scope;


// What a chooser callback was given.
struct C_chosen {
    // Adds up over all choices of a test, so a test that chooses twice expects 2 or sets it back
    // to 0 itself.
    int calls = 0;
    std::u16string path;
    std::vector<std::u16string> list;
    // What Chooser returns. True also makes it close the browser, as a caller that accepts the
    // choice would.
    bool answer = true;
};
// Global because Chooser is a plain function whose arguments carry no test object. It outlives
// each test, so the fixture's constructor resets it.
C_chosen g_chosen;

// Records a choice from either form of the callback: one path, or a list for ticked entries. A
// null path is kept as "<null>" so a test can tell the forms apart, and the list is cleared so no
// earlier choice shows through. All strings are copied before Close, so path and list are not read
// once the screen has been closed.
bool Chooser(C_player_app& app, const Cstr_w* path, const C_vector<Cstr_w>* list) {
    g_chosen.calls++;
    g_chosen.path = path ? U(*path) : u"<null>";
    g_chosen.list.clear();
    if (list)
        for (const Cstr_w& p : *list)
            g_chosen.list.push_back(U(p));
    if (g_chosen.answer && app.current_screen && app.current_screen->id == SCREEN_FILE_BROWSER)
        static_cast<C_file_browser_screen*>(app.current_screen.Get())->Close();
    return g_chosen.answer;
}

// Inherits the headless player, so tests call Key, Pen and app_ directly. Each test gets its own
// tree of awkward entries: hidden files, an empty folder, links, names that need escaping and a
// file above 4 GiB. The helpers read the browser's rows, while the checks through fs look at the
// disk itself, so a test can compare the two.
class FileBrowser : public ::testing::Test, public test::C_headless_player {
protected:
    // The base class is built before root_, so dirs_ can already be asked for its root. The whole
    // tree is made before Start, so the app finds it complete.
    FileBrowser() : C_headless_player(REAL_PLAYERS), root_(dirs_.Root()) {
        g_chosen = C_chosen();
        const fs::path m = root_ / "Music";
        fs::create_directories(m / "Album");
        fs::create_directories(m / "alpha");
        fs::create_directories(m / ".git/objects");
        fs::create_directories(m / "only_hidden");
        // These 40000 bytes and the 2 of b.ogg are the 40002 that the properties test expects for
        // the folder. The copy test relies on the 40000 as well.
        Touch(m / "Album/a.mp3", std::string(40000, 'a'));
        Touch(m / "Album/b.ogg", "bb");
        Touch(m / "Zed.mp3", "z");
        Touch(m / "beta.MP3", "bet");
        Touch(m / ".hidden.mp3", "h");
        Touch(m / "notes.txt", "n");
        Touch(m / ".git/objects/ab", "object");
        Touch(m / "only_hidden/.rc", "rc");
        // The backslash is part of this one file name. It separates folders in device paths, so
        // the browser has to show it escaped or the path would seem to have another level.
        Touch(m / "back\\slash.mp3", "bs");
        Touch(m / "bad\xff.ogg", "x");
        outside_.Write("keep/precious.txt", "user data");
        // The target lies outside the device root, so the delete test can prove that removing the
        // link leaves the user's file alone.
        fs::create_directory_symlink(outside_.Path() / "keep", m / "outside");
        // Points back at its own parent. Code that followed links while walking the tree would go
        // round in circles here.
        fs::create_directory_symlink(m, m / "loop");
        Touch(m / "big.bin", "");
        // Sets the length without writing 5 GiB of content. The size is 5368709120, and cut to 32
        // bits it would read as 1073741824, so a lost upper half shows at once.
        fs::resize_file(m / "big.bin", 5ull << 30);
        Start();
    }

    // Null when another screen, such as a message box, is on top or when none is open. Tests use
    // that to see that the browser has closed. Find, Children, SelectedPath and Select do not
    // check for null, so a box has to be closed before they are called.
    C_file_browser_screen* Browser() const {
        C_screen* s = app_->current_screen.Get();
        return s && s->id == SCREEN_FILE_BROWSER ? static_cast<C_file_browser_screen*>(s) : nullptr;
    }
    // A leading '*' in start asks for the folder to be opened as well as selected. The options are
    // replaced after the screen has opened, so they govern what the test does next and not the
    // opening itself.
    C_file_browser_screen* Open(const std::u16string& start, uint32_t flags = LIST_FOLDERS | LIST_FILES,
                                uint32_t options = BROWSER_DEFAULT_OPTIONS) {
        const Cstr_w s = W(start);
        C_file_browser_screen* b = C_file_browser_screen::Open(*app_, 0, true, nullptr, NO_TEXT, &s, flags, nullptr);
        b->options = options;
        return b;
    }
    // Searches the rows from the top at any depth and returns the first match, so a name that is
    // visible in two folders gives the upper one. Top-level rows carry their backslash in the
    // name, as in "\\Music". Rows of closed folders are not in the list and give -1.
    int32_t Find(const std::u16string& name) const {
        const C_file_browser_screen* b = Browser();
        for (int32_t i = 0; i < b->entries.Count(); i++)
            if (U(b->entries[i].name) == name)
                return i;
        return -1;
    }
    // The children of the selected folder or of the named one: "name" with '/' for folders and
    // '-' for an empty folder.
    std::vector<std::u16string> Children(int32_t folder) const {
        const C_file_browser_screen* b = Browser();
        std::vector<std::u16string> out;
        const int32_t depth = b->entries[folder].depth;
        // The tree is a flat list in which a folder's content follows it at greater depths, so the
        // run ends at the first row that is no deeper than the folder. With Music at depth 0 and
        // Album open, alpha at depth 1 is taken, while a.mp3 at depth 2 is passed over without
        // ending the run.
        for (int32_t i = folder + 1; i < b->entries.Count() && b->entries[i].depth > depth; i++) {
            const C_browser_entry& e = b->entries[i];
            if (e.depth != depth + 1)
                continue;
            std::u16string n = U(e.name);
            if (e.kind == C_browser_entry::KIND_FOLDER)
                n += e.state == FOLDER_EMPTY ? u"-" : u"/";
            out.push_back(n);
        }
        return out;
    }
    std::u16string SelectedPath() const {
        Cstr_w p;
        // An index of -1 stands for the selected row, here and in the browser's other calls that
        // take a row.
        Browser()->GetEntryPath(-1, p);
        return U(p);
    }
    // Sets the selection directly, without the key handling, so it neither ticks nor opens
    // anything. If the name is not found the assertion leaves this helper and the old selection
    // stays.
    void Select(const std::u16string& name) {
        const int32_t i = Find(name);
        ASSERT_GE(i, 0) << std::string(name.begin(), name.end());
        Browser()->list.selected = i;
    }
    // The open box's title, or -1.
    int32_t BoxTitle() const {
        // Both box screens are read as C_message_box, so the ids are checked before the cast.
        // BoxMessage makes no such check and is meant for when a box is known to be open.
        C_screen* s = app_->current_screen.Get();
        if (!s || (s->id != SCREEN_MESSAGE_BOX && s->id != SCREEN_QUESTION_BOX))
            return -1;
        return static_cast<C_message_box*>(s)->title;
    }
    std::u16string BoxMessage() const { return U(static_cast<C_message_box*>(app_->current_screen.Get())->message); }
    void TypeName(const std::u16string& name) {
        C_file_browser_screen* b = Browser();
        ASSERT_TRUE(b->name_field);
        // Replaces the whole text in one go, up to the length limit, instead of sending keys. The
        // name still has to be confirmed with a key or ConfirmName.
        b->name_field->SetText(W(name), kMaxTypedNameLength);
    }
    std::u16string Dev(const fs::path& p) const { return dirs_.Device(p); }
    const uint16_t* Pixels() const { return static_cast<const uint16_t*>(app_->GetDisplay()->GetBackBuffer()); }

    test::TempDir outside_;
    fs::path root_;
};

TEST_F(FileBrowser, ListsSortsAndMarksTheTree) {
    // Without the '*' the folder is selected but closed, which is why the Expand below has
    // something to do and returns true.
    C_file_browser_screen* b = Open(u"\\Music");
    ASSERT_EQ(SelectedPath(), u"\\Music");
    ASSERT_TRUE(b->Expand(-1));
    // Folders first, then names without regard to case; links show as what they point to; hidden
    // entries are left out; a '\' byte and bytes that are not UTF-8 come in their escaped forms.
    EXPECT_EQ(Children(b->list.selected),
              (std::vector<std::u16string>{u"Album/", u"alpha-", u"loop/", u"only_hidden-", u"outside/",
                                           u"back\xDC5Cslash.mp3", u"bad\xDCFF.ogg", u"beta.MP3", u"big.bin", u"notes.txt", u"Zed.mp3"}));
    EXPECT_EQ(b->entries[Find(u"big.bin")].size, 5ull << 30) << "64-bit sizes";
    // The link is listed among the folders because of its target, so the flag is what still tells
    // it from a real one.
    EXPECT_TRUE(b->entries[Find(u"outside")].flags & C_browser_entry::FLAG_LINK);
    const int32_t music = Find(u"\\Music");
    EXPECT_GT(b->entries[music].volume_total, 0u);
    EXPECT_GE(b->entries[music].volume_total, b->entries[music].size);
    b->Draw(true);

    // With the hidden-files setting the dot entries show, and the folder of hidden files opens.
    b->Close();
    // Set between closing and opening again, because the new browser takes LIST_HIDDEN into its
    // listing flags from this setting. only_hidden then changes from empty to a folder with
    // content.
    app_->settings.options |= C_settings::OPT_SHOW_HIDDEN_FILES;
    b = Open(u"*\\Music");
    EXPECT_EQ(b->listing_flags & LIST_HIDDEN, uint32_t(LIST_HIDDEN));
    EXPECT_EQ(Children(b->list.selected),
              (std::vector<std::u16string>{u".git/", u"Album/", u"alpha-", u"loop/", u"only_hidden/", u"outside/",
                                           u".hidden.mp3", u"back\xDC5Cslash.mp3", u"bad\xDCFF.ogg", u"beta.MP3", u"big.bin", u"notes.txt", u"Zed.mp3"}));
    EXPECT_TRUE(b->entries[Find(u".hidden.mp3")].flags & C_browser_entry::FLAG_HIDDEN);
    b->Draw(true);
}

TEST_F(FileBrowser, StartPathsAreWalkedWithoutRegardToCase) {
    std::u16string long_path = u"\\Music\\Album";
    // The start has 12 characters and each round adds 7, so the loop ends at 12 + 42 * 7 = 306.
    while (long_path.size() < 300)
        long_path += u"\\deeper";
    struct {
        std::u16string start, selected;
        bool open;
    } cases[] = {
        {u"*\\Music\\Album", u"\\Music\\Album", true},
        {u"\\Music\\Album", u"\\Music\\Album", false},
        {u"\\music\\ALBUM\\A.MP3", u"\\Music\\Album\\a.mp3", false},
        {u"*\\Music\\missing\\more", u"\\Music", true},
        {u"*\\Music\\alpha", u"\\Music\\alpha", false}, // nothing to open: the walk ends there
        {long_path, u"\\Music\\Album", true},
    };
    // A path that leads nowhere stops at the deepest folder that exists. That folder is open even
    // without the '*', as with the long path, since it had to be opened to look for the next name.
    // Selected paths come back in the spelling on disk, not in the one asked for.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start.begin(), c.start.end()));
        C_file_browser_screen* b = Open(c.start);
        EXPECT_EQ(SelectedPath(), c.selected);
        EXPECT_EQ(b->entries[b->list.selected].state == FOLDER_OPEN, c.open);
        // The selected row also has to lie on the visible page, from first up to but not including
        // first + page.
        EXPECT_GE(b->list.selected, b->list.first);
        EXPECT_LT(b->list.selected, b->list.first + b->list.bar.page);
        b->Close();
    }
    // No top-level entry matches (the settings' default): the first entry, nothing open.
    C_file_browser_screen* b = Open(u":\\Music");
    EXPECT_EQ(b->list.selected, 0);
    for (const C_browser_entry& e : b->entries)
        EXPECT_EQ(e.depth, 0);
}

TEST_F(FileBrowser, ClosingStoresTheLastFolderAndTheNextOpenRestoresIt) {
    C_file_browser_screen* b = Open(u"*\\Music\\Album");
    b->Close();
    EXPECT_EQ(std::u16string(app_->settings.last_folder), u"*\\Music\\Album");
    EXPECT_EQ(app_->current_screen.Get(), nullptr);
    // With no start path given, the browser goes by the stored last folder, and the '*' in front
    // of it brings the open state back.
    b = C_file_browser_screen::Open(*app_, 0, false, nullptr, NO_TEXT, nullptr, LIST_FOLDERS | LIST_FILES,
                                    nullptr);
    EXPECT_EQ(SelectedPath(), u"\\Music\\Album");
    EXPECT_EQ(b->entries[b->list.selected].state, FOLDER_OPEN);

    // A path longer than the field keeps its longest ancestor that fits, without the open mark.
    b->Close();
    fs::path p = root_ / "Music/Album";
    std::u16string dev = u"*\\Music\\Album";
    // Each round adds 11 characters, so the path grows from 12 to 12 + 30 * 11 = 342, not counting
    // the mark. The digits are put together by hand to match 100 + i: for i = 12 they are 1, 1 and
    // 2.
    for (int i = 0; i < 30; i++) {
        p /= "folder_" + std::to_string(100 + i);
        dev += u"\\folder_" + std::u16string(1, u'0' + 1) + std::u16string(1, u'0' + i / 10) +
               std::u16string(1, u'0' + i % 10);
    }
    fs::create_directories(p);
    b = Open(dev);
    ASSERT_EQ(SelectedPath(), dev.substr(1));
    b->Close();
    const std::u16string stored(app_->settings.last_folder);
    EXPECT_LE(stored.size(), 255u);
    EXPECT_NE(stored[0], u'*');
    // Comparing one character more than was stored shows that the cut lies right before a
    // separator and not inside a folder name. The longest ancestor within 255 characters has 12 +
    // 22 * 11 = 254.
    EXPECT_EQ(dev.substr(1, stored.size() + 1), stored + u'\\') << "cut at a '\\'";
    EXPECT_GT(stored.size(), 200u);
}

TEST_F(FileBrowser, OpenCloseAndRefreshFollowTheDisk) {
    C_file_browser_screen* b = Open(u"*\\Music");
    // This index stays good through the refreshes below, because all the changes are to rows
    // underneath Music.
    const int32_t music = b->list.selected;
    Select(u"Album");
    ASSERT_TRUE(b->Expand(-1));
    EXPECT_FALSE(b->Expand(-1)) << "already open";
    EXPECT_EQ(Children(Find(u"Album")), (std::vector<std::u16string>{u"a.mp3", u"b.ogg"}));
    Select(u"a.mp3");
    EXPECT_FALSE(b->Expand(-1)) << "a file";
    // FolderOf gives the row of the direct parent, while RootOf climbs to the top-level row. For
    // a.mp3 that is Album and Music.
    EXPECT_EQ(b->FolderOf(-1), Find(u"Album"));
    EXPECT_EQ(b->RootOf(-1), music);

    // Changes on disk: an added and a removed file, a removed folder, a folder that got content.
    Touch(root_ / "Music/Album/c.mp3");
    fs::remove(root_ / "Music/Album/b.ogg");
    // remove_all does not follow links, so this takes away the link and not the Music folder it
    // points to.
    fs::remove_all(root_ / "Music/loop");
    Touch(root_ / "Music/alpha/x.mp3");
    b->Refresh();
    EXPECT_EQ(Children(Find(u"Album")), (std::vector<std::u16string>{u"a.mp3", u"c.mp3"}));
    EXPECT_EQ(Children(music), (std::vector<std::u16string>{u"Album/", u"alpha/", u"only_hidden-", u"outside/",
                                                            u"back\xDC5Cslash.mp3", u"bad\xDCFF.ogg", u"beta.MP3", u"big.bin", u"notes.txt", u"Zed.mp3"}));
    // The folder's content has changed around a.mp3, so the selection has to be found again by
    // entry and not kept as a bare row number.
    EXPECT_EQ(SelectedPath(), u"\\Music\\Album\\a.mp3") << "the selection follows its entry";
    fs::remove(root_ / "Music/Album/a.mp3");
    fs::remove(root_ / "Music/Album/c.mp3");
    b->Refresh();
    // Album was open when its last files went, and an open folder without content has to become an
    // empty one.
    EXPECT_EQ(b->entries[Find(u"Album")].state, FOLDER_EMPTY);

    // Collapsing removes the children; the selection moves to the folder.
    Select(u"alpha");
    ASSERT_TRUE(b->Expand(-1));
    Select(u"x.mp3");
    ASSERT_TRUE(b->Collapse(b->FolderOf(-1)));
    EXPECT_EQ(SelectedPath(), u"\\Music\\alpha");
    EXPECT_FALSE(b->Collapse(-1)) << "already closed";

    // Option 0x1000: opening a folder closes an open sibling but not the parents.
    b->options |= BROWSER_SINGLE_OPEN_BRANCH;
    // Album is empty by now and an empty folder cannot be opened, so it needs a file and a refresh
    // before it can serve as the open sibling.
    Touch(root_ / "Music/Album/d.mp3");
    b->Refresh();
    Select(u"Album");
    ASSERT_TRUE(b->Expand(-1));
    Select(u"alpha");
    ASSERT_TRUE(b->Expand(-1));
    EXPECT_EQ(b->entries[Find(u"Album")].state, FOLDER_CLOSED);
    EXPECT_EQ(b->entries[Find(u"alpha")].state, FOLDER_OPEN);
    EXPECT_EQ(b->entries[Find(u"\\Music")].state, FOLDER_OPEN);
    EXPECT_EQ(SelectedPath(), u"\\Music\\alpha");
}

TEST_F(FileBrowser, ABrowserUnderneathIsLaidOutAndRefreshed) {
    C_file_browser_screen* under = Open(u"*\\Music\\Album");
    // Opens a second browser on top of the first. Both pointers are used below, but the helpers
    // reach whichever is the current screen.
    C_file_browser_screen* over = C_file_browser_screen::OpenSaveAs(*app_, W(u"x.m3u"), nullptr, NO_TEXT, nullptr);
    // Cleared so that the width checked below can have come from the layout walk alone and not
    // from an earlier layout.
    under->list_rect = C_rect();
    app_->Relayout(320, 240);
    EXPECT_EQ(under->list_rect.w, 238) << "the layout walk reaches the browser underneath";
    Touch(root_ / "Music/Album/new.mp3");
    // Closing the upper browser refreshes the one underneath. The test makes no Refresh call, yet
    // new.mp3 has to appear.
    over->Close();
    EXPECT_EQ(Browser(), under);
    EXPECT_EQ(Children(Find(u"Album")), (std::vector<std::u16string>{u"a.mp3", u"b.ogg", u"new.mp3"}));
}

TEST_F(FileBrowser, KeysMoveWrapAndPage) {
    C_file_browser_screen* b = Open(u"*\\Music");
    const int32_t count = b->entries.Count();
    b->list.selected = 0;
    Key(C_display::KEY_UP);
    EXPECT_EQ(b->list.selected, count - 1) << "up from the first row wraps";
    Key(C_display::KEY_DOWN);
    EXPECT_EQ(b->list.selected, 0);
    Select(u"Album");
    Key(C_display::KEY_RIGHT);
    EXPECT_EQ(b->entries[Find(u"Album")].state, FOLDER_OPEN);
    // On a folder that is already open the key has nothing to open and goes down a row instead, so
    // pressing it repeatedly walks into the tree.
    Key(C_display::KEY_RIGHT);
    EXPECT_EQ(SelectedPath(), u"\\Music\\Album\\a.mp3") << "nothing opens: the next row";
    Key(C_display::KEY_LEFT);
    EXPECT_EQ(SelectedPath(), u"\\Music\\Album") << "a file: its folder";
    Key(C_display::KEY_LEFT);
    EXPECT_EQ(b->entries[Find(u"Album")].state, FOLDER_CLOSED);
    b->list.selected = 0;
    Key(35);
    // Key 35 goes to the last row of the first page, or to the end of a shorter list. A page of 10
    // gives row 9 with 12 entries, and row 5 with 6 entries.
    EXPECT_EQ(b->list.selected, std::min(b->list.bar.page - 1, count - 1));
    Key(42);
    EXPECT_EQ(b->list.selected, 0);
    Key(C_display::KEY_SOFT_RIGHT);
    EXPECT_EQ(Browser(), nullptr);
}

TEST_F(FileBrowser, TickingAndChoosingForEachCaller) {
    // Adding a folder: folders only; a file would not be listed, but a forced file tick does nothing.
    C_file_browser_screen* b = C_file_browser_screen::OpenAddFolder(*app_, Chooser);
    EXPECT_EQ(b->options, 0x1D87u);
    EXPECT_EQ(b->title, TXT_CHOOSE_FOLDER_TO_ADD);
    EXPECT_EQ(b->listing_flags & (LIST_FOLDERS | LIST_FILES), uint32_t(LIST_FOLDERS));
    Select(u"\\Music");
    b->Expand(-1);
    Select(u"Album");
    Key(13);
    EXPECT_EQ(g_chosen.calls, 1);
    // A chosen folder is handed over with a trailing backslash, while files come without one. That
    // lets the callback tell them apart by the path alone.
    EXPECT_EQ(g_chosen.path, u"\\Music\\Album\\");
    EXPECT_EQ(Browser(), nullptr) << "the callback closed it";

    // Adding files: the audio list; ticks of files and folders, pruned, as a list.
    b = C_file_browser_screen::OpenAddFiles(*app_, Chooser);
    EXPECT_EQ(b->options, uint32_t(BROWSER_DEFAULT_OPTIONS));
    Select(u"\\Music");
    b->Expand(-1);
    EXPECT_EQ(Find(u"notes.txt"), -1);
    EXPECT_EQ(Find(u"big.bin"), -1);
    Select(u"Album");
    b->Expand(-1);
    Select(u"a.mp3");
    b->ToggleTick(true, false);
    Select(u"Album");
    b->ToggleTick(true, false);
    Select(u"Zed.mp3");
    // The second call would take the tick away again if it were a plain toggle, and the count
    // would be 2.
    b->ToggleTick(false, true);
    b->ToggleTick(false, true);
    EXPECT_EQ(b->ticked.Count(), 3) << "force keeps a tick";
    EXPECT_TRUE(b->FindTicked(-1));
    Key(13);
    // With ticks the path is null and the list is filled. a.mp3 is ticked as well, but it lies
    // inside the ticked Album, so three ticks give two paths and nothing is added twice.
    EXPECT_EQ(g_chosen.path, u"<null>");
    EXPECT_EQ(g_chosen.list, (std::vector<std::u16string>{u"\\Music\\Album\\", u"\\Music\\Zed.mp3"}));

    // Loading a playlist: playlist files only, no folders chosen, option 0x0800 puts choose first.
    Touch(root_ / "Music/list.m3u");
    b = C_file_browser_screen::OpenLoadPlaylist(*app_, Chooser);
    EXPECT_EQ(b->options, 0x1A07u);
    Select(u"\\Music");
    b->Expand(-1);
    Select(u"Album");
    g_chosen.calls = 0;
    EXPECT_FALSE(b->Choose()) << "folders cannot be chosen";
    // The tick is refused for the same reason as the choice, so a folder cannot get into the list
    // by way of ticking either.
    b->ToggleTick(true, false);
    EXPECT_EQ(b->ticked.Count(), 0);
    Select(u"list.m3u");
    Key(3);
    ASSERT_TRUE(b->menu);
    // The choose command is the first item and the menu opens on it, so the next key 13 chooses
    // without any move in the menu.
    EXPECT_EQ(b->menu->items[0].id, TXT_CHOOSE);
    Key(13);
    EXPECT_EQ(g_chosen.path, u"\\Music\\list.m3u");
    EXPECT_EQ(Browser(), nullptr);
}

TEST_F(FileBrowser, ShiftAndDragTicking) {
    C_file_browser_screen* b = Open(u"*\\Music");
    Select(u"beta.MP3");
    // The first step ticks beta.MP3 and big.bin, the second notes.txt. The plain key up then moves
    // to big.bin without ticking. From that ticked row the last step clears big.bin and beta.MP3,
    // which leaves notes.txt.
    Key(C_display::KEY_DOWN, C_display::HELD_SHIFT);
    Key(C_display::KEY_DOWN, C_display::HELD_SHIFT);
    EXPECT_EQ(b->ticked.Count(), 3) << "the row left and each row reached";
    Key(C_display::KEY_UP);
    Key(C_display::KEY_UP, C_display::HELD_SHIFT);
    EXPECT_EQ(b->ticked.Count(), 1) << "starting on a ticked row unticks";

    // A pen down on the icon ticks, a drag ticks what it crosses.
    b->ticked.Clear();
    const int32_t lh = app_->GetFontMetrics(app_->normal_font).line_height;
    const int32_t first = Find(u"Album");
    // Scrolls so that Album is the second visible row. One line height plus a half from the top of
    // the list is then the middle of that row, whatever the font.
    b->list.first = first - 1;
    const int32_t y = b->list_rect.y + lh + lh / 2;
    const int32_t x = b->list_rect.x + 12; // on the icon
    Pen(C_display::POINTER_DOWN, x, y);
    EXPECT_EQ(b->list.selected, first);
    // The pen down settles what the whole drag does: 1 means that it ticks the rows it crosses. On
    // release the value goes back to -1, for no drag.
    EXPECT_EQ(b->drag_tick, 1);
    // The moves go one row at a time, so Album and the two rows below it, alpha and loop, make the
    // three ticks.
    Pen(C_display::POINTER_MOVE, x, y + lh);
    Pen(C_display::POINTER_MOVE, x, y + 2 * lh);
    Pen(C_display::POINTER_UP, x, y + 2 * lh);
    EXPECT_EQ(b->ticked.Count(), 3);
    EXPECT_EQ(b->drag_tick, -1);
    // A tap on the name of another row only selects it.
    Pen(C_display::POINTER_DOWN, b->list_rect.x + 150, y + 3 * lh);
    Pen(C_display::POINTER_UP, b->list_rect.x + 150, y + 3 * lh);
    EXPECT_EQ(b->list.selected, first + 3);
    EXPECT_EQ(b->ticked.Count(), 3);
}

// The menu's item of a command, or -1.
int32_t MenuItem(const C_menu& menu, int32_t command) {
    // Most callers use the result directly as an index, so they may ask only for commands that the
    // menu is known to have. A result of -1 is itself the answer when a command should be absent.
    for (int32_t i = 0; i < menu.item_count; i++)
        if (menu.items[i].id == command)
            return i;
    return -1;
}

TEST_F(FileBrowser, MenuCommandsAndTheirEnabling) {
    C_file_browser_screen* b = Open(u"*\\Music");
    Select(u"Album");
    Key(C_display::KEY_SOFT_LEFT);
    ASSERT_TRUE(b->menu);
    // Refers to the menu that is open now. Choosing an item closes or replaces that menu, so the
    // later steps go through b->menu again.
    const C_menu& m = *b->menu;
    const int32_t expected[] = {TXT_OPEN, NO_TEXT, TXT_TICKING, TXT_PROPERTIES, TXT_DELETE, TXT_RENAME,
                                TXT_NEW_FOLDER, NO_TEXT, TXT_BACK};
    // Has to stop the test on a mismatch, because the loop below indexes expected with the menu's
    // own count. The two NO_TEXT rows count as items, at 1 and 7.
    ASSERT_EQ(m.item_count, int32_t(std::size(expected)));
    for (int32_t i = 0; i < m.item_count; i++)
        EXPECT_EQ(m.items[i].id, expected[i]) << i;
    EXPECT_EQ(m.items[MenuItem(m, TXT_DELETE)].icon, 6);
    EXPECT_TRUE(m.items[MenuItem(m, TXT_TICKING)].flags & C_menu_item::SUBMENU);

    // Open on a folder opens it; the menu closes.
    b->menu->selected = MenuItem(*b->menu, TXT_OPEN);
    Key(13);
    EXPECT_FALSE(b->menu);
    EXPECT_EQ(b->entries[Find(u"Album")].state, FOLDER_OPEN);

    // Ticking submenu: tick all here ticks the run of siblings; untick all is enabled then.
    Select(u"a.mp3");
    Key(C_display::KEY_SOFT_LEFT);
    b->menu->selected = MenuItem(*b->menu, TXT_TICKING);
    Key(13);
    // Choosing the ticking entry puts its submenu into b->menu, so the menu is still set but its
    // items are different ones and have to be looked up anew.
    ASSERT_TRUE(b->menu);
    EXPECT_TRUE(b->menu->items[MenuItem(*b->menu, TXT_UNTICK_ALL)].flags & C_menu_item::DISABLED);
    b->menu->selected = MenuItem(*b->menu, TXT_TICK_ALL_HERE);
    Key(13);
    EXPECT_EQ(b->ticked.Count(), 2);
    Key(C_display::KEY_SOFT_LEFT);
    EXPECT_TRUE(b->menu->items[MenuItem(*b->menu, TXT_PROPERTIES)].flags & C_menu_item::DISABLED)
        << "no properties while entries are ticked";
    b->menu->selected = MenuItem(*b->menu, TXT_TICKING);
    Key(13);
    b->menu->selected = MenuItem(*b->menu, TXT_UNTICK_ALL);
    Key(13);
    EXPECT_EQ(b->ticked.Count(), 0);

    // Rename from the menu, the name typed into the field's model.
    Key(C_display::KEY_SOFT_LEFT);
    b->menu->selected = MenuItem(*b->menu, TXT_RENAME);
    Key(13);
    ASSERT_TRUE(b->name_field);
    EXPECT_EQ(b->name_field->maximum, int32_t(kMaxTypedNameLength));
    auto* field = static_cast<C_edit_field*>(b->name_field.Get());
    ASSERT_TRUE(field->IsActive());
    // The text comes in through the field's own entry point and not through SetText as in
    // TypeName, so this also covers the way from the field's model to GetText.
    field->OnFieldText("typed.mp3");
    Key(0);
    EXPECT_EQ(U(Cstr_w(b->name_field->GetText())), u"typed.mp3");
    b->Draw(true);
    Key(13);
    EXPECT_FALSE(b->name_field);
    EXPECT_TRUE(fs::exists(root_ / "Music/Album/typed.mp3"));
    EXPECT_EQ(SelectedPath(), u"\\Music\\Album\\typed.mp3");

    // The folder chooser has choose first, enabled only for what may be chosen, and no new folders.
    Key(C_display::KEY_SOFT_LEFT);
    b->menu->selected = MenuItem(*b->menu, TXT_BACK);
    Key(13);
    EXPECT_EQ(Browser(), nullptr);
    b = C_file_browser_screen::OpenAddFolder(*app_, Chooser);
    // The folder chooser lists no files, so a row is turned into one by hand to reach the disabled
    // state of the choose item.
    b->entries[0].kind = C_browser_entry::KIND_FILE; // a top-level file row
    b->list.selected = 0;
    Key(C_display::KEY_SOFT_LEFT);
    ASSERT_TRUE(b->menu);
    EXPECT_EQ(b->menu->items[0].id, TXT_CHOOSE);
    EXPECT_EQ(MenuItem(*b->menu, TXT_NEW_FOLDER), -1);
    EXPECT_TRUE(b->menu->items[0].flags & C_menu_item::DISABLED) << "the selected file cannot be chosen";
    Key(C_display::KEY_ESCAPE);
    EXPECT_FALSE(b->menu);
    EXPECT_EQ(Browser(), b);
}

TEST_F(FileBrowser, ChoosingWithoutACallbackOpensTheFile) {
    const fs::path log = root_ / "xdg.log";
    // Puts a stub in the place of the desktop opener, which writes what it was called with to the
    // log.
    app_test::C_stub_opener_scope stub(log);
    C_file_browser_screen* b = Open(u"\\Music\\Zed.mp3");
    Key(13);
    std::string logged = test::TempDir::Read(log);
    // The opener gets the host path, not the device path that the browser shows. The log separates
    // its items with NUL bytes, so the length 2 is given explicitly; without it the string would
    // end before the first NUL.
    EXPECT_EQ(logged, std::string("1\0", 2) + (root_ / "Music/Zed.mp3").string() + std::string(1, '\0'));
    EXPECT_EQ(Browser(), b);
    Select(u"Album");
    EXPECT_FALSE(b->Choose()) << "a folder";

    // Makes the stub report failure, which has to come up as a box that names the file by its
    // device path.
    setenv("STUB_XDG_OPEN_STATUS", "1", 1);
    Select(u"Zed.mp3");
    Key(13);
    EXPECT_EQ(BoxTitle(), TXT_CANNOT_OPEN);
    EXPECT_EQ(BoxMessage(), u"\\Music\\Zed.mp3");
}

TEST_F(FileBrowser, RenamesRefuseBadNamesAndNeverReplace) {
    C_file_browser_screen* b = Open(u"\\Music\\Zed.mp3");
    // Names that are empty or blank, stand for a folder itself or its parent, contain either
    // separator or hold a control character. With a separator let through, a rename could move the
    // file to another folder.
    const std::u16string refused[] = {u"", u"   ", u".", u"..", u"a\\b", u"../x", u"a/b", u"tab\there"};
    for (const std::u16string& name : refused) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        b->StartRename();
        TypeName(name);
        Key(13);
        EXPECT_EQ(BoxTitle(), TXT_CANNOT_RENAME);
        app_->CloseScreen();
        EXPECT_TRUE(b->name_field) << "the field stays open";
        // A refused name leaves the field open for correction, so it has to be cancelled before
        // the next round can start a new rename.
        b->CancelName();
        EXPECT_EQ(SelectedPath(), u"\\Music\\Zed.mp3");
        EXPECT_TRUE(fs::exists(root_ / "Music/Zed.mp3"));
    }
    // Onto an existing file: refused, both stay whole.
    b->StartRename();
    // A plain rename on the host replaces an existing target without asking, so the clash has to
    // be found beforehand. The contents of both files are compared because the names alone would
    // not show a replacement.
    TypeName(u"notes.txt");
    Key(13);
    EXPECT_EQ(BoxTitle(), TXT_CANNOT_RENAME);
    app_->CloseScreen();
    b->CancelName();
    EXPECT_EQ(test::TempDir::Read(root_ / "Music/Zed.mp3"), "z");
    EXPECT_EQ(test::TempDir::Read(root_ / "Music/notes.txt"), "n");
    // Unchanged: the field only closes.
    b->StartRename();
    EXPECT_EQ(U(Cstr_w(b->name_field->GetText())), u"Zed.mp3");
    Key(13);
    EXPECT_FALSE(b->name_field);
    EXPECT_EQ(BoxTitle(), -1);
    // Case only, then a long name that the field holds whole.
    b->StartRename();
    // The new name differs from the old in case only. It must not be refused as a clash with the
    // very file that is being renamed.
    TypeName(u"zed.mp3");
    Key(13);
    EXPECT_FALSE(b->name_field);
    EXPECT_EQ(SelectedPath(), u"\\Music\\zed.mp3");
    EXPECT_TRUE(fs::exists(root_ / "Music/zed.mp3"));
    const std::u16string long_name = std::u16string(200, u'n') + u".mp3";
    b->StartRename();
    TypeName(long_name);
    // Key 3 confirms the typed name just as key 13 does.
    Key(3);
    EXPECT_TRUE(fs::exists(root_ / "Music" / (std::string(200, 'n') + ".mp3")));
    // A failed rename shows 49 with the typed name.
    {
        // Limited to this block, so the renames after it run without the fault. The name itself is
        // valid here, which means that the box comes from the failed disk operation.
        C_fault_scope fault(C_fault_scope::FAULT_RENAME, Dev(root_ / "Music"), EIO);
        b->StartRename();
        TypeName(u"other.mp3");
        Key(13);
        EXPECT_EQ(BoxTitle(), TXT_CANNOT_RENAME);
        EXPECT_EQ(BoxMessage(), u"other.mp3");
    }
    app_->CloseScreen();
    b->CancelName();
    // A top-level entry: its '\\' is not typed and stays in the row.
    Select(u"\\Music");
    b->StartRename();
    EXPECT_EQ(U(Cstr_w(b->name_field->GetText())), u"Music");
    TypeName(u"Songs");
    Key(13);
    EXPECT_FALSE(b->name_field);
    EXPECT_EQ(SelectedPath(), u"\\Songs");
    EXPECT_TRUE(fs::is_directory(root_ / "Songs"));
}

TEST_F(FileBrowser, NewFolders) {
    C_file_browser_screen* b = Open(u"*\\Music\\alpha");
    // Cancelled: the unnamed row goes and the empty parent loses its expand box again.
    Key(102, C_display::HELD_CONTROL);
    ASSERT_TRUE(b->name_field);
    EXPECT_EQ(SelectedPath(), u"\\Music\\alpha\\");
    Key(C_display::KEY_ESCAPE);
    EXPECT_FALSE(b->name_field);
    EXPECT_EQ(SelectedPath(), u"\\Music\\alpha");
    EXPECT_EQ(b->entries[b->list.selected].state, FOLDER_EMPTY);

    struct {
        std::u16string name;
        bool made;
    } cases[] = {
        {u"new", true},
        {u"new", true},      // an existing folder counts as created
        {u"..", false},
        {u"", false},
    };
    // Every round starts from alpha again. After a refusal the box is closed first and then the
    // name cancelled, which also removes the unnamed row, so the rounds do not build on each
    // other.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        Select(u"alpha");
        b->StartNewFolder();
        TypeName(c.name);
        Key(13);
        if (c.made) {
            EXPECT_FALSE(b->name_field);
            EXPECT_EQ(SelectedPath(), u"\\Music\\alpha\\" + c.name);
            EXPECT_TRUE(fs::is_directory(root_ / "Music/alpha" / std::string(c.name.begin(), c.name.end())));
        } else {
            EXPECT_EQ(BoxTitle(), TXT_CANNOT_CREATE_FOLDER);
            app_->CloseScreen();
            EXPECT_TRUE(b->name_field);
            b->CancelName();
        }
    }
    // Over a file: error 48.
    Select(u"alpha");
    b->StartNewFolder();
    TypeName(u"Zed.mp3");
    b->ConfirmName();
    EXPECT_EQ(BoxTitle(), -1) << "a new folder in alpha does not meet the file";
    // The same name now meets the file in Music itself, whereas in alpha it was free. The file has
    // to survive the refused attempt.
    Select(u"\\Music");
    b->StartNewFolder();
    TypeName(u"Zed.mp3");
    b->ConfirmName();
    EXPECT_EQ(BoxTitle(), TXT_CANNOT_CREATE_FOLDER);
    EXPECT_TRUE(fs::is_regular_file(root_ / "Music/Zed.mp3"));
}

TEST_F(FileBrowser, SaveAsAsksBeforeOverwriting) {
    C_file_browser_screen* b =
        C_file_browser_screen::OpenSaveAs(*app_, W(u"list.m3u"), Chooser, TXT_SAVE_PLAYLIST, nullptr);
    EXPECT_EQ(b->options, 0x0E8Fu);
    Select(u"\\Music");
    // On a folder this key does not choose yet but adds a row for the new file, with the proposed
    // name in the field.
    Key(13);
    ASSERT_TRUE(b->name_field);
    EXPECT_EQ(U(Cstr_w(b->name_field->GetText())), u"list.m3u");
    EXPECT_EQ(U(b->entries[b->list.selected].name), u"") << "the entry is unnamed while typing";
    TypeName(u"a/b");
    Key(13);
    EXPECT_EQ(BoxTitle(), TXT_CANNOT_CREATE_FILE);
    app_->CloseScreen();
    TypeName(u"notes.txt");
    Key(13);
    EXPECT_EQ(BoxTitle(), TXT_OVERWRITE_QUESTION);
    EXPECT_EQ(BoxMessage(), u"\\Music\\notes.txt");
    // The callback has to wait for the answer. If it ran before the question, the caller could
    // write over the file while the user is still being asked.
    EXPECT_EQ(g_chosen.calls, 0);
    Key(C_display::KEY_SOFT_LEFT);
    EXPECT_EQ(g_chosen.calls, 1);
    EXPECT_EQ(g_chosen.path, u"\\Music\\notes.txt");
    EXPECT_EQ(Browser(), nullptr);

    // A new name needs no question.
    b = C_file_browser_screen::OpenSaveAs(*app_, W(u"fresh.m3u"), Chooser, TXT_SAVE_PLAYLIST, nullptr);
    Select(u"\\Music");
    Key(13);
    // The first key opens the field on the proposed name and the second confirms it unchanged.
    Key(13);
    EXPECT_EQ(g_chosen.calls, 2);
    EXPECT_EQ(g_chosen.path, u"\\Music\\fresh.m3u");
}

TEST_F(FileBrowser, DeletesEntriesAndTickedItems) {
    C_file_browser_screen* b = Open(u"*\\Music\\Album");
    // One file.
    Select(u"b.ogg");
    Key(100, C_display::HELD_CONTROL);
    EXPECT_EQ(BoxTitle(), TXT_DELETE_FILE_QUESTION);
    EXPECT_EQ(BoxMessage(), u"b.ogg");
    // The left soft key answers yes. Nothing is deleted until then.
    Key(C_display::KEY_SOFT_LEFT);
    EXPECT_FALSE(fs::exists(root_ / "Music/Album/b.ogg"));
    EXPECT_EQ(SelectedPath(), u"\\Music\\Album\\a.mp3") << "past the end: up by one";
    // The last file: the folder loses its expand box.
    b->AskDelete();
    Key(C_display::KEY_SOFT_LEFT);
    EXPECT_EQ(SelectedPath(), u"\\Music\\Album");
    EXPECT_EQ(b->entries[b->list.selected].state, FOLDER_EMPTY);
    // A link to a folder outside: only the link goes.
    Select(u"outside");
    b->AskDelete();
    EXPECT_EQ(BoxTitle(), TXT_DELETE_FOLDER_QUESTION);
    Key(C_display::KEY_SOFT_LEFT);
    // symlink_status looks at the link itself. A plain exists would follow it and ask about the
    // target instead.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "Music/outside")));
    EXPECT_EQ(test::TempDir::Read(outside_.Path() / "keep/precious.txt"), "user data");
    // A tree with hidden content.
    app_->settings.options |= C_settings::OPT_SHOW_HIDDEN_FILES;
    Select(u"only_hidden");
    b->AskDelete();
    Key(C_display::KEY_SOFT_LEFT);
    EXPECT_FALSE(fs::exists(root_ / "Music/only_hidden"));
    EXPECT_EQ(Find(u"only_hidden"), -1);

    // Ticked: a folder with a ticked file inside is deleted once; 5 items show the progress box.
    for (int i = 0; i < 4; i++)
        Touch(root_ / "Music" / ("t" + std::to_string(i) + ".mp3"));
    fs::create_directories(root_ / "Music/tree/sub");
    Touch(root_ / "Music/tree/sub/in.mp3");
    b->Refresh();
    Select(u"tree");
    b->Expand(-1);
    b->ToggleTick(true, false);
    Select(u"sub");
    b->Expand(-1);
    Select(u"in.mp3");
    b->ToggleTick(true, false);
    for (int i = 0; i < 4; i++) {
        Select(u"t" + std::u16string(1, char16_t(u'0' + i)) + u".mp3");
        b->ToggleTick(true, false);
    }
    // The ticks are tree, in.mp3 inside it and the four t files. The question counts all 6, but
    // only 5 items are left to delete, since in.mp3 goes together with tree.
    ASSERT_EQ(b->ticked.Count(), 6);
    b->AskDelete();
    EXPECT_EQ(BoxTitle(), TXT_DELETE_TICKED_QUESTION);
    EXPECT_EQ(BoxMessage(), std::u16string(app_->GetText(TXT_TICK)) + u": 6");
    Key(C_display::KEY_SOFT_LEFT);
    EXPECT_EQ(b->ticked.Count(), 0);
    EXPECT_FALSE(fs::exists(root_ / "Music/tree"));
    for (int i = 0; i < 4; i++)
        EXPECT_FALSE(fs::exists(root_ / "Music" / ("t" + std::to_string(i) + ".mp3")));
    EXPECT_EQ(Find(u"tree"), -1);
    EXPECT_EQ(Find(u"t0.mp3"), -1);
    EXPECT_EQ(Browser(), b);
}

TEST_F(FileBrowser, AFailedDeleteShows67AndKeepsTheRestTicked) {
    C_file_browser_screen* b = Open(u"*\\Music");
    fs::create_directories(root_ / "Music/tree/sub");
    Touch(root_ / "Music/tree/sub/x.mp3");
    Touch(root_ / "Music/tree/y.mp3");
    b->Refresh();
    for (const char16_t* name : {u"Zed.mp3", u"tree", u"notes.txt"}) {
        Select(name);
        b->ToggleTick(true, false);
    }
    {
        // The fault lies two levels below the ticked entry. The box still names tree, the entry
        // that the user ticked, and not the inner path that failed.
        C_fault_scope fault(C_fault_scope::FAULT_UNLINK, Dev(root_ / "Music/tree/sub"), EIO);
        b->AskDelete();
        Key(C_display::KEY_SOFT_LEFT);
    }
    EXPECT_EQ(BoxTitle(), TXT_CANNOT_DELETE);
    EXPECT_EQ(BoxMessage(), u"\\Music\\tree");
    EXPECT_FALSE(fs::exists(root_ / "Music/notes.txt")) << "deleted before the fault";
    EXPECT_TRUE(fs::exists(root_ / "Music/Zed.mp3"));
    EXPECT_TRUE(fs::exists(root_ / "Music/tree/sub/x.mp3"));
    // tree and Zed.mp3 keep their ticks, the one that failed and the one not reached, so the user
    // can try again without ticking anew.
    ASSERT_EQ(b->ticked.Count(), 2);
    app_->CloseScreen();

    // One entry that cannot go: 67 with its path, the row stays.
    b->ticked.Clear();
    // With the ticks cleared, AskDelete works on the selected row instead.
    Select(u"Zed.mp3");
    C_fault_scope fault(C_fault_scope::FAULT_UNLINK, Dev(root_ / "Music/Zed.mp3"), EIO);
    b->AskDelete();
    Key(C_display::KEY_SOFT_LEFT);
    EXPECT_EQ(BoxTitle(), TXT_CANNOT_DELETE);
    EXPECT_EQ(BoxMessage(), u"\\Music\\Zed.mp3");
    app_->CloseScreen();
    EXPECT_GE(Find(u"Zed.mp3"), 0);
}

TEST_F(FileBrowser, PropertiesCountTheTreeAndNameTheFile) {
    app_->settings.options |= C_settings::OPT_SHOW_HIDDEN_FILES;
    C_file_browser_screen* b = Open(u"*\\Music\\Album");
    Select(u"Album");
    Key(101, C_display::HELD_CONTROL);
    ASSERT_EQ(BoxTitle(), TXT_FOLDER_PROPERTIES);
    const std::u16string folder = BoxMessage();
    EXPECT_NE(folder.find(u"\\Music\\Album\\\n"), std::u16string::npos);
    // The folder counts itself, so Album without subfolders gives 1.
    EXPECT_NE(folder.find(std::u16string(app_->GetText(TXT_FOLDERS)) + u" 1\n"), std::u16string::npos);
    EXPECT_NE(folder.find(std::u16string(app_->GetText(TXT_FILES)) + u" 2\n"), std::u16string::npos);
    EXPECT_NE(folder.find(u"(40002 "), std::u16string::npos);
    app_->CloseScreen();

    // The loop link counts as a file and is never entered; the 5 GiB file keeps its 64 bits.
    Select(u"\\Music");
    b->ShowProperties();
    const std::u16string music = BoxMessage();
    uint64_t bytes = 0;
    uint32_t files = 0, folders = 0;
    // By default this iterator does not enter linked folders, so the loop link cannot trap the
    // test's own count either.
    for (const auto& e : fs::recursive_directory_iterator(root_ / "Music")) {
        // The link test comes first because the other two look at the target, and loop and outside
        // would otherwise count as folders. Links add no bytes.
        if (e.is_symlink() || e.is_regular_file()) {
            files++;
            bytes += e.is_symlink() ? 0 : e.file_size();
        } else if (e.is_directory()) {
            folders++;
        }
    }
    EXPECT_GT(bytes, 5ull << 30);
    const auto text = [](uint64_t n) {
        const std::string t = std::to_string(n);
        return std::u16string(t.begin(), t.end());
    };
    // The iterator does not report the folder it starts from, while the properties box counts it,
    // hence the 1 added.
    EXPECT_NE(music.find(std::u16string(app_->GetText(TXT_FOLDERS)) + u" " + text(folders + 1) + u"\n"),
              std::u16string::npos);
    const std::string b_text = std::to_string(bytes);
    EXPECT_NE(music.find(u"(" + std::u16string(b_text.begin(), b_text.end()) + u" "), std::u16string::npos);
    const std::string f_text = std::to_string(files);
    EXPECT_NE(music.find(std::u16string(app_->GetText(TXT_FILES)) + u" " + std::u16string(f_text.begin(), f_text.end())),
              std::u16string::npos);
    app_->CloseScreen();

    // An empty folder: 1 folder, 0 files, 0 bytes.
    Select(u"alpha");
    b->ShowProperties();
    const std::u16string empty = BoxMessage();
    EXPECT_NE(empty.find(std::u16string(app_->GetText(TXT_FOLDERS)) + u" 1\n"), std::u16string::npos);
    EXPECT_NE(empty.find(std::u16string(app_->GetText(TXT_FILES)) + u" 0\n"), std::u16string::npos);
    EXPECT_NE(empty.find(u"(0 "), std::u16string::npos);
    app_->CloseScreen();

    // A file: size, date, hidden.
    Select(u".hidden.mp3");
    b->ShowProperties();
    EXPECT_EQ(BoxTitle(), TXT_FILE_PROPERTIES);
    const std::u16string file = BoxMessage();
    // rfind with position 0 can match only at the start, so this checks that the message begins
    // with the text.
    EXPECT_EQ(file.rfind(std::u16string(app_->GetText(TXT_FILE)) + u": \\Music\\.hidden.mp3\n", 0), 0u);
    EXPECT_NE(file.find(u"(1 "), std::u16string::npos);
    EXPECT_NE(file.find(std::u16string(u"\n") + app_->GetText(TXT_HIDDEN)), std::u16string::npos);
    app_->CloseScreen();

    // A folder that cannot be counted: no box.
    Select(u"only_hidden");
    // Removed without a refresh, so the browser still shows a row for a folder that is gone.
    fs::remove_all(root_ / "Music/only_hidden");
    b->ShowProperties();
    EXPECT_EQ(Browser(), b);
}

TEST_F(FileBrowser, CopyShowsItsErrorsWithTheTarget) {
    const fs::path source = root_ / "Music/Album/a.mp3";
    const fs::path target = root_ / "Music/copy.mp3";
    Touch(target, "old");
    struct {
        C_fault_scope::E_operation op;
        int error;
        int32_t box;
    } cases[] = {
        {C_fault_scope::FAULT_WRITE, ENOSPC, TXT_DISK_FULL},
        {C_fault_scope::FAULT_WRITE, EIO, TXT_CANT_WRITE_FILE},
        {C_fault_scope::FAULT_READ, EIO, TXT_CANT_WRITE_FILE},
    };
    // The input is opened anew for each case, so no case starts from where an earlier one stopped
    // reading. A read fault belongs on the source and a write fault on the target, but the box
    // names the target in both cases.
    for (const auto& c : cases) {
        C_file in;
        ASSERT_TRUE(in.Open(W(Dev(source))));
        {
            C_fault_scope fault(c.op, Dev(c.op == C_fault_scope::FAULT_READ ? source : target), c.error);
            EXPECT_FALSE(CopyFileWithProgress(*app_, in, u"a.mp3", W(Dev(target)), TXT_DELETING));
        }
        EXPECT_EQ(BoxTitle(), c.box);
        EXPECT_EQ(BoxMessage(), Dev(target));
        app_->CloseScreen();
        // The old content has to survive every failure, including those in the middle of writing.
        EXPECT_EQ(test::TempDir::Read(target), "old");
    }
    C_file in;
    ASSERT_TRUE(in.Open(W(Dev(source))));
    EXPECT_TRUE(CopyFileWithProgress(*app_, in, u"a.mp3", W(Dev(target)), TXT_DELETING));
    EXPECT_EQ(fs::file_size(target), 40000u);
    EXPECT_EQ(BoxTitle(), -1);
    C_file again;
    ASSERT_TRUE(again.Open(W(Dev(source))));
    // The folder missing does not exist, so the target cannot even be created, which has a message
    // of its own.
    EXPECT_FALSE(CopyFileWithProgress(*app_, again, u"a.mp3", W(Dev(root_ / "missing/x.mp3")), TXT_DELETING));
    EXPECT_EQ(BoxTitle(), TXT_CANNOT_CREATE_FILE);
}

// The tree, the name field, the properties box and the delete question, with fixed sizes and times
// and without the free-space column.
TEST_F(FileBrowser, Goldens) {
    C_file_browser_screen* b = Open(u"*\\Music\\Album");
    // Removes the other top-level rows, which depend on the machine the test runs on. Going from
    // the end keeps the rows still to be visited in place after an erase, and the selection moves
    // up by one for each row removed above it. This works because those folders are closed and
    // have no children in the list.
    for (int32_t i = b->entries.Count(); i-- > 0;)
        if (b->entries[i].depth == 0 && U(b->entries[i].name) != u"\\Music") {
            if (i < b->list.selected)
                b->list.selected--;
            b->entries.Erase(i);
        }
    for (C_browser_entry& e : b->entries) {
        if (e.depth == 0)
            e.size = e.volume_total = 0;
        // Cleared as a whole before the date is set, so no part of the real file time gets into
        // the picture.
        e.modified = C_date_time();
        e.modified.year = 2024;
        e.modified.month = 2;
        e.modified.day = 14;
    }
    b->list.first = 0;
    Select(u"a.mp3");
    b->ToggleTick(true, false);
    Select(u"b.ogg");
    b->Draw(true);
    test::ExpectGolden("app/file_browser_tree", Pixels(), 240, 320);
    b->ticked.Clear();
    b->StartRename();
    TypeName(u"renamed.ogg");
    // TypeName sets the text without key input, so the field is scrolled here to have the caret in
    // view when it is drawn.
    app_->ScrollTextFieldToCaret(b->name_field.Get());
    b->Draw(true);
    test::ExpectGolden("app/file_browser_name_field", Pixels(), 240, 320, {});
    b->CancelName();
    b->ShowProperties();
    test::ExpectGolden("app/file_browser_properties", Pixels(), 240, 320);
    // The properties box has to go first, because Select works on the current screen and needs it
    // to be the browser.
    app_->CloseScreen();
    Select(u"Album");
    b->AskDelete();
    test::ExpectGolden("app/file_browser_delete_question", Pixels(), 240, 320);
}

} // namespace
