// C_mp3_info: the ID3 texts and the duration of an MP3 file that is not playing.
#pragma once

#include "audio/id3/id3_tag.h"
#include "audio/player/track_info.h"

class C_mp3_info : public C_track_info {
public:
    ~C_mp3_info() override;

    // Reads the tags and decodes the first frame for the duration (the Xing frame count, else the
    // audio bytes at the first frame's bitrate); false when the file cannot be opened.
    bool Read(const Cstr_w& path);

    uint32_t GetDuration() override { return duration_; }
    bool GetTitle(Cstr_w& out) override;
    bool GetArtist(Cstr_w& out) override;
    bool GetAlbum(Cstr_w& out) override;
    bool GetYear(Cstr_w& out) override;
    bool GetGenre(Cstr_w& out) override;

    static void* operator new(size_t size) { return MemAlloc(size); }
    static void operator delete(void* p) { MemFree(p); }

private:
    C_id3_tag* tag_ = nullptr;
    uint32_t duration_ = 0;
};

// The text of a frame of the tag (which may be null); empties out first.
bool GetId3Text(const C_id3_tag* tag, uint32_t id, Cstr_w& out);

// The track information of an MP3 file, or null when it cannot be opened.
C_track_info* CreateMp3Info(const Cstr_w& path);
