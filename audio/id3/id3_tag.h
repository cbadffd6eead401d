// C_id3_tag: the track information of an MP3 file, merged from its ID3v1 and ID3v2 tags.
#pragma once

#include <cstdint>

#include "audio/id3/id3_frame.h"
#include "base/core/vector.h"
#include "base/file/file.h"

// One ID3v1 or ID3v2 tag as read.
class C_id3_tag_block : public core::C_unknown {
public:
    uint32_t header_flags = 0;
    // Bit 0x20 set when an ID3v2.3 CRC was checked; the first flag byte of an ID3v2.4 one.
    uint32_t extended_flags = 0;
    C_vector<C_smart_ptr<C_id3_frame>> frames;
    // Size field + 10.
    uint32_t total_size = 0;
};

struct S_id3_block_entry {
    C_smart_ptr<C_id3_tag_block> block;
    uint32_t position = 0;
    uint32_t size = 0;
};

class C_id3_tag {
public:
    C_id3_tag() = default;
    C_id3_tag(const C_id3_tag&) = delete;
    C_id3_tag& operator=(const C_id3_tag&) = delete;
    virtual ~C_id3_tag() = default;

    // The last frame with the id: an appended ID3v2 tag wins over a leading one, which wins over
    // ID3v1.
    virtual C_id3_frame* FindFrame(uint32_t id) const;
    virtual bool HasV1() const { return (flags_ & 1) != 0; }

    // The text of a frame: a comment's or lyrics' text (field 3), else the text of field 1.
    bool GetText(uint32_t id, Cstr_w& out) const;
    // Where the "APIC" picture lies in the file; false without one, or when it was read from an
    // unsynchronised copy.
    bool GetPicture(uint32_t& offset, uint32_t& size) const;
    int GetFrameCount() const { return merged_.frames.Count(); }
    const C_vector<S_id3_block_entry>& GetBlocks() const { return blocks_; }

    // Reads every tag of the stream; false when a tag was damaged. The position is kept.
    bool Scan(C_file& file);

    static void* operator new(size_t size) { return MemAlloc(size); }
    static void operator delete(void* p) { MemFree(p); }

private:
    // Reads and parses the size bytes at the stream position.
    bool ReadBlock(C_file& file, uint32_t size);

    C_id3_tag_block merged_;
    uint32_t flags_ = 0;
    C_vector<S_id3_block_entry> blocks_;
};

// The tags of a stream of at least 128 bytes, or null when none could be read or one was damaged.
// The stream's position is kept.
C_id3_tag* ReadId3Tags(C_file& file);

enum E_id3_tag_kind : int {
    ID3_TAG_NONE = 0,
    ID3_TAG_V1 = 1,     // "TAG"
    ID3_TAG_HEADER = 2, // "ID3"
    ID3_TAG_FOOTER = 3, // "3DI"
};
E_id3_tag_kind Id3TagKindAt(const uint8_t* bytes, uint32_t length);
// 128 for "TAG"; size + 10 (+ 10 with a footer) for "ID3"; -(size + 10) for "3DI"; else 0.
int32_t Id3TagSizeAt(const uint8_t* bytes, uint32_t length);
// Id3TagSizeAt of the 10 bytes at the stream position, which is kept.
int32_t ProbeId3Tag(C_file& file);
// CRC-32 (reflected 0xEDB88320, initial all ones, final complement).
uint32_t Id3Crc32(const uint8_t* data, uint32_t size);

constexpr uint32_t ID3_TITLE = Id3FrameId("TIT2");
constexpr uint32_t ID3_ARTIST = Id3FrameId("TPE1");
constexpr uint32_t ID3_ALBUM = Id3FrameId("TALB");
constexpr uint32_t ID3_YEAR = Id3FrameId("TDRC");
constexpr uint32_t ID3_GENRE = Id3FrameId("TCON");
constexpr uint32_t ID3_PICTURE = Id3FrameId("APIC");
