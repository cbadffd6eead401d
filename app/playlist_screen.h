// The playlist screen: the entries, their order and the list files.
#pragma once

#include <cstdint>
#include <vector>

#include "base/core/buffer.h"
#include "base/core/rect.h"
#include "base/core/str.h"
#include "base/core/unknown.h"
#include "ui/draw.h"
#include "ui/edit_field.h"
#include "ui/menu.h"
#include "ui/screen.h"

class C_player_app;
class C_playlist;
struct C_input_state;

class C_playlist_screen : public C_screen {
public:
    static constexpr int32_t kInfoFirstMs = 500;
    static constexpr int32_t kInfoNextMs = 200;
    static constexpr int32_t kBlinkMs = 150;
    static constexpr uint32_t kHeldControl = 0x40000000;

    explicit C_playlist_screen(C_screen* parent_) : C_screen(SCREEN_PLAYLIST, parent_) {}

    // Opens the screen over the current one.
    static void Open(C_player_app& app);
    static void Register();

    void Layout(C_player_app& app);
    // A layout walk: the menu goes, then Layout.
    void Relayout(C_player_app& app);
    void Draw(C_player_app& app);
    void ProcessInput(C_player_app& app, C_input_state* input);
    // The missing-information lookup of one frame.
    void InfoTick(C_player_app& app, int32_t elapsed);
    // Looks up the first visible entry without information; false when there is none.
    bool InfoScanStep(C_player_app& app);
    int32_t VisibleRows() const { return list.bar.page; }

    C_list_view list; // selected -1: none
    C_rect list_rect;
    int32_t row_height = 1;
    C_smart_ptr<C_menu> menu;
    int32_t info_countdown = kInfoFirstMs;
    int32_t margin = 0, corner = 1;
    C_buffer<uint8_t> ticks;
    int32_t tick_drag = -1;
    bool move_mode = false, blink = false;
    int32_t blink_countdown = kBlinkMs;
    int32_t last_current = -1;
    C_smart_ptr<C_edit_field> url_field;
    int32_t url_entry = -1; // the entry the URL field edits
};

// After any change of the list's entries: rows, scroll bar and ticks follow the entry count, the
// selection is clamped and the information lookup starts again. Nothing without an open screen.
void PlaylistChanged(C_player_app& app);

// The playlist's operations; the screen is the open one (or none, where noted).
// Removes (delete: also deletes the files of) the ticked entries, else the selected one, else (no
// screen) the current one.
void RemovePlaylistEntries(C_player_app& app, bool delete_files);
// Asks first: the remove or delete question for the same entries.
void AskRemovePlaylistEntries(C_player_app& app, bool delete_files);
// One place up (-1) or down (+1); false at the ends.
bool MovePlaylistEntry(C_player_app& app, int32_t direction);
void PlaySelectedEntry(C_player_app& app);
// Appends "http://" and opens the URL field on it; EditUrl opens it on the selected URL entry.
void AddPlaylistUrl(C_player_app& app);
void EditPlaylistUrl(C_player_app& app);
// Takes the field's text as the URL; false (nothing done) when the field is empty.
bool TakePlaylistUrl(C_player_app& app);
// Closes the field; the edited entry goes when its path is still exactly "http://".
void CancelPlaylistUrl(C_player_app& app);
// Adds files and folders (a path ending in '\'), folders level by level with their audio files.
void AddPlaylistFiles(C_player_app& app, std::vector<Cstr_w> paths);
// Reads the file into the player's list; false (list kept, error 163 shown) when it cannot be read.
bool LoadPlaylistFile(C_player_app& app, const Cstr_w& path);
// ".m3u" is appended unless the extension is m3u; false (error 68 shown) when it cannot be written.
bool SavePlaylistAs(C_player_app& app, const Cstr_w& path);
// Stops the player and empties the list.
void ClearPlaylist(C_player_app& app);
// The extensions of the files the folder walks add.
bool IsAudioExtension(const Cstr_w& path);
