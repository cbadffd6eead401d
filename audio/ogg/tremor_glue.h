// The glue to Tremor shared by the Ogg Vorbis player, its tag reader and the radio: stream callbacks
// over a C_file, PCM stepping packet by packet, the channel pair played, and the Vorbis comments.
#pragma once

#include <cstdint>

#include <tremor/ivorbisfile.h>

#include "base/core/str.h"

class C_file;

// ov_open_callbacks / ov_test_callbacks on the file (which Tremor's ov_clear closes): 0 or more on
// success.
int OpenVorbisFile(C_file& file, OggVorbis_File& vf, const char* initial, long length);
int TestVorbisFile(C_file& file, OggVorbis_File& vf, const char* initial, long length);

// The decoded PCM of the current block as channel arrays with 24 fraction bits, processing packets
// until there is some: frames available (above 0), 0 at the end of the data, or Tremor's negative
// error (OV_HOLE for a gap in the data, after which decoding may go on). -131 when not open.
long VorbisPcm(OggVorbis_File& vf, ogg_int32_t**& pcm);
// Hands back frames of the block as used.
void VorbisConsume(OggVorbis_File& vf, long frames);

// The stream channels that play on the left and right (equal for mono): the front pair, which is
// channels 0 and 2 where the Vorbis order puts the centre second (3 and 5-8 channels).
void VorbisFrontPair(int channels, int& left, int& right);

// The value of a comment "name=value" when its name, A-Z lowered, is key (lower case); blanks may
// stand before and after the '='. Null otherwise. length counts the comment's bytes.
const char* FindVorbisComment(const char* comment, int length, const char* key);

// The track texts of a comment list: UTF-8, or for text that is not, each byte widened.
struct C_vorbis_tags {
    // Reads the first match of each key ("artist" before "author", "year" before "date").
    void Read(const vorbis_comment* comments);
    void Clear();
    // Empties out first; false when there is no such text.
    static bool Get(const Cstr_w& text, Cstr_w& out);

    Cstr_w title, artist, album, year, genre;
};

// Milliseconds of the whole file, 0 when unknown and capped at 0xFFFFFFFF.
uint32_t VorbisDuration(OggVorbis_File& vf);
