// The module model, the packed-row writer and reader, the sample-data pass and the module
// information object.
#include "audio/module/module.h"

#include "audio/module/engine.h"
#include "audio/module/it_decompress.h"
#include "audio/module/loader.h"
#include "net/text/file_name.h"

// ---- model ----

void C_module_envelope::Bound() {
    if (point_count > MODULE_ENVELOPE_POINTS)
        point_count = MODULE_ENVELOPE_POINTS;
    // Without this exit a count of 0 would make the last index below wrap to 255.
    if (!point_count) {
        flags = 0;
        sustain_point = loop_start = loop_end = 0;
        return;
    }
    uint8_t last = uint8_t(point_count - 1);
    if (sustain_point > last)
        sustain_point = last;
    if (loop_end > last)
        loop_end = last;
    // The end is bounded first, so lowering the start to it bounds the start as well. With 5
    // points, a loop from 9 to 7 becomes 4 to 4.
    if (loop_start > loop_end)
        loop_start = loop_end;
}

C_module_instrument::C_module_instrument() {
    // Until a loader changes the tables, each note plays sample 0 at its own pitch.
    for (int i = 0; i < MODULE_NOTES; ++i) {
        sample_of_note[i] = 0;
        note_of_note[i] = uint8_t(i);
    }
}

void C_module_sample::SetLoop(uint32_t start, uint32_t end, bool on) {
    if (end > length)
        end = length;
    loop_start = start;
    loop_end = end;
    if (on && start < end)
        flags |= FLAG_LOOP;
    else
        flags &= ~FLAG_LOOP;
}

C_module::C_module() {
    Reset();
}

// The panning is reset here too, not only at construction: the set-panning effects overwrite it,
// and a player that opens one file after another would hand those values to the next module.
void C_module::Reset() {
    channel_count = order_count = pattern_count = instrument_count = sample_count = 0;
    initial_speed = initial_tempo = 0;
    initial_global_volume = 64;
    flags = 0;
    format = MODULE_FORMAT_MOD;
    for (C_module_order& o : orders)
        o = C_module_order();
    for (uint32_t i = 0; i < MODULE_MAX_CHANNELS; ++i) {
        // For channels 0 to 3, i + 1 is 1, 2, 3, 4; bit 1 of these is clear, set, set, clear,
        // which gives 0, 255, 255, 0.
        default_panning[i] = ((i + 1) & 2) ? 255 : 0;
        channel_volume[i] = 64;
    }
}

void C_module::Free() {
    rows.Resize(0);
    streams.Resize(0);
    instruments.Resize(0);
    samples.Resize(0);
    title.Clear();
    // Reset zeroes the counts but leaves the buffers and the title alone, so both halves are
    // needed to keep counts and contents in step.
    Reset();
}

void C_module::AllocatePatterns(uint32_t patterns, uint32_t channels) {
    pattern_count = patterns;
    channel_count = channels;
    rows.Resize(0);
    rows.Resize(int(patterns), uint16_t(64));
    streams.Resize(0);
    // Stream() finds its entry with channel_count, so that count must not change once the streams
    // are laid out.
    streams.Resize(int(patterns * channels));
}

void C_module::AllocateInstruments(uint32_t count) {
    instrument_count = count;
    instruments.Resize(0);
    instruments.Resize(int(count));
}

void C_module::AllocateSamples(uint32_t count) {
    sample_count = count;
    samples.Resize(0);
    samples.Resize(int(count));
    // Sample() and ReadSampleData dereference the entries without a null check, so every slot gets
    // an object here.
    for (C_smart_ptr<C_module_sample>& s : samples)
        s.Attach(new C_module_sample);
}

// ---- packed rows ----

C_packed_row_writer::C_packed_row_writer() {
    bytes_.Reserve(512);
    // This 0 holds the place of the open row's header. current_ is the index of that header, and
    // previous_ that of the last finished record.
    bytes_.PushBack(0);
}

void C_packed_row_writer::AppendBytes(const uint8_t* bytes, int n) {
    // The count includes the header, and a code is dropped whole, never split. At 29 bytes a
    // volume column (3) is dropped, while a later two-byte code still fits.
    if (bytes_.Count() - current_ + n > MAX_RECORD)
        return;
    for (int i = 0; i < n; ++i)
        bytes_.PushBack(bytes[i]);
}

void C_packed_row_writer::Append(uint8_t code, uint8_t param) {
    uint8_t b[2] = {code, param};
    AppendBytes(b, 2);
}

void C_packed_row_writer::Note(uint32_t note) {
    if (note < uint32_t(MODULE_NOTES))
        Append(MODULE_CODE_NOTE, uint8_t(note));
}

void C_packed_row_writer::Effect(uint8_t effect, uint8_t param) {
    if (effect || param)
        Append(uint8_t(effect + MODULE_CODE_ARPEGGIO), param);
}

void C_packed_row_writer::VolumeColumn(uint8_t type, uint8_t value) {
    if (type || value) {
        uint8_t b[3] = {MODULE_CODE_VOLUME_COLUMN, type, value};
        AppendBytes(b, 3);
    }
}

void C_packed_row_writer::EndRow() {
    uint8_t* b = bytes_.Begin();
    uint8_t h = b[previous_];
    int len = bytes_.Count() - current_;
    // The repeat count has three bits, so a record covers at most 8 rows. Sixty-four empty rows
    // become eight headers of 0xE1 (length 1, 7 repeats) and the terminator, 9 bytes in all. On
    // the first row both indices are 0 and the header is still 0, so its length cannot match and
    // nothing is merged.
    bool same = ((h >> 5) + 1 < 8) && len == (h & 31) &&
                (len == 1 || MemCompare(b + current_ + 1, b + previous_ + 1, size_t(len - 1)) == 0);
    if (same) {
        b[previous_] = uint8_t(h + 32);
        // Only the repeated codes go; the header place stays, still 0, for the next row.
        bytes_.Resize(current_ + 1);
        return;
    }
    b[current_] = uint8_t(len);
    previous_ = current_;
    current_ = bytes_.Count();
    bytes_.PushBack(0);
}

void C_packed_row_writer::Store(C_buffer<uint8_t>& out) const {
    out.Resize(bytes_.Count());
    MemCopy(out.Data(), bytes_.Begin(), size_t(bytes_.Count()));
    // Codes added since the last EndRow are cut off for the reader, because the terminator sits
    // where their header would be.
    out[current_] = 0;
}

const uint8_t* FindPackedRow(const C_buffer<uint8_t>& stream, uint32_t row) {
    const uint8_t* p = stream.Begin();
    const uint8_t* end = stream.End();
    // Each record uses up its repeats plus one. With a first header of 0x63 (length 3, 4 rows),
    // row 5 becomes row 1 of the record 3 bytes on. The end check also covers the empty streams
    // that AllocatePatterns leaves.
    while (p < end && *p) {
        uint32_t n = uint32_t(*p >> 5) + 1;
        if (row < n)
            return p;
        row -= n;
        p += *p & 31;
    }
    return nullptr;
}

int ReadPackedCodes(const uint8_t* record, C_packed_code out[MAX_PACKED_CODES]) {
    int len = record[0] & 31;
    // The bound keeps a cut-off code from taking the next record's header as its parameter.
    auto at = [&](int i) { return i < len ? record[i] : uint8_t(0); };
    int n = 0;
    for (int i = 1; i < len && n < MAX_PACKED_CODES;) {
        uint8_t code = record[i];
        if (!code)
            break;
        C_packed_code& c = out[n++];
        c.code = code;
        c.param = at(i + 1);
        c.param2 = code == MODULE_CODE_VOLUME_COLUMN ? at(i + 2) : 0;
        i += code == MODULE_CODE_VOLUME_COLUMN ? 3 : 2;
    }
    return n;
}

// ---- sample data ----

// Reads 16-bit little-endian values in pieces, so that no second full-size buffer is needed.
static void Read16BitValues(C_file& file, int16_t* out, uint32_t count) {
    uint8_t chunk[4096];
    while (count) {
        // A pass takes at most 2048 values: 5000 are read as 2048, 2048 and 904.
        uint32_t n = count < sizeof(chunk) / 2 ? count : uint32_t(sizeof(chunk) / 2);
        ReadBytes(file, chunk, n * 2);
        for (uint32_t i = 0; i < n; ++i)
            out[i] = int16_t(GetLe16(chunk + 2 * i));
        out += n;
        count -= n;
    }
}

static void ReadOneSample(C_module_sample& s, C_file& file) {
    using S = C_module_sample;
    if (s.file_offset)
        file.Seek(s.file_offset);
    // This must follow the seek, as the cap depends on where the sample starts. With 100 bytes
    // left it is 100 values, 50 for 16-bit data and 800 for compressed data of either width.
    uint32_t left = file.GetBytesLeft();
    // A length the rest of the file cannot hold would only allocate silence: IT compression takes
    // at least one bit per sample.
    uint64_t most = (s.flags & S::FLAG_IT_COMPRESSED) ? uint64_t(left) * 8
                    : (s.flags & S::FLAG_16BIT)       ? left / 2
                                                      : left;
    if (s.length > most)
        s.length = uint32_t(most);
    // The length may just have shrunk, so the loop is checked again. If 1000 becomes 600, a loop
    // from 700 to 900 gets the end 600 and loses its flag.
    s.SetLoop(s.loop_start, s.loop_end, (s.flags & S::FLAG_LOOP) != 0);
    if (!(s.flags & S::FLAG_LOOP))
        s.loop_start = 0;
    if (!s.length)
        return;
    s.data.Resize(int(s.length));
    int8_t* out = s.data.Data();
    MemSet(out, 0, s.length);
    bool it215 = (s.flags & S::FLAG_IT215) != 0;
    if (s.flags & S::FLAG_16BIT) {
        C_buffer<int16_t> wide{int(s.length)};
        int16_t* w = wide.Data();
        MemSet(w, 0, s.length * 2u);
        if (s.flags & S::FLAG_IT_COMPRESSED)
            ItDecompress16(file, w, s.length, it215);
        else
            Read16BitValues(file, w, s.length);
        // Deltas are summed at full width before the low byte is dropped. Two deltas of 0x0080
        // give 0x0080 and 0x0100, stored as 0 and 1; summing the high bytes alone would give 0
        // twice.
        uint16_t sum = 0;
        for (uint32_t i = 0; i < s.length; ++i) {
            uint16_t v = uint16_t(w[i]);
            if (s.flags & S::FLAG_DELTA)
                v = sum = uint16_t(sum + v);
            out[i] = int8_t(v >> 8);
        }
    } else {
        if (s.flags & S::FLAG_IT_COMPRESSED)
            ItDecompress8(file, out, s.length, it215);
        else
            ReadBytes(file, out, s.length);
        if (s.flags & S::FLAG_DELTA) {
            // The sum wraps at 8 bits by design of the format: 0x70 plus 0x20 is 0x90, stored as
            // -112.
            uint8_t sum = 0;
            for (uint32_t i = 0; i < s.length; ++i)
                out[i] = int8_t(sum = uint8_t(sum + uint8_t(out[i])));
        }
    }
    // Flipping the top bit moves the unsigned midpoint 0x80 to 0, and 0 and 255 to -128 and 127.
    // It comes after the delta sum, since flipping the deltas themselves would change the running
    // total.
    if (!(s.flags & S::FLAG_SIGNED))
        for (uint32_t i = 0; i < s.length; ++i)
            out[i] = int8_t(uint8_t(out[i]) ^ 0x80);
}

void ReadSampleData(C_module& module, C_file& file) {
    // The order matters: a sample without an offset starts where the read before it stopped.
    for (C_smart_ptr<C_module_sample>& s : module.samples)
        if (s->length)
            ReadOneSample(*s, file);
}

// ---- module information ----

bool C_module_info::GetTitle(Cstr_w& out) {
    out = title;
    return title_flag != 0;
}

C_module_info* CreateModuleInfo(const Cstr_w& path) {
    C_module module;
    C_file file;
    if (!file.Open(path, C_file::FILE_READ) || !LoadModule(module, file, GetPathExtension(path.Text())))
        return nullptr;
    C_module_info* info = new C_module_info;
    // Both calls need the same rate, because a frame count converts to ms only at the rate it was
    // counted at.
    info->duration = FramesToMs(ComputeSongTiming(module, MODULE_TIMING_RATE), MODULE_TIMING_RATE);
    info->title = module.title;
    info->title_flag = module.title.Length() ? 1 : 0;
    return info;
}
