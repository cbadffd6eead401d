// The file browser screen: the device's folders as an expandable tree, opening files with their
// program or choosing files and folders for a caller, with rename, new folder, save-as, delete and
// properties (file_browser_operations.cpp).
#pragma once

#include <cstdint>

#include "app/device_helpers.h"
#include "base/core/str.h"
#include "base/core/unknown.h"
#include "base/core/vector.h"
#include "ui/draw.h"
#include "ui/menu.h"
#include "ui/screen.h"
#include "ui/text_field.h"

class C_player_app;
class C_application_ui;
struct C_input_state;

// Option bits of the browser.
enum : uint32_t {
    BROWSER_STORE_LAST_FOLDER = 0x0001,
    BROWSER_ALLOW_RENAME = 0x0002,
    BROWSER_ALLOW_DELETE = 0x0004,
    BROWSER_ALLOW_NEW_FOLDER = 0x0008,
    BROWSER_ALLOW_PROPERTIES = 0x0080,
    BROWSER_ALLOW_TICKING = 0x0100,
    BROWSER_CHOOSE_FILES = 0x0200,
    BROWSER_CHOOSE_FOLDERS = 0x0400,
    BROWSER_MENU_CHOOSE = 0x0800,
    BROWSER_SINGLE_OPEN_BRANCH = 0x1000,
    BROWSER_DEFAULT_OPTIONS = 0x078F,
};

// Entry states of folders.
enum : int32_t {
    FOLDER_CLOSED = 0,
    FOLDER_OPEN = 1,
    FOLDER_EMPTY = 2, // known to hold nothing to show
};

// The playlist files the load setup shows.
extern const char kPlaylistExtensions[];

class C_file_browser_screen : public C_screen {
public:
    enum : int32_t {
        MODE_BROWSE = 0,
        MODE_SAVE_AS = 2,
    };
    // The chooser's answer: path or null, list of paths or null. True: the callback closed or
    // replaced the screen.
    using T_callback = bool (*)(C_player_app& app, const Cstr_w* path, const C_vector<Cstr_w>* list);

    explicit C_file_browser_screen(C_screen* parent_) : C_screen(SCREEN_FILE_BROWSER, parent_) {}

    // Opens the screen over the current one and makes it current (options BROWSER_DEFAULT_OPTIONS).
    static C_file_browser_screen* Open(C_player_app& app, int32_t mode, bool draw_now, T_callback callback,
                                       int32_t title, const Cstr_w* start_path, uint32_t listing_flags,
                                       const char* extensions);
    // Mode 2, folders and files, options 0x0E8F and the proposed file name.
    static C_file_browser_screen* OpenSaveAs(C_player_app& app, const Cstr_w& file_name, T_callback callback,
                                             int32_t title, const Cstr_w* start_path);
    // The callers' setups.
    static C_file_browser_screen* OpenAddFolder(C_player_app& app, T_callback callback);
    static C_file_browser_screen* OpenAddFiles(C_player_app& app, T_callback callback);
    static C_file_browser_screen* OpenLoadPlaylist(C_player_app& app, T_callback callback);
    static C_file_browser_screen* OpenSavePlaylist(C_player_app& app, const Cstr_w& file_name,
                                                   T_callback callback);

    void Layout();
    void Draw(bool soft_keys);
    void ProcessInput(C_input_state* input);

    // Index -1 is the selected entry throughout.
    void GetEntryPath(int32_t index, Cstr_w& out) const;
    bool Expand(int32_t index);
    bool Collapse(int32_t index);
    void Refresh();
    void UpdateRootSpace(int32_t index);
    int32_t FolderOf(int32_t index) const;
    int32_t RootOf(int32_t index) const;
    bool FindTicked(int32_t index, int32_t* out_index = nullptr) const;
    void ToggleTick(bool toggle, bool force);
    void PruneTicked();
    bool Choose();
    void Close();
    void PageMove(bool down);

    // The operations (file_browser_operations.cpp).
    void StartRename();
    void StartNewFolder();
    void StartFileName();
    void ConfirmName();
    void CancelName();
    void CommitSaveAs(bool ask);
    void AskDelete();
    void ShowProperties();
    static void OverwriteQuestionCallback(C_application_ui* app);
    static void DeleteQuestionCallback(C_application_ui* app);

    C_player_app* app = nullptr;
    C_list_view list;
    C_rect list_rect;
    C_smart_ptr<C_menu> menu;
    int32_t mode = MODE_BROWSE;
    int32_t title = 0;
    uint32_t options = BROWSER_DEFAULT_OPTIONS;
    T_callback callback = nullptr;
    C_vector<C_browser_entry> entries;
    C_smart_ptr<C_text_field> name_field;
    uint32_t listing_flags = LIST_FOLDERS | LIST_FILES;
    C_vector<Cstr_w> ticked;
    int32_t shift_tick = -1;
    int32_t drag_tick = -1;
    Cstr_w file_name;
    const char* extensions = nullptr;

private:
    int32_t Index(int32_t index) const { return index < 0 ? list.selected : index; }
    int32_t Rows() const;
    // Whether the folder at the path has something the listing flags show.
    bool HasContents(const Cstr_w& path) const;
    void CloseFolderRun(int32_t index); // removes the children of an entry, keeping the selection
    // The open key and menu command on the selected entry: choose a file, open or close a folder.
    bool OpenOrChooseSelected();
    void OpenMenu();
    bool MenuCommand(int32_t command);
    bool PenInput(C_input_state* input);
    bool KeyInput(C_input_state* input);
    bool NameFieldKeys(C_input_state* input);
    bool MayChoose(const C_browser_entry& e) const;
    // The entry's path with '\' at its end for a folder: the ticked form.
    Cstr_w TickPath(int32_t index) const;
    int32_t IconEnd(int32_t index) const;
};

// The dispatch entry of screen 15.
void RegisterFileBrowserScreen();

class C_file;

// The copy with its progress box (title, the name shown on its line): errors 66, 68 and 69 are
// shown with the target. True when the copy is complete.
bool CopyFileWithProgress(C_application_ui& app, C_file& source, const char16_t* name, const Cstr_w& target,
                          int32_t title);
