// The module playback engine: periods, frequencies, tick lengths and envelopes, then tick-by-tick
// channel state over the effect fixtures that make_modules.py writes, and the song timing.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "audio/module/engine.h"
#include "audio/module/module.h"
#include "module_fixtures.h"

namespace {

TEST(ModuleEngine, TickFrames) {
    // floor(44100 x 5 / (2 x tempo)): whole frames, not whole ms.
    struct {
        uint32_t tempo, frames;
    } cases[] = {{125, 882}, {135, 816}, {150, 735}, {255, 432}, {32, 3445}, {0, 882}, {1, 110250}};
    for (const auto& c : cases) {
        EXPECT_EQ(TickFrames(c.tempo, 44100), c.frames) << "tempo " << c.tempo;
        // A song without orders keeps its initial speed and tempo.
        C_module m;
        m.initial_speed = 6;
        m.initial_tempo = uint8_t(c.tempo);
        C_module_engine e;
        e.SetUp(&m, 44100);
        EXPECT_EQ(e.TickFrames(), c.frames) << "tempo " << c.tempo;
        EXPECT_TRUE(e.IsOver());
    }
}

TEST(ModuleEngine, PeriodForEachTuningMode) {
    struct {
        uint8_t flags;
        int note;
        uint32_t finetune;
        int32_t period;
    } cases[] = {
        {0, 48, 8363, 1712},  // C-speed: middle C at 8363 Hz
        {0, 60, 8363, 856},   // an octave up
        {0, 48, 16726, 856},  // twice the C-speed
        {0, 48, 0, 4242},     // no C-speed
        {0, 0, 1, 229079296}, // the lowest note at C-speed 1 stays in 32 bits
        {3, 48, 128, 4608},   // linear, finetune 0 (stored + 128)
        {3, 49, 128, 4544},   // linear: 64 per semitone
        {3, 48, 0, 4672},     // linear, finetune -128
        {1, 48, 128, 1712},   // Amiga table, finetune 0
        {1, 48, 144, 1700},   // Amiga table, one step up: (27200 >> 4)
        {1, 59, 255, 856},    // note B at the top finetune steps toward the continued entry 13696
        {1, 59, 0xFFFF, 856}, // a finetune past a byte stays on the table
        {0, -5, 8363, 27392}, // notes are kept within 0..119
        {0, 200, 8363, 28},
    };
    for (const auto& c : cases) {
        C_module m;
        m.flags = c.flags;
        EXPECT_EQ(PeriodFor(m, c.note, c.finetune), c.period)
            << "flags " << int(c.flags) << " note " << c.note << " finetune " << c.finetune;
    }
}

TEST(ModuleEngine, LinearFrequency) {
    struct {
        int32_t period;
        uint32_t hz;
    } cases[] = {{4608, 8363},
                 {4608 - 768, 16726},
                 {7680, 522},
                 {7681, 0},
                 {1537, 133684},
                 {1536, 133808}, // above octave 7 the frequency doubles on
                 {1536 - 768, 267616},
                 {7680 - 5376 - 188, 79276},
                 {7680 - 5376 - 703, 126184}};
    for (const auto& c : cases)
        EXPECT_EQ(LinearFrequency(c.period), c.hz) << "period " << c.period;
}

// A three-point envelope 0 -> 64 at tick 4 -> 32 at tick 8.
C_module_envelope Envelope(uint8_t flags, uint8_t sustain = 0, uint8_t loop_start = 0, uint8_t loop_end = 0) {
    C_module_envelope e;
    e.flags = flags;
    e.point_count = 3;
    e.points[0] = {0, 0};
    e.points[1] = {4, 64};
    e.points[2] = {8, 32};
    e.sustain_point = sustain;
    e.loop_start = loop_start;
    e.loop_end = loop_end;
    return e;
}

std::vector<int32_t> Steps(const C_module_envelope& e, int n, bool key_on, int32_t default_value = 256) {
    C_module_envelope_cursor cursor;
    cursor.Start(e);
    std::vector<int32_t> out;
    for (int i = 0; i < n; ++i)
        out.push_back(EnvelopeStep(cursor, default_value, key_on));
    return out;
}

TEST(ModuleEngine, EnvelopeStep) {
    using E = C_module_envelope;
    using V = std::vector<int32_t>;
    // Interpolates, then stays on the last point.
    EXPECT_EQ(Steps(Envelope(E::ON), 11, true), (V{0, 16, 32, 48, 64, 56, 48, 40, 32, 32, 32}));
    // Off: the default, whatever the points.
    EXPECT_EQ(Steps(Envelope(0), 3, true, 128), (V{128, 128, 128}));
    // Holds on the sustain point while the key is on, and walks past it once released.
    EXPECT_EQ(Steps(Envelope(E::ON | E::SUSTAIN, 1), 7, true), (V{0, 16, 32, 48, 64, 64, 64}));
    EXPECT_EQ(Steps(Envelope(E::ON | E::SUSTAIN, 1), 6, false), (V{0, 16, 32, 48, 64, 56}));
    // Loops over points 0..1.
    EXPECT_EQ(Steps(Envelope(E::ON | E::LOOP, 0, 0, 1), 10, true), (V{0, 16, 32, 48, 0, 16, 32, 48, 0, 16}));
    // A loop on the last point holds it.
    EXPECT_EQ(Steps(Envelope(E::ON | E::LOOP, 0, 2, 2), 11, true),
              (V{0, 16, 32, 48, 64, 56, 48, 40, 32, 32, 32}));
    // One point: its value throughout.
    C_module_envelope one = Envelope(E::ON);
    one.point_count = 1;
    one.points[0] = {0, 40};
    EXPECT_EQ(Steps(one, 3, true), (V{40, 40, 40}));
    // Values of a crafted file stay within 0..256.
    C_module_envelope wild = Envelope(E::ON);
    wild.points[1] = {1, 30000};
    EXPECT_EQ(Steps(wild, 2, true), (V{0, 256}));
}

// ---- the effect fixtures ----

// A loaded fixture with its song timing and an engine at 44100 Hz.
class C_song {
public:
    explicit C_song(const std::string& name) {
        ok = module_test::LoadFixture(module, name);
        length = ComputeSongTiming(module, 44100);
        engine.SetUp(&module, 44100);
    }
    // From the start of an order: f of the engine after each of n ticks.
    template <typename F> std::vector<int32_t> Trace(uint32_t order, int ticks, F f) {
        engine.Restart(order);
        std::vector<int32_t> out;
        for (int i = 0; i < ticks; ++i) {
            engine.AdvanceTick();
            out.push_back(int32_t(f(engine)));
        }
        return out;
    }
    void Run(int ticks) {
        for (int i = 0; i < ticks; ++i)
            engine.AdvanceTick();
    }
    // The (order, row) of each row started within n ticks from the start of an order.
    std::vector<std::pair<int32_t, uint32_t>> Rows(uint32_t order, int ticks) {
        engine.Restart(order);
        std::vector<std::pair<int32_t, uint32_t>> out;
        for (int i = 0; i < ticks && !engine.IsOver(); ++i) {
            engine.AdvanceTick();
            if (engine.GetTick() == 0 && !engine.IsOver())
                out.emplace_back(engine.GetOrder(), engine.GetRow());
        }
        return out;
    }

    C_module module;
    C_module_engine engine;
    uint64_t length = 0;
    bool ok = false;
};

using V = std::vector<int32_t>;
const C_module_channel& Ch(const C_module_engine& e, int c) {
    return e.channels[c];
}

TEST(ModuleEngineEffects, PerTickChannelState) {
    C_song song("fx_effects.mod");
    ASSERT_TRUE(song.ok);
    auto period = [](int c) { return [c](const C_module_engine& e) { return Ch(e, c).output_period; }; };
    auto volume = [](const C_module_engine& e) { return Ch(e, 0).volume; };
    auto output_volume = [](const C_module_engine& e) { return Ch(e, 0).output_volume; };
    struct {
        const char* what;
        uint32_t order;
        int ticks;
        std::function<int32_t(const C_module_engine&)> f;
        V expected;
    } cases[] = {
        {"arpeggio 037", 0, 6, period(0), {1712, 1440, 1140, 1712, 1440, 1140}},
        {"vibrato 1F from a new note", 1, 4, period(0), {1712, 1712, 1720, 1732}},
        {"volume slides A04, A40",
         2,
         18,
         volume,
         {32, 32, 32, 32, 32, 32, 32, 28, 24, 20, 16, 12, 12, 16, 20, 24, 28, 32}},
        {"tremolo 48", 3, 6, output_volume, {32, 32, 44, 54, 61, 63}},
        {"tone portamento 310",
         4,
         12,
         period(0),
         {1712, 1712, 1712, 1712, 1712, 1712, 1712, 1648, 1584, 1524, 1524, 1524}},
        {"portamento up stays at the top",
         5,
         12,
         period(0),
         {1712, 692, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40}},
        {"portamento down stays at the bottom",
         5,
         12,
         period(1),
         {1712, 2732, 3752, 4772, 5792, 6812, 6812, 7832, 8000, 8000, 8000, 8000}},
        {"note cut EC3", 6, 6, volume, {64, 64, 64, 0, 0, 0}},
        {"note delay ED2",
         6,
         6,
         [](const C_module_engine& e) { return e.voices[1].sample != nullptr; },
         {0, 0, 1, 1, 1, 1}},
        // Order 20 starts at the speed 3 that order 19 set.
        {"set panning 840, E8F, then a new note",
         20,
         9,
         [](const C_module_engine& e) { return Ch(e, 0).panning; },
         {0x40, 0x40, 0x40, 240, 240, 240, 240, 240, 240}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(song.Trace(c.order, c.ticks, c.f), c.expected) << c.what;
}

TEST(ModuleEngineEffects, SampleOffsetPastTheEndKeepsTheVoice) {
    C_song song("fx_effects.mod");
    ASSERT_TRUE(song.ok);
    C_module_engine& e = song.engine;
    e.Restart(7);
    song.Run(6);
    ASSERT_NE(e.voices[0].sample, nullptr);
    e.voices[0].position = 12345; // as far as the mixer got
    e.AdvanceTick();              // row 1: 9 with 4096 on a 2000-sample sample
    EXPECT_EQ(e.voices[0].position, 12345u);
    song.Run(6); // row 2: 9 with 1024
    EXPECT_EQ(e.voices[0].position, uint64_t(1024) << MODULE_POSITION_SHIFT);
}

TEST(ModuleEngineEffects, PatternDelayRepeatsTheRowWithoutRetriggering) {
    C_song song("fx_effects.mod");
    ASSERT_TRUE(song.ok);
    C_module_engine& e = song.engine;
    e.Restart(8);
    song.Run(7);
    ASSERT_EQ(e.GetRow(), 1u);
    e.voices[0].position = 12345;
    int ticks_on_row = 1;
    while (e.AdvanceTick(), e.GetRow() == 1)
        ++ticks_on_row;
    EXPECT_EQ(ticks_on_row, 18);
    EXPECT_EQ(e.voices[0].position, 12345u);
}

TEST(ModuleEngineEffects, LoopsJumpsAndBreaks) {
    using R = std::vector<std::pair<int32_t, uint32_t>>;
    C_song song("fx_effects.mod");
    ASSERT_TRUE(song.ok);
    // E60 on row 10, E62 on row 20: rows 10-20 play three times, then row 21.
    R loop;
    for (uint32_t r = 0; r <= 20; ++r)
        loop.emplace_back(9, r);
    for (int pass = 0; pass < 2; ++pass)
        for (uint32_t r = 10; r <= 20; ++r)
            loop.emplace_back(9, r);
    loop.emplace_back(9, 21);
    EXPECT_EQ(song.Rows(9, 6 * int(loop.size())), loop);
    // A loop end without a start goes back to the first row.
    EXPECT_EQ(song.Rows(10, 6 * 10),
              (R{{10, 0}, {10, 1}, {10, 2}, {10, 3}, {10, 0}, {10, 1}, {10, 2}, {10, 3}, {10, 4}, {10, 5}}));
    // A jump forward plays on at the named order.
    EXPECT_EQ(song.Rows(11, 6 * 4), (R{{11, 0}, {11, 1}, {11, 2}, {13, 0}}));
    // A break names the row of the next order; one past its end moves on after one row.
    EXPECT_EQ(song.Rows(14, 6 * 4), (R{{14, 0}, {14, 1}, {14, 2}, {15, 5}}));
    EXPECT_EQ(song.Rows(16, 6 * 3), (R{{16, 0}, {17, 64}, {18, 0}}));
    // A break on a delayed row (order 21 runs at speed 3) goes to its target once the row has been
    // repeated.
    EXPECT_EQ(song.Rows(21, 3 * 4), (R{{21, 0}, {21, 1}, {21, 1}, {22, 2}}));
    // A jump back and a jump past the last order end the song.
    for (uint32_t order : {12u, 13u}) {
        EXPECT_EQ(song.Rows(order, 6 * 4), (R{{int32_t(order), 0}})) << order;
        EXPECT_TRUE(song.engine.IsOver()) << order;
        EXPECT_EQ(song.engine.GetOrder(), int32_t(song.module.order_count)) << order;
    }
}

// A pattern loop whose end stands on the pattern's last row goes back into the pattern: the end of
// the pattern must not win over the loop.
TEST(ModuleEngineEffects, PatternLoopOnTheLastRow) {
    C_module m;
    m.initial_speed = 1;
    m.initial_tempo = 125;
    m.AllocatePatterns(1, 1);
    m.rows[0] = 4;
    m.order_count = 2;
    C_packed_row_writer w;
    for (uint8_t loop : {0, 0x60, 0, 0x61}) {
        if (loop)
            w.Effect(14, loop);
        w.EndRow();
    }
    w.Store(m.Stream(0, 0));
    ComputeSongTiming(m, 44100);
    C_module_engine e;
    e.SetUp(&m, 44100);
    // The rows each order plays, at one tick a row.
    V rows[2];
    for (int i = 0; i < 20 && !e.IsOver(); ++i) {
        e.AdvanceTick();
        if (!e.IsOver())
            rows[e.GetOrder()].push_back(int32_t(e.GetRow()));
    }
    for (const V& order : rows)
        EXPECT_EQ(order, (V{0, 1, 2, 3, 1, 2, 3}));
    EXPECT_TRUE(e.IsOver());
}

TEST(ModuleEngineEffects, SpeedAndTempo) {
    C_song song("fx_effects.mod");
    ASSERT_TRUE(song.ok);
    C_module_engine& e = song.engine;
    e.Restart(19);
    EXPECT_EQ(e.GetTempo(), 125u);
    song.Run(1);
    EXPECT_EQ(e.GetSpeed(), 3u);
    song.Run(3);
    EXPECT_EQ(e.GetTempo(), 32u);
    EXPECT_EQ(e.TickFrames(), 3445u);
    song.Run(3);
    EXPECT_EQ(e.GetTempo(), 255u);
    // The next order starts at the speed and tempo the song timing stored for it.
    e.Restart(20);
    EXPECT_EQ(e.GetSpeed(), 3u);
    EXPECT_EQ(e.GetTempo(), 255u);
}

TEST(ModuleEngineEffects, InstrumentsEnvelopesAndKeyOff) {
    C_song song("fx_instruments.xm");
    ASSERT_TRUE(song.ok);
    C_module_engine& e = song.engine;
    e.Restart(0);
    std::vector<int32_t> plain, enveloped, fade, panning;
    for (int i = 0; i < 30; ++i) {
        e.AdvanceTick();
        plain.push_back(e.voices[0].volume);
        enveloped.push_back(e.voices[1].volume);
        fade.push_back(int32_t(e.channels[1].fade));
        panning.push_back(e.voices[1].panning);
    }
    // Key off on row 4 (tick 24): without a volume envelope the channel is silent at once.
    EXPECT_EQ(plain[23], 64);
    EXPECT_EQ(plain[24], 0);
    // With one: 256 down to the sustain point's 128, held while the key is on, then released; the
    // fade runs down by the fadeout from the key off on.
    EXPECT_EQ(V(enveloped.begin(), enveloped.begin() + 6), (V{64, 56, 48, 40, 32, 32}));
    EXPECT_EQ(enveloped[23], 32);
    EXPECT_EQ(enveloped[24], 32);
    EXPECT_EQ(fade[23], 32768);
    for (int i = 24; i < 30; ++i)
        EXPECT_EQ(fade[i], 32768 - 1000 * (i - 23)) << "tick " << i;
    for (int i = 25; i < 30; ++i)
        EXPECT_LE(enveloped[i], enveloped[i - 1]) << "tick " << i;
    EXPECT_LT(enveloped[29], 20);
    // A panning envelope at full right with the sample panned right stays right.
    EXPECT_EQ(panning, V(30, 255));
}

TEST(ModuleEngineEffects, RetriggerTremorGlobalVolumeAndPanningSlide) {
    C_song song("fx_instruments.xm");
    ASSERT_TRUE(song.ok);
    // Doubling the volume on every retrigger keeps 64 (a byte would wrap it to silence).
    EXPECT_EQ(song.Trace(1, 6, [](const C_module_engine& e) { return e.channels[0].volume; }), V(6, 64));
    EXPECT_EQ(song.Trace(1, 6, [](const C_module_engine& e) { return e.channels[1].output_volume; }),
              (V{64, 64, 64, 64, 0, 0}));
    EXPECT_EQ(song.Trace(2, 12, [](const C_module_engine& e) { return e.GetGlobalVolume(); }),
              (V{32, 32, 32, 32, 32, 32, 32, 30, 28, 26, 24, 22}));
    EXPECT_EQ(song.Trace(2, 12, [](const C_module_engine& e) { return e.voices[0].volume; }),
              (V{32, 32, 32, 32, 32, 32, 32, 30, 28, 26, 24, 22}));
    EXPECT_EQ(song.Trace(2, 6, [](const C_module_engine& e) { return e.channels[1].panning; }),
              (V{255, 253, 251, 249, 247, 245}));
}

TEST(ModuleEngineEffects, RestartBringsBackTheLoadValues) {
    C_song song("fx_instruments.xm");
    ASSERT_TRUE(song.ok);
    song.Trace(2, 12, [](const C_module_engine& e) { return e.GetGlobalVolume(); });
    ASSERT_EQ(song.engine.GetGlobalVolume(), 22u);
    song.engine.Restart(0);
    EXPECT_EQ(song.engine.GetGlobalVolume(), 64u);

    // E8F made 240 the channel's panning for later notes; a restart goes back to the file's.
    C_song effects("fx_effects.mod");
    ASSERT_TRUE(effects.ok);
    effects.Trace(20, 9, [](const C_module_engine&) { return 0; });
    ASSERT_EQ(effects.engine.channels[0].panning, 240);
    EXPECT_EQ(effects.Trace(0, 1, [](const C_module_engine& e) { return e.channels[0].panning; }), V{0});
}

TEST(ModuleEngineEffects, RetriggerRestartsTheSampleEveryTick) {
    C_song song("fx_instruments.xm");
    ASSERT_TRUE(song.ok);
    C_module_engine& e = song.engine;
    e.Restart(1);
    for (int i = 0; i < 4; ++i) {
        e.voices[0].position = 777;
        e.AdvanceTick();
        EXPECT_EQ(e.voices[0].position, 0u) << "tick " << i;
    }
}

TEST(ModuleEngineEffects, ItNoteWithoutInstrumentKeepsItsPitch) {
    // IT with linear slides folds the sample's relative note into the note map.
    C_song song("fx_linear.it");
    ASSERT_TRUE(song.ok);
    auto step = [](const C_module_engine& e) { return e.voices[0].step; };
    V steps = song.Trace(0, 24, step);
    EXPECT_EQ(steps[0], 8363 * 65536 / 44100); // C-5 at 8363 Hz
    EXPECT_GT(steps[6], steps[0]);
    EXPECT_EQ(steps[6], steps[12]);
    // A relative note of +36 takes note 72 to 108, above octave 7: 16 x the pitch of note 60.
    EXPECT_NEAR(steps[18], 16 * steps[0], 16);
}

TEST(ModuleEngineEffects, ItVolumesKeyOffAndTempoSlide) {
    C_song song("fx_it.it");
    ASSERT_TRUE(song.ok);
    C_module_engine& e = song.engine;
    e.Restart(0);
    V volume, fade, frames;
    for (int i = 0; i < 24; ++i) {
        e.AdvanceTick();
        volume.push_back(e.voices[0].volume);
        fade.push_back(int32_t(e.channels[0].fade));
        frames.push_back(int32_t(e.TickFrames()));
    }
    // 64 x sample 32/64 x instrument 64/128 x channel 32/64 at global volume 128 (unity); M40 sets
    // the channel volume to 64; N04 slides it down by 4 on every tick but the first.
    EXPECT_EQ(V(volume.begin(), volume.begin() + 18),
              (V{8, 8, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16, 16, 15, 14, 13, 12, 11}));
    // The key off on an instrument without a volume envelope fades (64 x 32 a tick).
    EXPECT_EQ(volume[18], 11);
    for (int i = 18; i < 24; ++i)
        EXPECT_EQ(fade[i], 32768 - 2048 * (i - 17)) << "tick " << i;
    EXPECT_LT(volume[23], 11);
    EXPECT_GT(volume[23], 0);
    // T1A: tempo 125 on tick 0, then 10 up on every later tick, held on the next rows.
    EXPECT_EQ(V(frames.begin(), frames.begin() + 8), (V{882, 816, 760, 711, 668, 630, 630, 630}));
    EXPECT_EQ(song.length, 882u + 816 + 760 + 711 + 668 + 630 + 3 * 6 * 630);
    EXPECT_TRUE(song.module.Sample(1).flags & C_module_sample::FLAG_PING_PONG);
}

TEST(ModuleEngineEffects, S3mFineSlides) {
    C_song song("fx_fine.s3m");
    ASSERT_TRUE(song.ok);
    // D04 slides on every tick but the first.
    EXPECT_EQ(song.Trace(0, 12, [](const C_module_engine& e) { return e.channels[0].volume; }),
              (V{60, 60, 60, 60, 60, 60, 60, 56, 52, 48, 44, 40}));
    V periods = song.Trace(0, 24, [](const C_module_engine& e) { return e.channels[0].period; });
    EXPECT_EQ(V(periods.begin() + 12, periods.end()),
              (V{1720, 1720, 1720, 1720, 1720, 1720, 1717, 1717, 1717, 1717, 1717, 1717}));
}

TEST(ModuleEngineEffects, SongAfterAnEndMarkerFollowsAJumpBack) {
    using R = std::vector<std::pair<int32_t, uint32_t>>;
    C_song song("fx_subsongs.s3m");
    ASSERT_TRUE(song.ok);
    ASSERT_EQ(song.module.order_count, 2u);
    EXPECT_EQ(song.module.orders[1].restart, 1);
    // Two rows at speed 3, the jump back, then the second song from its first row at speed 6.
    EXPECT_EQ(song.Rows(0, 3 * 2 + 6 * 2), (R{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
    EXPECT_EQ(song.engine.GetSpeed(), 6u);
    EXPECT_EQ(song.module.orders[1].speed, 6);
    EXPECT_EQ(song.length, 2u * 3 * 882 + 64u * 6 * 882);
    // SD2 starts the note on tick 2; G on the next row slides to its note instead of starting it.
    V voice = song.Trace(1, 12, [](const C_module_engine& e) { return e.voices[0].sample != nullptr; });
    EXPECT_EQ(V(voice.begin(), voice.begin() + 6), (V{0, 0, 1, 1, 1, 1}));
    V period = song.Trace(1, 12, [](const C_module_engine& e) { return e.channels[0].output_period; });
    EXPECT_EQ(period[6], period[5]);
    EXPECT_LT(period[7], period[6]);
}

TEST(ModuleEngineEffects, ModNotesPlayAtTheirAmigaPeriods) {
    C_song song("fx_amiga.mod");
    ASSERT_TRUE(song.ok);
    auto period = [](int c) { return [c](const C_module_engine& e) { return Ch(e, c).output_period; }; };
    auto step = [](int c) { return [c](const C_module_engine& e) { return int32_t(e.voices[c].step); }; };
    // 4 x the file's period, not half of the octave below (762 and 678); the step counts the
    // European Amiga clock: 3546895 / 190 and / 170 Hz.
    struct {
        const char* what;
        std::function<int32_t(const C_module_engine&)> f;
        V expected;
    } cases[] = {
        {"period 190", period(0), V(3, 760)},
        {"period 170", period(1), V(3, 680)},
        {"step at period 190", step(0), V(3, 18667 * 65536 / 44100)},
        {"step at period 170", step(1), V(3, 20864 * 65536 / 44100)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(song.Trace(0, 3, c.f), c.expected) << c.what;
}

TEST(ModuleEngineEffects, S3mChannelNamedTwiceInARowKeepsTheFieldsLeftOut) {
    C_song song("fx_repeated_channel.s3m");
    ASSERT_TRUE(song.ok);
    // The second entry brings only a note: the first one's volume 20 and speed 3 stay.
    EXPECT_EQ(song.Trace(0, 3, [](const C_module_engine& e) { return e.channels[0].volume; }), V(3, 20));
    EXPECT_EQ(song.Trace(0, 3, [](const C_module_engine& e) { return e.GetSpeed(); }), V(3, 3));
    EXPECT_EQ(song.Trace(0, 1, [](const C_module_engine& e) { return e.channels[0].note; }), V{50});
}

// ---- song timing ----

TEST(ModuleSongTiming, OrdersAndSongLength) {
    C_song song("fx_effects.mod");
    ASSERT_TRUE(song.ok);
    // 64 rows of 6 x 882 frames at speed 6 and tempo 125, except where a jump or a break ends a
    // pattern and after the speed and tempo changes of order 19 (rows of 3 ticks at tempos 125, 32
    // and then 255).
    const uint64_t row = 6 * 882, slow = 3 * 3445, fast = 3 * 432, full = 64 * row;
    uint64_t expected[23] = {
        full,      full,     full,     full,    full,    full, full, full, full, full,
        full,      3 * row,  2 * row,  2 * row, 3 * row, full, row,  full, full, row / 2 + slow + 62 * fast,
        64 * fast, 2 * fast, 64 * fast};
    uint64_t start = 0;
    for (uint32_t i = 0; i < 23; ++i) {
        EXPECT_EQ(song.module.orders[i].start_frame, start) << "order " << i;
        start += expected[i];
    }
    EXPECT_EQ(song.length, start);
    EXPECT_EQ(song.module.orders[20].speed, 3);
    EXPECT_EQ(song.module.orders[20].tempo, 255);
    // Part of a pattern, from its stored speed and tempo.
    uint32_t speed = 6, tempo = 125;
    EXPECT_EQ(PatternFrames(song.module, 19, speed, tempo, 44100, 2), row / 2 + slow);
    EXPECT_EQ(speed, 3u);
    EXPECT_EQ(tempo, 32u);
}

} // namespace
