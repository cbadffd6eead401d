// The 31-sample and 15-sample MOD loaders and the cell conversion they share.
#include "audio/module/load_mod.h"

namespace {

struct C_signature {
    char id[5];
    uint8_t channels;
};
constexpr C_signature SIGNATURES[] = {
    {"M.K.", 4},  {"M!K!", 4},  {"FLT4", 4},  {"2CHN", 2},  {"4CHN", 4},  {"6CHN", 6},
    {"8CHN", 8},  {"10CH", 10}, {"12CH", 12}, {"14CH", 14}, {"16CH", 16}, {"18CH", 18},
    {"20CH", 20}, {"22CH", 22}, {"24CH", 24}, {"26CH", 26}, {"28CH", 28}, {"30CH", 30},
    {"32CH", 32}, {"CD81", 8},  {"OKTA", 8},  {"16CN", 16}, {"32CN", 32}, {"    ", 4},
};

constexpr uint16_t FINETUNE_C_SPEED[16] = {8363, 8413, 8463, 8529, 8581, 8651, 8723, 8757,
                                           7895, 7941, 7985, 8046, 8107, 8169, 8232, 8280};

constexpr uint32_t HEADER31 = 1084;
constexpr uint32_t HEADER15 = 600;
constexpr uint32_t SAMPLE_HEADER = 30;
constexpr uint32_t ORDER_TABLE = 128;

// The channels of a signature, or 0 for none.
uint32_t SignatureChannels(const uint8_t* id) {
    for (const C_signature& s : SIGNATURES)
        if (MemCompare(id, s.id, 4) == 0)
            return s.channels;
    return 0;
}

// Song lengths above the 128-entry order table would replay pattern 0 (or read past the table).
uint32_t SongLength(uint8_t byte) {
    return byte < ORDER_TABLE ? byte : ORDER_TABLE;
}

uint32_t PatternCount(const uint8_t* orders, uint32_t n) {
    uint32_t most = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (orders[i] > most)
            most = orders[i];
    return most + 1;
}

// Cell bytes b0..b3 into codes. Pattern breaks carry their row in two decimal digits. The 15-sample
// format's old effects: 1 is arpeggio, 2 a portamento both ways, 0 and 3 nothing.
void ConvertCell(C_packed_row_writer& w, const uint8_t* b, bool old_effects) {
    uint32_t period = (b[0] & 15u) << 8 | b[1];
    uint8_t sample = uint8_t((b[0] & 0x10) | b[2] >> 4);
    uint8_t effect = b[2] & 15;
    uint8_t p = b[3];
    if (sample)
        w.Instrument(uint8_t(sample - 1));
    if (period)
        for (int i = 0; i < MODULE_MOD_NOTE_COUNT; ++i)
            if (MODULE_MOD_PERIODS[i] <= period) {
                w.Note(uint32_t(MODULE_MOD_FIRST_NOTE + i));
                break;
            }
    if (effect == 13)
        p = uint8_t((p >> 4) * 10 + (p & 15));
    if (old_effects) {
        switch (effect) {
        case 0:
        case 3:
            return;
        case 1:
            w.Effect(0, p);
            return;
        case 2:
            if (p & 15)
                w.Effect(1, p & 15);
            if (p & 0xFC)
                w.Effect(2, uint8_t(p >> 2));
            return;
        }
    }
    w.Effect(effect, p);
}

// Converts the cells of one pattern (64 rows of channels cells) into its streams.
void ConvertPattern(C_module& m, uint32_t pattern, const uint8_t* cells, bool old_effects) {
    for (uint32_t c = 0; c < m.channel_count; ++c) {
        C_packed_row_writer w;
        for (uint32_t row = 0; row < 64; ++row) {
            ConvertCell(w, cells + (row * m.channel_count + c) * 4, old_effects);
            w.EndRow();
        }
        w.Store(m.Stream(pattern, c));
    }
}

// The parts of a header both formats share: title, samples, orders, patterns and the module
// settings. The samples' loop start is in words unless loop_in_bytes.
void FillModule(C_module& m, const uint8_t* header, uint32_t samples, uint32_t channels,
                const uint8_t* orders, uint8_t song_length, bool mod15, bool loop_in_bytes) {
    m.title = ModuleName(header, 20, false);
    m.format = MODULE_FORMAT_MOD;
    m.initial_speed = 6;
    m.initial_tempo = 125;
    m.order_count = SongLength(song_length);
    // The 31-sample format counts every entry of the table, played or not, so the sample data start
    // after the patterns that only later orders name.
    m.AllocatePatterns(PatternCount(orders, mod15 ? m.order_count : ORDER_TABLE), channels);
    for (uint32_t i = 0; i < (mod15 ? m.order_count : ORDER_TABLE); ++i)
        m.orders[i].pattern = orders[i];
    m.AllocateInstruments(samples);
    m.AllocateSamples(samples);
    for (uint32_t j = 0; j < samples; ++j) {
        const uint8_t* h = header + 20 + j * SAMPLE_HEADER;
        for (int k = 0; k < 96; ++k)
            m.instruments[int(j)].sample_of_note[k] = uint8_t(j);
        C_module_sample& s = m.Sample(j);
        s.name = mod15 ? ModuleName(h, 22, false) : ModuleName(h, 22, true, 21);
        s.length = GetBe16(h + 22) * 2u;
        s.c_speed = FINETUNE_C_SPEED[h[24] & 15];
        s.volume = h[25];
        s.flags = C_module_sample::FLAG_SIGNED;
        uint32_t start = GetBe16(h + 26) * (loop_in_bytes ? 1u : 2u);
        uint32_t loop = GetBe16(h + 28) * 2u;
        s.SetLoop(start, start + loop, loop > 2);
    }
}

class C_mod31_loader : public C_module_loader {
public:
    bool Detect(C_file& file) override {
        if (file.GetSize() <= HEADER31 - 1)
            return false;
        file.Seek(HEADER31 - 4);
        uint8_t id[4];
        return ReadBytes(file, id, 4) && SignatureChannels(id);
    }

    bool Load(C_module& m, C_file& file) override {
        ReadBytes(file, header_, HEADER31);
        uint32_t channels = SignatureChannels(header_ + 1080);
        if (!channels)
            return false;
        FillModule(m, header_, 31, channels, header_ + 952, header_[950], false, false);
        uint32_t size = 64 * channels * 4;
        C_buffer<uint8_t> cells{int(size)};
        for (uint32_t p = 0; p < m.pattern_count; ++p) {
            ReadBytes(file, cells.Data(), size);
            ConvertPattern(m, p, cells.Data(), false);
        }
        return true;
    }

private:
    uint8_t header_[HEADER31] = {};
};

class C_mod15_loader : public C_module_loader {
public:
    bool Detect(C_file& file) override {
        ReadBytes(file, header_, HEADER15);
        old_effects_ = false;
        if (header_[471] > 127)
            return false;
        for (uint32_t j = 0; j < 15; ++j) {
            const uint8_t* h = header_ + 20 + j * SAMPLE_HEADER;
            if (h[24] || h[25] > 64)
                return false;
            if (h[0] == 's') {
                if (MemCompare(h, "st-", 3) != 0)
                    old_effects_ = true;
            } else if (h[0] < '0' || h[0] > '9') {
                old_effects_ = true;
            }
            uint32_t length = GetBe16(h + 22);
            if (length > 4999)
                old_effects_ = false;
            if (length > 32768)
                return false;
            if (!old_effects_)
                return true;
            if (uint32_t(GetBe16(h + 26)) + GetBe16(h + 28) > length + 10) {
                old_effects_ = true;
                return true;
            }
        }
        // Effect bytes tell the old effects from the new; the end of the file ends the scan.
        old_effects_ = true;
        uint32_t cells = PatternCount(header_ + 472, SongLength(header_[470])) * 256;
        uint8_t cell[4];
        for (uint32_t i = 0; i < cells && ReadBytes(file, cell, 4); ++i) {
            uint8_t a = cell[2], b = cell[3];
            if (a >= 2 || (a == 1 && b < 3)) {
                old_effects_ = false;
                break;
            }
            if (a == 1 && b > 31)
                break;
        }
        return true;
    }

    bool Load(C_module& m, C_file& file) override {
        ReadBytes(file, header_, HEADER15);
        FillModule(m, header_, 15, 4, header_ + 472, header_[470], true, old_effects_);
        uint8_t cells[1024];
        for (uint32_t p = 0; p < m.pattern_count; ++p) {
            ReadBytes(file, cells, sizeof(cells));
            ConvertPattern(m, p, cells, old_effects_);
        }
        return true;
    }

private:
    uint8_t header_[HEADER15] = {};
    bool old_effects_ = false;
};

} // namespace

C_module_loader* CreateMod31Loader() {
    return new C_mod31_loader;
}
C_module_loader* CreateMod15Loader() {
    return new C_mod15_loader;
}
