// C_mp3_info: the tags through ReadId3Tags and the duration from the first decodable frame.
#include "audio/mp3/mp3_info.h"

#include "audio/mp3/mp3_decoder.h"
#include "base/file/file.h"

namespace {

constexpr uint32_t BUFFER_BYTES = 2048;

// The duration from the first frame in the file, after a leading tag; 0 when there is none.
uint32_t FirstFrameDuration(C_file& file, uint32_t audio_bytes) {
    auto* decoder = new C_mp3_decoder;
    decoder->Init();
    auto* buffer = static_cast<uint8_t*>(MemAlloc(BUFFER_BYTES));
    uint32_t duration = 0;
    uint32_t n = 0;
    bool first = true;
    file.Seek(0);
    // Runs at most twice: the first pass reads the start of the file and, if a tag begins there,
    // seeks past it; the second reads the audio behind it. n = 0 on leaving means there is nothing
    // to decode.
    for (;;) {
        uint32_t left = file.GetBytesLeft();
        n = left < BUFFER_BYTES ? left : BUFFER_BYTES;
        if (n == 0 || !file.Read(buffer, n)) {
            n = 0;
            break;
        }
        if (!first)
            break;
        first = false;
        // Only a tag that starts here is skipped (a footer answers a negative size).
        int32_t k = Id3TagSizeAt(buffer, n);
        if (k <= 0)
            break;
        // Only audio should count in the bitrate estimate; the floor at 0 keeps a tag size larger
        // than the count from wrapping.
        audio_bytes = uint32_t(k) < audio_bytes ? audio_bytes - uint32_t(k) : 0;
        file.Seek(uint32_t(k));
    }
    if (n) {
        mad_stream& stream = decoder->stream;
        mad_frame& frame = decoder->frame;
        mad_stream_buffer(&stream, buffer, n);
        // Steps over recoverable errors such as lost sync until a header is found or the buffer
        // runs out, which is not recoverable.
        while (mad_header_decode(&frame.header, &stream) != 0 && MAD_RECOVERABLE(stream.error)) {
        }
        // Completes the header found above. The buffer is not refilled, so a first frame that does
        // not fit in it leaves the duration at 0.
        if (mad_frame_decode(&frame, &stream) == 0) {
            C_xing_record xing;
            if (ParseXingHeader(xing, stream.anc_ptr, stream.anc_bitlen) &&
                (xing.flags & C_xing_record::XING_FRAMES))
                duration = DurationOfFrames(FrameDuration256(frame.header), xing.frame_count);
            else
                duration = DurationOfBytes(audio_bytes, uint32_t(frame.header.bitrate / 1000));
        }
    }
    delete decoder;
    MemFree(buffer);
    return duration;
}

} // namespace

C_mp3_info::~C_mp3_info() {
    delete tag_;
}

bool C_mp3_info::Read(const Cstr_w& path) {
    C_file file;
    if (!file.Open(path))
        return false;
    tag_ = ReadId3Tags(file);
    uint32_t audio_bytes = file.GetSize();
    // An ID3v1 tag is the last 128 bytes of the file. A leading tag is taken off later, in
    // FirstFrameDuration.
    if (tag_ && tag_->HasV1())
        audio_bytes -= 128;
    duration_ = FirstFrameDuration(file, audio_bytes);
    return true;
}

// C_mp3_info and C_mp3_player both read their texts through this, so neither needs its own check
// for a file without a tag.
bool GetId3Text(const C_id3_tag* tag, uint32_t id, Cstr_w& out) {
    out.Clear();
    return tag && tag->GetText(id, out);
}

bool C_mp3_info::GetTitle(Cstr_w& out) {
    return GetId3Text(tag_, ID3_TITLE, out);
}
bool C_mp3_info::GetArtist(Cstr_w& out) {
    return GetId3Text(tag_, ID3_ARTIST, out);
}
bool C_mp3_info::GetAlbum(Cstr_w& out) {
    return GetId3Text(tag_, ID3_ALBUM, out);
}
bool C_mp3_info::GetYear(Cstr_w& out) {
    return GetId3Text(tag_, ID3_YEAR, out);
}
bool C_mp3_info::GetGenre(Cstr_w& out) {
    return GetId3Text(tag_, ID3_GENRE, out);
}

// The caller owns the result; an object whose Read failed is deleted here.
C_track_info* CreateMp3Info(const Cstr_w& path) {
    auto* info = new C_mp3_info;
    if (!info->Read(path)) {
        delete info;
        return nullptr;
    }
    return info;
}
