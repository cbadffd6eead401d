// Tremor glue: C_file callbacks, the packet step through ov_read, channel choice and comments.
#include "audio/ogg/tremor_glue.h"

#include <cerrno>
#include <cstdio>

#include "base/core/vector.h"
#include "base/file/file.h"
#include "net/text/utf8.h"

namespace {

// Connects Tremor to the program's file class and to its players. The callbacks let the library
// read, seek and close a C_file, and the open functions install them. VorbisPcm then lends out the
// decoder's own sample buffers, and VorbisConsume must follow with the number of frames used
// before more are asked for. The rest picks the front channels, measures the duration and turns
// the stream's comments into wide strings.
size_t ReadCallback(void* buffer, size_t size, size_t count, void* source) {
    auto* file = static_cast<C_file*>(source);
    if (!file || size == 0)
        return 0;
    uint64_t want = uint64_t(size) * count;
    uint32_t left = file->GetBytesLeft();
    uint32_t n = want < left ? uint32_t(want) : left;
    // Only whole items are read: with size 4 and 10 bytes left, n becomes 8.
    n -= n % uint32_t(size);
    if (n && !file->Read(buffer, n)) {
        errno = EIO;
        return 0;
    }
    // Tremor takes 0 bytes with errno set as a read error, so a clean end must not leave one.
    if (n == 0)
        errno = 0;
    return n / size;
}

int SeekCallback(void* source, ogg_int64_t offset, int whence) {
    auto* file = static_cast<C_file*>(source);
    if (!file || !file->IsOpen())
        return -1;
    int64_t base = whence == SEEK_CUR ? file->GetCurrPos() : whence == SEEK_END ? file->GetSize() : 0;
    int64_t target = base + offset;
    // The end itself is a valid target, as the library seeks there to learn the file's length.
    if (target < 0 || target > int64_t(file->GetSize()))
        return -1;
    file->Seek(uint32_t(target));
    return 0;
}

int CloseCallback(void* source) {
    static_cast<C_file*>(source)->Close();
    return 0;
}

long TellCallback(void* source) {
    auto* file = static_cast<C_file*>(source);
    return file->IsOpen() ? long(file->GetCurrPos()) : -1;
}

const ov_callbacks FILE_CALLBACKS = {ReadCallback, SeekCallback, CloseCallback, TellCallback};

// The first comment with the key (or, when none, with the fallback key), decoded.
void ReadComment(const vorbis_comment* vc, const char* key, const char* fallback, Cstr_w& out) {
    out.Clear();
    const char* value = nullptr;
    int length = 0;
    const char* keys[2] = {key, fallback};
    for (const char* k : keys) {
        // The first match ends both loops, so the fallback key is tried only when the main key is
        // absent, not when its text is empty.
        for (int i = 0; k && !value && i < vc->comments; ++i) {
            const char* c = vc->user_comments[i];
            int n = vc->comment_lengths[i];
            // In "title=Song" the value starts at 6, so its length is 10 - 6 = 4.
            if (c && (value = FindVorbisComment(c, n, k)) != nullptr)
                length = n - int(value - c);
        }
    }
    if (!value || length <= 0)
        return;
    C_vector<char16_t> wide;
    if (!Utf8ToWide(value, length, wide)) {
        // Not UTF-8 (an old encoder's Latin-1): each byte is its own character.
        wide.Clear();
        for (int i = 0; i < length && value[i]; ++i)
            wide.PushBack(char16_t(uint8_t(value[i])));
    }
    if (wide.Count())
        out.AssignBuffer(wide.Begin(), unsigned(wide.Count()));
}

} // namespace

// The decoder keeps the file's address, so the file object must outlive vf and not move until
// ov_clear, which closes it through CloseCallback.
int OpenVorbisFile(C_file& file, OggVorbis_File& vf, const char* initial, long length) {
    return ov_open_callbacks(&file, &vf, initial, length, FILE_CALLBACKS);
}

int TestVorbisFile(C_file& file, OggVorbis_File& vf, const char* initial, long length) {
    return ov_test_callbacks(&file, &vf, initial, length, FILE_CALLBACKS);
}

long VorbisPcm(OggVorbis_File& vf, ogg_int32_t**& pcm) {
    if (vf.ready_state < OPENED)
        return OV_EINVAL;
    // Samples left over from an earlier, partly used block are handed out before anything new is
    // decoded.
    if (vf.ready_state == INITSET) {
        long n = vorbis_synthesis_pcmout(&vf.vd, &pcm);
        if (n > 0)
            return n;
    }
    // A read of no bytes runs the library's packet step until PCM is ready, and answers 0 both
    // then and at the end of the data.
    char none = 0;
    int link = 0;
    long r = ov_read(&vf, &none, 0, &link);
    if (r < 0)
        return r;
    // As the 0 from ov_read is ambiguous, the decoder is asked again; only when it has no samples
    // is this the end.
    if (vf.ready_state == INITSET) {
        long n = vorbis_synthesis_pcmout(&vf.vd, &pcm);
        if (n > 0)
            return n;
    }
    return 0;
}

void VorbisConsume(OggVorbis_File& vf, long frames) {
    vorbis_synthesis_read(&vf.vd, int(frames));
    // ov_read would advance this itself. Without it the library's idea of the playing position
    // would fall behind the samples taken.
    vf.pcm_offset += frames;
}

void VorbisFrontPair(int channels, int& left, int& right) {
    left = 0;
    right = channels >= 2 ? 1 : 0;
    // In these Vorbis layouts the centre is channel 1 and the front right channel 2, so six
    // channels give 0 and 2, while four give 0 and 1.
    if (channels == 3 || (channels >= 5 && channels <= 8))
        right = 2;
}

const char* FindVorbisComment(const char* comment, int length, const char* key) {
    const char* end = comment + length;
    const char* p = comment;
    // Only the comment's letters are lowered, so the key must be passed in lower case. The end
    // check comes first because the comment is bounded by its length.
    for (; *key; ++key, ++p)
        if (p == end || ToLower(*p) != *key)
            return nullptr;
    while (p != end && *p == ' ')
        ++p;
    // This also rejects longer names: with the key "title", "titles=x" stops at the s.
    if (p == end || *p != '=')
        return nullptr;
    ++p;
    while (p != end && *p == ' ')
        ++p;
    return p;
}

void C_vorbis_tags::Read(const vorbis_comment* comments) {
    // Clearing first means a null comment block leaves no tags of an earlier file behind.
    Clear();
    if (!comments)
        return;
    ReadComment(comments, "title", nullptr, title);
    ReadComment(comments, "artist", "author", artist);
    ReadComment(comments, "album", nullptr, album);
    ReadComment(comments, "year", "date", year);
    ReadComment(comments, "genre", nullptr, genre);
}

void C_vorbis_tags::Clear() {
    title.Clear();
    artist.Clear();
    album.Clear();
    year.Clear();
    genre.Clear();
}

bool C_vorbis_tags::Get(const Cstr_w& text, Cstr_w& out) {
    out = text;
    return out.Length() != 0;
}

uint32_t VorbisDuration(OggVorbis_File& vf) {
    ogg_int64_t ms = ov_time_total(&vf, -1);
    // A negative total is an error, as for a source that cannot seek, and counts as 0; longer
    // times are capped at the largest 32-bit value.
    return ms < 0 ? 0 : ms > 0xFFFFFFFF ? 0xFFFFFFFFu : uint32_t(ms);
}
