// C_ogg_info: opens the file with Tremor once and keeps what the playlist asks for.
#include "audio/ogg/ogg_info.h"

#include "base/file/file.h"

bool C_ogg_info::Read(const Cstr_w& path) {
    C_file file;
    if (!file.Open(path))
        return false;
    OggVorbis_File vf = {};
    if (OpenVorbisFile(file, vf, nullptr, 0) < 0)
        return false;
    duration_ = VorbisDuration(vf);
    tags_.Read(ov_comment(&vf, -1));
    ov_clear(&vf);
    return true;
}

C_track_info* CreateOggInfo(const Cstr_w& path) {
    auto* info = new C_ogg_info;
    if (!info->Read(path)) {
        delete info;
        return nullptr;
    }
    return info;
}
