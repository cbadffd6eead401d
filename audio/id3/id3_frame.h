// C_id3_frame: one ID3v2 frame with its typed fields, the frame kinds, id upgrades and text decoding.
#pragma once

#include <cstdint>

#include "base/core/buffer.h"
#include "base/core/str.h"
#include "base/core/unknown.h"

// A frame id as a word of its four characters, the first in the lowest byte ("TIT2" is 0x32544954).
constexpr uint32_t Id3FrameId(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

enum E_id3_field_type : int {
    ID3_FIELD_ENCODING = 0,    // text encoding byte, also the encoding of later strings
    ID3_FIELD_LATIN1 = 1,      // Latin-1 up to a 0 byte, line feeds become blanks
    ID3_FIELD_LATIN1_FULL = 2, // Latin-1 up to a 0 byte, line feeds kept
    ID3_FIELD_STRING = 3,      // in the frame's encoding, line feeds become blanks
    ID3_FIELD_STRING_FULL = 4, // in the frame's encoding, line feeds kept
    ID3_FIELD_STRING_LIST = 5, // strings up to the frame's end, joined; line feeds become blanks
    ID3_FIELD_LANGUAGE = 6,    // 3 bytes
    ID3_FIELD_INT8 = 7,
    ID3_FIELD_INT16 = 8,   // big-endian
    ID3_FIELD_INT32 = 9,   // big-endian
    ID3_FIELD_BINARY = 10, // offset and size in the file; the bytes are skipped
};

enum E_id3_encoding : int {
    ID3_LATIN1 = 0,
    ID3_UTF16_BOM = 1,
    ID3_UTF16_BE = 2,
    ID3_UTF8 = 3,
};

struct C_id3_field {
    int type = 0;
    uint32_t value = 0;
    Cstr_c text8;
    Cstr_w text;
    char language[4] = {};
    // Binary data: where it lies in the file. Not in the file when the tag or the frame was
    // unsynchronised, since the bytes were then read from a copy.
    uint32_t binary_offset = 0;
    uint32_t binary_size = 0;
    bool binary_in_file = false;
};

class C_id3_frame : public core::C_unknown {
public:
    explicit C_id3_frame(uint32_t frame_id) : id(frame_id) {}
    ~C_id3_frame() override { MemFree(raw); }

    int GetFieldCount() const { return fields.Count(); }
    const C_id3_field* GetField(int i) const { return i >= 0 && i < fields.Count() ? &fields[i] : nullptr; }
    // The 16-bit text of a field; empty when there is no such field.
    const char16_t* GetFieldText(int i) const;

    uint32_t id;
    // Frames kept raw (encrypted or with unknown flags): their data and its size.
    uint8_t* raw = nullptr;
    uint32_t raw_size = 0;
    // From the data-length indicator or a v2.3 decompressed size.
    uint32_t data_length = 0;
    C_buffer<C_id3_field> fields;
};

// The field types of a kept frame kind (count and types), or null for an id that is not kept.
const uint8_t* FindId3FrameKind(uint32_t id, int& field_count);
// A frame of a kept kind with its fields typed, or null.
C_id3_frame* NewId3Frame(uint32_t id);
// The ID3v2.4 id of an older id of length 3 or 4 (its first length characters matched exactly);
// false when the id is not in the table. new_id is 0 when the old id has no successor.
bool UpgradeId3FrameId(uint32_t id, int length, uint32_t& new_id);

// Decodes one string from at most length bytes and moves the cursor past what it used (its
// terminator included). An unknown encoding, or UTF-16 with a single byte left, uses nothing.
Cstr_w DecodeId3Text(const uint8_t*& cursor, uint32_t length, int encoding, bool keep_line_feeds);

// The ID3v1 genre names by genre byte, null from 148 on.
const char* Id3GenreName(uint32_t genre);
