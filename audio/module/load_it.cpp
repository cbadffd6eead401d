// The IT loader: header, compacted orders, samples, instruments in both formats with their
// envelopes, used channels and the masked pattern cells.
#include "audio/module/load_it.h"

#include <cmath>

#include "audio/module/load_s3m.h"
#include "base/core/int_helpers.h"

namespace {

// The 64 channel pannings start at byte 64 and the 64 channel volumes at byte 128, so the orders
// follow at byte 192.
constexpr uint32_t HEADER = 192;
// Counted without the 4 signature bytes, which Load skips by seeking to offset + 4; the same holds
// for the two instrument sizes. Field offsets in ReadSample and ReadInstrument are therefore 4
// less than from the start of the block.
constexpr uint32_t SAMPLE_HEADER = 76;
constexpr uint32_t NEW_INSTRUMENT = 546;
constexpr uint32_t OLD_INSTRUMENT = 550;
constexpr uint32_t CHANNELS = 64;
// The format allows 200 rows; later trackers write more, so only beyond this is a count damaged.
constexpr uint32_t MAX_ROWS = 1024;
constexpr uint32_t MAX_C5_SPEED = 0x7FFFF;
// A length up to this still fits 32 bits when doubled for 16-bit samples.
constexpr uint32_t MAX_LENGTH = 0x0FFFFFFF;
// Marks a field that a cell lacks and, in channel_map_, a file channel without entries.
constexpr uint8_t EMPTY = 255;
constexpr uint8_t NOTE_OFF = 253;
constexpr uint8_t NOTE_CUT = 254;
constexpr uint8_t LEAVE_PANNING = 255;

// Indexed by the volume byte less 193: byte 193 gives 0, byte 202 gives 255.
constexpr uint8_t VOLUME_PORTAMENTO[10] = {0, 1, 4, 8, 16, 32, 64, 96, 128, 255};

// Fields hold the file's own numbering until ConvertCell translates them.
struct C_cell {
    uint8_t note, instrument, volume, command, param;
};
constexpr C_cell EMPTY_CELL = {EMPTY, EMPTY, EMPTY, EMPTY, EMPTY};

// Per file channel: the last mask and the last value of each field, which later entries repeat.
struct C_mask_state {
    // An entry whose channel byte has bit 7 clear brings no mask and uses this one again. The
    // state lives with the caller because it carries over from one pattern to the next, so
    // patterns must be walked in file order.
    uint8_t mask[CHANNELS] = {};
    C_cell last[CHANNELS] = {};
};

// Walks rows rows of entries at the file position, calling cell(file channel, row, cell) for each
// entry read whole; the end of the file ends the pattern.
template <typename T_cell> void WalkPattern(C_file& file, uint32_t rows, C_mask_state& st, T_cell cell) {
    for (uint32_t row = 0; row < rows; ++row) {
        for (;;) {
            uint8_t c;
            if (!file.ReadByte(c))
                return;
            // A zero byte closes the row, so a row without entries takes one byte.
            if (!c)
                break;
            // The & 63 drops the mask flag and keeps every byte inside the 64-entry arrays: 0x01
            // and 0x81 both give channel 0, 0x80 gives 63.
            uint32_t ch = (c - 1u) & 63;
            if ((c & 128) && !file.ReadByte(st.mask[ch]))
                return;
            uint8_t m = st.mask[ch];
            C_cell& last = st.last[ch];
            C_cell out = EMPTY_CELL;
            bool whole = true;
            // The low four mask bits announce new bytes, stored in the order note, instrument,
            // volume, command with parameter. Once a read fails, whole stops the later ones, so
            // the cut entry is never handed on.
            if (m & 1)
                whole = file.ReadByte(last.note);
            if (whole && (m & 2))
                whole = file.ReadByte(last.instrument);
            if (whole && (m & 4))
                whole = file.ReadByte(last.volume);
            if (whole && (m & 8))
                whole = file.ReadByte(last.command) && file.ReadByte(last.param);
            if (!whole)
                return;
            // The high four bits repeat the remembered value without a byte in the file, and a
            // value just read is already in last, so one test serves both. Mask 0x21 reads a new
            // note and repeats the instrument. A file note of 255 becomes NOTE_OFF here, because
            // 255 in a cell means no note.
            if (m & 0x11)
                out.note = last.note == 255 ? NOTE_OFF : last.note;
            if (m & 0x22)
                out.instrument = last.instrument;
            if (m & 0x44)
                out.volume = last.volume;
            if (m & 0x88) {
                out.command = last.command;
                out.param = last.param;
            }
            // An entry with mask 0 also arrives here, as an empty cell, and so counts its channel
            // as used in the first pass of Load.
            cell(ch, row, out);
        }
    }
}

// Fine slides by 0 (65 and 75) take the slide memory: written as 0x0F and 0xF0 they would slide by
// 15 on every tick.
void WriteVolumeColumn(C_packed_row_writer& w, uint8_t v) {
    // Each branch relies on the earlier ones having taken the lower values. Fine slides keep a
    // nibble of 15: 67 gives 0x2F, 77 gives 0xF2. Plain slides leave the other nibble 0: 88 gives
    // 0x30, 98 gives 0x03. Panning 160 gives 128, while 192 needs its own branch because 64 * 4
    // does not fit a byte. 125 to 127 and everything above 212, EMPTY included, write nothing.
    if (v <= 64)
        w.VolumeColumn(MODULE_VOLUME_SET, v);
    else if (v == 65 || v == 75)
        w.VolumeColumn(MODULE_VOLUME_SLIDE, 0);
    else if (v <= 74)
        w.VolumeColumn(MODULE_VOLUME_SLIDE, uint8_t((v - 65) << 4 | 15));
    else if (v <= 84)
        w.VolumeColumn(MODULE_VOLUME_SLIDE, uint8_t(0xF0 | (v - 75)));
    else if (v <= 94)
        w.VolumeColumn(MODULE_VOLUME_SLIDE, uint8_t((v - 85) << 4));
    else if (v <= 104)
        w.VolumeColumn(MODULE_VOLUME_SLIDE, uint8_t(v - 95));
    else if (v <= 114)
        w.VolumeColumn(MODULE_VOLUME_PORTAMENTO_DOWN, uint8_t((v - 105) << 4));
    else if (v <= 124)
        w.VolumeColumn(MODULE_VOLUME_PORTAMENTO_UP, uint8_t(v - 115));
    else if (v >= 128 && v <= 191)
        w.VolumeColumn(MODULE_VOLUME_PANNING, uint8_t((v - 128) * 4));
    else if (v == 192)
        w.VolumeColumn(MODULE_VOLUME_PANNING, 255);
    else if (v >= 193 && v <= 202)
        w.VolumeColumn(MODULE_VOLUME_TONE_PORTAMENTO, VOLUME_PORTAMENTO[v - 193]);
    else if (v >= 203 && v <= 212)
        w.VolumeColumn(MODULE_VOLUME_VIBRATO, uint8_t(v - 203));
}

// Note fades (120..252) have no counterpart among the model's notes and write nothing.
void ConvertCell(C_packed_row_writer& w, const C_cell& c, const uint8_t order_map[256], bool old_effects) {
    // A note cut is written as an effect, not a note: 12 with parameter 0, in the MOD numbering,
    // sets the volume to 0.
    if (c.note == NOTE_OFF)
        w.Note(MODULE_KEY_OFF);
    else if (c.note == NOTE_CUT)
        w.Effect(12, 0);
    else if (c.note < MODULE_NOTES)
        w.Note(c.note);
    // Instruments count from 1 in the file and from 0 in the model; 0 and EMPTY fall outside the
    // range and write none.
    if (c.instrument >= 1 && c.instrument <= 99)
        w.Instrument(uint8_t(c.instrument - 1));
    WriteVolumeColumn(w, c.volume);
    // order_map must already be filled by CompactOrders, which is why Load compacts the orders
    // before it converts patterns.
    WriteLetterCommand(w, c.command, c.param, order_map, !old_effects, false);
    w.EndRow();
}

// Only the low three bits count: 5 gives ON and SUSTAIN.
uint8_t EnvelopeFlags(uint8_t f) {
    return uint8_t(((f & 1) ? C_module_envelope::ON : 0) | ((f & 2) ? C_module_envelope::LOOP : 0) |
                   ((f & 4) ? C_module_envelope::SUSTAIN : 0));
}

// Without the cap a tick such as 40000 would turn negative in the signed field.
int16_t Tick(uint32_t t) {
    return int16_t(t < 0x7FFF ? t : 0x7FFF);
}

enum E_envelope_kind { VOLUME_ENVELOPE, PANNING_ENVELOPE, PITCH_ENVELOPE };

// A new-format envelope: flags, node count, loop, sustain loop, 25 nodes of {value, tick}.
void ReadNewEnvelope(C_module_envelope& e, const uint8_t* p, E_envelope_kind kind) {
    e.flags = EnvelopeFlags(p[0]);
    e.point_count = p[1];
    e.loop_start = p[2];
    e.loop_end = p[3];
    // The file stores one sustain start, which serves both as the sustain point and as the start
    // of the sustain loop.
    e.sustain_point = e.sustain_loop_start = p[4];
    e.sustain_loop_end = p[5];
    for (int k = 0; k < MODULE_ENVELOPE_POINTS; ++k) {
        const uint8_t* node = p + 6 + 3 * k;
        // Volume 0..64 becomes 0..256. Panning is signed around 0 and becomes 0..256 with the
        // centre at 128: byte 0xF0 is -16 and gives 64. Pitch is only shifted, so that 32 means no
        // change.
        int v = kind == VOLUME_ENVELOPE    ? Clamp(node[0], 0, 64) * 4
                : kind == PANNING_ENVELOPE ? (Clamp(int8_t(node[0]), -32, 32) + 32) * 4
                                           : int8_t(node[0]) + 32;
        e.points[k] = {Tick(GetLe16(node + 1)), int16_t(v)};
    }
}

// Load fills the members from the header first, since the sample, instrument and pattern steps
// read them. Samples must come before instruments, because ReadSample sets the relative notes that
// the note tables add in.
class C_it_loader : public C_module_loader {
public:
    // Neither Detect nor Load seeks to the start, so both need the file positioned there when they
    // are called.
    bool Detect(C_file& file) override {
        uint8_t id[4];
        return file.GetSize() >= 4 && ReadBytes(file, id, 4) && MemCompare(id, "IMPM", 4) == 0;
    }

    bool Load(C_module& m, C_file& file) override {
        uint8_t h[HEADER];
        ReadBytes(file, h, HEADER);
        uint32_t file_orders = GetLe16(h + 32);
        uint32_t file_instruments = GetLe16(h + 34);
        uint32_t file_samples = GetLe16(h + 36);
        uint32_t file_patterns = GetLe16(h + 38);
        version_ = GetLe16(h + 40);
        uint32_t flags = GetLe16(h + 44);
        // The orders are read into a fixed array of this size, so a larger count has to be refused
        // before that read.
        if (file_orders > MODULE_MAX_ORDERS)
            return false;
        m.title = ModuleName(h + 4, 26, false);
        m.format = MODULE_FORMAT_IT;
        m.initial_global_volume = h[48];
        m.initial_speed = h[50];
        m.initial_tempo = h[51];
        linear_ = (flags & 8) != 0;
        if (linear_)
            m.flags = C_module::FLAG_NO_C_SPEED | C_module::FLAG_LINEAR;
        // The flag counts only from version 0x106 on; in older files it is ignored.
        old_effects_ = version_ >= 0x106 && (flags & 16);
        for (uint32_t ch = 0; ch < CHANNELS; ++ch) {
            uint8_t v = h[64 + ch];
            pan_[ch] = v < 64 ? uint8_t(v * 4) : v == 64 ? 255 : v == 100 ? 128 : LEAVE_PANNING;
            volume_[ch] = h[128 + ch] < 64 ? h[128 + ch] : 64;
        }

        uint8_t orders[MODULE_MAX_ORDERS];
        ReadBytes(file, orders, file_orders);
        // The offset table locates everything else: without it nothing can be read.
        C_buffer<uint8_t> offsets{int(4 * (file_instruments + file_samples + file_patterns))};
        if (!ReadBytes(file, offsets.Data(), uint32_t(offsets.Count())))
            return false;
        // Three tables of 4-byte offsets lie back to back. Their starts use the counts from the
        // file, not the capped ones, as a cap would shift the later tables.
        const uint8_t* instrument_at = offsets.Data();
        const uint8_t* sample_at = instrument_at + 4 * file_instruments;
        const uint8_t* pattern_at = sample_at + 4 * file_samples;
        uint32_t patterns =
            file_patterns < LETTER_FORMAT_MAX_PATTERNS ? file_patterns : LETTER_FORMAT_MAX_PATTERNS;
        auto pattern_start = [&](uint32_t p) { return GetLe32(pattern_at + 4 * p); };
        // An order is kept only if its pattern is below the cap and has a non-zero offset.
        if (!CompactOrders(m, orders, file_orders, order_map_,
                           [&](uint8_t p) { return p < patterns && pattern_start(p); }))
            return false;

        uint32_t samples = file_samples < MODULE_MAX_SAMPLES - 1 ? file_samples : MODULE_MAX_SAMPLES - 1;
        m.AllocateSamples(samples);
        for (uint32_t j = 0; j < samples; ++j) {
            file.Seek(GetLe32(sample_at + 4 * j) + 4);
            if (!ReadSample(m.Sample(j), file, j))
                return false;
        }
        if (flags & 4) {
            uint32_t n =
                file_instruments < MODULE_MAX_INSTRUMENTS ? file_instruments : MODULE_MAX_INSTRUMENTS;
            m.AllocateInstruments(n);
            for (uint32_t i = 0; i < n; ++i) {
                file.Seek(GetLe32(instrument_at + 4 * i) + 4);
                ReadInstrument(m.instruments[int(i)], file, samples);
            }
        } else {
            // Without instruments each sample gets one of its own with the same number, so the
            // instrument numbers in the cells work in both modes.
            m.AllocateInstruments(samples);
            for (uint32_t j = 0; j < samples; ++j) {
                C_module_instrument& ins = m.instruments[int(j)];
                for (int k = 0; k < MODULE_NOTES; ++k) {
                    ins.sample_of_note[k] = uint8_t(j);
                    // With a relative note of 12, note 48 plays as 60 and note 90 stops at 95.
                    ins.note_of_note[k] = uint8_t(Clamp(k + relative_note_[j], 0, 95));
                }
            }
        }

        // Module channels are the file channels that occur, in file order.
        bool used[CHANNELS] = {};
        // This first pass only finds the channels in use, because AllocatePatterns needs their
        // count before any cell can be stored.
        C_mask_state scan;
        for (uint32_t p = 0; p < patterns; ++p)
            if (pattern_start(p))
                WalkPattern(file, Rows(file, pattern_start(p)), scan,
                            [&](uint32_t ch, uint32_t, const C_cell&) { used[ch] = true; });
        uint32_t channels = 0;
        for (uint32_t ch = 0; ch < CHANNELS; ++ch) {
            channel_map_[ch] = EMPTY;
            if (!used[ch])
                continue;
            if (pan_[ch] != LEAVE_PANNING)
                m.default_panning[channels] = pan_[ch];
            m.channel_volume[channels] = volume_[ch];
            // If only file channels 0, 5 and 9 occur, they become module channels 0, 1 and 2.
            channel_map_[ch] = uint8_t(channels++);
        }
        // A song of empty patterns keeps one silent channel, so that it still loads with its timing.
        if (!channels)
            channels = 1;

        m.AllocatePatterns(patterns, channels);
        // The second pass starts from a blank state like the first, so repeated masks and values
        // resolve the same way in both.
        C_mask_state unpack;
        for (uint32_t p = 0; p < patterns; ++p) {
            // A pattern at offset 0 is empty: no kept order plays it, and its streams stay empty.
            if (!pattern_start(p))
                continue;
            uint32_t rows = Rows(file, pattern_start(p));
            m.rows[int(p)] = uint16_t(rows);
            // The file runs row by row but the streams are per channel, so the pattern is spread
            // into a grid first. Cells without an entry stay empty, and of two entries for the
            // same row and channel the later wins.
            C_buffer<C_cell> cells;
            cells.Resize(int(rows * channels), EMPTY_CELL);
            WalkPattern(file, rows, unpack, [&](uint32_t ch, uint32_t row, const C_cell& c) {
                if (channel_map_[ch] != EMPTY)
                    cells[int(row * channels + channel_map_[ch])] = c;
            });
            for (uint32_t c = 0; c < channels; ++c) {
                C_packed_row_writer w;
                for (uint32_t row = 0; row < rows; ++row)
                    ConvertCell(w, cells[int(row * channels + c)], order_map_, old_effects_);
                w.Store(m.Stream(p, c));
            }
        }
        return true;
    }

private:
    // Moves to a pattern's entries and answers its row count.
    static uint32_t Rows(C_file& file, uint32_t start) {
        // The 8-byte pattern header holds the row count at byte 2. Reading it leaves the file at
        // the first entry, where WalkPattern has to begin.
        file.Seek(start);
        uint8_t ph[8];
        ReadBytes(file, ph, 8);
        uint32_t rows = GetLe16(ph + 2);
        return rows < MAX_ROWS ? rows : MAX_ROWS;
    }

    bool ReadSample(C_module_sample& s, C_file& file, uint32_t j) {
        using S = C_module_sample;
        uint8_t h[SAMPLE_HEADER];
        ReadBytes(file, h, SAMPLE_HEADER);
        uint8_t sample_flags = h[14], convert = h[42], pan = h[43];
        uint32_t length = GetLe32(h + 44), loop_begin = GetLe32(h + 48), loop_end = GetLe32(h + 52);
        uint32_t c5 = GetLe32(h + 56), data = GetLe32(h + 68);
        // One sample out of range makes the whole load fail.
        if (c5 > MAX_C5_SPEED || length > MAX_LENGTH || loop_begin > MAX_LENGTH || loop_end > MAX_LENGTH)
            return false;
        s.name = ModuleName(h + 16, 26, true);
        s.length = length;
        // C5 speeds up to 0x7FFFF are accepted; halved they may still exceed the 16-bit field.
        s.c_speed = uint16_t(c5 / 2 < 0xFFFF ? c5 / 2 : 0xFFFF);
        // 64 becomes 255 because 256 does not fit; otherwise the cast drops the flag in bit 7, so
        // 0xA0 gives 128 just as 32 does.
        s.panning = (pan & 127) == 64 ? 255 : uint8_t(pan * 4);
        s.volume = h[15];
        s.global_volume = h[13] < 64 ? h[13] : 64;
        s.file_offset = data;
        s.flags = ((pan & 128) ? S::FLAG_OWN_PANNING : 0) | ((sample_flags & 2) ? S::FLAG_16BIT : 0) |
                  ((sample_flags & 8) ? S::FLAG_IT_COMPRESSED : 0) |
                  ((sample_flags & 64) ? S::FLAG_PING_PONG : 0);
        // The conversion byte is used only from version 0x200 on. Its bit 2 has two meanings: the
        // 2.15 form for compressed samples, delta coding for the others.
        if (version_ >= 0x200) {
            if (convert & 1)
                s.flags |= S::FLAG_SIGNED;
            if (convert & 4)
                s.flags |= (sample_flags & 8) ? S::FLAG_IT215 : S::FLAG_DELTA;
        }
        // Data that end past the file are not read. Compressed data are usually smaller than their
        // samples, so for them only the start is tested; the sample-data pass caps the rest.
        uint64_t stored = (sample_flags & 8) ? 1 : uint64_t(length) * ((sample_flags & 2) ? 2 : 1);
        // The sum is made in 64 bits, since a large offset could wrap in 32. The sample keeps its
        // place with length 0, so the numbers of later samples do not shift.
        if (length && uint64_t(data) + stored > file.GetSize())
            s.length = 0;
        // Cleared even when not linear, so the note tables can add it without a test. In linear
        // mode c_speed holds a finetune instead of a speed.
        relative_note_[j] = 0;
        if (linear_)
            s.c_speed = FindLinearFinetune(c5, relative_note_[j]);
        s.SetLoop(loop_begin, loop_end, (sample_flags & 16) != 0);
        return true;
    }

    void ReadInstrument(C_module_instrument& ins, C_file& file, uint32_t samples) {
        // Sized for the old format, the larger of the two.
        uint8_t b[OLD_INSTRUMENT];
        bool new_format = version_ >= 0x200;
        ReadBytes(file, b, new_format ? NEW_INSTRUMENT : OLD_INSTRUMENT);
        if (new_format) {
            // The steps differ by format, but both stop at 32768: a value of 1024 reaches it here,
            // 512 in the old format.
            ins.fadeout = uint16_t(Clamp(GetLe16(b + 16) * 32, 0, 32768));
            ins.new_note_action = b[13];
            ins.global_volume = b[20] < 128 ? b[20] : 128;
            ReadNewEnvelope(ins.volume_envelope, b + 300, VOLUME_ENVELOPE);
            ReadNewEnvelope(ins.panning_envelope, b + 382, PANNING_ENVELOPE);
            ReadNewEnvelope(ins.pitch_envelope, b + 464, PITCH_ENVELOPE);
        } else {
            ins.fadeout = uint16_t(Clamp(GetLe16(b + 20) * 64, 0, 32768));
            ins.new_note_action = b[22];
            C_module_envelope& e = ins.volume_envelope;
            e.flags = EnvelopeFlags(b[13]);
            e.loop_start = b[14];
            e.loop_end = b[15];
            e.sustain_point = e.sustain_loop_start = b[16];
            e.sustain_loop_end = b[17];
            int n = 0;
            // Old nodes are {tick, value} pairs, the reverse of the new order, and a tick of 255
            // ends them. Bytes 0, 64, 10, 32, 255 give points {0, 256} and {10, 128} and a count
            // of 2.
            for (; n < MODULE_ENVELOPE_POINTS && b[500 + 2 * n] != 255; ++n)
                e.points[n] = {Tick(b[500 + 2 * n]), int16_t(Clamp(b[501 + 2 * n], 0, 64) * 4)};
            e.point_count = uint8_t(n);
        }
        // Both formats keep the {note, sample} pairs at the same place. Sample numbers count from
        // 1, and 0 means the note has no sample.
        for (int k = 0; k < MODULE_NOTES; ++k) {
            uint8_t note = b[60 + 2 * k], sample = b[61 + 2 * k];
            ins.sample_of_note[k] = sample ? uint8_t(sample - 1) : MODULE_NO_SAMPLE;
            // A relative note is only taken from a sample that exists.
            int n = note;
            if (linear_ && sample && sample - 1u < samples)
                n += relative_note_[sample - 1];
            // The sum is kept in an int so that it can go below 0 before the clamp: note 10 with a
            // relative note of -20 gives 0.
            ins.note_of_note[k] = uint8_t(Clamp(n, 0, MODULE_NOTES - 1));
        }
    }

    uint32_t version_ = 0;
    bool linear_ = false;
    bool old_effects_ = false;
    uint8_t pan_[CHANNELS] = {};
    uint8_t volume_[CHANNELS] = {};
    uint8_t order_map_[256] = {};
    uint8_t channel_map_[CHANNELS] = {};
    // Indexed by sample number from 0; the distance in notes that linear mode adds to each played
    // note.
    int8_t relative_note_[MODULE_MAX_SAMPLES] = {};
};

// The frequencies of the linear periods of one octave: F[i] = 535232 x 2^(-i / 768).
struct C_linear_table {
    C_linear_table() {
        for (int i = 0; i < 768; ++i)
            f[i] = uint32_t(std::floor(535232.0 * std::exp2(-i / 768.0)));
    }
    // One octave is 768 periods, and each further octave halves the frequency: period 768 gives
    // 267616.
    uint32_t Hz(uint32_t q) const { return f[q % 768] >> (q / 768); }
    uint32_t f[768];
};

} // namespace

C_module_loader* CreateItLoader() {
    // Nothing here keeps the pointer, so releasing the loader falls to the caller.
    return new C_it_loader;
}

uint16_t FindLinearFinetune(uint32_t c5_speed, int8_t& relative_note) {
    // Built once, on the first call.
    static const C_linear_table table;
    uint32_t target = c5_speed / 2;
    // Note 121 is period 0, whose 535232 Hz exceed every accepted speed, so the walk ends there.
    uint32_t previous = 0, f = 0, n = 1;
    // A note is 64 periods, so f rises with n and the walk stops at the first note not below the
    // target, with previous holding the note beneath it. Speed 16726 has target 8363, which note
    // 49 at period 4608 meets exactly: finetune 0, relative note 1.
    for (; n <= 121; ++n) {
        f = table.Hz(7744 - 64 * n);
        if (f >= target)
            break;
        previous = f;
    }
    uint32_t note = n;
    uint16_t finetune = 0;
    // When the lower note is at least as near, the search starts there and raises the finetune
    // until the target is reached. Two finetune steps make one period. Speed 16926 has target
    // 8463, between 8363 and 8860: from note 49, finetune 28 lowers the period by 14 and gives
    // 8469, the first value not below it.
    if (f != target && f - target >= target - previous) {
        note = n - 1;
        uint32_t base = 7744 - 64 * note;
        finetune = 1;
        while (finetune < 128 && table.Hz(base - finetune / 2u) < target)
            ++finetune;
    }
    relative_note = int8_t(int(note) - 48);
    return finetune;
}
