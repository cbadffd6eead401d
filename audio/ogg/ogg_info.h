// C_ogg_info: the duration and Vorbis comments of an Ogg Vorbis file that is not playing.
#pragma once

#include "audio/ogg/tremor_glue.h"
#include "audio/player/track_info.h"
#include "base/core/memory.h"

class C_ogg_info : public C_track_info {
public:
    // Reads the file's duration and comments; false when it cannot be opened or is not Vorbis.
    bool Read(const Cstr_w& path);

    uint32_t GetDuration() override { return duration_; }
    bool GetTitle(Cstr_w& out) override { return C_vorbis_tags::Get(tags_.title, out); }
    bool GetArtist(Cstr_w& out) override { return C_vorbis_tags::Get(tags_.artist, out); }
    bool GetAlbum(Cstr_w& out) override { return C_vorbis_tags::Get(tags_.album, out); }
    bool GetYear(Cstr_w& out) override { return C_vorbis_tags::Get(tags_.year, out); }
    bool GetGenre(Cstr_w& out) override { return C_vorbis_tags::Get(tags_.genre, out); }

    static void* operator new(size_t size) { return MemAlloc(size); }
    static void operator delete(void* p) { MemFree(p); }

private:
    uint32_t duration_ = 0;
    C_vorbis_tags tags_;
};

// The track information of an Ogg Vorbis file, or null when it cannot be read.
C_track_info* CreateOggInfo(const Cstr_w& path);
