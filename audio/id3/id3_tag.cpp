// Reading ID3 tags: the scan for ID3v1 and ID3v2 tags, tag headers, extended headers and frames.
#include "audio/id3/id3_tag.h"

#include <zlib.h>

#include "base/core/byte_order.h"

namespace {

// Finds the ID3 tags of a file and gathers their frames. ReadId3Tags runs Scan, which probes the
// last 128 bytes, then the file's start with the tags chained from there, then a footer near the
// end. ProbeId3Tag gives the signed size of a tag, and ReadBlock loads it for ParseId3v1 or for
// ParseId3v2Tag, which works through ParseId3Frame and ReadFields. Frames collect in merged_ in
// reading order and FindFrame searches from the back, so later tags win. One damaged tag makes the
// whole scan fail.
uint32_t Syncsafe(const uint8_t* p) {
    // Seven bits count in each byte: 00 00 02 01 is 2 x 128 + 1 = 257. The largest result is 2^28
    // - 1.
    return uint32_t(p[0] & 0x7F) << 21 | uint32_t(p[1] & 0x7F) << 14 | uint32_t(p[2] & 0x7F) << 7 |
           (p[3] & 0x7F);
}
uint32_t Syncsafe5(const uint8_t* p) {
    return uint32_t(p[0] & 0x0F) << 28 | Syncsafe(p + 1);
}

constexpr uint32_t SEEK_ID = Id3FrameId("SEEK");
constexpr uint32_t COMMENT_ID = Id3FrameId("COMM");
constexpr uint32_t LYRICS_ID = Id3FrameId("USLT");
constexpr uint32_t V22_PICTURE_ID = Id3FrameId("PIC\0");

// Tag header flags.
constexpr uint32_t TAG_UNSYNCHRONISED = 0x80;
constexpr uint32_t TAG_EXTENDED_HEADER = 0x40;
constexpr uint32_t TAG_FOOTER = 0x10;
// Frame flags in the ID3v2.4 layout.
constexpr uint32_t FRAME_GROUP = 0x40;
constexpr uint32_t FRAME_COMPRESSED = 0x08;
constexpr uint32_t FRAME_ENCRYPTED = 0x04;
constexpr uint32_t FRAME_UNSYNCHRONISED = 0x02;
constexpr uint32_t FRAME_DATA_LENGTH = 0x01;

// FF 00 becomes FF; answers the new length.
uint32_t Resynchronise(uint8_t* out, const uint8_t* in, uint32_t n) {
    // The output never outgrows the input, so n bytes are enough for out. One zero is dropped per
    // FF: FF 00 00 41 becomes FF 00 41, and an FF at the very end stays.
    uint32_t o = 0;
    for (uint32_t i = 0; i < n; ++i) {
        out[o++] = in[i];
        if (in[i] == 0xFF && i + 1 < n && in[i + 1] == 0)
            ++i;
    }
    return o;
}

// The bytes of one tag as read from the stream.
struct S_tag_bytes {
    uint32_t position; // in the stream, of bytes[0]
    const uint8_t* bytes;
};

// Reads the typed fields of a frame from its data; false when one cannot be read. Binary
// offsets are file positions only while the data is the tag's own bytes (in_file).
bool ReadFields(C_id3_frame& frame, const uint8_t* data, uint32_t size, const S_tag_bytes& tag, bool in_file,
                bool v22_picture) {
    const uint8_t* cur = data;
    const uint8_t* end = data + size;
    int encoding = ID3_LATIN1;
    for (int i = 0; i < frame.fields.Count(); ++i) {
        C_id3_field& f = frame.fields[i];
        uint32_t left = uint32_t(end - cur);
        switch (f.type) {
        case ID3_FIELD_ENCODING:
        case ID3_FIELD_INT8:
        case ID3_FIELD_INT16:
        case ID3_FIELD_INT32: {
            uint32_t n = f.type == ID3_FIELD_INT16 ? 2 : f.type == ID3_FIELD_INT32 ? 4 : 1;
            if (left < n)
                return false;
            f.value = 0;
            for (uint32_t k = 0; k < n; ++k)
                f.value = f.value << 8 | cur[k];
            cur += n;
            // In the kind table the encoding stands before the strings, so it is known by the time
            // they are decoded.
            if (f.type == ID3_FIELD_ENCODING)
                encoding = int(f.value);
            break;
        }
        case ID3_FIELD_LATIN1:
        case ID3_FIELD_LATIN1_FULL: {
            uint32_t n = 0;
            if (v22_picture) {
                // An ID3v2.2 picture has a 3-byte image format where APIC has a MIME type.
                if (left < 3)
                    return false;
                n = 3;
            } else {
                while (n < left && cur[n])
                    ++n;
            }
            f.text8.AssignBuffer(reinterpret_cast<const char*>(cur), n);
            if (f.type == ID3_FIELD_LATIN1)
                for (unsigned k = 0; k < f.text8.Length(); ++k)
                    if (*f.text8.CharAt(k) == '\n')
                        *f.text8.CharAtWritable(k) = ' ';
            cur += v22_picture || n == left ? n : n + 1;
            v22_picture = false;
            break;
        }
        case ID3_FIELD_STRING:
        case ID3_FIELD_STRING_FULL:
            // With no bytes left this yields an empty text and no failure, so missing strings at
            // the end are accepted, unlike missing fixed-size fields.
            f.text = DecodeId3Text(cur, left, encoding, f.type == ID3_FIELD_STRING_FULL);
            break;
        case ID3_FIELD_STRING_LIST: {
            // A piece that uses nothing (one odd byte of UTF-16, an unknown encoding) ends the list.
            C_vector<char16_t> joined;
            while (cur < end) {
                const uint8_t* before = cur;
                Cstr_w piece = DecodeId3Text(cur, uint32_t(end - cur), encoding, false);
                if (cur == before)
                    break;
                // Pieces are joined without a separator: "Rock", a 0 byte and "Pop" give
                // "RockPop".
                for (unsigned k = 0; k < piece.Length(); ++k)
                    joined.PushBack(*piece.CharAt(k));
            }
            f.text.AssignBuffer(joined.Begin(), unsigned(joined.Count()));
            break;
        }
        case ID3_FIELD_LANGUAGE:
            if (left < 3)
                return false;
            MemCopy(f.language, cur, 3);
            cur += 3;
            break;
        case ID3_FIELD_BINARY:
            f.binary_in_file = in_file;
            // The subtraction has a meaning only while cur points into tag.bytes. For a tag at
            // file position 0 with the binary data 34 bytes in, the offset is 34.
            f.binary_offset = in_file ? tag.position + uint32_t(cur - tag.bytes) : 0;
            f.binary_size = left;
            cur = end;
            break;
        default:
            return false;
        }
    }
    return true;
}

// One frame at the cursor. False when no further frame can follow (its header or its size does
// not fit the bytes left); otherwise the cursor is past the frame and frame holds it, or null
// when it was dropped.
bool ParseId3Frame(const S_tag_bytes& tag, bool tag_copied, const uint8_t*& cursor, uint32_t left,
                   int version, C_smart_ptr<C_id3_frame>& frame) {
    frame = nullptr;
    const uint8_t* p = cursor;
    uint32_t id, size, flags = 0, header;
    int id_length;
    if (version == 2) {
        if (left < 6)
            return false;
        id = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        id_length = 3;
        size = GetBe24(p + 3);
        header = 6;
    } else {
        if (left < 10)
            return false;
        id = GetLe32(p);
        id_length = 4;
        // ID3v2.3 sizes use 8 bits per byte, ID3v2.4 sizes 7: 00 00 02 01 is 513 in one and 257 in
        // the other.
        size = version == 3 ? GetBe32(p + 4) : Syncsafe(p + 4);
        flags = GetBe16(p + 8);
        header = 10;
    }
    // The checks above keep left - header from going below 0; adding header to size instead could
    // overflow for a huge size.
    if (size > left - header)
        return false;
    const uint8_t* data = p + header;
    const uint8_t* end = data + size;
    // Moved on before anything can drop the frame, so each return true below skips it whole.
    cursor = end;

    // Noted before the upgrade turns PIC into APIC and the difference is lost.
    bool v22_picture = version == 2 && id == V22_PICTURE_ID;
    if (version < 4) {
        uint32_t upgraded = 0;
        // An id without a successor keeps its old form. None of those is in the kind table, so the
        // frame is dropped further down.
        if (UpgradeId3FrameId(id, id_length, upgraded) && upgraded)
            id = upgraded;
    }
    bool raw = false;
    if (version == 3) {
        raw = (flags & 0x1F) != 0;
        // The flags are rebuilt in a second variable because the two layouts overlap: 0x40 is
        // encryption in ID3v2.3 and grouping in ID3v2.4. 0x00A0, compressed and grouped, becomes
        // 0x0048.
        uint32_t moved = (flags & 0xE000) >> 1;
        if (flags & 0x80)
            moved |= FRAME_COMPRESSED;
        if (flags & 0x40)
            moved |= FRAME_ENCRYPTED;
        if (flags & 0x20)
            moved |= FRAME_GROUP;
        flags = moved;
    } else if (version == 4) {
        raw = (flags & 0xB0) != 0;
        if ((flags & FRAME_COMPRESSED) && !(flags & FRAME_DATA_LENGTH))
            return true;
    }

    // The bytes that flags add before the data belong to the frame; a frame too small for them
    // is dropped.
    uint32_t data_length = 0;
    auto take = [&](uint32_t n) {
        // Checked before data moves, so data cannot pass end and the reads at data - 4 stay inside
        // the frame.
        if (uint32_t(end - data) < n)
            return false;
        data += n;
        return true;
    };
    // The order of the added bytes differs by version: size, encryption, group in ID3v2.3, but
    // group, encryption, length in ID3v2.4. Taking them in another order would read the length
    // from the wrong place.
    if (version == 3) {
        if (flags & FRAME_COMPRESSED) {
            if (!take(4))
                return true;
            data_length = GetBe32(data - 4);
        }
        if ((flags & FRAME_ENCRYPTED) && !take(1))
            return true;
        if ((flags & FRAME_GROUP) && !take(1))
            return true;
    } else if (version == 4) {
        if ((flags & FRAME_GROUP) && !take(1))
            return true;
        if ((flags & FRAME_ENCRYPTED) && !take(1))
            return true;
        if (flags & FRAME_DATA_LENGTH) {
            if (!take(4))
                return true;
            data_length = Syncsafe(data - 4);
        }
    }

    uint32_t n = uint32_t(end - data);
    C_buffer<uint8_t> copy;
    bool in_file = !tag_copied;
    // Reached by ID3v2.4 frames alone, since the flags built for ID3v2.3 cannot contain this bit;
    // older tags are handled as a whole in ParseId3v2Tag. The added bytes are already off, so just
    // the data is changed.
    if (flags & FRAME_UNSYNCHRONISED) {
        copy.Resize(int(n));
        n = n ? Resynchronise(copy.Data(), data, n) : 0;
        data = copy.Data();
        in_file = false;
    }
    // Such data cannot be split into fields. The frame keeps a copy, freed by its destructor, and
    // its field list stays empty, so GetField gives null for it.
    if (raw || (flags & FRAME_ENCRYPTED)) {
        int count = 0;
        if (!FindId3FrameKind(id, count))
            return true;
        frame.Attach(new C_id3_frame(id));
        frame->raw = static_cast<uint8_t*>(MemAlloc(n));
        if (n)
            MemCopy(frame->raw, data, n);
        frame->raw_size = n;
        frame->data_length = data_length;
        return true;
    }
    if (flags & FRAME_COMPRESSED)
        return true;
    frame.Attach(NewId3Frame(id));
    if (!frame)
        return true;
    frame->data_length = data_length;
    // A half-read frame is discarded, but true is still returned so that the frames after it are
    // read.
    if (!ReadFields(*frame, data, n, tag, in_file, v22_picture))
        frame = nullptr;
    return true;
}

// The extended header at the start of the body: false when it is damaged or a CRC fails.
// start and end are narrowed to the frame bytes.
bool ParseExtendedHeader(int version, const uint8_t* body, uint32_t& start, uint32_t& end,
                         C_id3_tag_block& block) {
    // In ID3v2.2 this header bit means compression, so such a tag is refused.
    if (version == 2 || end < 4)
        return false;
    if (version == 3) {
        // The ID3v2.3 size leaves out its own 4 bytes: a size of 6 puts the frames at 10. 64 bits
        // keep 4 + ext from wrapping.
        uint64_t ext = GetBe32(body);
        if (4 + ext > end)
            return false;
        start = uint32_t(4 + ext);
        if (ext >= 6) {
            uint32_t ext_flags = GetBe16(body + 4);
            uint32_t padding = GetBe32(body + 6);
            if (padding > end - start)
                return false;
            // Padding is cut off first, because the ID3v2.3 CRC covers the frames without it.
            end -= padding;
            if (ext_flags & 0x8000) {
                if (ext < 10)
                    return false;
                if (Id3Crc32(body + start, end - start) != GetBe32(body + 10))
                    return false;
                block.extended_flags |= 0x20;
            }
        }
        return true;
    }
    uint32_t ext = Syncsafe(body);
    if (ext < 6 || ext > end)
        return false;
    uint32_t flag_bytes = body[4];
    if (flag_bytes < 1 || 5 + flag_bytes > ext)
        return false;
    block.extended_flags = body[5];
    uint32_t pos = 5 + flag_bytes;
    // Each set flag, highest bit first, has a length byte and that many data bytes. With a CRC
    // alone ext is 12: pos starts at 6, the length is 5 and pos ends at 12. Flags without a check
    // here are stepped over by their length.
    for (uint32_t i = 0; i < flag_bytes; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            if (!(body[5 + i] & (1u << bit)))
                continue;
            if (pos >= ext)
                return false;
            uint32_t length = body[pos];
            if (length > 127 || pos + 1 + length > ext)
                return false;
            const uint8_t* data = body + pos + 1;
            // Padding is part of this CRC, unlike that of ID3v2.3.
            if (i == 0 && bit == 5 && (length < 5 || Syncsafe5(data) != Id3Crc32(body + ext, end - ext)))
                return false;
            if (i == 0 && bit == 4 && length < 1)
                return false;
            pos += 1 + length;
        }
    }
    start = ext;
    return true;
}

// An ID3v2 tag of which all size field + 10 bytes are there.
bool ParseId3v2Tag(const S_tag_bytes& tag, C_id3_tag_block& block) {
    const uint8_t* bytes = tag.bytes;
    int version = bytes[3];
    block.header_flags = bytes[5];
    uint32_t end = Syncsafe(bytes + 6);
    block.total_size = end + 10;
    const uint8_t* body = bytes + 10;
    C_buffer<uint8_t> copy;
    bool copied = false;
    // Before ID3v2.4 the whole body is unsynchronised at once, extended header included, so this
    // is undone before anything is parsed. end shrinks with it, while total_size keeps the size in
    // the file.
    if ((block.header_flags & TAG_UNSYNCHRONISED) && version < 4 && end > 0) {
        copy.Resize(int(end));
        end = Resynchronise(copy.Data(), body, end);
        body = copy.Data();
        copied = true;
    }
    uint32_t start = 0;
    if ((block.header_flags & TAG_EXTENDED_HEADER) && !ParseExtendedHeader(version, body, start, end, block))
        return false;
    const uint8_t* cur = body + start;
    const uint8_t* stop = body + end;
    // A 0 byte where an id would start is padding. A frame that does not fit ends the loop too,
    // and the frames read so far are kept.
    while (cur < stop && *cur != 0) {
        C_smart_ptr<C_id3_frame> frame;
        if (!ParseId3Frame(tag, copied, cur, uint32_t(stop - cur), version, frame))
            break;
        if (frame)
            block.frames.PushBack(frame);
    }
    return true;
}

// ID3v1 texts: trailing blanks cut, no frame for an empty text, bytes widened.
void AddId3TextFrame(C_id3_tag_block& block, uint32_t id, const uint8_t* text, uint32_t width) {
    uint32_t n = 0;
    while (n < width && text[n])
        ++n;
    while (n > 0 && text[n - 1] == ' ')
        --n;
    if (n == 0)
        return;
    C_smart_ptr<C_id3_frame> frame;
    // Not null, since the ids passed in are in the kind table.
    frame.Attach(NewId3Frame(id));
    Cstr_w wide;
    wide.AssignBuffer(nullptr, n);
    for (uint32_t i = 0; i < n; ++i)
        *wide.CharAtWritable(i) = char16_t(text[i]);
    // COMM has a language and a description before its text, so the text is field 3.
    frame->fields[id == COMMENT_ID ? 3 : 1].text = wide;
    block.frames.PushBack(frame);
}

void ParseId3v1(const uint8_t* b, C_id3_tag_block& block) {
    // The 128 bytes have a fixed layout: "TAG", then title, artist and album of 30 bytes each,
    // year 4, comment 30, genre 1.
    AddId3TextFrame(block, Id3FrameId("TIT2"), b + 3, 30);
    AddId3TextFrame(block, Id3FrameId("TPE1"), b + 33, 30);
    AddId3TextFrame(block, Id3FrameId("TALB"), b + 63, 30);
    AddId3TextFrame(block, Id3FrameId("TDRC"), b + 93, 4);
    const uint8_t* comment = b + 97;
    uint32_t comment_width = 30;
    if (comment[28] == 0 && comment[29] != 0) {
        // ID3v1.1: the last comment byte is the track number.
        char number[4];
        int track = comment[29], k = 0;
        if (track >= 100)
            number[k++] = char('0' + track / 100);
        if (track >= 10)
            number[k++] = char('0' + track / 10 % 10);
        number[k++] = char('0' + track % 10);
        AddId3TextFrame(block, Id3FrameId("TRCK"), reinterpret_cast<const uint8_t*>(number), uint32_t(k));
        comment_width = 28;
    }
    AddId3TextFrame(block, COMMENT_ID, comment, comment_width);
    if (const char* genre = Id3GenreName(b[127]))
        AddId3TextFrame(block, Id3FrameId("TCON"), reinterpret_cast<const uint8_t*>(genre),
                        uint32_t(StrLen(genre)));
}

} // namespace

uint32_t Id3Crc32(const uint8_t* data, uint32_t size) {
    return uint32_t(crc32(crc32(0, nullptr, 0), data, size));
}

E_id3_tag_kind Id3TagKindAt(const uint8_t* b, uint32_t length) {
    if (length >= 3 && b[0] == 'T' && b[1] == 'A' && b[2] == 'G')
        return ID3_TAG_V1;
    // Version bytes of FF and size bytes with the top bit set do not occur in a real header, so
    // many chance matches in audio data are turned away.
    if (length < 10 || b[3] == 0xFF || b[4] == 0xFF || ((b[6] | b[7] | b[8] | b[9]) & 0x80))
        return ID3_TAG_NONE;
    if (b[0] == 'I' && b[1] == 'D' && b[2] == '3')
        return ID3_TAG_HEADER;
    if (b[0] == '3' && b[1] == 'D' && b[2] == 'I')
        return ID3_TAG_FOOTER;
    return ID3_TAG_NONE;
}

int32_t Id3TagSizeAt(const uint8_t* b, uint32_t length) {
    switch (Id3TagKindAt(b, length)) {
    case ID3_TAG_V1:
        return 128;
    case ID3_TAG_HEADER:
        return int32_t(Syncsafe(b + 6) + 10 + ((b[5] & TAG_FOOTER) ? 10 : 0));
    case ID3_TAG_FOOTER:
        // Negative, as it is the distance back from the footer to its header. For a body of 1000
        // bytes the footer gives -1010, and the header, with its footer flag set, gives 1020.
        return -int32_t(Syncsafe(b + 6) + 10);
    default:
        return 0;
    }
}

int32_t ProbeId3Tag(C_file& file) {
    uint32_t position = file.GetCurrPos();
    uint8_t bytes[10];
    uint32_t n = file.GetBytesLeft() < 10 ? file.GetBytesLeft() : 10;
    int32_t size = n && file.Read(bytes, n) ? Id3TagSizeAt(bytes, n) : 0;
    file.Seek(position);
    return size;
}

C_id3_frame* C_id3_tag::FindFrame(uint32_t id) const {
    // Scan reads the ID3v1 tag first, so its frames lie at the front and give way to ID3v2 ones.
    for (int i = merged_.frames.Count(); i-- > 0;)
        if (merged_.frames[i]->id == id)
            return merged_.frames[i];
    return nullptr;
}

bool C_id3_tag::GetText(uint32_t id, Cstr_w& out) const {
    out.Clear();
    C_id3_frame* frame = FindFrame(id);
    const C_id3_field* field = frame ? frame->GetField(id == COMMENT_ID || id == LYRICS_ID ? 3 : 1) : nullptr;
    if (!field)
        return false;
    out = field->text;
    return true;
}

bool C_id3_tag::GetPicture(uint32_t& offset, uint32_t& size) const {
    offset = size = 0;
    C_id3_frame* frame = FindFrame(ID3_PICTURE);
    const C_id3_field* field = frame ? frame->GetField(4) : nullptr;
    // Picture data read from a resynchronised copy has no offset in the file, so it counts as
    // absent.
    if (!field || !field->binary_in_file)
        return false;
    offset = field->binary_offset;
    size = field->binary_size;
    return true;
}

bool C_id3_tag::ReadBlock(C_file& file, uint32_t size) {
    uint32_t position = file.GetCurrPos();
    // Checked before anything is allocated: a header may claim far more than the file holds.
    if (size > file.GetSize() - position)
        return false;
    C_buffer<uint8_t> bytes{int(size)};
    if (size == 0 || !file.Read(bytes.Data(), size))
        return false;
    const uint8_t* b = bytes.Data();
    C_smart_ptr<C_id3_tag_block> block;
    block.Attach(new C_id3_tag_block);
    E_id3_tag_kind kind = Id3TagKindAt(b, size);
    if (kind == ID3_TAG_V1 && size >= 128) {
        ParseId3v1(b, *block);
    } else if (kind == ID3_TAG_HEADER && b[3] >= 2 && b[3] <= 4) {
        uint64_t needed = uint64_t(Syncsafe(b + 6)) + 10 + (b[3] == 4 && (b[5] & TAG_FOOTER) ? 10 : 0);
        if (size < needed || !ParseId3v2Tag(S_tag_bytes{position, b}, *block))
            return false;
    } else {
        return false;
    }
    // Merged after parsing has succeeded, so a damaged tag adds nothing. The block and merged_
    // hold the same frames.
    for (int i = 0; i < block->frames.Count(); ++i)
        merged_.frames.PushBack(block->frames[i]);
    S_id3_block_entry entry;
    entry.block = block;
    entry.position = position;
    entry.size = size;
    blocks_.PushBack(entry);
    return true;
}

bool C_id3_tag::Scan(C_file& file) {
    uint32_t start = file.GetCurrPos();
    uint32_t size = file.GetSize();
    if (size < 128)
        return false;
    auto fail = [&] {
        file.Seek(start);
        return false;
    };

    file.Seek(size - 128);
    int32_t k = ProbeId3Tag(file);
    if (k > 0) {
        if (!ReadBlock(file, uint32_t(k)))
            return fail();
        flags_ |= 1;
    }

    // Leading tags, chained by SEEK frames to positions after the tag just read.
    uint64_t position = 0;
    for (;;) {
        file.Seek(uint32_t(position));
        k = ProbeId3Tag(file);
        if (k <= 0)
            break;
        if (!ReadBlock(file, uint32_t(k)))
            return fail();
        const C_id3_tag_block* block = blocks_.Back().block;
        // A SEEK frame kept raw (encrypted, unknown flags) has no offset field to follow.
        const C_id3_field* seek = nullptr;
        for (int i = 0; i < block->frames.Count() && !seek; ++i)
            if (block->frames[i]->id == SEEK_ID)
                seek = block->frames[i]->GetField(0);
        if (!seek)
            break;
        // The offset counts from the end of the tag just read: position 0, k 1034 and value 5000
        // give 6034. As k is above 0 the position grows each round, so the loop ends, and 64 bits
        // keep the sum from wrapping.
        uint64_t next = position + uint64_t(k) + seek->value;
        if (next >= size)
            break;
        position = next;
    }

    // A tag appended at the end, found through its footer (before an ID3v1 tag).
    if (!HasV1() || size >= 138) {
        uint32_t footer = HasV1() ? size - 138 : size - 10;
        file.Seek(footer);
        k = ProbeId3Tag(file);
        int64_t header = int64_t(footer) + k;
        // A footer alone is not enough: the place it points back to must itself probe as a tag.
        if (k < 0 && header >= 0) {
            file.Seek(uint32_t(header));
            int32_t k2 = ProbeId3Tag(file);
            if (k2 > 0 && !ReadBlock(file, uint32_t(k2)))
                return fail();
        }
    }
    file.Seek(start);
    return true;
}

// Null means that the file is too small or a tag is damaged; a file without tags gives an empty
// tag. The caller owns the result.
C_id3_tag* ReadId3Tags(C_file& file) {
    if (file.GetSize() < 128)
        return nullptr;
    auto* tag = new C_id3_tag;
    if (!tag->Scan(file)) {
        delete tag;
        return nullptr;
    }
    return tag;
}
