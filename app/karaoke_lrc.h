// The karaoke timing merge of a lyrics save: the "karaoke:" answer of the timing service gives start
// times for lines named by their first two letters; the lyrics text becomes a timed LRC file.
#pragma once

#include <cstdint>

#include "base/core/str.h"
#include "base/core/vector.h"

// One timing item: start time in ms and the line key (two letters, the first in the low byte).
struct S_timing_item {
    int32_t time;
    int32_t key;
};

struct S_karaoke_timing {
    C_vector<S_timing_item> items;
    int32_t total = 0; // song length in ms, 0 when absent
};

// One lyrics line: its text, its time in ms (-1 while unknown) and its key.
struct S_lyrics_item {
    Cstr_c text;
    int32_t time = -1;
    int32_t key = 0;
};

// Reads the timing answer (size bytes, which may hold any byte). False without the "karaoke:"
// prefix (any case). Items are 4 bytes of signed values: ((b1 - 'A') x 64 + b2) x 200 ms (below 0
// counts as 0) and the key b3 | b4 << 8; they end at a ';' (then the total in seconds follows) or
// when fewer than 4 bytes remain.
bool ParseKaraokeTiming(const char* data, uint32_t size, S_karaoke_timing& timing);

// The key of a line: its first two ASCII letters, the first in bits 0-7, the second in bits 8-15;
// 0 in a half without a letter.
int32_t LyricsLineKey(const char* text);

// Splits the text at line feeds; each line is the run of characters of code 32 or more at its
// start, untimed, with its key. A final line feed opens no further line.
void SplitLyricsLines(const char* text, uint32_t size, C_vector<S_lyrics_item>& lines);

// Gives the timing items to lines in order: from the last matched line the next five lines are
// looked at, then the three before it (never line 0, stopping at a line with a time); an item
// that matches nothing is ignored.
void MatchTimingItems(const S_karaoke_timing& timing, C_vector<S_lyrics_item>& lines);

// Gives every untimed line its time: line 0 gets 0; the others share the span from the line
// before to the next timed line (or the total), an empty line just before a timed one at 7/8.
void InterpolateLineTimes(C_vector<S_lyrics_item>& lines, int32_t total);

// "[mm:ss.mmm]" for the time in ms.
void FormatLrcTime(int32_t ms, Cstr_c& out);

// Merges the timing file into the lyrics text file and writes the timed LRC file through an
// atomic, checked write; the text file is deleted only after the new file replaced the old one.
// False when no timed file was written (no or unusable timing, an unreadable text, a failed
// write): the caller then copies the text file as it is.
bool SaveTimedLyrics(const Cstr_w& timing_file, const Cstr_w& text_file, const Cstr_w& lyrics_file);
