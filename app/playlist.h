// C_playlist: the tracks the player plays, their play order and position, and the m3u and pls files.
#pragma once

#include <cstdint>

#include "audio/player/track_info.h"
#include "base/core/buffer.h"
#include "base/core/str.h"
#include "base/core/unknown.h"
#include "base/core/vector.h"

struct C_playlist_entry {
    Cstr_w path;   // a full file path or a URL
    Cstr_w artist; // for a URL entry the station's name
    Cstr_w title;
    int32_t duration = 0; // s; 0 not known yet, -1 looked up without result
    uint16_t bitrate = 0; // kbit/s, 0 unknown
    uint8_t file_exists = 1;
};

class C_playlist : public core::C_unknown {
public:
    // The marker of a free slot while shuffling.
    static constexpr uint32_t FREE_SLOT = 0xFFFFFFFFu;

    Cstr_w file_name;
    C_vector<C_playlist_entry> entries{16};
    // Empty: list order. Else one entry index per position, a permutation of 0 .. entries - 1.
    C_buffer<uint32_t> play_order;
    int32_t current = -1;        // a position in the play order (or an entry index without one)
    int32_t saved_position = -1; // ms
    bool needs_save = false;

    void Clear();
    // Appends the entry and, with a play order, its index at the order's end.
    void AddEntry(const C_playlist_entry& entry);
    int32_t MapOrder(int32_t position) const;
    // -1 for an empty list.
    int32_t GetCurrentEntryIndex() const;
    // The entry at GetCurrentEntryIndex; the list must not be empty.
    C_playlist_entry& GetCurrentEntry();
    int32_t FindOrderPosition(int32_t entry_index) const;
    void Shuffle();
    // file null: the own file name. False (needs save and the old file kept) when the file cannot
    // be written or is a ".pls" file, which this writer cannot produce.
    bool Write(const char16_t* file, bool extended);
    // m3u (every extension but "pls") or pls. False, changing nothing, when the file does not open.
    bool Read(const Cstr_w& file, bool keep_name);
};

// Starts with "http://" (case-sensitive).
bool IsUrl(const char16_t* text);
// The tag reader of a track by its extension; null for URLs and other extensions.
C_track_info* CreateTrackInfo(const Cstr_w& path);
// The lower-cased 8-bit extension of a path (characters above 255 become '?'); "" for none.
Cstr_c GetLowerExtension(const Cstr_w& path);
