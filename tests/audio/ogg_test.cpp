// The Ogg Vorbis player and tag reader: decoded samples against Tremor's own read and an outside
// decoder, sample picking and channel choice, comments, seeking, pausing, and damaged files.
#include <gtest/gtest.h>

#include <tremor/ivorbisfile.h>

#include "audio/ogg/ogg_info.h"
#include "audio/ogg/ogg_player.h"
#include "audio/ogg/tremor_glue.h"
#include "codec_test_support.h"
#include "support/temp_dir.h"

namespace {

using namespace codec_test;

// Tremor's own 16-bit read of a whole file, interleaved in the file's channels.
Samples TremorRead(const fs::path& path) {
    Samples out;
    FILE* f = std::fopen(path.c_str(), "rb");
    OggVorbis_File vf;
    if (!f || ov_open(f, &vf, nullptr, 0) < 0) {
        ADD_FAILURE() << "Tremor cannot open " << path;
        if (f)
            std::fclose(f);
        return out;
    }
    char buffer[8192];
    int link;
    long n;
    while ((n = ov_read(&vf, buffer, sizeof buffer, &link)) != 0)
        if (n > 0)
            out.insert(out.end(), reinterpret_cast<int16_t*>(buffer), reinterpret_cast<int16_t*>(buffer + n));
    ov_clear(&vf);
    return out;
}

Samples Capture(const fs::path& path, uint32_t rate = 44100, uint32_t channels = 2, int eq_level = 0) {
    C_capture_rig<C_ogg_player> rig(rate, channels);
    rig.player->SetEqualizerBand(5, eq_level);
    EXPECT_TRUE(rig.Open(path)) << path;
    EXPECT_TRUE(rig.player->Play());
    return rig.PlayToEnd();
}

std::u16string Text(bool (C_track_info::*get)(Cstr_w&), C_track_info& info) {
    Cstr_w out(u"stale");
    if (!(info.*get)(out))
        return out.Length() ? u"<not emptied>" : u"<none>";
    return out.Text();
}

// --- Comments ---

TEST(OggComments, NamesMatchWithoutCaseAndWithBlanksAroundTheEquals) {
    struct Case {
        const char* comment;
        const char* key;
        const char* value; // null: no match
    } cases[] = {
        {"title=Song", "title", "Song"},     {"TITLE = Song", "title", "Song"},
        {"Title  =  Song", "title", "Song"}, {"title=", "title", ""},
        {"titles=Song", "title", nullptr},   {"title", "title", nullptr},
        {"tit=Song", "title", nullptr},      {"title Song", "title", nullptr},
        {"ARTIST=a=b", "artist", "a=b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comment);
        const char* v = FindVorbisComment(c.comment, int(std::strlen(c.comment)), c.key);
        if (!c.value)
            EXPECT_EQ(v, nullptr);
        else
            EXPECT_STREQ(v, c.value);
    }
    // The length bounds the comment: a name cut short does not match.
    EXPECT_EQ(FindVorbisComment("title=Song", 4, "title"), nullptr);
}

TEST(OggComments, PlayerAndTagReaderDecodeTheTrackTexts) {
    struct Case {
        const char* file;
        std::u16string title, artist, year;
    } cases[] = {
        // ARTIST wins over AUTHOR; DATE stands in for the year; UTF-8 is decoded.
        {"tags.ogg", u"Spaced", u"Bj\u00f6rk", u"1999"},
        // A byte that is not UTF-8 is taken as Latin-1.
        {"latin1.ogg", u"Caf\u00e9", u"<none>", u"<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        C_capture_rig<C_ogg_player> rig;
        ASSERT_TRUE(rig.Open(Fixture(c.file)));
        std::unique_ptr<C_track_info> info(CreateOggInfo(DeviceName(Fixture(c.file))));
        ASSERT_TRUE(info);
        for (C_track_info* source : {static_cast<C_track_info*>(rig.player.Get()), info.get()}) {
            EXPECT_EQ(Text(&C_track_info::GetTitle, *source), c.title);
            EXPECT_EQ(Text(&C_track_info::GetArtist, *source), c.artist);
            EXPECT_EQ(Text(&C_track_info::GetYear, *source), c.year);
            EXPECT_EQ(Text(&C_track_info::GetAlbum, *source), u"<none>");
            EXPECT_EQ(Text(&C_track_info::GetGenre, *source), u"<none>");
            EXPECT_NEAR(double(source->GetDuration()), 500.0, 1.0);
            Cstr_w path;
            uint32_t offset, size;
            EXPECT_FALSE(source->GetPicture(path, offset, size));
        }
    }
}

// --- Decoded samples ---

TEST(OggPlayer, DecodesExactlyAsTremorsOwnRead) {
    struct Case {
        const char* file;
        uint32_t rate, channels;
    } cases[] = {
        {"mix.ogg", 44100, 2}, {"mono22.ogg", 22050, 1}, {"r48.ogg", 48000, 2}, {"sweep.ogg", 44100, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Samples expected = TremorRead(Fixture(c.file));
        Samples got = Capture(Fixture(c.file), c.rate, c.channels);
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_EQ(FirstMismatch(got, expected), -1);
    }
}

TEST(OggPlayer, AgreesWithOggdec) {
    // oggdec decodes in floating point and rounds; Tremor's integer decoder truncates.
    ASSERT_EQ(test::MissingPrograms({{"oggdec", "vorbis-tools"}}), "");
    for (const char* file : {"mix.ogg", "sweep.ogg"}) {
        SCOPED_TRACE(file);
        Samples reference = FromBytes(CommandOutput("oggdec -Q -R -o - '" + Fixture(file).string() + "'"));
        Samples got = Capture(Fixture(file));
        EXPECT_EQ(got.size(), reference.size());
        C_difference d = Difference(got, reference);
        EXPECT_LE(d.max, 3);
        EXPECT_LE(d.rms, 1.0);
    }
}

TEST(OggPlayer, PicksSamplesForTheDeviceFormat) {
    // 22050 Hz mono on the 44100 Hz stereo device: each sample twice, on both channels.
    Samples mono = TremorRead(Fixture("mono22.ogg"));
    Samples got = Capture(Fixture("mono22.ogg"));
    ASSERT_EQ(got.size(), 4 * mono.size());
    for (size_t k = 0; k < mono.size(); ++k)
        for (int j = 0; j < 4; ++j)
            ASSERT_EQ(got[4 * k + j], mono[k]) << k;

    // 48000 Hz on the 44100 Hz device: outputs are source samples taken in order, none twice.
    Samples fast = Channel(TremorRead(Fixture("r48.ogg")), 0, 2);
    Samples picked = Channel(Capture(Fixture("r48.ogg")), 0, 2);
    // The step is truncated to 16.16, so a few more come out.
    EXPECT_NEAR(double(picked.size()), double(fast.size()) * 44100 / 48000, 5.0);
    size_t at = 0;
    for (size_t k = 0; k < picked.size(); ++k) {
        size_t from = at;
        while (at < fast.size() && fast[at] != picked[k])
            ++at;
        ASSERT_LE(at - from, 2u) << k;
        ++at;
    }

    // A stereo file on a mono device plays its left channel.
    EXPECT_EQ(Capture(Fixture("mix.ogg"), 44100, 1), Channel(TremorRead(Fixture("mix.ogg")), 0, 2));
}

TEST(OggPlayer, ManyChannelsPlayTheirFrontPair) {
    // six.ogg is 5.1 in the Vorbis order (front left, centre, front right, ...): the front pair is
    // channels 0 and 2, sines of 400 and 800 Hz.
    Samples six = TremorRead(Fixture("six.ogg"));
    Samples pair;
    for (size_t i = 0; i + 5 < six.size(); i += 6) {
        pair.push_back(six[i]);
        pair.push_back(six[i + 2]);
    }
    EXPECT_EQ(Capture(Fixture("six.ogg")), pair);
    // Through the equalizer too, which holds two channels.
    C_capture_rig<C_ogg_player> rig;
    rig.player->SetEqualizerBand(5, 8);
    ASSERT_TRUE(rig.Open(Fixture("six.ogg")));
    EXPECT_EQ(rig.player->GetChannels(), 6);
    ASSERT_TRUE(rig.player->Play());
    Samples& got = rig.PlayToEnd();
    EXPECT_EQ(got.size(), pair.size());
    EXPECT_NEAR(ToneFrequency(Channel(got, 0, 2), 4410, 44100, 44100), 400.0, 2.0);
    EXPECT_NEAR(ToneFrequency(Channel(got, 1, 2), 4410, 44100, 44100), 800.0, 2.0);

    int left, right;
    for (auto [channels, l, r] : std::initializer_list<std::tuple<int, int, int>>{
             {1, 0, 0}, {2, 0, 1}, {3, 0, 2}, {4, 0, 1}, {5, 0, 2}, {8, 0, 2}, {9, 0, 1}}) {
        VorbisFrontPair(channels, left, right);
        EXPECT_EQ(left, l) << channels;
        EXPECT_EQ(right, r) << channels;
    }
}

TEST(OggPlayer, ChainedStreamChangingChannelsAndRate) {
    // Stereo 44100 Hz, then mono 22050 Hz, through an active equalizer made for two channels.
    Samples got = Capture(Fixture("chained.ogg"), 44100, 2, 8);
    EXPECT_NEAR(double(got.size()) / 2 / 44100, 12.0, 0.01);
    Samples tail(got.end() - 2 * 44100, got.end());
    EXPECT_EQ(Channel(tail, 0, 2), Channel(tail, 1, 2));
    {
        // Mono, then a link alike on both channels: the filter is made again for two.
        C_capture_rig<C_ogg_player> rig;
        rig.player->SetEqualizerBand(0, 8);
        ASSERT_TRUE(rig.Open(Fixture("monostereo.ogg")));
        ASSERT_TRUE(rig.player->Play());
        EXPECT_NEAR(ChannelBalanceDb(rig.PlayToEnd(), 3), 0.0, 0.5);
    }

    C_capture_rig<C_ogg_player> rig;
    ASSERT_TRUE(rig.Open(Fixture("chained.ogg")));
    ASSERT_TRUE(rig.player->Play());
    EXPECT_EQ(rig.player->GetSampleRate(), 44100);
    rig.PlayToEnd();
    // The current link's format, still answered once closed.
    rig.player->Close();
    EXPECT_EQ(rig.player->GetSampleRate(), 22050);
    EXPECT_EQ(rig.player->GetChannels(), 1);
    EXPECT_EQ(rig.player->GetDuration(), 0u);
}

// --- Seeking, pausing, bitrate ---

TEST(OggPlayer, SeekLandsOnTheTargetSample) {
    Samples whole = TremorRead(Fixture("sweep.ogg"));
    C_capture_rig<C_ogg_player> rig;
    ASSERT_TRUE(rig.Open(Fixture("sweep.ogg")));
    EXPECT_NEAR(double(rig.player->GetDuration()), 20000.0, 1.0);
    ASSERT_TRUE(rig.player->Play());
    rig.PlayToEnd(44100);
    rig.Seek(10000);
    EXPECT_NEAR(double(rig.player->GetPosition()), 10000.0, 20.0);
    size_t from = rig.captured.size();
    rig.PlayToEnd(from + 44100);
    Samples after(rig.captured.begin() + long(from), rig.captured.end());
    Samples expected(whole.begin() + 2 * 441000, whole.begin() + 2 * 441000 + long(after.size()));
    EXPECT_EQ(FirstMismatch(after, expected), -1);
}

TEST(OggPlayer, PauseAndResumeLoseAndRepeatNothing) {
    Samples whole = Capture(Fixture("mix.ogg"));
    C_capture_rig<C_ogg_player> rig;
    ASSERT_TRUE(rig.Open(Fixture("mix.ogg")));
    ASSERT_TRUE(rig.player->Play());
    for (size_t at : {50000u, 300000u}) {
        rig.PlayToEnd(at);
        rig.player->Pause();
        EXPECT_FALSE(rig.player->IsPlaying());
        for (int i = 0; i < 4; ++i)
            rig.Step();
        ASSERT_TRUE(rig.player->Resume());
    }
    EXPECT_EQ(rig.PlayToEnd(), whole);
    EXPECT_TRUE(rig.player->IsFinished());
    // Nominal 112 kbit/s at quality 3; the instant rate of a short tone can be far from it.
    EXPECT_GT(rig.player->GetBitrate(), 0);
}

// --- Damaged and foreign files ---

TEST(OggPlayer, FilesThatAreNotVorbisDoNotOpen) {
    test::TempDir dir;
    std::string ogg = ReadFile(Fixture("mix.ogg"));
    struct Case {
        const char* name;
        fs::path path;
    } cases[] = {
        {"missing", dir.Path() / "none.ogg"},
        {"an MP3", dir.Write("mp3.ogg", ReadFile(Fixture("cbr.mp3")))},
        {"empty", dir.Write("empty.ogg", "")},
        {"headers cut", dir.Write("cut.ogg", ogg.substr(0, 100))},
        {"a rate of 1 Hz", Fixture("rate1.ogg")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        C_capture_rig<C_ogg_player> rig;
        EXPECT_FALSE(rig.Open(c.path));
        EXPECT_FALSE(rig.player->IsOpen());
        EXPECT_FALSE(rig.player->Play());
        if (std::string(c.name) != "a rate of 1 Hz") {
            EXPECT_EQ(CreateOggInfo(DeviceName(c.path)), nullptr);
        }
    }
}

TEST(OggPlayer, TruncatedAndShrinkingFilesEnd) {
    test::TempDir dir;
    std::string ogg = ReadFile(Fixture("sweep.ogg"));
    fs::path half = dir.Write("half.ogg", ogg.substr(0, ogg.size() / 2));
    Samples got = Capture(half);
    EXPECT_GT(got.size(), 2u * 44100 * 7);
    EXPECT_LT(got.size(), 2u * 44100 * 11);

    // Tremor reads the stream's end at open, so a file cut while playing makes its reads fail.
    fs::path shrinking = dir.Write("shrinking.ogg", ogg);
    C_capture_rig<C_ogg_player> rig;
    ASSERT_TRUE(rig.Open(shrinking));
    ASSERT_TRUE(rig.player->Play());
    rig.PlayToEnd(2 * 44100);
    fs::resize_file(shrinking, ogg.size() / 4);
    rig.PlayToEnd();
    EXPECT_TRUE(rig.player->IsFinished());
    EXPECT_LT(rig.captured.size(), 2u * 44100 * 8);
}

TEST(OggPlayer, ReopeningDropsASeekLeftByThePreviousFile) {
    C_capture_rig<C_ogg_player> rig;
    ASSERT_TRUE(rig.Open(Fixture("tags.ogg")));
    ASSERT_TRUE(rig.player->Play());
    Samples whole = rig.PlayToEnd();
    rig.player->Seek(200); // decoding has ended: nothing takes it
    ASSERT_TRUE(rig.player->IsSeekPending());

    rig.captured.clear();
    ASSERT_TRUE(rig.Open(Fixture("tags.ogg")));
    EXPECT_FALSE(rig.player->IsSeekPending());
    EXPECT_EQ(rig.player->GetPosition(), 0u);
    ASSERT_TRUE(rig.player->Play());
    EXPECT_EQ(rig.PlayToEnd(), whole);
}

// --- The render tool ---

TEST(OggRender, WritesWhatThePlayerHandsTheDevice) {
    test::TempDir dir;
    fs::path wav = dir.Path() / "out.wav";
    std::string line = CommandOutput("'" + RenderTool().string() + "' '" + Fixture("tags.ogg").string() +
                                     "' '" + wav.string() + "'");
    EXPECT_NE(line.find("title=\"Spaced\" artist=\"Bj\xc3\xb6rk\""), std::string::npos) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    EXPECT_EQ(ReadRenderedWav(wav), TremorRead(Fixture("tags.ogg")));

    CommandOutput("'" + RenderTool().string() + "' '" + Fixture("mono22.ogg").string() + "' '" +
                  wav.string() + "' --seconds 2");
    Samples expected = Capture(Fixture("mono22.ogg"));
    expected.resize(2 * 2 * 44100);
    EXPECT_EQ(ReadRenderedWav(wav), expected);
}

} // namespace
