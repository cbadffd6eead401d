// The XM loader: header, packed patterns, instruments with envelopes and their sample headers.
#include "audio/module/load_xm.h"

namespace {

// The 336 bytes are 80 of fixed fields followed by 256 of orders. Load reads the first pattern
// straight after them.
constexpr uint32_t HEADER = 336;
constexpr uint32_t MAX_ROWS = 256;
// An instrument starts with its 4-byte size and then these 29 bytes, which hold the sample count
// at offset 23.
constexpr uint32_t INSTRUMENT_PART = 29;
constexpr uint32_t INSTRUMENT_EXTRA = 230;
constexpr uint32_t SAMPLE_HEADER = 40;
constexpr char ID[] = "Extended Module: ";

// Cell fields: note, instrument, volume, effect type, parameter.
struct C_cell {
    uint8_t v[5];
};

// Writes one row of one channel: note, instrument, volume column, then effect column. EndRow
// closes the row even when the cell is empty, so the rows that follow keep their place.
void ConvertCell(C_packed_row_writer& w, const C_cell& cell) {
    uint8_t n = cell.v[0], i = cell.v[1], v = cell.v[2], t = cell.v[3], p = cell.v[4];
    // Notes and instruments count from 1 in the file, with 0 for none, so note 49 is written as
    // 48.
    if (n)
        w.Note(n - 1u);
    if (i)
        w.Instrument(uint8_t(i - 1));
    uint8_t y = v & 15;
    // The high nibble of the volume column picks a command and y is its operand. Values below 0x10
    // write nothing.
    switch (v >> 4) {
    case 1:
    case 2:
    case 3:
    case 4:
        // 0x10 to 0x4F set volumes 0 to 63, so 0x30 sets 32. Volume 64 needs 0x50, which the next
        // case handles.
        w.Effect(12, uint8_t(v - 16));
        break;
    case 5:
        if (v == 0x50)
            w.Effect(12, 64);
        break;
    case 6:
        if (y)
            w.Code(MODULE_CODE_VOLUME_SLIDE_XM, y);
        break;
    case 7:
        // The nibble that holds the amount gives the direction of the slide: 0x63 becomes
        // parameter 0x03 and 0x73 becomes 0x30.
        if (y)
            w.Code(MODULE_CODE_VOLUME_SLIDE_XM, uint8_t(y << 4));
        break;
    case 8:
        w.Effect(14, uint8_t(0xB0 | y));
        break;
    case 9:
        w.Effect(14, uint8_t(0xA0 | y));
        break;
    case 10:
        w.Effect(4, uint8_t(y << 4));
        break;
    case 11:
        w.Effect(4, y);
        break;
    case 12:
        // Sixteen steps are spread over the 8-bit panning range: 0xC8 gives 0x80 and 0xCF gives
        // 0xF0.
        w.Effect(8, uint8_t(y << 4));
        break;
    case 13:
        if (y)
            w.Code(MODULE_CODE_PANNING_SLIDE, y);
        break;
    case 14:
        if (y)
            w.Code(MODULE_CODE_PANNING_SLIDE, uint8_t(y << 4));
        break;
    case 15:
        w.Effect(3, uint8_t(y << 4));
        break;
    }
    switch (t) {
    case 10:
        w.Code(MODULE_CODE_VOLUME_SLIDE_XM, p);
        break;
    case 13: // the row in two decimal digits
        w.Effect(13, uint8_t((p >> 4) * 10 + (p & 15)));
        break;
    case 16:
        w.Code(MODULE_CODE_SET_GLOBAL_VOLUME, p < 64 ? p : 64);
        break;
    case 17:
        w.Code(MODULE_CODE_GLOBAL_VOLUME_SLIDE, p);
        break;
    case 20:
        w.Note(MODULE_KEY_OFF);
        break;
    case 25:
        w.Code(MODULE_CODE_PANNING_SLIDE, p);
        break;
    case 27:
        w.Code(MODULE_CODE_RETRIGGER, p);
        break;
    case 29:
        w.Code(MODULE_CODE_TREMOR, p);
        break;
    default:
        // Types below 16 without a case of their own keep their number and parameter. Higher types
        // without a case are dropped.
        if (t < 16)
            w.Effect(t, p);
        break;
    }
    w.EndRow();
}

// The packed cells of a pattern, bounded by its packed size, into rows x channels cells.
void UnpackPattern(const uint8_t* data, uint32_t size, C_cell* cells, uint32_t count) {
    // A byte with bit 7 set is a mask whose bits 0 to 4 name the fields that follow: 0x83 0x31
    // 0x01 is note 0x31 with instrument 1. A byte without it is already the note of a full cell,
    // so the position steps back to read it again. Cells that the data do not reach keep the zeros
    // the caller put there.
    uint32_t pos = 0;
    for (uint32_t c = 0; c < count && pos < size; ++c) {
        uint8_t f = data[pos++];
        uint8_t mask = (f & 0x80) ? f : 0x1F;
        if (!(f & 0x80))
            --pos;
        for (int k = 0; k < 5; ++k)
            if ((mask & (1 << k)) && pos < size)
                cells[c].v[k] = data[pos++];
    }
}

// An envelope of 12 points of {tick, value} at points; the values 0..64 become 0..256.
void ReadEnvelope(C_module_envelope& e, const uint8_t* points, uint8_t count, uint8_t sustain,
                  uint8_t loop_start, uint8_t loop_end, uint8_t type) {
    e.flags = type & 7;
    // The file has room for 12 points, so a larger count is cut. The sustain and loop points are
    // stored as read and bounded later by CheckLoadedModule.
    e.point_count = count < 12 ? count : 12;
    e.sustain_point = sustain;
    e.loop_start = loop_start;
    e.loop_end = loop_end;
    for (int k = 0; k < 12; ++k) {
        uint16_t tick = GetLe16(points + 4 * k);
        uint16_t value = GetLe16(points + 4 * k + 2);
        // Ticks are unsigned in the file but signed here, so larger ones stop at 0x7FFF instead of
        // turning negative.
        e.points[k].tick = int16_t(tick < 0x7FFF ? tick : 0x7FFF);
        e.points[k].value = int16_t((value < 64 ? value : 64) * 4);
    }
}

// Reads the file front to back: header, patterns, instruments. Each step must leave the file
// position where the next begins, so even data that is not kept has to be read or skipped.
class C_xm_loader : public C_module_loader {
public:
    bool Detect(C_file& file) override {
        uint8_t id[17];
        return file.GetSize() >= 17 && ReadBytes(file, id, 17) && MemCompare(id, ID, 17) == 0;
    }

    bool Load(C_module& m, C_file& file) override {
        uint8_t h[HEADER];
        ReadBytes(file, h, HEADER);
        uint32_t song_length = GetLe16(h + 64);
        uint32_t channels = GetLe16(h + 68);
        uint32_t patterns = GetLe16(h + 70);
        uint32_t instruments = GetLe16(h + 72);
        // A header cut short reads as zeros, so a file that ends before its channel count is
        // refused here. Orders without patterns are refused too, since the fallback to pattern 0
        // below would have nothing to name.
        if (!channels || channels > MODULE_MAX_CHANNELS || (!patterns && song_length))
            return false;
        m.title = ModuleName(h + 17, 20, false);
        m.format = MODULE_FORMAT_XM;
        m.initial_speed = h[76];
        m.initial_tempo = h[78];
        m.flags = C_module::FLAG_NO_C_SPEED | ((h[74] & 1) ? C_module::FLAG_LINEAR : 0);
        m.order_count = song_length < MODULE_MAX_ORDERS ? song_length : MODULE_MAX_ORDERS;
        uint32_t kept = patterns < MODULE_MAX_PATTERNS ? patterns : MODULE_MAX_PATTERNS;
        // An order that names a pattern not kept plays pattern 0, which keeps the order list at
        // its length and passes the order check in CheckLoadedModule.
        for (uint32_t i = 0; i < m.order_count; ++i)
            m.orders[i].pattern = h[80 + i] < kept ? h[80 + i] : 0;
        m.AllocatePatterns(kept, channels);
        for (uint32_t p = 0; p < patterns; ++p)
            ReadPattern(m, file, p);
        return ReadInstruments(m, file, instruments < 128 ? instruments : 128);
    }

private:
    // Patterns past the ones an order can name are read over but not kept.
    void ReadPattern(C_module& m, C_file& file, uint32_t p) {
        uint8_t ph[9];
        ReadBytes(file, ph, 9);
        uint32_t rows = GetLe16(ph + 5);
        uint32_t size = GetLe16(ph + 7);
        C_buffer<uint8_t> data{int(size)};
        ReadBytes(file, data.Data(), size);
        if (p >= m.pattern_count)
            return;
        if (rows > MAX_ROWS)
            rows = MAX_ROWS;
        m.rows[int(p)] = uint16_t(rows);
        uint32_t count = rows * m.channel_count;
        C_buffer<C_cell> cells{int(count)};
        // Clearing makes every cell start empty. A pattern with packed size 0 has no data at all
        // and stays that way.
        MemSet(cells.Data(), 0, cells.SizeInBytes());
        if (size)
            UnpackPattern(data.Data(), size, cells.Data(), count);
        for (uint32_t c = 0; c < m.channel_count; ++c) {
            C_packed_row_writer w;
            for (uint32_t r = 0; r < rows; ++r)
                ConvertCell(w, cells[int(r * m.channel_count + c)]);
            w.Store(m.Stream(p, c));
        }
    }

    bool ReadInstruments(C_module& m, C_file& file, uint32_t count) {
        m.AllocateInstruments(count);
        uint32_t total = 0;
        for (uint32_t i = 0; i < count; ++i) {
            C_module_instrument& ins = m.instruments[int(i)];
            uint8_t size_bytes[4];
            ReadBytes(file, size_bytes, 4);
            uint32_t size = GetLe32(size_bytes);
            // The size counts its own 4 bytes, so a size of 20 leaves 16 to read. The rest of part
            // is zeroed below.
            uint32_t first = size < 4 ? 0 : size - 4;
            if (first > INSTRUMENT_PART)
                first = INSTRUMENT_PART;
            uint8_t part[INSTRUMENT_PART];
            ReadBytes(file, part, first);
            MemSet(part + first, 0, INSTRUMENT_PART - first);
            // An instrument without samples of its own must not play another's.
            uint32_t n = size < 33 ? 0 : GetLe16(part + 23);
            for (uint8_t& s : ins.sample_of_note)
                s = MODULE_NO_SAMPLE;
            // A header this short has been read whole by now, so the next instrument follows
            // directly.
            if (size < 33)
                continue;
            // Checked before any header is read, because ReadSampleHeaders writes into samples_,
            // which has just MODULE_MAX_SAMPLES places.
            if (total + n > MODULE_MAX_SAMPLES)
                return false;
            if (!n) {
                SkipBytes(file, uint64_t(size) - 4 - first);
                continue;
            }
            ReadInstrumentExtra(ins, file, total, n);
            ReadSampleHeaders(file, total, n);
            total += n;
        }
        if (!total)
            return false;
        // The total is known only after the last instrument, which is why the headers were
        // gathered in samples_ first.
        m.sample_count = total;
        m.samples.Resize(int(total));
        for (uint32_t j = 0; j < total; ++j)
            m.samples[int(j)] = samples_[j].Get();
        return true;
    }

    void ReadInstrumentExtra(C_module_instrument& ins, C_file& file, uint32_t first_sample, uint32_t n) {
        uint8_t x[INSTRUMENT_EXTRA];
        ReadBytes(file, x, INSTRUMENT_EXTRA);
        for (int k = 0; k < MODULE_NOTES; ++k) {
            // The file maps 96 notes; the notes above them take the instrument's first sample.
            // Numbers are local to the instrument: with first_sample 5, local sample 2 becomes 7,
            // and a number of n or more gives no sample.
            uint8_t s = k < 96 ? x[k] : 0;
            ins.sample_of_note[k] = s < n ? uint8_t(s + first_sample) : MODULE_NO_SAMPLE;
        }
        // Two tables of 48 bytes fill 96 to 191. After them the fields of both envelopes are
        // interleaved: the two counts, three volume positions, three panning positions, then the
        // two types.
        ReadEnvelope(ins.volume_envelope, x + 96, x[192], x[194], x[195], x[196], x[200]);
        ReadEnvelope(ins.panning_envelope, x + 144, x[193], x[197], x[198], x[199], x[201]);
        ins.fadeout = GetLe16(x + 206);
    }

    // The sample headers and the place of their data, which follow the headers in sample order.
    void ReadSampleHeaders(C_file& file, uint32_t first_sample, uint32_t n) {
        using S = C_module_sample;
        uint64_t offset = 0;
        for (uint32_t k = 0; k < n; ++k) {
            uint8_t h[SAMPLE_HEADER];
            ReadBytes(file, h, SAMPLE_HEADER);
            C_smart_ptr<S>& sp = samples_[first_sample + k];
            sp.Attach(new S);
            S& s = *sp;
            uint32_t bytes = GetLe32(h);
            uint32_t start = GetLe32(h + 4);
            // Added in 64 bits so that a huge loop length cannot wrap round; the end is then
            // capped at the sample's size.
            uint64_t end = uint64_t(start) + GetLe32(h + 8);
            if (end >= bytes)
                end = bytes;
            bool wide = (h[14] & 0x10) != 0;
            s.name = ModuleName(h + 18, 22, true, 21);
            // The file counts bytes and the model sample values. A 16-bit sample of 1000 bytes
            // with a loop from 200 to 600 gets length 500 and loop 100 to 300.
            s.length = wide ? bytes / 2 : bytes;
            s.volume = h[12];
            // This holds the signed fine tuning moved up to 0..255, so no detune is 128.
            // FLAG_NO_C_SPEED, set in Load, marks the module accordingly.
            s.c_speed = uint16_t(int8_t(h[13]) + 128);
            // Of the two loop bits, 2 means ping-pong, while 1 and 3 both give a forward loop.
            s.flags = S::FLAG_OWN_PANNING | S::FLAG_SIGNED | S::FLAG_DELTA | (wide ? S::FLAG_16BIT : 0) |
                      ((h[14] & 3) == 2 ? S::FLAG_PING_PONG : 0);
            s.SetLoop(wide ? start / 2 : start, uint32_t(wide ? end / 2 : end), (h[14] & 3) != 0);
            s.relative_note = int8_t(h[16]);
            s.panning = h[15];
            s.file_offset = uint32_t(offset);
            offset += bytes;
        }
        // The data begin after the last of the n headers, so the offsets gathered above are
        // relative until this position is added.
        uint64_t data = file.GetCurrPos();
        for (uint32_t k = 0; k < n; ++k) {
            S& s = *samples_[first_sample + k];
            uint64_t at = s.file_offset + data;
            // Data past the end of the file are capped to nothing by the sample-data pass.
            s.file_offset = uint32_t(at < file.GetSize() ? at : file.GetSize());
        }
        // Steps over the data of all n samples to the next instrument.
        SkipBytes(file, offset);
    }

    C_smart_ptr<C_module_sample> samples_[MODULE_MAX_SAMPLES];
};

} // namespace

// The caller owns the loader; LoadModule deletes it after use.
C_module_loader* CreateXmLoader() {
    return new C_xm_loader;
}
