// C_module: the in-memory tracker module that every loader fills, its packed pattern rows, the
// sample-data pass and the module information object.
#pragma once

#include <cstdint>

#include "audio/player/track_info.h"
#include "base/core/buffer.h"
#include "base/core/str.h"
#include "base/core/unknown.h"
#include "base/core/vector.h"
#include "base/file/file.h"

constexpr uint32_t MODULE_MAX_CHANNELS = 64;
constexpr uint32_t MODULE_MAX_ORDERS = 255;
constexpr int MODULE_NOTES = 120;
// The Amiga periods of the MOD notes from MODULE_MOD_FIRST_NOTE on: the MOD loader turns a cell's
// period into the note whose period is the first at or below it, and MOD notes play at these.
constexpr int MODULE_MOD_FIRST_NOTE = 24;
constexpr int MODULE_MOD_NOTE_COUNT = 60;
extern const uint16_t MODULE_MOD_PERIODS[MODULE_MOD_NOTE_COUNT];
// Note value of a key off.
constexpr uint8_t MODULE_KEY_OFF = 96;
// A sample-of-note entry that names no sample (the channel keeps its sample).
constexpr uint8_t MODULE_NO_SAMPLE = 255;
// IT envelopes have up to 25 nodes; XM's 12 points fit as well.
constexpr int MODULE_ENVELOPE_POINTS = 25;
// Order entries are bytes, so no order can name a pattern past these.
constexpr uint32_t MODULE_MAX_PATTERNS = 256;
// Instrument numbers in the packed rows are bytes, and so are the sample-of-note entries.
constexpr uint32_t MODULE_MAX_INSTRUMENTS = 255;
constexpr uint32_t MODULE_MAX_SAMPLES = 256;

// The internal codes of the packed rows. A pattern break (MODULE_CODE_PATTERN_BREAK) carries the
// plain row number in every format: the loaders turn the decimal digits of MOD, XM and S3M (and IT
// with old effects) into it, and the engine reads it as it stands.
enum E_module_code : uint8_t {
    MODULE_CODE_END = 0,
    MODULE_CODE_NOTE = 1,
    MODULE_CODE_INSTRUMENT = 2,
    MODULE_CODE_ARPEGGIO = 3, // classic effects 0..15 are codes 3..18
    MODULE_CODE_PORTAMENTO_UP = 4,
    MODULE_CODE_PORTAMENTO_DOWN = 5,
    MODULE_CODE_TONE_PORTAMENTO = 6,
    MODULE_CODE_VIBRATO = 7,
    MODULE_CODE_TONE_PORTAMENTO_VOLUME_SLIDE = 8,
    MODULE_CODE_VIBRATO_VOLUME_SLIDE = 9,
    MODULE_CODE_TREMOLO = 10,
    MODULE_CODE_SET_PANNING = 11,
    MODULE_CODE_SAMPLE_OFFSET = 12,
    MODULE_CODE_VOLUME_SLIDE = 13,
    MODULE_CODE_POSITION_JUMP = 14,
    MODULE_CODE_SET_VOLUME = 15,
    MODULE_CODE_PATTERN_BREAK = 16,
    MODULE_CODE_EXTENDED = 17,
    MODULE_CODE_SPEED_OR_TEMPO = 18,
    MODULE_CODE_SET_SPEED = 19,
    MODULE_CODE_FINE_VOLUME_SLIDE = 20,
    MODULE_CODE_FINE_PORTAMENTO_DOWN = 21,
    MODULE_CODE_FINE_PORTAMENTO_UP = 22,
    MODULE_CODE_TREMOR = 23,
    MODULE_CODE_RETRIGGER = 24,
    MODULE_CODE_TREMOLO_S3M = 25,
    MODULE_CODE_SET_TEMPO = 26,
    MODULE_CODE_FINE_VIBRATO_OLD = 27,
    MODULE_CODE_VOLUME_COLUMN = 30, // two parameter bytes: type, value
    MODULE_CODE_VOLUME_SLIDE_XM = 32,
    MODULE_CODE_SET_GLOBAL_VOLUME = 37,
    MODULE_CODE_GLOBAL_VOLUME_SLIDE = 38,
    MODULE_CODE_PANNING_SLIDE = 40,
    MODULE_CODE_TONE_PORTAMENTO_IT = 43,
    MODULE_CODE_VIBRATO_IT = 44,
    MODULE_CODE_TREMOR_IT = 45,
    MODULE_CODE_CHANNEL_VOLUME = 46,
    MODULE_CODE_CHANNEL_VOLUME_SLIDE = 47,
    MODULE_CODE_PANNING_SLIDE_IT = 48,
    MODULE_CODE_FINE_VIBRATO_IT = 49,
    MODULE_CODE_GLOBAL_VOLUME_SLIDE_IT = 50,
    MODULE_CODE_PANBRELLO = 51,
    MODULE_CODE_SPECIAL = 52,
};

// Types of the volume column (MODULE_CODE_VOLUME_COLUMN).
enum E_module_volume_column : uint8_t {
    MODULE_VOLUME_SET = 1,
    MODULE_VOLUME_PANNING = 2,
    MODULE_VOLUME_SLIDE = 3,           // as MODULE_CODE_FINE_VOLUME_SLIDE
    MODULE_VOLUME_PORTAMENTO_DOWN = 4, // as MODULE_CODE_FINE_PORTAMENTO_DOWN
    MODULE_VOLUME_PORTAMENTO_UP = 5,   // as MODULE_CODE_FINE_PORTAMENTO_UP
    MODULE_VOLUME_TONE_PORTAMENTO = 6,
    MODULE_VOLUME_VIBRATO = 7,
};

// The file format a module came from, for the few rules that differ between them.
enum E_module_format : uint8_t {
    MODULE_FORMAT_MOD = 0,
    MODULE_FORMAT_S3M = 1,
    MODULE_FORMAT_XM = 2,
    MODULE_FORMAT_IT = 3,
};

struct C_module_order {
    uint8_t pattern = 0;
    // The order follows an end-of-song marker of the file: playback goes on into it from the
    // initial speed and tempo, as a song of its own.
    uint8_t restart = 0;
    // Filled by the song-timing pass, not by the loaders.
    uint8_t speed = 0;
    uint8_t tempo = 0;
    uint64_t start_frame = 0; // output frames from the start of the song at the timing's rate
};

struct C_module_envelope {
    static constexpr uint8_t ON = 1;
    static constexpr uint8_t SUSTAIN = 2;
    static constexpr uint8_t LOOP = 4;
    struct C_point {
        int16_t tick;
        int16_t value;
    };

    uint8_t flags = 0;
    uint8_t point_count = 0;
    uint8_t sustain_point = 0;
    uint8_t loop_start = 0;
    uint8_t loop_end = 0;
    // IT only; playback does not use them.
    uint8_t sustain_loop_start = 0;
    uint8_t sustain_loop_end = 0;
    C_point points[MODULE_ENVELOPE_POINTS] = {};

    // Keeps every index below the point count and the loop start at or before its end; an
    // envelope without points is off.
    void Bound();
};

struct C_module_instrument {
    C_module_instrument();

    uint8_t sample_of_note[MODULE_NOTES]; // 0-based; at or above the sample count: none
    uint8_t note_of_note[MODULE_NOTES];   // 0..119
    C_module_envelope volume_envelope;    // values 0..256
    C_module_envelope panning_envelope;   // values 0..256, 128 = centre
    uint16_t fadeout = 0;                 // taken from the fade level (0..32768) every tick after key off
    // IT data that playback does not read.
    C_module_envelope pitch_envelope;
    uint8_t new_note_action = 0;
    uint8_t global_volume = 128; // 0..128, 128 = unity
};

class C_module_sample : public core::C_unknown {
public:
    static constexpr uint32_t FLAG_16BIT = 0x01;
    static constexpr uint32_t FLAG_SIGNED = 0x02;
    static constexpr uint32_t FLAG_DELTA = 0x04;
    static constexpr uint32_t FLAG_IT_COMPRESSED = 0x08;
    static constexpr uint32_t FLAG_IT215 = 0x10; // compressed with the second sum
    static constexpr uint32_t FLAG_LOOP = 0x20;
    static constexpr uint32_t FLAG_OWN_PANNING = 0x40;
    static constexpr uint32_t FLAG_PING_PONG = 0x80; // the loop plays forward and back

    // Sets the loop points: the end is lowered to the length first, and the loop flag is kept only
    // when on is set and the start lies below the end.
    void SetLoop(uint32_t start, uint32_t end, bool on);

    C_buffer<int8_t> data; // length values once the data are read; empty before
    uint32_t length = 0;   // in samples
    uint32_t loop_start = 0;
    uint32_t loop_end = 0; // exclusive
    uint32_t flags = 0;
    uint32_t file_offset = 0; // 0: the data follow at the current file position
    uint16_t c_speed = 0;     // C-speed mode: the rate of note 48; other modes: a finetune
    int8_t relative_note = 0;
    uint8_t volume = 0;         // 0..64
    uint8_t global_volume = 64; // 0..64, 64 = unity
    uint8_t panning = 32;
    Cstr_w name;
};

class C_module {
public:
    // Periods not from the C-speed (alone: the Amiga finetune table), and the linear table.
    static constexpr uint8_t FLAG_NO_C_SPEED = 1;
    static constexpr uint8_t FLAG_LINEAR = 2;

    C_module();
    ~C_module() { Free(); }
    C_module(const C_module&) = delete;
    C_module& operator=(const C_module&) = delete;

    // Everything empty: counts, speed and tempo 0, global volume 64, flags 0, orders zeroed, the
    // default panning left, right, right, left repeating.
    void Reset();
    // Frees rows, streams, instruments, samples and the title, then resets.
    void Free();
    // Sets the pattern and channel counts; every pattern gets 64 rows and empty streams.
    void AllocatePatterns(uint32_t patterns, uint32_t channels);
    // count default instruments.
    void AllocateInstruments(uint32_t count);
    // count new samples.
    void AllocateSamples(uint32_t count);

    C_buffer<uint8_t>& Stream(uint32_t pattern, uint32_t channel) {
        return streams[int(pattern * channel_count + channel)];
    }
    const C_buffer<uint8_t>& Stream(uint32_t pattern, uint32_t channel) const {
        return streams[int(pattern * channel_count + channel)];
    }
    C_module_sample& Sample(uint32_t i) { return *samples[int(i)]; }
    const C_module_sample& Sample(uint32_t i) const { return *samples[int(i)]; }

    uint32_t channel_count = 0;
    uint32_t order_count = 0;
    uint32_t pattern_count = 0;
    uint32_t instrument_count = 0;
    uint8_t initial_speed = 0;
    uint8_t initial_tempo = 0;
    // 0..64 in MOD and XM; S3M and IT run 0..128, and 128 is the same loudness as 64 elsewhere.
    uint8_t initial_global_volume = 64;
    C_module_order orders[MODULE_MAX_ORDERS];
    uint8_t default_panning[MODULE_MAX_CHANNELS]; // 0 left, 255 right
    uint8_t channel_volume[MODULE_MAX_CHANNELS];  // 0..64 (IT), 64 elsewhere
    uint8_t flags = 0;
    uint8_t format = MODULE_FORMAT_MOD;
    Cstr_w title;
    C_buffer<C_module_instrument> instruments;
    C_buffer<C_smart_ptr<C_module_sample>> samples;
    uint32_t sample_count = 0;
    C_buffer<uint16_t> rows;             // per pattern
    C_buffer<C_buffer<uint8_t>> streams; // pattern x channel count + channel
};

// Builds one packed stream. A row record is a header byte (bits 0-4 the record length with the
// header, bits 5-7 how many identical rows follow) and codes of one byte plus a parameter byte
// (MODULE_CODE_VOLUME_COLUMN has two); a header 0 ends the stream.
class C_packed_row_writer {
public:
    // Records are at most 31 bytes: codes that would not fit are dropped.
    static constexpr int MAX_RECORD = 31;

    C_packed_row_writer();

    // Notes above 119 are not written.
    void Note(uint32_t note);
    void Instrument(uint8_t instrument) { Append(MODULE_CODE_INSTRUMENT, instrument); }
    // A classic effect 0..15 as code effect + 3; nothing when both are 0.
    void Effect(uint8_t effect, uint8_t param);
    void Code(uint8_t code, uint8_t param) { Append(code, param); }
    // Nothing when both are 0.
    void VolumeColumn(uint8_t type, uint8_t value);
    // Ends the row: merged into the previous record when it is the same and the record has room.
    void EndRow();
    // The stream with its terminator.
    void Store(C_buffer<uint8_t>& out) const;

private:
    void Append(uint8_t code, uint8_t param);
    void AppendBytes(const uint8_t* bytes, int n);

    C_vector<uint8_t> bytes_;
    int current_ = 0;
    int previous_ = 0;
};

// The record that covers the row, or null when the stream ends first.
const uint8_t* FindPackedRow(const C_buffer<uint8_t>& stream, uint32_t row);

// One code of a row record; a parameter past the end of the record reads as 0.
struct C_packed_code {
    uint8_t code;
    uint8_t param;
    uint8_t param2; // MODULE_CODE_VOLUME_COLUMN only
};
constexpr int MAX_PACKED_CODES = 15;
// The codes of a record as FindPackedRow gives it, up to code 0 or the record's end.
int ReadPackedCodes(const uint8_t* record, C_packed_code out[MAX_PACKED_CODES]);

// Reads the sample data of a loaded module from the file, which must not have moved since
// LoadModule: samples with file offset 0 (all MOD samples) follow at the current position. Lengths
// are capped by what the file still holds from each sample's offset (bytes of 8-bit data, half of
// them for 16-bit, eight samples a byte for IT-compressed data); what a damaged compressed block
// leaves out is silence.
void ReadSampleData(C_module& module, C_file& file);

class C_module_info : public C_track_info {
public:
    uint32_t GetDuration() override { return duration; }
    bool GetTitle(Cstr_w& out) override;
    bool GetArtist(Cstr_w& out) override { return Nothing(out); }
    bool GetAlbum(Cstr_w& out) override { return Nothing(out); }
    bool GetYear(Cstr_w& out) override { return Nothing(out); }
    bool GetGenre(Cstr_w& out) override { return Nothing(out); }

    static void* operator new(size_t size) { return MemAlloc(size); }
    static void operator delete(void* p) { MemFree(p); }

    int title_flag = 0;
    Cstr_w title;
    uint32_t duration = 0; // ms

private:
    static bool Nothing(Cstr_w& out) {
        out.Clear();
        return false;
    }
};

// Title and length of a module file without its sample data; null when it cannot be loaded.
C_module_info* CreateModuleInfo(const Cstr_w& path);
