// The module playback engine: channel and voice state, one tick at a time (rows, effects,
// envelopes, periods and frequencies), and the song timing that positions and seeks rely on.
#pragma once

#include <cstdint>

#include "audio/module/module.h"

constexpr int32_t MODULE_PERIOD_MIN = 40;
constexpr int32_t MODULE_PERIOD_MAX = 8000;
// The fade level of a note that has not been released.
constexpr uint32_t MODULE_FADE_FULL = 32768;

// Where a channel stands in one of its instrument's envelopes.
struct C_module_envelope_cursor {
    uint8_t flags = 0;
    uint8_t point_count = 0;
    uint8_t sustain_point = 0;
    uint8_t loop_start = 0;
    uint8_t loop_end = 0;
    uint16_t tick = 0;
    uint16_t a = 0; // the points of the current segment
    uint16_t b = 0;
    const C_module_envelope::C_point* points = nullptr;

    // Copies the envelope's header and starts at its first segment.
    void Start(const C_module_envelope& envelope);
};

// The envelope's value for this tick (default_value while it is off), then the cursor moves on.
// The value is kept within 0..256.
int32_t EnvelopeStep(C_module_envelope_cursor& cursor, int32_t default_value, bool key_on);

// One tracker channel. Periods and volumes are kept in 32 bits, so no slide can wrap them.
struct C_module_channel {
    const C_module_instrument* instrument = nullptr;
    const C_module_sample* sample = nullptr;
    uint32_t fade = 0;
    C_module_envelope_cursor volume_envelope;
    C_module_envelope_cursor panning_envelope;
    uint8_t key_on = 0;
    uint8_t trigger = 0;
    uint32_t sample_offset = 0;
    int32_t panning = 0; // 0..255
    uint8_t panning_slide_memory = 0;
    int32_t output_volume = 0; // 0..64, after tremolo and tremor
    int32_t output_period = 0; // after vibrato, arpeggio and tone portamento
    int32_t relative_note = 0;
    uint8_t note = 0;
    uint8_t period_set = 0;
    uint8_t volume_set = 0;
    const uint8_t* row = nullptr;
    int32_t retrigger_counter = 0;
    uint32_t finetune = 0;
    int32_t volume = 0;         // 0..64
    int32_t channel_volume = 0; // 0..64
    uint8_t channel_volume_memory = 0;
    int32_t period = 0;
    int32_t target_period = 0;
    uint16_t portamento_memory = 0;
    uint16_t tone_speed = 0;
    uint8_t tremor_counter = 0;
    uint8_t tremor_memory = 0;
    uint8_t volume_slide_memory = 0;
    uint8_t retrigger_interval = 0;
    uint8_t retrigger_volume_change = 0;
    uint8_t volume_column_type = 0;
    uint8_t volume_column_value = 0;
    // Bits 0-1 vibrato waveform, bit 3 keep its position at new notes; bits 4-5 and 7 the same for
    // the tremolo.
    uint8_t waveforms = 0;
    int8_t vibrato_position = 0;
    uint8_t vibrato_speed = 0;
    uint8_t vibrato_depth = 0;
    int8_t tremolo_position = 0;
    uint8_t tremolo_speed = 0;
    uint8_t tremolo_depth = 0;
    uint16_t offset_memory = 0;
};

// Fraction bits of the mixer's positions and steps.
constexpr uint32_t MODULE_POSITION_SHIFT = 16;

// What the mixer plays for one channel. Positions and steps are fixed point with 16 fraction bits;
// the position has 64 bits so that samples of any length play.
struct C_module_voice {
    const C_module_sample* sample = nullptr; // null: silent
    uint32_t step = 0;
    uint8_t volume = 0;   // 0..255 (64 is full volume)
    uint8_t panning = 0;  // 0 left .. 255 right
    uint8_t backward = 0; // in a ping-pong loop, on the way back
    uint64_t position = 0;
};

// The period of a note (0..119) in the module's tuning mode.
int32_t PeriodFor(const C_module& module, int note, uint32_t finetune);
// Hz of a period in linear mode; 0 out of range.
uint32_t LinearFrequency(int32_t period);
// The rate at which module information times songs.
constexpr uint32_t MODULE_TIMING_RATE = 44100;

// Output frames of one tick at a tempo: a tick is 2.5 / tempo seconds, rounded down to whole frames.
// Tempo 0 counts as 125; at least 1.
uint32_t TickFrames(uint32_t tempo, uint32_t rate);
// Whole ms of a count of frames.
uint32_t FramesToMs(uint64_t frames, uint32_t rate);

// Output frames of the pattern's rows (the first row_limit of them) at the given speed and tempo,
// which the pattern's speed and tempo codes change in place, tempo slides included. A jump or a
// break ends the pattern after its row; loops and delays are not counted.
uint64_t PatternFrames(const C_module& module, uint32_t pattern, uint32_t& speed, uint32_t& tempo,
                       uint32_t rate, uint32_t row_limit = 0xFFFFFFFF);
// Stores each order's speed, tempo and start frame, and answers the song length in frames.
uint64_t ComputeSongTiming(C_module& module, uint32_t rate);

// The engine state of one player. Set up for a module, it is advanced by AdvanceTick from the
// player's render loop.
class C_module_engine {
public:
    static constexpr uint32_t CHANNELS = MODULE_MAX_CHANNELS;

    // No module: order -1. The module must stay unchanged while the engine uses it.
    void Detach();
    // The set-up after a load (the song timing must have run): order 0 from its start.
    void SetUp(const C_module* module, uint32_t output_rate);
    // Every channel and voice cleared, the load values back (global volume, pattern loop, delays,
    // channel pannings), and the order from its start at its stored speed and tempo.
    void Restart(uint32_t order);
    // One tick for all channels. Nothing happens once the song is over.
    void AdvanceTick();

    bool IsOver() const { return !module_ || order_ >= int32_t(module_->order_count); }
    // Output frames of one tick, at least 1.
    uint32_t TickFrames() const { return ::TickFrames(tempo_, output_rate_); }
    int32_t GetOrder() const { return order_; }
    // Row within the pattern (never negative).
    uint32_t GetRow() const { return row_ < 0 ? 0 : uint32_t(row_); }
    uint32_t GetTick() const { return tick_; }
    uint32_t GetSpeed() const { return speed_; }
    uint32_t GetTempo() const { return tempo_; }
    uint32_t GetGlobalVolume() const { return global_volume_; }
    const C_module* GetModule() const { return module_; }

    C_module_channel channels[CHANNELS];
    C_module_voice voices[CHANNELS];

private:
    void RowTrigger(uint32_t c);
    void TickEffects(uint32_t c);
    void Extended(C_module_channel& ch, uint32_t c, uint8_t p);
    void Retrigger(C_module_channel& ch, uint8_t p);
    void VolumeColumn(C_module_channel& ch, uint8_t type, uint8_t value);
    void ToneStep(C_module_channel& ch);
    void VibratoStep(C_module_channel& ch);
    void TremoloStep(C_module_channel& ch);
    void VolumeSlide(C_module_channel& ch, uint8_t p);
    void FineVolumeSlide(int32_t& volume, uint8_t& memory, uint8_t p);
    void FinePortamento(C_module_channel& ch, uint8_t p, int32_t sign);
    void VoiceUpdate(uint32_t c);
    int32_t NotePeriod(const C_module_channel& ch, int note) const;
    bool DelayRunning() const { return delay_counter_ != 0; }

    const C_module* module_ = nullptr;
    uint32_t output_rate_ = 0;
    uint8_t default_panning_[CHANNELS] = {};
    int32_t loop_start_row_ = -1; // the row before the loop's first row
    uint32_t loop_count_ = 0;
    uint32_t tick_ = 0;
    uint32_t next_row_ = 0;
    uint32_t delay_pending_ = 0;
    uint32_t delay_counter_ = 0;
    uint32_t current_pattern_rows_ = 0;
    uint32_t advance_ = 0;    // 0 nothing, 2 start the current order at the next row, 3 next order
    int32_t jump_order_ = -1; // the order a position jump names for the next row change
    int32_t row_ = 0;
    int32_t order_ = -1;
    uint32_t speed_ = 6;
    uint32_t tempo_ = 125;
    uint8_t tempo_slide_memory_ = 0;
    uint32_t global_volume_ = 64;
    uint8_t global_slide_memory_ = 0;
};
