// The MP3 decoding context, resampler, player and tag reader: decoded samples against libmad's own
// decoder and outside decoders, seeking, pausing, durations, tags, and crafted and damaged files.
#include <gtest/gtest.h>

#include <mad.h>

#include "audio/mp3/mp3_decoder.h"
#include "audio/mp3/mp3_info.h"
#include "audio/mp3/mp3_player.h"
#include "audio/mp3/resampler.h"
#include "codec_test_support.h"
#include "support/temp_dir.h"

namespace {

using namespace codec_test;

constexpr uint32_t FRAME = 1152;

// libmad's own decoding of a whole file held in memory (with the guard bytes it needs after the last
// frame), 16-bit by the arithmetic shift of the player; the first skip frames are left out.
Samples MadDecode(const fs::path& path, int skip_frames) {
    std::string bytes = ReadFile(path);
    bytes.append(MAD_BUFFER_GUARD, '\0');
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
    mad_stream_init(&stream);
    mad_frame_init(&frame);
    mad_synth_init(&synth);
    mad_stream_buffer(&stream, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    Samples out;
    for (;;) {
        if (mad_frame_decode(&frame, &stream) != 0) {
            if (MAD_RECOVERABLE(stream.error))
                continue;
            break;
        }
        if (skip_frames-- > 0)
            continue;
        mad_synth_frame(&synth, &frame);
        for (unsigned i = 0; i < synth.pcm.length; ++i)
            for (unsigned c = 0; c < synth.pcm.channels; ++c) {
                int32_t v = synth.pcm.samples[c][i] >> 13;
                out.push_back(int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v));
            }
    }
    mad_synth_finish(&synth);
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
    return out;
}

// The whole capture of a file on a device of the given format (gain 1.0, flat equalizer).
Samples Capture(const fs::path& path, uint32_t rate = 44100, uint32_t channels = 2) {
    C_capture_rig<C_mp3_player> rig(rate, channels);
    EXPECT_TRUE(rig.Open(path)) << path;
    EXPECT_TRUE(rig.player->Play());
    return rig.PlayToEnd();
}

std::string Syncsafe(uint32_t v) {
    return {char(v >> 21 & 0x7F), char(v >> 14 & 0x7F), char(v >> 7 & 0x7F), char(v & 0x7F)};
}
std::string Be32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// An ID3v2.3 tag of total bytes holding a title, the rest padding.
std::string LeadingTag(uint32_t total, const std::string& title) {
    std::string frame = "TIT2" + Be32(uint32_t(title.size() + 1)) + std::string(2, '\0') + '\0' + title;
    std::string body = frame + std::string(total - 10 - frame.size(), '\0');
    return "ID3" + std::string("\x03\x00\x00", 3) + Syncsafe(uint32_t(body.size())) + body;
}

std::string Id3v1(const std::string& title) {
    std::string tag = "TAG" + title;
    tag.resize(128, '\0');
    return tag;
}

// Where a capture of the 20-second sweep (200 Hz rising 190 Hz a second) starts, in seconds, from
// the tone 50 to 150 ms in: the first frames after a seek still carry the synthesis state of the
// frames before it.
double SweepTime(const Samples& left) {
    double f = ToneFrequency(left, 2205, 4410, 44100);
    return (f - 200.0) / 190.0 - 0.1;
}

// --- Xing header and seek table ---

TEST(Mp3Xing, ParsesWholeHeadersAndRejectsCutOnes) {
    // "Xing", flags 15, frame count 1000, byte count 50000, table 0..99, quality 77.
    std::string bytes = "Xing" + Be32(15) + Be32(1000) + Be32(50000);
    for (int i = 0; i < 100; ++i)
        bytes += char(i);
    bytes += Be32(77);
    struct Case {
        std::string bytes;
        uint32_t bits;
        bool ok;
    } cases[] = {
        {bytes, 960, true},
        {bytes, 900, false},                    // the quality value is missing
        {"Info" + bytes.substr(4), 960, false}, // only "Xing" is recognised
        {bytes, 63, false},
        {"Xing" + Be32(1) + Be32(4), 96, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes.substr(0, 4) << " with " << c.bits << " bits");
        mad_bitptr ptr;
        mad_bit_init(&ptr, reinterpret_cast<const unsigned char*>(c.bytes.data()));
        C_xing_record xing;
        xing.flags = 99;
        EXPECT_EQ(ParseXingHeader(xing, ptr, c.bits), c.ok);
        if (!c.ok) {
            EXPECT_EQ(xing.flags, 0u);
        } else if (c.bits == 960) {
            EXPECT_EQ(xing.flags, 15u);
            EXPECT_EQ(xing.frame_count, 1000u);
            EXPECT_EQ(xing.byte_count, 50000u);
            EXPECT_EQ(xing.table[99], 99);
            EXPECT_EQ(xing.quality, 77u);
        } else {
            EXPECT_EQ(xing.frame_count, 4u);
        }
    }
}

TEST(Mp3Xing, SeekOffsetInterpolatesTheTable) {
    C_xing_record xing;
    xing.byte_count = 1000000;
    for (int i = 0; i < 100; ++i)
        xing.table[i] = uint8_t(i * 2 + 28);
    xing.table[50] = 128;
    xing.table[51] = 130;
    EXPECT_EQ(XingSeekOffset(xing, C_fixed::FromRaw(50 << 16 | 0x8000)), 503906u);
    EXPECT_EQ(XingSeekOffset(xing, C_fixed(100)), 1000000u);
    EXPECT_EQ(XingSeekOffset(xing, C_fixed(150)), 1000000u);
    EXPECT_EQ(XingSeekOffset(xing, C_fixed(0)), 28u * 1000000 / 256);
    EXPECT_EQ(XingSeekOffset(xing, C_fixed(-5)), 28u * 1000000 / 256);
}

// --- Resampler ---

// A ramp cut into blocks of 576, resampled block by block.
std::vector<int32_t> ResampleRamp(uint32_t rate, int blocks, int32_t slope) {
    C_resampler r;
    r.Init(rate, 44100);
    std::vector<int32_t> out;
    std::vector<int32_t> in(576), block(C_mp3_player::RESAMPLED_VALUES);
    for (int b = 0; b < blocks; ++b) {
        for (int i = 0; i < 576; ++i)
            in[i] = (b * 576 + i) * slope;
        uint32_t n = r.Process(576, in.data(), block.data(), uint32_t(block.size()));
        out.insert(out.end(), block.begin(), block.begin() + n);
    }
    return out;
}

TEST(Mp3Resampler, DoublesHalfRateWithMidpointsAcrossBlocks) {
    std::vector<int32_t> out = ResampleRamp(22050, 10, 1000);
    // The last input and the midpoint after it wait for the next block.
    ASSERT_EQ(out.size(), 2u * 5760 - 2);
    for (size_t j = 0; j < out.size(); ++j)
        ASSERT_EQ(out[j], int32_t(j) * 500) << j;
}

TEST(Mp3Resampler, LosesAndRepeatsNothingAtBlockBorders) {
    for (uint32_t rate : {8000u, 11025u, 24000u, 32000u, 48000u}) {
        SCOPED_TRACE(rate);
        const int32_t slope = 1 << 16;
        std::vector<int32_t> out = ResampleRamp(rate, 20, slope);
        // Rates count in multiples of 16 Hz: 44100 is taken as 44096.
        double expected = 20.0 * 576 * double(44096 / 16) / double(rate / 16);
        // On a ramp every step between outputs is the same input distance.
        int32_t step = int32_t((uint64_t(rate >> 4) << 16) / (44100 >> 4));
        // Outputs past the last input wait for the next block.
        EXPECT_NEAR(double(out.size()), expected, 65536.0 / step + 1);
        for (size_t j = 1; j < out.size(); ++j)
            ASSERT_NEAR(out[j] - out[j - 1], step, 1) << j;
    }
}

TEST(Mp3Resampler, CopiesAtTheOutputRateAndStopsAtCapacity) {
    std::vector<int32_t> in(576);
    for (int i = 0; i < 576; ++i)
        in[i] = i * 7 - 1000;
    std::vector<int32_t> out(600, 12345);
    C_resampler same;
    same.Init(44100, 44100);
    EXPECT_EQ(same.Process(576, in.data(), out.data(), 600), 576u);
    EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin()));

    // A rate far below the one the output was sized for still writes no more than asked.
    C_resampler slow;
    slow.Init(8000, 44100);
    std::vector<int32_t> small(1000, 0);
    small.push_back(777);
    EXPECT_EQ(slow.Process(576, in.data(), small.data(), 1000), 1000u);
    EXPECT_EQ(small[1000], 777);
}

// --- Decoding context ---

TEST(Mp3Decoder, ReinitAndStreamRestartsLeaveNothingBehind) {
    // LeakSanitizer checks at exit that libmad's lazily made buffers were freed every time.
    std::string bytes = ReadFile(Fixture("cbr.mp3")).substr(0, 20000);
    C_mp3_decoder decoder;
    for (int round = 0; round < 20; ++round) {
        if (round % 5 == 0)
            decoder.Init();
        else
            decoder.RestartStream();
        mad_stream_buffer(&decoder.stream, reinterpret_cast<const unsigned char*>(bytes.data()),
                          bytes.size());
        int frames = 0;
        while (frames < 5) {
            if (mad_frame_decode(&decoder.frame, &decoder.stream) == 0)
                ++frames;
            else if (!MAD_RECOVERABLE(decoder.stream.error))
                break;
        }
        ASSERT_EQ(frames, 5);
        decoder.Synthesise(44100);
        EXPECT_EQ(decoder.synth.pcm.length, FRAME);
    }
    // The routines are built once and kept: ARM code, never called here.
    EXPECT_NE(decoder.overlap_add, nullptr);
    EXPECT_NE(decoder.overlap_flush, nullptr);
}

// --- Decoded samples ---

TEST(Mp3Player, DecodesExactlyAsLibmadDoes) {
    struct Case {
        const char* file;
        uint32_t rate, channels;
        int skip_frames; // the Xing and Info frames are not played
    } cases[] = {
        {"cbr.mp3", 44100, 2, 0}, {"vbr.mp3", 44100, 2, 1},  {"mono22.mp3", 22050, 1, 0},
        {"r48.mp3", 48000, 2, 0}, {"info.mp3", 44100, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Samples expected = MadDecode(Fixture(c.file), c.skip_frames);
        Samples got = Capture(Fixture(c.file), c.rate, c.channels);
        // The last frame is played too: the file's end is followed by libmad's guard bytes.
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_EQ(FirstMismatch(got, expected), -1);
    }
}

TEST(Mp3Player, AgreesWithOutsideDecoders) {
    // Both outside decoders round where the player truncates (-0.5 LSB on average), and a floating
    // point synthesis differs from libmad's fixed point by about 1 LSB.
    struct Peer {
        const char* command;
        int max;
        double rms;
    } peers[] = {
        {"mpg123 --no-gapless -q -s", 3, 1.0},
        {"madplay -Q -d -b 16 -o raw:-", 1, 0.8},
    };
    ASSERT_EQ(test::MissingPrograms({{"mpg123", "mpg123"}, {"madplay", "madplay"}}), "");
    for (const char* file : {"cbr.mp3", "vbr.mp3", "info.mp3"}) {
        Samples got = Capture(Fixture(file));
        for (const Peer& p : peers) {
            SCOPED_TRACE(testing::Message() << file << " against " << p.command);
            Samples reference =
                FromBytes(CommandOutput(std::string(p.command) + " '" + Fixture(file).string() + "'"));
            // mpg123 and madplay skip the Xing and Info frames too, and start at the same sample.
            ASSERT_GT(reference.size(), 44100u * 2 * 5);
            EXPECT_EQ(got.size(), reference.size());
            C_difference d = Difference(got, reference);
            EXPECT_LE(d.max, p.max);
            EXPECT_LE(d.rms, p.rms);
        }
    }
}

TEST(Mp3Player, ResamplesToTheDeviceRate) {
    // 22050 Hz mono: every second output is a source sample, the ones between lie between their
    // neighbours, and both channels are the same.
    Samples native = MadDecode(Fixture("mono22.mp3"), 0);
    Samples got = Capture(Fixture("mono22.mp3"));
    Samples left = Channel(got, 0, 2);
    EXPECT_EQ(left, Channel(got, 1, 2));
    ASSERT_GE(left.size() + 4 * FRAME, 2 * native.size());
    for (size_t k = 0; k + 1 < native.size() && 2 * k + 1 < left.size(); ++k) {
        ASSERT_EQ(left[2 * k], native[k]) << k;
        ASSERT_GE(left[2 * k + 1], std::min(native[k], native[k + 1]) - 1) << k;
        ASSERT_LE(left[2 * k + 1], std::max(native[k], native[k + 1])) << k;
    }

    // 8000 Hz (576 samples a frame) comes out at 44100 Hz for as long as it lasts.
    Samples slow = Capture(Fixture("r8k.mp3"));
    double seconds = double(MadDecode(Fixture("r8k.mp3"), 0).size()) / 8000;
    EXPECT_NEAR(double(slow.size()) / 2 / 44100, seconds, 2 * 576 / 8000.0);
    EXPECT_EQ(Channel(slow, 0, 2), Channel(slow, 1, 2));
}

TEST(Mp3Player, SynthesisesAtHalfRateForASlowDevice) {
    C_capture_rig<C_mp3_player> rig(22050, 2);
    ASSERT_TRUE(rig.Open(Fixture("r48.mp3")));
    ASSERT_TRUE(rig.player->Play());
    Samples& got = rig.PlayToEnd();
    // The source rate is what the synthesis gave: half the file's 48000 Hz.
    EXPECT_EQ(rig.player->GetSampleRate(), 24000);
    EXPECT_NEAR(double(got.size()) / 2 / 22050, 6.0, 0.06);
    EXPECT_NEAR(ToneFrequency(Channel(got, 1, 2), 22050, 22050 * 4, 22050), 500.0, 2.0);
}

// --- Seeking, pausing ---

TEST(Mp3Player, SeeksLandWhereTheSweepSaysAtTheTarget) {
    test::TempDir dir;
    fs::path tagged = dir.Write("tagged.mp3", LeadingTag(200000, "Sweep") + ReadFile(Fixture("sweep.mp3")));
    for (const fs::path& file : {Fixture("sweep.mp3"), Fixture("sweep_vbr.mp3"), tagged}) {
        for (int percent : {25, 50, 75}) {
            SCOPED_TRACE(testing::Message() << file.filename() << " at " << percent << "%");
            C_capture_rig<C_mp3_player> rig;
            ASSERT_TRUE(rig.Open(file));
            EXPECT_NEAR(double(rig.player->GetDuration()), 20000.0, 60.0);
            ASSERT_TRUE(rig.player->Play());
            rig.PlayToEnd(44100);
            uint32_t target = rig.player->GetDuration() * uint32_t(percent) / 100;
            rig.Seek(target);
            EXPECT_NEAR(double(rig.player->GetPosition()), double(target), 30.0);
            size_t from = rig.captured.size();
            rig.PlayToEnd(from + 2 * 44100 / 2);
            Samples left = Channel(Samples(rig.captured.begin() + long(from), rig.captured.end()), 0, 2);
            EXPECT_NEAR(SweepTime(left), target / 1000.0, 0.1);
            // A false sync decoded at the landing point would be a burst of noise at full scale;
            // the sweep is at half of it.
            int peak = 0;
            for (int16_t v : left)
                peak = std::max(peak, std::abs(int(v)));
            EXPECT_LT(peak, 32767);
        }
    }
}

TEST(Mp3Player, XingHeaderWithoutItsTableSeeksByBytes) {
    test::TempDir dir;
    std::string bytes = ReadFile(Fixture("sweep_vbr.mp3"));
    size_t xing = bytes.find("Xing");
    ASSERT_NE(xing, std::string::npos);
    for (uint32_t flags : {1u, 3u}) { // frames only; frames and bytes
        SCOPED_TRACE(flags);
        bytes.replace(xing + 4, 4, Be32(flags));
        fs::path file = dir.Write("no_table.mp3", bytes);
        C_capture_rig<C_mp3_player> rig;
        ASSERT_TRUE(rig.Open(file));
        EXPECT_NEAR(double(rig.player->GetDuration()), 20000.0, 60.0);
        ASSERT_TRUE(rig.player->Play());
        rig.PlayToEnd(44100);
        rig.Seek(10000);
        size_t from = rig.captured.size();
        rig.PlayToEnd(from + 2 * 44100 / 2);
        // A proportional landing in a VBR file is near the target, not at the start.
        EXPECT_NEAR(SweepTime(Channel(Samples(rig.captured.begin() + long(from), rig.captured.end()), 0, 2)),
                    10.0, 1.0);
    }
}

TEST(Mp3Player, SeekBeyondTheEndFinishesOnceTheRingDrains) {
    C_capture_rig<C_mp3_player> rig;
    ASSERT_TRUE(rig.Open(Fixture("cbr.mp3")));
    ASSERT_TRUE(rig.player->Play());
    rig.PlayToEnd(20000);
    rig.Seek(1000000);
    rig.PlayToEnd();
    EXPECT_TRUE(rig.player->IsFinished());
}

TEST(Mp3Player, PauseAndResumeLoseAndRepeatNothing) {
    Samples whole = Capture(Fixture("cbr.mp3"));
    C_capture_rig<C_mp3_player> rig;
    ASSERT_TRUE(rig.Open(Fixture("cbr.mp3")));
    ASSERT_TRUE(rig.player->Play());
    for (size_t at : {60000u, 200000u}) {
        rig.PlayToEnd(at);
        rig.player->Pause();
        EXPECT_FALSE(rig.player->IsPlaying());
        for (int i = 0; i < 4; ++i)
            rig.Step(); // the buffers filled before the pause play out, then silence
        ASSERT_TRUE(rig.player->Resume());
    }
    EXPECT_EQ(rig.PlayToEnd(), whole);
}

// --- Durations and tags ---

TEST(Mp3Player, TagsAreSkippedAndLeaveTheAudioBytes) {
    test::TempDir dir;
    std::string plain = ReadFile(Fixture("cbr.mp3"));
    fs::path tagged = dir.Write("tagged.mp3", LeadingTag(200000, "Leading") + plain + Id3v1("Trailing"));
    Samples expected = Capture(Fixture("cbr.mp3"));

    C_capture_rig<C_mp3_player> rig;
    ASSERT_TRUE(rig.Open(tagged));
    ASSERT_TRUE(rig.player->Play());
    Samples& got = rig.PlayToEnd();
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_EQ(FirstMismatch(got, expected), -1);
    uint32_t plain_ms = uint32_t(uint64_t(plain.size()) * 8 / 128);
    EXPECT_EQ(rig.player->GetDuration(), plain_ms);
    EXPECT_EQ(rig.player->GetBitrate(), 128);
    Cstr_w title;
    ASSERT_TRUE(rig.player->GetTitle(title));
    EXPECT_EQ(std::u16string(title.Text()), u"Leading");
    Cstr_w path;
    uint32_t offset, size;
    EXPECT_FALSE(rig.player->GetPicture(path, offset, size));

    // The tag reader leaves the ID3v1 bytes out at once.
    std::unique_ptr<C_track_info> info(CreateMp3Info(DeviceName(tagged)));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->GetDuration(), plain_ms);
    ASSERT_TRUE(info->GetTitle(title));
    EXPECT_EQ(std::u16string(title.Text()), u"Leading");
    EXPECT_FALSE(info->GetAlbum(title));
}

TEST(Mp3Info, DurationsAgreeWithMutagen) {
    for (const char* file : {"cbr.mp3", "vbr.mp3", "mono22.mp3", "r8k.mp3", "sweep_vbr.mp3"}) {
        SCOPED_TRACE(file);
        std::string cmd = "/usr/bin/python3 -c 'import sys, mutagen.mp3; "
                          "print(mutagen.mp3.MP3(sys.argv[1]).info.length)' '" +
                          Fixture(file).string() + "'";
        double expected = std::atof(CommandOutput(cmd).c_str()) * 1000;
        ASSERT_GT(expected, 1000);
        std::unique_ptr<C_track_info> info(CreateMp3Info(DeviceName(Fixture(file))));
        ASSERT_TRUE(info);
        EXPECT_NEAR(double(info->GetDuration()), expected, std::max(50.0, expected / 100));
    }
}

TEST(Mp3Player, XingDurationsPastThirtyTwoBitsAreComputedWhole) {
    test::TempDir dir;
    std::string bytes = ReadFile(Fixture("vbr.mp3")).substr(0, 8000);
    size_t xing = bytes.find("Xing");
    ASSERT_NE(xing, std::string::npos);
    struct Case {
        uint32_t frames, ms;
    } cases[] = {
        {700000, uint32_t((uint64_t(6687) * 700000) >> 8)}, // beyond 32 bits before the shift
        {0xFFFFFFFF, 0xFFFFFFFF},                           // capped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        bytes.replace(xing + 8, 4, Be32(c.frames));
        fs::path file = dir.Write("long.mp3", bytes);
        std::unique_ptr<C_track_info> info(CreateMp3Info(DeviceName(file)));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->GetDuration(), c.ms);
        C_capture_rig<C_mp3_player> rig;
        ASSERT_TRUE(rig.Open(file));
        EXPECT_EQ(rig.player->GetDuration(), c.ms);
    }
}

// --- Crafted and damaged files ---

TEST(Mp3Player, RateAndChannelChangesMidStreamStayInBounds) {
    test::TempDir dir;
    // 8000 Hz mono frames of 576 samples, then 48000 Hz stereo frames of 1152.
    fs::path rates = dir.Write("rates.mp3", ReadFile(Fixture("r8k.mp3")) + ReadFile(Fixture("r48.mp3")));
    fs::path channels =
        dir.Write("channels.mp3", ReadFile(Fixture("cbr.mp3")) + ReadFile(Fixture("mono22.mp3")));
    double seconds_8k = double(MadDecode(Fixture("r8k.mp3"), 0).size()) / 8000;
    {
        Samples got = Capture(rates);
        EXPECT_NEAR(double(got.size()) / 2 / 44100, seconds_8k + 6.0, 0.1);
        // The tail is the 48000 Hz file's 500 Hz right channel at the device rate.
        Samples right = Channel(got, 1, 2);
        EXPECT_NEAR(ToneFrequency(right, right.size() - 44100 * 2, 44100, 44100), 500.0, 2.0);
    }
    {
        // With the equalizer on, the filter is made for the first frame's two channels.
        C_capture_rig<C_mp3_player> rig;
        rig.player->SetEqualizerBand(9, 8);
        ASSERT_TRUE(rig.Open(channels));
        ASSERT_TRUE(rig.player->Play());
        Samples& got = rig.PlayToEnd();
        EXPECT_NEAR(double(got.size()) / 2 / 44100, 12.0, 0.1);
        Samples tail(got.end() - 2 * 44100, got.end());
        EXPECT_EQ(Channel(tail, 0, 2), Channel(tail, 1, 2));
    }
    {
        // Mono, then stereo alike on both channels: the filter is made again for two.
        C_capture_rig<C_mp3_player> rig;
        rig.player->SetEqualizerBand(0, 8);
        ASSERT_TRUE(rig.Open(Fixture("monostereo.mp3")));
        ASSERT_TRUE(rig.player->Play());
        EXPECT_NEAR(ChannelBalanceDb(rig.PlayToEnd(), 3), 0.0, 0.5);
    }
}

TEST(Mp3Player, FrameLargerThanTheInputBufferDoesNotStall) {
    // Free-format Layer II frames at 48000 Hz: the first pair fixes the rate at 680 kbit/s, so a
    // padded frame needs 2041 bytes plus libmad's guard, more than the 2048-byte buffer.
    std::string stream;
    for (int i = 0; i < 40; ++i) {
        bool padded = i % 2 == 1;
        std::string frame(padded ? 2041 : 2040, '\0');
        frame.replace(0, 4, padded ? "\xFF\xFD\x06\xC0" : "\xFF\xFD\x04\xC0", 4);
        stream += frame;
    }
    test::TempDir dir;
    fs::path file = dir.Write("free.mp3", stream);
    C_capture_rig<C_mp3_player> rig;
    ASSERT_TRUE(rig.Open(file));
    ASSERT_TRUE(rig.player->Play());
    rig.PlayToEnd();
    EXPECT_TRUE(rig.player->IsFinished());
}

TEST(Mp3Player, TruncatedAndGarbageFilesEndCleanly) {
    test::TempDir dir;
    std::string bytes = ReadFile(Fixture("vbr.mp3"));
    std::string garbage;
    for (int i = 0; i < 20000; ++i)
        garbage += char((i * 7919 + (i >> 3) * 31) & 0xFF);
    std::vector<std::string> cases = {"",
                                      bytes.substr(0, 3),
                                      bytes.substr(0, 10),
                                      bytes.substr(0, 600),
                                      bytes.substr(0, bytes.size() / 2),
                                      garbage,
                                      "ID3\x04" + garbage};
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ", " << cases[i].size() << " bytes");
        fs::path file = dir.Write("cut" + std::to_string(i) + ".mp3", cases[i]);
        C_capture_rig<C_mp3_player> rig;
        ASSERT_TRUE(rig.Open(file));
        ASSERT_TRUE(rig.player->Play());
        rig.PlayToEnd();
        EXPECT_TRUE(rig.player->IsFinished());
        std::unique_ptr<C_track_info> info(CreateMp3Info(DeviceName(file)));
        EXPECT_TRUE(info);
    }
}

TEST(Mp3Player, FileThatShrinksWhilePlayingEnds) {
    test::TempDir dir;
    fs::path file = dir.Write("shrinking.mp3", ReadFile(Fixture("sweep.mp3")));
    C_capture_rig<C_mp3_player> rig;
    ASSERT_TRUE(rig.Open(file));
    ASSERT_TRUE(rig.player->Play());
    rig.PlayToEnd(44100 * 2);
    fs::resize_file(file, 60000);
    rig.PlayToEnd();
    EXPECT_TRUE(rig.player->IsFinished());
    // 60000 bytes hold under 4 s; at most the ring's worth was decoded past them.
    EXPECT_LT(rig.captured.size(), size_t(44100 * 2 * 5));
}

TEST(Mp3Player, MissingFileOpensNothing) {
    test::TempDir dir;
    C_capture_rig<C_mp3_player> rig;
    EXPECT_FALSE(rig.Open(dir.Path() / "none.mp3"));
    EXPECT_FALSE(rig.player->IsOpen());
    EXPECT_FALSE(rig.player->Play());
    EXPECT_EQ(CreateMp3Info(DeviceName(dir.Path() / "none.mp3")), nullptr);
}

// --- The render tool ---

TEST(Mp3Render, WritesWhatThePlayerHandsTheDevice) {
    test::TempDir dir;
    fs::path wav = dir.Path() / "out.wav";
    std::string cmd =
        "'" + RenderTool().string() + "' '" + Fixture("vbr.mp3").string() + "' '" + wav.string() + "'";
    std::string line = CommandOutput(cmd);
    EXPECT_NE(line.find("duration"), std::string::npos) << line;
    EXPECT_EQ(ReadRenderedWav(wav), Capture(Fixture("vbr.mp3")));

    cmd = "'" + RenderTool().string() + "' '" + Fixture("sweep.mp3").string() + "' '" + wav.string() +
          "' --seconds 1 --start 5000";
    CommandOutput(cmd);
    Samples part = ReadRenderedWav(wav);
    EXPECT_EQ(part.size(), 2u * 44100);
    EXPECT_NEAR(SweepTime(Channel(part, 0, 2)), 5.0, 0.1);

    cmd = "'" + RenderTool().string() + "' '" + (dir.Path() / "none.mp3").string() + "' '" + wav.string() +
          "' 2>&1; echo \"exit $?\"";
    std::string failed = CommandOutput(cmd);
    EXPECT_NE(failed.find("exit 1"), std::string::npos) << failed;
    EXPECT_EQ(std::count(failed.begin(), failed.end(), '\n'), 2) << failed;

    // A file that opens but holds nothing to decode: a whole WAV with no data.
    fs::path empty = dir.Write("empty.mp3", "");
    cmd = "'" + RenderTool().string() + "' '" + empty.string() + "' '" + wav.string() + "'; echo \"exit $?\"";
    std::string none = CommandOutput(cmd);
    EXPECT_NE(none.find("exit 0"), std::string::npos) << none;
    EXPECT_TRUE(ReadRenderedWav(wav).empty());
}

} // namespace
