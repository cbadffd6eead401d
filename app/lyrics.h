// C_lyrics: the lines and display rows of an LRC lyrics file, the file's reader, the time-tag
// grammar, the row look-up by play time and the rule that names a track's lyrics file.
#pragma once

#include <cstdint>

#include "base/core/str.h"
#include "base/core/vector.h"

class C_playlist;

// One display row: a time and the line it shows.
struct C_lyrics_row {
    int32_t time; // ms
    int32_t line; // index into C_lyrics::lines
};
static_assert(sizeof(C_lyrics_row) == 8);

struct C_lyrics {
    // 1: the rows carry the file's times, sorted. 0: file order, spread over the duration.
    bool timed = false;
    C_vector<Cstr_w> lines{16};
    C_vector<C_lyrics_row> rows{16};

    void Clear();
};

// What the reader needs of the player and of the lyrics screen.
struct C_lyrics_input {
    bool has_player = false;
    bool live_stream = false;
    uint32_t duration = 0;  // ms, 0 unknown
    uint32_t position = 0;  // ms
    int32_t area_width = 0; // the lyrics area
    int32_t cell_width = 0; // of the font the rows are drawn in
};

// The width in pixels of a line in the font the rows are drawn in.
using T_lyrics_text_width = int32_t (*)(const Cstr_w& text, void* context);

// Reads the file into lyrics (cleared first): steps 4-9 of a lyrics load. Returns the row the
// scroll position starts at: with timed lyrics the row at the play position (or at time 0 without
// a player), which is -1 before the first row; 0 otherwise. A file that does not open leaves
// empty lyrics. measure may be null (no line is split).
int32_t ReadLyricsFile(const Cstr_w& file_name, const C_lyrics_input& input, T_lyrics_text_width measure,
                       void* measure_context, C_lyrics& lyrics);

// The row before the first one whose time is after time (on sorted rows the last one at or before
// it), moved back to the first of the rows with its time; -1 with no rows or a time before the
// first row.
int32_t FindLyricsLine(const C_lyrics& lyrics, int64_t time);

// '[' minutes ':' seconds ['.' fraction] ']', each number read by ParseInt; a fraction of one
// character counts tenths, of two hundredths, of any other length milliseconds. The cursor moves
// past the tag only on success; a value outside 32 signed bits is no tag.
bool ParseLrcTimeTag(const char16_t*& cursor, int32_t& ms);

// The sort order of rows: time, then line index; -1, 0 or 1.
int CompareLyricsRows(const void* a, const void* b, void* context);

// The lyrics file of the playlist's current entry: a file entry's path with the extension of its
// last component replaced by "lrc" (appended when it has none); for a URL entry with a stream title
// the temporary folder's "net_radio.lrc". False for an empty list, a position outside it, a URL
// without a title, and an entry that would name a registry value.
bool LyricsFileNameFor(C_playlist& playlist, const Cstr_w& temp_folder, Cstr_w& file_name);

// The name on disk (a full device path) of a file the reader would open, found ignoring case as
// the read open does; false when there is none.
bool FindLyricsFileOnDisk(const Cstr_w& file_name, Cstr_w& on_disk);
