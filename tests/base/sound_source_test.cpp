// Sound sources (WAVE and "ISND" files, refused damaged ones) and voices playing them on the fake
// sound driver.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/platform/host_path.h"
#include "base/platform/sound_driver_fake.h"
#include "base/sound/sound_device.h"
#include "base/sound/sound_source.h"
#include "base/sound/sound_voice.h"
#include "support/memory_file.h"
#include "support/mutation.h"
#include "support/temp_dir.h"

namespace {

// Low byte first; the casts keep only the bottom 16 bits, so a negative value cast to uint32_t
// comes out in two's complement: -32768 becomes the bytes 00 80.
std::string Le16(uint32_t v) {
    return std::string{char(v), char(v >> 8)};
}
std::string Le32(uint32_t v) {
    return Le16(v) + Le16(v >> 16);
}

// The defaults describe a valid mono 8-bit file at 8000 Hz, so a test changes just the field it is
// about.
struct S_wave {
    uint16_t channels = 1;
    uint32_t rate = 8000;
    uint32_t bytes_per_sample = 1;
    uint32_t fmt_size = 16;
    std::string between; // bytes between the format chunk and the data chunk
    std::string data;
    // Signed and 64 bits wide so that a declared size such as 0xFFFFFFF0 stays distinct from the
    // -1 marker.
    int64_t data_size = -1; // the size the data chunk declares; -1 for the real one
};

// Builds the file without checking that the fields agree, since the refusal tests need
// contradictory headers. Both sizes that enclose the data are computed from the real bytes; only
// the data chunk's own size can be made to lie.
std::string Wave(const S_wave& w) {
    std::string fmt = Le16(1) + Le16(w.channels) + Le32(w.rate) +
                      Le32(w.rate * w.bytes_per_sample * w.channels) + Le16(w.bytes_per_sample * w.channels) +
                      Le16(8 * w.bytes_per_sample);
    // A format chunk longer than 16 bytes is padded with zeros, so the declared fmt_size and the
    // bytes present still match.
    fmt.resize(w.fmt_size, '\0');
    uint32_t declared = w.data_size < 0 ? uint32_t(w.data.size()) : uint32_t(w.data_size);
    std::string body = "WAVEfmt " + Le32(w.fmt_size) + fmt + w.between + "data" + Le32(declared) + w.data;
    return "RIFF" + Le32(uint32_t(body.size())) + body;
}

// A 16-byte header followed by packed codes, two samples to a byte. The count n is written as
// given and may disagree with the length of codes: 6 samples need 3 bytes, so passing 2 makes a
// file that claims too much.
std::string Delta(uint32_t rate, uint32_t n, const std::string& codes) {
    return "ISND" + Le32(rate) + Le32(n) + Le32(0) + codes;
}

std::string S16(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s += Le16(uint32_t(v));
    return s;
}

Cstr_w DeviceName(const std::filesystem::path& p) {
    return Cstr_w(platform::HostPathToDevice(p.string()).c_str());
}

// Widens both PCM formats to int so one expected list serves for either. Delta data gives an empty
// list, because its codes are not samples until a voice decodes them.
std::vector<int> SamplesOf(const C_sound_samples& s) {
    std::vector<int> out;
    for (uint32_t i = 0; i < s.count && s.format != SOUND_SAMPLES_DELTA4; i++)
        out.push_back(s.format == SOUND_SAMPLES_S8 ? static_cast<const int8_t*>(s.data)[i]
                                                   : static_cast<const int16_t*>(s.data)[i]);
    return out;
}

TEST(SoundSource, LoadsMonoWaveAndDeltaFilesAndRefusesTheRest) {
    struct Row {
        const char* name;
        std::string bytes;
        bool ok;
        // Rows that expect a refusal leave this and the following fields at their defaults; the
        // loop stops before comparing them.
        E_sound_sample_format format = SOUND_SAMPLES_DELTA4;
        uint32_t count = 0, rate = 0;
        std::vector<int> samples = {}; // not for delta data
    };
    S_wave s16;
    s16.bytes_per_sample = 2;
    s16.rate = 22050;
    // Three samples take 6 bytes and the extra one makes 7, so the loader has to round the data
    // down to whole samples.
    s16.data = S16({0x1234, -1, -32768}) + "\x01";
    S_wave s8;
    // The explicit length is needed because the third byte is zero and would end a plain literal.
    // Subtracting 128 from each byte gives the expected 0, 127, -128, -1.
    s8.data = std::string("\x80\xFF\x00\x7F", 4);
    // Takes the wave by value, so a change made for one row does not leak into the next.
    auto with = [](S_wave w, auto change) {
        change(w);
        return Wave(w);
    };
    // The cuts are placed by layout: the RIFF header takes 12 bytes and the format chunk 8 + 16,
    // so 36 bytes end exactly before the data chunk and 30 end inside the format. The odd delta
    // count of 5 loads as 4, which the two code bytes just cover.
    const Row rows[] = {
        {"8-bit, unsigned to signed", Wave(s8), true, SOUND_SAMPLES_S8, 4, 8000, {0, 127, -128, -1}},
        {"16-bit, odd last byte dropped", Wave(s16), true, SOUND_SAMPLES_S16, 3, 22050, {0x1234, -1, -32768}},
        {"longer format chunk",
         with(s8, [](S_wave& w) { w.fmt_size = 18; }),
         true,
         SOUND_SAMPLES_S8,
         4,
         8000,
         {0, 127, -128, -1}},
        {"empty data", with(s8, [](S_wave& w) { w.data.clear(); }), true, SOUND_SAMPLES_S8, 0, 8000, {}},
        {"stereo", with(s8, [](S_wave& w) { w.channels = 2; }), false},
        {"4 bytes per sample", with(s8, [](S_wave& w) { w.bytes_per_sample = 4; }), false},
        {"rate 0", with(s8, [](S_wave& w) { w.rate = 0; }), false},
        {"data beyond the file", with(s8, [](S_wave& w) { w.data_size = 5; }), false},
        {"huge data size", with(s8, [](S_wave& w) { w.data_size = 0xFFFFFFF0; }), false},
        {"chunk between format and data", with(s8, [](S_wave& w) { w.between = "LIST" + Le32(0); }), false},
        {"not WAVE", "RIFF" + Le32(40) + "AVI " + std::string(40, '\0'), false},
        {"header cut short", Wave(s8).substr(0, 30), false},
        {"no data chunk", Wave(s8).substr(0, 36), false},
        {"unknown format", "OggS" + std::string(60, '\0'), false},
        {"delta, odd count", Delta(11025, 5, "\xB9\x12"), true, SOUND_SAMPLES_DELTA4, 4, 11025, {}},
        {"delta, rate 0", Delta(0, 4, "\xB9\x12"), false},
        {"delta, codes beyond the file", Delta(8000, 6, "\xB9\x12"), false},
        {"delta, huge count", Delta(8000, 0xFFFFFFFF, "\xB9\x12"), false},
        {"delta, header cut short", Delta(8000, 4, "").substr(0, 12), false},
    };
    test::TempDir dir;
    C_smart_ptr<C_sound_source> source;
    source.Attach(CreateSoundSource());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A good file first, so a refused one must also drop what was loaded before.
        ASSERT_TRUE(source->Load(DeviceName(dir.Write("good.wav", Wave(s16))), nullptr, nullptr));
        EXPECT_EQ(source->Load(DeviceName(dir.Write("case.wav", r.bytes)), nullptr, nullptr), r.ok);
        C_sound_samples s = source->GetSamples();
        if (!r.ok) {
            // Refused after the first four bytes were read: the old samples are gone.
            EXPECT_EQ(s.count, 0u);
            EXPECT_EQ(s.data, nullptr);
            continue;
        }
        EXPECT_EQ(s.format, r.format);
        EXPECT_EQ(s.count, r.count);
        EXPECT_EQ(s.rate, r.rate);
        EXPECT_EQ(SamplesOf(s), r.samples);
    }
    // Too short to hold a tag: refused before the old samples are dropped.
    ASSERT_TRUE(source->Load(DeviceName(dir.Write("good.wav", Wave(s16))), nullptr, nullptr));
    EXPECT_FALSE(source->Load(DeviceName(dir.Write("short.wav", "RIF")), nullptr, nullptr));
    // Still the three samples of good.wav, which shows that this early refusal left the source as
    // it was.
    EXPECT_EQ(source->GetSamples().count, 3u);
}

// An opener that counts the files it made and the ones deleted again.
struct C_counted_file : C_file {
    static inline int opened = 0, deleted = 0;
    ~C_counted_file() override { deleted++; }
};
// Hands a new file to the caller, who must delete it. A file that fails to open is deleted here
// and never counted as opened, and the null result tells Load to fail.
C_file* CountingOpener(const Cstr_w& name, C_zip_archive*) {
    auto* f = new C_counted_file;
    if (!f->Open(name)) {
        delete f;
        return nullptr;
    }
    C_counted_file::opened++;
    return f;
}

TEST(SoundSource, ReadsThroughTheOpenerAndClosesItsFile) {
    test::TempDir dir;
    C_smart_ptr<C_sound_source> source;
    source.Attach(CreateSoundSource());
    S_wave w;
    w.data = "\x80\x81";
    Cstr_w name = DeviceName(dir.Write("a.wav", Wave(w)));
    C_counted_file::deleted = 0;
    EXPECT_TRUE(source->Load(name, &CountingOpener, nullptr));
    EXPECT_EQ(C_counted_file::opened, 1);
    // Load owns what the opener returns and has deleted it by the time it comes back, so the
    // samples counted below do not depend on an open file.
    EXPECT_EQ(C_counted_file::deleted, 1);
    EXPECT_EQ(source->GetSamples().count, 2u);
    EXPECT_FALSE(source->Load(DeviceName(dir.Path() / "missing.wav"), &CountingOpener, nullptr));
    EXPECT_FALSE(source->Load(DeviceName(dir.Path() / "missing.wav"), nullptr, nullptr));
}

// The bytes that MemoryOpener serves, whatever the name.
std::string g_served;
// Ignores both arguments; the content comes from g_served, which has to be set before Load is
// called.
C_file* MemoryOpener(const Cstr_w&, C_zip_archive*) {
    return new test::C_memory_file(g_served);
}

// Seeded damage to WAVE and delta files: each load fails or gives samples that lie within the file
// (ASan checks that every one of them can be read).
TEST(SoundSource, MutatedFilesFailOrGiveSamplesWithinTheFile) {
    S_wave s8, s16;
    s8.data = std::string(40, '\x90');
    s16.bytes_per_sample = 2;
    s16.data = S16({1, -2, 3, -4, 5, -6, 7, -8});
    const std::string seeds[] = {Wave(s8), Wave(s16), Delta(8000, 30, std::string(15, '\xB9'))};
    C_smart_ptr<C_sound_source> source;
    source.Attach(CreateSoundSource());
    // A fixed seed makes each run damage the files in the same way, so a reported round number can
    // be reproduced.
    std::mt19937 random(20261227);
    int loaded = 0;
    for (int round = 0; round < 20000; ++round) {
        g_served = test::Mutated(seeds[round % 3], random);
        if (!source->Load(u"x", &MemoryOpener, nullptr))
            continue;
        ++loaded;
        C_sound_samples samples = source->GetSamples();
        // The 64-bit constants matter because a damaged header may yield a huge count: in 32 bits,
        // 2 x 0x80000000 would wrap to 0 and slip past the size check. Delta data packs two
        // samples per byte, rounded up.
        uint64_t bytes = samples.format == SOUND_SAMPLES_S16  ? 2ull * samples.count
                         : samples.format == SOUND_SAMPLES_S8 ? samples.count
                                                              : (samples.count + 1ull) / 2;
        ASSERT_LE(bytes, g_served.size()) << "round " << round;
        ASSERT_EQ(samples.data != nullptr, bytes > 0) << "round " << round;
        const auto* data = static_cast<const uint8_t*>(samples.data);
        // Copying the range is the point here, as it reads each byte; the size comparison merely
        // gives the copy a use.
        EXPECT_EQ(std::vector<uint8_t>(data, data + bytes).size(), bytes);
    }
    // Without this floor, a loader that refused everything would pass the test.
    EXPECT_GT(loaded, 1000) << "the damage should leave many files readable";
}

// Plays voices on the fake driver one refill at a time. Open must come before Source or SetSource,
// since both the voice and its sources are made by the device.
class SoundVoiceTest : public ::testing::Test {
protected:
    SoundVoiceTest() { driver_.Attach(new C_sound_driver_fake); }
    // The voice goes first, then the device while the driver is completing buffers, so its close
    // need not run into the time-out. The device may already be gone when a test released it
    // itself.
    ~SoundVoiceTest() override {
        voice_ = nullptr;
        if (device_)
            driver_->CompleteWhile([&] { device_ = nullptr; });
    }

    // With flags 0 the refill clears the buffer before the writers run, so whatever a voice does
    // not fill reads as 0.
    void Open(uint32_t rate, uint32_t channels) {
        device_.Attach(CreateSoundDevice(rate, channels, 0, driver_));
        voice_.Attach(device_->CreateSound());
    }
    C_smart_ptr<C_sound_source> Source(const std::string& bytes) {
        C_smart_ptr<C_sound_source> source;
        source.Attach(device_->CreateSource());
        // EXPECT rather than ASSERT, because an ASSERT returns without a value and cannot be used
        // in a function that has a result.
        EXPECT_TRUE(source->Load(DeviceName(dir_.Write("s.snd", bytes)), nullptr, nullptr));
        return source;
    }
    void SetSource(const std::string& bytes) { voice_->SetSource(Source(bytes)); }
    // One refill; gives what it wrote.
    std::vector<int16_t> Pass() {
        // Completing one buffer makes the device refill and queue it again, so the newest queued
        // values are this refill's output, even though older buffers are still waiting to be
        // played.
        EXPECT_TRUE(driver_->CompleteNext());
        return driver_->GetLastQueuedValues();
    }

    test::TempDir dir_;
    C_smart_ptr<C_sound_driver_fake> driver_;
    C_smart_ptr<C_sound_device> device_;
    C_smart_ptr<C_sound> voice_;
};

TEST_F(SoundVoiceTest, AddsScaledResampledSamplesUntilTheEnd) {
    S_wave s8, s16;
    s16.bytes_per_sample = 2;
    struct Row {
        const char* name;
        std::string source;
        uint32_t device_rate, channels;
        int32_t volume;
        std::vector<int16_t> expected; // then silence
    };
    auto at = [](S_wave w, uint32_t rate, std::string data) {
        w.rate = rate;
        w.data = data;
        return Wave(w);
    };
    // Volume 1.0 reaches the samples as gain 0x5555, and half volume as 0x2AAA: (0x2AAA x 30000)
    // >> 16 = 4999. The shift rounds down, so -30000 gives -10000 where 30000 gives 9999. Step
    // 0x100 means one source sample per output sample; 0x200 takes the samples 1, 3 and 5 and
    // skips those between. At volume 4.0 the gain exceeds 1, so both extremes have to be clamped
    // to the 16-bit range.
    const Row rows[] = {
        // (0x5555 x s) >> 16: a third of each 16-bit sample, to both channels.
        {"16-bit on stereo",
         at(s16, 44100, S16({30000, -30000})),
         44100,
         2,
         0x10000,
         {9999, 9999, -10000, -10000}},
        // Step 0x80: each sample twice; 8-bit samples by (g x s) >> 8.
        {"22050 Hz on 44100 Hz", at(s8, 22050, "\x81\x82"), 44100, 1, 0x10000, {85, 85, 170, 170}},
        {"step 0x200 skips", at(s8, 16000, "\x81\x82\x83\x84\x85"), 8000, 1, 0x10000, {85, 255, 426}},
        {"half volume", at(s16, 8000, S16({30000})), 8000, 1, 0x8000, {4999}},
        {"sum saturates", at(s16, 8000, S16({32767, -32768})), 8000, 1, 0x40000, {32767, -32768}},
        // Running values 1, 6, -13, -38; the fifth sample of the count is dropped.
        {"delta codes", Delta(8000, 5, "\xB9\x12"), 8000, 1, 0x10000, {85, 511, -1110, -3243}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Open(r.device_rate, r.channels);
        SetSource(r.source);
        voice_->SetVolume(C_fixed::FromRaw(r.volume));
        EXPECT_EQ(voice_->GetVolume(), C_fixed::FromRaw(r.volume));
        voice_->Play();
        EXPECT_TRUE(voice_->IsPlaying());
        std::vector<int16_t> out = Pass();
        // The buffer must be longer than the sound, both to keep the range below inside it and to
        // leave room for the silence that is checked next.
        ASSERT_GT(out.size(), r.expected.size());
        EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + r.expected.size()), r.expected);
        for (size_t i = r.expected.size(); i < out.size(); i++)
            ASSERT_EQ(out[i], 0) << "at " << i;
        // The source ran out within this single pass, and the voice has to notice that in the same
        // pass.
        EXPECT_FALSE(voice_->IsPlaying());
        voice_ = nullptr;
        driver_->CompleteWhile([&] { device_ = nullptr; });
        // The closed driver is not reused; the next row's Open gets a fresh one.
        driver_.Attach(new C_sound_driver_fake);
    }
}

TEST_F(SoundVoiceTest, EndingInsideTheRefillLetsTheNextWriterRun) {
    Open(8000, 1);
    S_wave w;
    w.data = "\x90"; // one sample of 16
    C_smart_ptr<C_sound_source> source = Source(Wave(w));
    C_smart_ptr<C_sound> tail;
    tail.Attach(device_->CreateSound());
    tail->SetSource(source);
    voice_->SetSource(source);
    tail->Play();
    voice_->Play(); // the head, called first: it ends and unregisters itself inside its Write
    std::vector<int16_t> out = Pass();
    // Each voice adds (0x5555 x 16) >> 8 = 1365, so a total of 2730 proves that the tail was still
    // called after the head had left the list.
    EXPECT_EQ(out[0], 2 * ((0x5555 * 16) >> 8));
    EXPECT_EQ(out[1], 0);
    EXPECT_FALSE(voice_->IsPlaying());
    EXPECT_FALSE(tail->IsPlaying());
}

TEST_F(SoundVoiceTest, PlayOnAPlayingVoiceRestartsItAndStopSilencesIt) {
    Open(8000, 1);
    std::string ramp;
    // A rising ramp makes successive passes differ, and 3000 samples keep the voice going beyond
    // the two passes compared below.
    for (int i = 0; i < 3000; i++)
        ramp += S16({i});
    S_wave w;
    w.bytes_per_sample = 2;
    w.data = ramp;
    SetSource(Wave(w));
    voice_->Play();
    std::vector<int16_t> first = Pass();
    std::vector<int16_t> next = Pass();
    EXPECT_NE(next, first);
    voice_->Play(); // a second Register would be fatal
    // Equality with the first pass shows that Play went back to the first sample instead of
    // carrying on from the third stretch.
    EXPECT_EQ(Pass(), first);
    voice_->Stop();
    EXPECT_FALSE(voice_->IsPlaying());
    EXPECT_EQ(Pass(), std::vector<int16_t>(first.size(), 0));
}

TEST_F(SoundVoiceTest, AVoiceOutlivingItsDeviceDoesNoHarm) {
    Open(8000, 1);
    S_wave w;
    w.data = std::string(4000, '\x90');
    SetSource(Wave(w));
    voice_->Play();
    driver_->CompleteWhile([&] { device_ = nullptr; });
    // Closing the device clears the pointer in the voice that was still registered, which is how
    // the calls below can tell that there is nothing to lock or register with.
    EXPECT_EQ(voice_->GetDevice(), nullptr);
    voice_->Stop();
    EXPECT_FALSE(voice_->IsPlaying());
    // Without a device, Play has to leave the voice stopped; a voice marked as playing would never
    // be ended by a refill.
    voice_->Play();
    EXPECT_FALSE(voice_->IsPlaying());
}

} // namespace
