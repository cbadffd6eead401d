// The S3M loader: header, compacted orders, sample headers, used channels and packed patterns.
#include "audio/module/load_s3m.h"

namespace {

constexpr uint32_t HEADER = 96;
constexpr uint32_t SAMPLE_HEADER = 80;
constexpr uint32_t CHANNELS = 32;
constexpr uint32_t ROWS = 64;
constexpr uint8_t EMPTY = 255;

struct C_cell {
    uint8_t note, instrument, volume, command, param;
};

// Walks the 64 rows of a pattern at the file position, calling cell(channel, row, entry, fields) for
// each entry read whole, where fields holds the entry's bits 0x20 (note and instrument), 0x40
// (volume) and 0x80 (command); the end of the file ends the pattern.
template <typename T_cell> void WalkPattern(C_file& file, T_cell cell) {
    for (uint32_t row = 0; row < ROWS; ++row) {
        for (;;) {
            uint8_t w;
            if (!file.ReadByte(w))
                return;
            if (!w)
                break;
            C_cell c = {EMPTY, 0, EMPTY, 0, 0};
            bool whole = true;
            if (w & 0x20)
                whole = file.ReadByte(c.note) && file.ReadByte(c.instrument);
            if (whole && (w & 0x40))
                whole = file.ReadByte(c.volume);
            if (whole && (w & 0x80))
                whole = file.ReadByte(c.command) && file.ReadByte(c.param);
            if (!whole)
                return;
            cell(w & 31u, row, c, uint8_t(w & 0xE0));
        }
    }
}

void ConvertCell(C_packed_row_writer& w, const C_cell& c, const uint8_t order_map[256]) {
    if (c.instrument >= 1 && c.instrument <= 254)
        w.Instrument(uint8_t(c.instrument - 1));
    if (c.note == 254)
        w.Effect(12, 0);
    else if (c.note != EMPTY)
        w.Note((c.note & 15u) + (c.note >> 4) * 12u);
    if (c.volume != EMPTY)
        w.Effect(12, c.volume);
    WriteLetterCommand(w, c.command, c.param, order_map, false, true);
    w.EndRow();
}

class C_s3m_loader : public C_module_loader {
public:
    bool Detect(C_file& file) override {
        if (file.GetSize() < 48)
            return false;
        file.Seek(44);
        uint8_t id[4];
        return ReadBytes(file, id, 4) && MemCompare(id, "SCRM", 4) == 0;
    }

    bool Load(C_module& m, C_file& file) override {
        uint8_t h[HEADER];
        ReadBytes(file, h, HEADER);
        uint32_t file_orders = GetLe16(h + 32);
        uint32_t instruments = GetLe16(h + 34);
        uint32_t file_patterns = GetLe16(h + 36);
        bool signed_data = GetLe16(h + 42) == 1;
        uint32_t patterns =
            file_patterns < LETTER_FORMAT_MAX_PATTERNS ? file_patterns : LETTER_FORMAT_MAX_PATTERNS;
        uint32_t samples = instruments < MODULE_MAX_INSTRUMENTS ? instruments : MODULE_MAX_INSTRUMENTS;
        m.title = ModuleName(h, 27, false);
        m.format = MODULE_FORMAT_S3M;
        m.initial_speed = h[49];
        m.initial_tempo = h[50];
        m.initial_global_volume = uint8_t(h[48] < 64 ? h[48] * 2 : 128);

        C_buffer<uint8_t> orders{int(file_orders)};
        ReadBytes(file, orders.Data(), file_orders);
        // Only the first 255 file orders fit the model.
        CompactOrders(m, orders.Data(), file_orders, order_map_, [&](uint8_t p) { return p < patterns; });

        C_buffer<uint8_t> pointers{int(2 * (instruments + file_patterns))};
        ReadBytes(file, pointers.Data(), uint32_t(pointers.Count()));
        uint8_t pan_table[CHANNELS] = {};
        bool has_pan_table = h[53] == 252 && ReadBytes(file, pan_table, CHANNELS);
        auto pattern_start = [&](uint32_t p) {
            return GetLe16(pointers.Data() + 2 * (instruments + p)) * 16u;
        };

        m.AllocateSamples(samples);
        m.AllocateInstruments(samples);
        for (uint32_t i = 0; i < samples; ++i) {
            file.Seek(GetLe16(pointers.Data() + 2 * i) * 16u);
            ReadSample(m.Sample(i), file, signed_data);
            for (uint8_t& s : m.instruments[int(i)].sample_of_note)
                s = uint8_t(i);
        }

        // Module channels are the file channels that are enabled and used, in file order.
        const uint8_t* settings = h + 64;
        bool used[CHANNELS] = {};
        for (uint32_t p = 0; p < patterns; ++p)
            if (pattern_start(p)) {
                file.Seek(pattern_start(p) + 2);
                WalkPattern(file, [&](uint32_t ch, uint32_t, const C_cell&, uint8_t) {
                    used[ch] |= settings[ch] < 16;
                });
            }
        uint32_t channels = 0;
        for (uint32_t ch = 0; ch < CHANNELS; ++ch) {
            channel_map_[ch] = EMPTY;
            if (!used[ch])
                continue;
            m.default_panning[channels] = settings[ch] < 8 ? 32 : 208;
            if (has_pan_table && (pan_table[ch] & 0x20))
                m.default_panning[channels] = uint8_t(pan_table[ch] << 4);
            channel_map_[ch] = uint8_t(channels++);
        }
        // A song of empty patterns keeps one silent channel, so that it still loads with its timing.
        if (!channels)
            channels = 1;

        m.AllocatePatterns(patterns, channels);
        for (uint32_t p = 0; p < patterns; ++p) {
            MemSet(cells_, EMPTY, sizeof(cells_));
            // A parapointer of 0 is an empty pattern.
            if (pattern_start(p)) {
                file.Seek(pattern_start(p) + 2);
                // A channel named twice in a row keeps the fields that the second entry leaves out.
                WalkPattern(file, [&](uint32_t ch, uint32_t row, const C_cell& c, uint8_t fields) {
                    if (channel_map_[ch] == EMPTY)
                        return;
                    C_cell& to = cells_[channel_map_[ch]][row];
                    if (fields & 0x20) {
                        to.note = c.note;
                        to.instrument = c.instrument;
                    }
                    if (fields & 0x40)
                        to.volume = c.volume;
                    if (fields & 0x80) {
                        to.command = c.command;
                        to.param = c.param;
                    }
                });
            }
            for (uint32_t c = 0; c < channels; ++c) {
                C_packed_row_writer w;
                for (uint32_t row = 0; row < ROWS; ++row)
                    ConvertCell(w, cells_[c][row], order_map_);
                w.Store(m.Stream(p, c));
            }
        }
        return true;
    }

private:
    static void ReadSample(C_module_sample& s, C_file& file, bool signed_data) {
        uint8_t h[SAMPLE_HEADER];
        ReadBytes(file, h, SAMPLE_HEADER);
        s.name = ModuleName(h + 48, 28, false);
        s.length = GetLe32(h + 16);
        s.c_speed = GetLe16(h + 32);
        s.volume = h[28];
        s.file_offset = (uint32_t(h[13]) << 16 | GetLe16(h + 14)) * 16u;
        s.flags = ((h[31] & 4) ? C_module_sample::FLAG_16BIT : 0) |
                  (signed_data ? C_module_sample::FLAG_SIGNED : 0);
        s.SetLoop(GetLe32(h + 20), GetLe32(h + 24), (h[31] & 1) != 0);
        if (MemCompare(h + 76, "SCRS", 4) != 0)
            s.length = 0;
    }

    uint8_t order_map_[256] = {};
    uint8_t channel_map_[CHANNELS] = {};
    C_cell cells_[CHANNELS][ROWS];
};

} // namespace

C_module_loader* CreateS3mLoader() {
    return new C_s3m_loader;
}

void WriteLetterCommand(C_packed_row_writer& w, uint8_t c, uint8_t p, const uint8_t order_map[256],
                        bool it_effects, bool s3m) {
    switch (c) {
    case 1: // A
        w.Code(MODULE_CODE_SET_SPEED, p);
        break;
    case 2: // B
        w.Effect(11, order_map[p]);
        break;
    case 3: // C: a plain row in IT, two decimal digits otherwise
        w.Effect(13, it_effects ? p : uint8_t((p >> 4) * 10 + (p & 15)));
        break;
    case 4: // D
        w.Code(MODULE_CODE_FINE_VOLUME_SLIDE, p);
        break;
    case 5: // E
        w.Code(MODULE_CODE_FINE_PORTAMENTO_DOWN, p);
        break;
    case 6: // F
        w.Code(MODULE_CODE_FINE_PORTAMENTO_UP, p);
        break;
    case 7: // G
        w.Code(MODULE_CODE_TONE_PORTAMENTO_IT, p);
        break;
    case 8: // H
        if (it_effects)
            w.Code(MODULE_CODE_VIBRATO_IT, p);
        else
            w.Effect(4, p);
        break;
    case 9: // I
        w.Code(it_effects ? MODULE_CODE_TREMOR_IT : MODULE_CODE_TREMOR, p);
        break;
    case 10: // J
        w.Effect(0, p);
        break;
    case 11: // K
        if (it_effects)
            w.Code(MODULE_CODE_VIBRATO_IT, 0);
        else
            w.Effect(4, 0);
        w.Code(MODULE_CODE_FINE_VOLUME_SLIDE, p);
        break;
    case 12: // L
        if (it_effects)
            w.Code(MODULE_CODE_TONE_PORTAMENTO_IT, 0);
        else
            w.Effect(3, 0);
        w.Code(MODULE_CODE_FINE_VOLUME_SLIDE, p);
        break;
    case 13: // M
        w.Code(MODULE_CODE_CHANNEL_VOLUME, p);
        break;
    case 14: // N
        w.Code(MODULE_CODE_CHANNEL_VOLUME_SLIDE, p);
        break;
    case 15: // O
        w.Effect(9, p);
        break;
    case 16: // P
        w.Code(MODULE_CODE_PANNING_SLIDE_IT, p);
        break;
    case 17: // Q: IT's Q with only a volume change keeps retriggering every tick
        w.Code(MODULE_CODE_RETRIGGER, it_effects && p && !(p & 15) ? 1 : p);
        break;
    case 18: // R
        w.Code(MODULE_CODE_TREMOLO_S3M, p);
        break;
    case 19: // S
        w.Code(MODULE_CODE_SPECIAL, p);
        break;
    case 20: // T: below 32 an IT tempo slide (S3M has none); T20 itself is tempo 32
        if (p >= 32 || !s3m)
            w.Code(MODULE_CODE_SET_TEMPO, p);
        break;
    case 21: // U
        w.Code(it_effects ? MODULE_CODE_FINE_VIBRATO_IT : MODULE_CODE_FINE_VIBRATO_OLD, p);
        break;
    case 22: // V: S3M's global volume runs 0..64 and is doubled like the initial one
        w.Code(MODULE_CODE_SET_GLOBAL_VOLUME, s3m ? uint8_t(p < 64 ? 2 * p : 128) : p);
        break;
    case 23: // W
        w.Code(MODULE_CODE_GLOBAL_VOLUME_SLIDE_IT, p);
        break;
    case 24: // X: panning 0..128 doubled, saturating (surround 0xA4 included)
        w.Effect(8, it_effects ? p : uint8_t(p < 128 ? 2 * p : 255));
        break;
    case 25: // Y
        w.Code(MODULE_CODE_PANBRELLO, p);
        break;
    }
}
