// C_track_info: duration, tag texts and embedded picture of a track, for players and tag readers.
#pragma once

#include <cstdint>

#include "base/core/str.h"

class C_track_info {
public:
    virtual ~C_track_info() = default;

    // Milliseconds; 0 when unknown (a live stream answers 0xFFFFFFFF).
    virtual uint32_t GetDuration() = 0;
    // Each getter empties out first and answers false when it has nothing.
    virtual bool GetTitle(Cstr_w& out) = 0;
    virtual bool GetArtist(Cstr_w& out) = 0;
    virtual bool GetAlbum(Cstr_w& out) = 0;
    virtual bool GetYear(Cstr_w& out) = 0;
    virtual bool GetGenre(Cstr_w& out) = 0;
    // Where an embedded picture lies inside a file: its path, byte offset and byte size.
    virtual bool GetPicture(Cstr_w& path, uint32_t& offset, uint32_t& size) {
        path.Clear();
        offset = size = 0;
        return false;
    }
};
