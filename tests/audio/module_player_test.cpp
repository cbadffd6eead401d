// The module mixer and C_module_player: voices into channel buffers, the channel gain, and the
// player on the sound device over the fake driver (refills, clock, seek, order jump, queries).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/module/mixer.h"
#include "audio/module/module.h"
#include "audio/module/module_player.h"
#include "base/platform/clock.h"
#include "base/platform/sound_driver_fake.h"
#include "base/sound/sound_device.h"
#include "module_fixtures.h"

namespace {

// A sample of the given values (8-bit signed), looped over [loop_start, loop_end) when asked.
C_smart_ptr<C_module_sample> MakeSample(const std::vector<int8_t>& values, bool loop = false,
                                        uint32_t loop_start = 0, uint32_t loop_end = 0) {
    C_smart_ptr<C_module_sample> s;
    s.Attach(new C_module_sample);
    s->length = uint32_t(values.size());
    s->data.Resize(int(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        s->data[int(i)] = values[i];
    s->SetLoop(loop_start, loop_end, loop);
    return s;
}

// One sample a frame.
constexpr uint32_t ONE = 1u << MODULE_POSITION_SHIFT;

C_module_voice Voice(const C_module_sample* sample, uint32_t step, uint8_t panning = 0) {
    C_module_voice v;
    v.sample = sample;
    v.step = step;
    v.volume = 64;
    v.panning = panning;
    return v;
}

TEST(ModuleMixer, ChannelGainForChannelCounts) {
    struct {
        uint32_t channels;
        int32_t gain;
    } cases[] = {{1, 0x4000}, {4, 0x4000}, {5, 63769},  {8, 58504},
                 {16, 44464}, {32, 16384}, {48, 16384}, {64, 16384}};
    for (const auto& c : cases)
        EXPECT_EQ(ModuleChannelGain(c.channels).Raw(), c.gain) << c.channels << " channels";
}

TEST(ModuleMixer, VoiceAtFullVolumeAndPanLeft) {
    C_smart_ptr<C_module_sample> s = MakeSample(std::vector<int8_t>(64, 127));
    C_module_voice v = Voice(s.Get(), ONE, 0);
    int32_t left[4] = {}, right[4] = {};
    MixVoice(v, left, right, 4, ModuleChannelGain(4));
    EXPECT_EQ(left[0], 127 * 16384);
    EXPECT_EQ(right[0], 0);
    EXPECT_EQ(v.position, 4u * ONE);
    // Mono takes the whole amplitude, whatever the panning.
    int32_t mono[2] = {};
    v.panning = 200;
    MixVoice(v, mono, nullptr, 2, ModuleChannelGain(4));
    EXPECT_EQ(mono[1], 127 * 16384);
}

TEST(ModuleMixer, PanningSplitsTheAmplitude) {
    C_smart_ptr<C_module_sample> s = MakeSample(std::vector<int8_t>(8, 100));
    C_module_voice v = Voice(s.Get(), ONE, 192);
    int32_t left[1] = {}, right[1] = {};
    MixVoice(v, left, right, 1, C_fixed::FromRaw(0x4000));
    EXPECT_EQ(left[0], ((64 * 16384) >> 8) * 100);
    EXPECT_EQ(right[0], ((16384 * 192) >> 8) * 100);
}

// The player mixes stereo as one 64-bit sum per frame (right x 2^32 + left): taken apart, it must
// give what the two channel buffers get, negative sums and silent voices included.
TEST(ModuleMixer, PackedStereoMatchesTheChannelBuffers) {
    C_smart_ptr<C_module_sample> s = MakeSample({-128, 127, -1, 0, 1, -77, 90, -128}, true, 1, 8);
    struct {
        uint8_t volume, panning;
        uint32_t step;
    } voices[] = {{255, 0, ONE}, {255, 255, ONE * 3 / 2}, {64, 128, 1700}, {0, 64, ONE}, {1, 255, ONE * 5}};
    constexpr uint32_t N = 300;
    std::vector<int32_t> left(N, 0), right(N, 0), left2(N, 0), right2(N, 0);
    std::vector<uint64_t> packed(N, 0);
    for (const auto& v : voices) {
        C_module_voice a = Voice(s.Get(), v.step, v.panning), b = a;
        a.volume = b.volume = v.volume;
        MixVoice(a, left.data(), right.data(), N, ModuleChannelGain(5));
        MixVoicePacked(b, packed.data(), N, ModuleChannelGain(5));
        EXPECT_EQ(a.position, b.position) << int(v.volume);
    }
    UnpackFrames(packed.data(), left2.data(), right2.data(), N);
    EXPECT_EQ(left2, left);
    EXPECT_EQ(right2, right);
    EXPECT_TRUE(std::any_of(left.begin(), left.end(), [](int32_t x) { return x < 0; }));
    EXPECT_TRUE(std::any_of(right.begin(), right.end(), [](int32_t x) { return x < 0; }));
}

TEST(ModuleMixer, UnloopedSampleStopsInsideTheBlock) {
    C_smart_ptr<C_module_sample> s = MakeSample({10, 20, 30, 40, 50});
    C_module_voice v = Voice(s.Get(), 2 * ONE); // two samples a frame: 10, 30, 50, then the end
    std::vector<int32_t> out(6, 0);
    MixVoice(v, out.data(), nullptr, 6, C_fixed::FromRaw(0x10000));
    int32_t amp = 0x10000;
    EXPECT_EQ(out, (std::vector<int32_t>{10 * amp, 30 * amp, 50 * amp, 0, 0, 0}));
    EXPECT_EQ(v.sample, nullptr);
}

TEST(ModuleMixer, LoopWrapsEvenWithAStepLongerThanTheLoop) {
    // Loop over samples 2..3 (values 3, 4); a step of 3 samples a frame passes it at once.
    C_smart_ptr<C_module_sample> s = MakeSample({1, 2, 3, 4, 5, 6}, true, 2, 4);
    C_module_voice v = Voice(s.Get(), 3 * ONE);
    std::vector<int32_t> out(4, 0);
    MixVoice(v, out.data(), nullptr, 4, C_fixed::FromRaw(0x10000));
    // Positions 0, 3, then 6 -> 2 (reads 3), then 5 -> 3 (reads 4).
    int32_t amp = 0x10000;
    EXPECT_EQ(out, (std::vector<int32_t>{1 * amp, 4 * amp, 3 * amp, 4 * amp}));
    EXPECT_EQ(v.position, 2u * ONE);

    // Skipping lands where mixing does.
    C_module_voice mixed = v, skipped = v;
    std::vector<int32_t> scratch(1000, 0);
    mixed.step = skipped.step = 1700;
    MixVoice(mixed, scratch.data(), nullptr, 1000, C_fixed::FromRaw(0x10000));
    SkipVoice(skipped, 1000);
    EXPECT_EQ(skipped.position, mixed.position);
}

TEST(ModuleMixer, PingPongLoopTurnsAtBothEnds) {
    // Loop over samples 2..5; each end is read twice at a turn, once each way.
    C_smart_ptr<C_module_sample> s = MakeSample({0, 1, 2, 3, 4, 5, 6, 7}, true, 2, 6);
    s->flags |= C_module_sample::FLAG_PING_PONG;
    C_module_voice v = Voice(s.Get(), ONE);
    std::vector<int32_t> out(20, 0);
    MixVoice(v, out.data(), nullptr, 20, C_fixed::FromRaw(0x10000));
    for (int32_t& x : out)
        x /= 0x10000;
    EXPECT_EQ(out, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 5, 4, 3, 2, 2, 3, 4, 5, 5, 4, 3, 2, 2, 3}));
    EXPECT_EQ(v.backward, 0);
    EXPECT_EQ(v.sample, s.Get());
    // Steps longer than the loop, in pieces and skipped at once, land on the same place.
    for (uint32_t step : {ONE * 7 / 3, ONE * 9, 1700u}) {
        C_module_voice mixed = Voice(s.Get(), step), skipped = mixed;
        std::vector<int32_t> scratch(1000, 0);
        for (int i = 0; i < 10; ++i)
            MixVoice(mixed, scratch.data() + 100 * i, nullptr, 100, C_fixed::FromRaw(0x10000));
        for (int i = 0; i < 4; ++i)
            SkipVoice(skipped, 250);
        EXPECT_EQ(skipped.position, mixed.position) << step;
        EXPECT_EQ(skipped.backward, mixed.backward) << step;
        for (int32_t x : scratch)
            EXPECT_TRUE(x >= 0 && x <= 7 * 0x10000) << step;
    }
}

TEST(ModuleMixer, LongSamplesKeepTheirPosition) {
    // 2^22 frames and more would overflow 32-bit positions with 10 fraction bits.
    C_smart_ptr<C_module_sample> s = MakeSample(std::vector<int8_t>((1u << 22) + 16, 1));
    C_module_voice v = Voice(s.Get(), ONE);
    v.position = uint64_t((1u << 22) - 2) << MODULE_POSITION_SHIFT;
    std::vector<int32_t> out(8, 0);
    MixVoice(v, out.data(), nullptr, 8, C_fixed::FromRaw(0x10000));
    EXPECT_EQ(v.sample, s.Get());
    EXPECT_EQ(v.position, uint64_t((1u << 22) + 6) << MODULE_POSITION_SHIFT);
    EXPECT_EQ(out[7], 0x10000);
}

TEST(ModuleMixer, LoopEndPastTheDataIsNotRead) {
    C_smart_ptr<C_module_sample> s = MakeSample({1, 2, 3, 4});
    // As a crafted file might leave it: the loop runs past the sample's data.
    s->loop_start = 1;
    s->loop_end = 100;
    s->flags |= C_module_sample::FLAG_LOOP;
    C_module_voice v = Voice(s.Get(), ONE);
    std::vector<int32_t> out(10, 0);
    MixVoice(v, out.data(), nullptr, 10, C_fixed::FromRaw(0x10000));
    EXPECT_EQ(out[4] / 0x10000, 2);
    // A loop of no length plays as no loop rather than spinning.
    s->loop_start = s->loop_end = 2;
    v.sample = s.Get();
    v.position = 0;
    MixVoice(v, out.data(), nullptr, 10, C_fixed::FromRaw(0x10000));
    EXPECT_EQ(v.sample, nullptr);
}

// ---- the player ----

constexpr uint32_t VALUES_PER_BUFFER = 5504; // 44100 Hz stereo
constexpr uint32_t TICK_FRAMES = 882;        // tempo 125: 20 ms
// The left value of one voice at volume 64 playing 127 with the gain of 4 channels.
constexpr int16_t FULL_LEFT = 8128;

// A player on a device over the fake driver, with the clock standing still.
struct C_rig {
    explicit C_rig(uint32_t channels = 2) {
        driver.Attach(new C_sound_driver_fake);
        device.Attach(CreateSoundDevice(44100, channels, SOUND_DEVICE_WRITERS_OWN_BUFFER, driver));
        player.Attach(CreateModulePlayer(device));
    }
    ~C_rig() {
        player = nullptr;
        driver->CompleteWhile([&] { device = nullptr; });
    }
    bool Open(const std::string& name) { return player->Open(module_test::FixturePath(name)); }
    // One buffer played and refilled: the values the refill wrote.
    std::vector<int16_t> Refill() {
        EXPECT_TRUE(driver->CompleteNext());
        return driver->GetLastQueuedValues();
    }
    // The left channel of n refills.
    std::vector<int16_t> Left(int n) {
        std::vector<int16_t> left;
        for (int i = 0; i < n; ++i) {
            std::vector<int16_t> v = Refill();
            for (size_t k = 0; k < v.size(); k += 2)
                left.push_back(v[k]);
        }
        return left;
    }
    // The first frame that is not silent, or -1.
    static long Onset(const std::vector<int16_t>& left) {
        for (size_t i = 0; i < left.size(); ++i)
            if (left[i])
                return long(i);
        return -1;
    }

    C_fake_tick_scope clock{5000};
    C_smart_ptr<C_sound_driver_fake> driver;
    C_smart_ptr<C_sound_device> device;
    C_smart_ptr<C_module_player> player;
};

TEST(ModulePlayer, OpensAndAnswersTheTrackQueries) {
    C_rig rig;
    EXPECT_EQ(rig.player->GetCurrentOrder(), -1);
    EXPECT_FALSE(rig.player->Resume());
    EXPECT_FALSE(rig.player->Open(module_test::FixturePath("missing.mod")));
    EXPECT_FALSE(rig.player->Open(module_test::FixturePath("pl_dc.mod.expect")));
    ASSERT_TRUE(rig.Open("pl_dc.mod"));
    EXPECT_FALSE(rig.player->IsPlaying());
    EXPECT_EQ(rig.player->GetKind(), AUDIO_PLAYER_MODULE);
    EXPECT_FALSE(rig.player->IsLiveStream());
    EXPECT_EQ(rig.player->GetChannels(), 4);
    EXPECT_EQ(rig.player->GetSampleRate(), 0);
    EXPECT_EQ(rig.player->GetBitrate(), 0);
    EXPECT_EQ(rig.player->GetOrderCount(), 2u);
    EXPECT_EQ(rig.player->GetPatternCount(), 2u);
    EXPECT_EQ(rig.player->GetInstrumentCount(), 31u);
    EXPECT_EQ(rig.player->GetDuration(), 2u * 64 * 120);
    Cstr_w title;
    EXPECT_TRUE(rig.player->GetTitle(title));
    EXPECT_EQ(title, Cstr_w(u"dc"));
    EXPECT_FALSE(rig.player->GetArtist(title));
    EXPECT_EQ(rig.player->GetCurrentOrder(), 0);
    EXPECT_EQ(rig.player->GetPosition(), 0u);
    rig.player->Close();
    EXPECT_EQ(rig.player->GetCurrentOrder(), -1);
    EXPECT_EQ(rig.player->GetDuration(), 0u);
    EXPECT_FALSE(rig.player->Play());
}

TEST(ModulePlayer, RefillsCarryTheRestOfATickOver) {
    // 882-frame ticks in refills of 2752 frames: three ticks and 106 frames of the fourth, then the
    // next refill starts with that tick's 776 frames. The note of row 1 (tick 6) starts at frame
    // 6 x 881, in the middle of the second refill.
    C_rig rig;
    ASSERT_TRUE(rig.Open("pl_dc.mod"));
    ASSERT_TRUE(rig.player->Play());
    EXPECT_FALSE(rig.player->Play()); // not while the device's thread renders
    std::vector<int16_t> left = rig.Left(3);
    EXPECT_EQ(C_rig::Onset(left), long(6 * TICK_FRAMES));
    EXPECT_EQ(left[6 * TICK_FRAMES], FULL_LEFT);
    EXPECT_EQ(left.back(), FULL_LEFT);
    std::vector<int16_t> v = rig.Refill();
    EXPECT_EQ(v[1], 0) << "channel 0 is panned left";
    EXPECT_EQ(rig.player->GetChannelVolume(0), 64u);
    EXPECT_EQ(rig.player->GetChannelNote(0), 48u);
    EXPECT_EQ(rig.player->GetChannelVolume(1), 0u);
    EXPECT_EQ(rig.player->GetChannelVolume(64), 0u);
    EXPECT_EQ(rig.player->GetStatusWord(), 0u);
}

TEST(ModulePlayer, MonoDeviceAndPlayerGain) {
    C_rig rig(1);
    ASSERT_TRUE(rig.Open("pl_dc.mod"));
    rig.player->SetGain(C_fixed::FromRaw(0x8000));
    EXPECT_EQ(rig.player->GetGain().Raw(), 0x8000);
    ASSERT_TRUE(rig.player->Play());
    std::vector<int16_t> v;
    for (int i = 0; i < 3; ++i)
        v = rig.Refill();
    EXPECT_EQ(v.back(), FULL_LEFT / 2);
}

TEST(ModulePlayer, LoudPassagesClip) {
    C_rig rig;
    ASSERT_TRUE(rig.Open("pl_clip.mod"));
    ASSERT_TRUE(rig.player->Play());
    std::vector<int16_t> v = rig.Refill();
    EXPECT_EQ(v[0], 32767);
    EXPECT_EQ(v[1], 32767);
}

TEST(ModulePlayer, PauseLeavesTheBufferAndStopsTheClock) {
    C_rig rig;
    ASSERT_TRUE(rig.Open("pl_dc.mod"));
    ASSERT_TRUE(rig.player->Play());
    rig.Left(20); // 20 x 62.4 ms: into row 10
    uint32_t position = rig.player->GetPosition();
    EXPECT_EQ(position, 10u * 120);
    rig.clock.Advance(30);
    EXPECT_EQ(rig.player->GetPosition(), position + 30);
    rig.player->Pause();
    EXPECT_FALSE(rig.player->IsPlaying());
    rig.clock.Advance(5000);
    EXPECT_EQ(rig.player->GetPosition(), position + 30);
    std::vector<int16_t> buffer(VALUES_PER_BUFFER, 0x1234);
    rig.player->Write(buffer.data(), VALUES_PER_BUFFER, C_fixed::FromRaw(kSoundWriterGain));
    EXPECT_EQ(buffer, std::vector<int16_t>(VALUES_PER_BUFFER, 0x1234));
    ASSERT_TRUE(rig.player->Resume());
    EXPECT_EQ(rig.player->GetPosition(), position + 30);
    rig.clock.Advance(10);
    EXPECT_EQ(rig.player->GetPosition(), position + 40);
}

TEST(ModulePlayer, PlaysToTheEndAndStopsThere) {
    C_rig rig;
    ASSERT_TRUE(rig.Open("pl_dc.mod"));
    ASSERT_TRUE(rig.player->Play());
    std::vector<int16_t> left;
    while (!rig.player->IsFinished() && left.size() < 1000 * 2752) {
        std::vector<int16_t> v = rig.Left(1);
        left.insert(left.end(), v.begin(), v.end());
    }
    EXPECT_TRUE(rig.player->IsFinished());
    // 128 rows of 6 ticks sound (the looped note holds to the end); the refill that reaches the end
    // is silent after it, and no further tick is added.
    const size_t end = 128 * 6 * TICK_FRAMES;
    EXPECT_EQ(left.size(), (end / 2752 + 1) * 2752);
    EXPECT_EQ(left[end - 1], FULL_LEFT);
    EXPECT_EQ(std::count(left.begin() + long(end), left.end(), 0), long(left.size() - end));
    EXPECT_EQ(rig.player->GetCurrentOrder(), 2);
    EXPECT_EQ(rig.player->GetPosition(), rig.player->GetDuration());
    EXPECT_EQ(C_rig::Onset(rig.Left(1)), -1);
}

TEST(ModulePlayer, SeekRendersSilentlyToTheTarget) {
    C_rig rig;
    ASSERT_TRUE(rig.Open("pl_dc.mod"));
    rig.player->Seek(1000); // only while playing
    EXPECT_EQ(rig.player->GetPosition(), 0u);
    ASSERT_TRUE(rig.player->Play());
    rig.Left(4);
    // Into the second order (from 7680 ms): its row 9 is the first at or past the target.
    rig.player->Seek(8700);
    EXPECT_EQ(rig.player->GetCurrentOrder(), 1);
    EXPECT_EQ(rig.player->GetCurrentRow(), 9u);
    EXPECT_EQ(rig.player->GetPosition(), 7680u + 9 * 120);
    EXPECT_TRUE(rig.player->IsPlaying());
    // The voices were cleared: the second order starts no note.
    EXPECT_EQ(C_rig::Onset(rig.Left(2)), -1);
    // Inside the only order of a song, and back to the start: the note comes again at row 1.
    rig.player->Seek(3000);
    EXPECT_FALSE(rig.player->IsFinished());
    EXPECT_EQ(rig.player->GetCurrentOrder(), 0);
    rig.player->Seek(0);
    EXPECT_EQ(rig.player->GetPosition(), 0u);
    EXPECT_EQ(C_rig::Onset(rig.Left(3)), long(6 * TICK_FRAMES));
    // Past the end: finished, at the song length.
    rig.player->Seek(1000000);
    EXPECT_TRUE(rig.player->IsFinished());
    EXPECT_EQ(rig.player->GetPosition(), rig.player->GetDuration());
    EXPECT_EQ(rig.player->GetHistoryCount(), 0u);
}

TEST(ModulePlayer, SeekInASongThatNeverEndsReturns) {
    C_rig rig;
    ASSERT_TRUE(rig.Open("pl_endless.mod"));
    ASSERT_TRUE(rig.player->Play());
    rig.player->Seek(5000);
    EXPECT_TRUE(rig.player->IsPlaying());
    EXPECT_LT(rig.player->GetPosition(), 5000u);
}

TEST(ModulePlayer, SetOrderStartsTheOrder) {
    C_rig rig;
    ASSERT_TRUE(rig.Open("pl_dc.mod"));
    EXPECT_FALSE(rig.player->SetOrder(2));
    EXPECT_TRUE(rig.player->SetOrder(1));
    EXPECT_EQ(rig.player->GetPosition(), 7680u);
    ASSERT_TRUE(rig.player->Resume());
    rig.Left(3);
    EXPECT_EQ(rig.player->GetCurrentOrder(), 1);
    EXPECT_TRUE(rig.player->SetOrder(0));
    EXPECT_EQ(C_rig::Onset(rig.Left(3)), long(6 * TICK_FRAMES));
}

TEST(ModulePlayer, SnapshotsAreTheLeftMixAtLeast100MsApart) {
    C_rig rig;
    ASSERT_TRUE(rig.Open("pl_dc.mod"));
    ASSERT_TRUE(rig.player->Play());
    rig.Left(16); // about one second
    uint32_t count = rig.player->GetHistoryCount();
    EXPECT_GE(count, 8u);
    EXPECT_LE(count, 10u);
    C_sound_history_block* block = rig.player->GetHistoryBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetFormatBits(), 24);
    EXPECT_EQ(block->GetSample(127) >> 8, FULL_LEFT);
}

TEST(ModulePlayer, EqualizerChangesTheOutput) {
    C_rig rig;
    ASSERT_TRUE(rig.Open("pl_dc.mod"));
    rig.player->SetEqualizerBand(0, 8);
    ASSERT_TRUE(rig.player->Play());
    std::vector<int16_t> left = rig.Left(4);
    EXPECT_NE(left.back(), FULL_LEFT);
}

TEST(ModulePlayer, ModuleInfoHasTheSongLength) {
    std::unique_ptr<C_module_info> info(CreateModuleInfo(module_test::FixturePath("pl_dc.mod")));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetDuration(), 2u * 64 * 120);
    EXPECT_EQ(CreateModuleInfo(module_test::FixturePath("missing.mod")), nullptr);
}

// ---- against a reference renderer ----

// The interleaved 16-bit stereo values of a WAV file; empty when it cannot be read.
std::vector<int16_t> ReadWav(const std::string& path) {
    std::string bytes = test::TempDir::Read(path);
    auto le32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    for (size_t at = 12; at + 8 <= bytes.size(); at += 8 + le32(at + 4)) {
        if (bytes.compare(at, 4, "data") != 0)
            continue;
        size_t n = std::min<size_t>(le32(at + 4), bytes.size() - at - 8) / 2;
        std::vector<int16_t> values(n);
        for (size_t i = 0; i < n; ++i)
            values[i] =
                int16_t(uint16_t(uint8_t(bytes[at + 8 + 2 * i]) | uint8_t(bytes[at + 9 + 2 * i]) << 8));
        return values;
    }
    return {};
}

// The fundamental of one voice from its rising zero crossings (a crossing counts once the signal
// has been below a quarter of its peak, so that small steps around zero do not count twice).
double Pitch(const std::vector<int16_t>& x) {
    int peak = 0;
    for (int16_t v : x)
        peak = std::max(peak, std::abs(int(v)));
    std::vector<double> t;
    bool armed = false;
    for (size_t i = 1; i < x.size(); ++i) {
        if (x[i] < -peak / 4)
            armed = true;
        if (armed && x[i - 1] < 0 && x[i] >= 0) {
            t.push_back(double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]));
            armed = false;
        }
    }
    return t.size() < 3 ? 0 : double(t.size() - 1) * 44100 / (t.back() - t.front());
}

struct C_reference_case {
    const char* name;
    // The segments (side 0 left or 1 right, first row, last row) where one voice holds a note.
    std::vector<std::array<int, 3>> held_notes;
};

void PrintTo(const C_reference_case& c, std::ostream* os) {
    *os << c.name;
}

class ModuleReference : public ::testing::TestWithParam<C_reference_case> {};

// The song through our player and through openmpt123 without interpolation or ramping: the song
// length within 0.1 % of the reference's, and in 20 ms windows, after one gain fit for the file,
// every window that is not near silence within 1 dB on each side, and each held note within 1.5 %
// of the reference's pitch.
TEST_P(ModuleReference, LoudnessAndPitchFollowTheReference) {
    const C_reference_case& c = GetParam();
    std::string path = (module_test::FixtureDir() / c.name).string();
    // A MOD's channels are hard left or right here; the reference mixes them partly by default.
    std::string stereo = std::string(c.name).ends_with(".mod") ? " --stereo 200" : "";
    std::string cmd = "openmpt123 --render --samplerate 44100 --filter 1 --ramping 0 --no-float --force -q" +
                      stereo + " '" + path + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "openmpt123 (tools/deps.sh installs it)";
    std::vector<int16_t> ref = ReadWav(path + ".wav");
    ASSERT_FALSE(ref.empty());
    // The reference's song length ("Duration...: mm:ss.mmm"); its render adds a tail after it.
    ASSERT_EQ(std::system(("openmpt123 --info '" + path + "' > '" + path + ".info' 2>&1").c_str()), 0);
    std::string info = test::TempDir::Read(path + ".info");
    size_t at = info.find("Duration...: ");
    ASSERT_NE(at, std::string::npos) << info;
    double ref_ms = 60000 * std::stod(info.substr(at + 13, 2)) + 1000 * std::stod(info.substr(at + 16, 6));

    C_rig rig;
    ASSERT_TRUE(rig.Open(c.name));
    ASSERT_TRUE(rig.player->Play());
    std::vector<int16_t> ours;
    for (int i = 0; i < 1000 && !rig.player->IsFinished(); ++i) {
        std::vector<int16_t> v = rig.Refill();
        ours.insert(ours.end(), v.begin(), v.end());
    }
    ASSERT_TRUE(rig.player->IsFinished());
    double song_frames = rig.player->GetDuration() * 44.1;
    EXPECT_NEAR(rig.player->GetDuration() / ref_ms, 1.0, 0.001) << "reference " << ref_ms << " ms";
    // The sound ends within the refill that holds the song's end.
    EXPECT_LE(double(ours.size() / 2), song_frames + VALUES_PER_BUFFER / 2);

    const size_t ours_row = 6 * TICK_FRAMES, ref_row = 6 * 882, window = 882;
    static_assert(TICK_FRAMES == 882, "ticks of whole frames, as the reference");
    struct C_window {
        size_t row, k;
        int side;
        double ours, ref;
    };
    std::vector<C_window> windows;
    auto rms = [](const std::vector<int16_t>& v, size_t first, int side) {
        double sum = 0;
        for (size_t i = 0; i < window; ++i) {
            double x = v[2 * (first + i) + side];
            sum += x * x;
        }
        return std::sqrt(sum / window);
    };
    for (size_t row = 0; (row + 1) * ours_row * 2 <= ours.size(); ++row)
        for (size_t k = 0; (k + 1) * window <= ours_row; ++k)
            for (int side = 0; side < 2; ++side)
                if ((row * ref_row + (k + 1) * window) * 2 <= ref.size())
                    windows.push_back({row, k, side, rms(ours, row * ours_row + k * window, side),
                                       rms(ref, row * ref_row + k * window, side)});
    ASSERT_GT(windows.size(), 100u);
    double num = 0, den = 0, loudest = 0;
    for (const C_window& w : windows) {
        num += w.ours * w.ref;
        den += w.ours * w.ours;
        loudest = std::max(loudest, w.ref);
    }
    ASSERT_GT(den, 0);
    double gain = num / den;
    int compared = 0;
    for (const C_window& w : windows) {
        if (std::max(w.ref, gain * w.ours) < loudest * 0.06)
            continue;
        ++compared;
        double db = 20 * std::log10(std::max(gain * w.ours, 1e-9) / std::max(w.ref, 1e-9));
        EXPECT_LE(std::fabs(db), 1.0) << "row " << w.row << " window " << w.k << " side " << w.side
                                      << ": ours " << gain * w.ours << ", reference " << w.ref;
    }
    EXPECT_GT(compared, 100);

    for (const auto& [side, first, last] : c.held_notes) {
        auto part = [side = side, first = first, last = last](const std::vector<int16_t>& v, size_t row) {
            std::vector<int16_t> x;
            for (size_t i = size_t(first) * row; i < size_t(last + 1) * row; ++i)
                x.push_back(v[2 * i + size_t(side)]);
            return x;
        };
        double mine = Pitch(part(ours, ours_row)), theirs = Pitch(part(ref, ref_row));
        ASSERT_GT(theirs, 0);
        EXPECT_NEAR(mine / theirs, 1.0, 0.015) << "side " << side << " rows " << first << "-" << last << ": "
                                               << mine << " Hz, reference " << theirs << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ModuleReference,
    ::testing::Values(
        C_reference_case{"pcm_tune.mod",
                         {{0, 1, 3}, {0, 5, 7}, {0, 9, 11}, {0, 13, 15}, {1, 1, 7}, {1, 9, 15}}},
        C_reference_case{"pcm_tune.s3m", {{0, 1, 3}, {0, 5, 7}, {0, 9, 11}, {0, 13, 15}, {1, 17, 23}}},
        C_reference_case{"pcm_tune.xm", {{0, 0, 1}, {0, 4, 5}, {0, 8, 9}, {0, 12, 13}, {1, 17, 19}}},
        C_reference_case{"pcm_tune.it", {{0, 1, 3}, {0, 5, 7}, {0, 9, 11}, {0, 13, 15}, {1, 17, 23}}}),
    [](const ::testing::TestParamInfo<C_reference_case>& info) {
        std::string n = info.param.name;
        return n.substr(n.rfind('.') + 1);
    });

// Real modules (Debian's bb package) at smoke level: they load, play to the end and keep within
// their buffers.
TEST(ModulePlayerRealFiles, BbSongsPlayToTheEnd) {
    test::TempDir dir;
    std::string list = (dir.Path() / "bb.txt").string();
    int rc = std::system(("dpkg -L bb > '" + list + "' 2>/dev/null").c_str());
    std::vector<std::string> files;
    std::ifstream in(list);
    for (std::string line; std::getline(in, line);)
        if (line.ends_with(".s3m"))
            files.push_back(line);
    ASSERT_TRUE(rc == 0 && !files.empty()) << "Debian's bb package is missing: tools/deps.sh installs it";
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        C_rig rig;
        ASSERT_TRUE(rig.player->Open(Cstr_w(platform::HostPathToDevice(f).c_str())));
        ASSERT_TRUE(rig.player->Play());
        uint32_t duration = rig.player->GetDuration();
        EXPECT_GT(duration, 60000u);
        // Refills of 62.4 ms, with room for tempos that the tick length rounds.
        int bound = int(duration / 62) + 200, refills = 0;
        int16_t loudest = 0;
        while (!rig.player->IsFinished() && refills++ < bound)
            for (int16_t v : rig.Refill())
                loudest = std::max(loudest, v);
        EXPECT_TRUE(rig.player->IsFinished());
        EXPECT_EQ(rig.player->GetPosition(), duration);
        EXPECT_GT(loudest, 1000);
    }
}

} // namespace
