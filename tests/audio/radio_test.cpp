// The radio player over scripted fake sockets: the request, answers and final states, metadata
// split at every offset, reconnect delays driven by Tick's elapsed time, buffer sizing, pause and
// resume, redirects, the station icon, and MP3 and Ogg Vorbis stream decoding into the ring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "audio/radio/icy_protocol.h"
#include "audio/radio/radio_player.h"
#include "base/file/file.h"
#include "base/platform/clock.h"
#include "base/platform/net_connection_manager_fake.h"
#include "codec_test_support.h"
#include "support/mutation.h"
#include "support/temp_dir.h"

namespace {

using codec_test::Fixture;
using codec_test::ReadFile;
using codec_test::Samples;

// Drives the radio player between two fakes: scripted peers supply its network bytes and a fake
// sound driver takes its samples. A test queues a peer before the player connects to it, calls
// Start, then ticks until a state is reached or the peer is empty. It judges the run by the final
// state, the collected titles and change flags, the captured samples and the number of sockets.
// Elapsed time is whatever the test passes to Tick, so a 30 s wait costs one call. The IcyProtocol
// tests skip the rig and call the parsing functions directly.
const char16_t* const kUrl = u"http://radio.test:8000/live";
const std::string kRequest =
    "GET /live HTTP/1.0\r\nHost: radio.test\r\nIcy-MetaData: 1\r\nUser-Agent: Tuneloft\r\n\r\n";

// extra is spliced in between two header lines, so it must be whole lines, each with its own CRLF,
// as in "icy-metaint: 1000\r\n".
std::string Mp3Head(const std::string& extra = "") {
    return "ICY 200 OK\r\nicy-name: Station\r\n" + extra + "content-type: audio/mpeg\r\n\r\n";
}

// The ICY in-stream form: after every interval bytes of audio a length byte (x 16) and the text
// padded with zeros; the texts are used in turn.
std::string WithMetadata(const std::string& audio, size_t interval, const std::vector<std::string>& texts) {
    std::string out;
    size_t k = 0;
    for (size_t i = 0; i < audio.size(); i += interval) {
        out += audio.substr(i, interval);
        // A last piece shorter than interval gets no block after it: 30000 bytes at interval 4000
        // give 7 blocks and 2000 bare bytes at the end. Audio that ends exactly on an interval
        // still gets its block.
        if (i + interval > audio.size())
            break;
        const std::string& text = texts[k++ % texts.size()];
        // Rounds up to whole 16-byte units. Block("One") is 31 bytes, so the length byte is 2 and
        // one zero pads the text to 32. An empty text gives a lone zero byte. The count must fit
        // in one byte, which limits a text to 255 * 16 = 4080 bytes.
        size_t blocks = (text.size() + 15) / 16;
        out += char(blocks);
        out += text;
        out.append(blocks * 16 - text.size(), '\0');
    }
    return out;
}

// The title goes in unescaped. The parser ends a value at a semicolon even inside the quotes, so a
// title used here must not contain one.
std::string Block(const std::string& title) {
    return "StreamTitle='" + title + "';StreamUrl='';";
}

// A player on a 44100 Hz device over the fake driver, on a fake connection manager whose peers the
// test scripts. Tick moves the fake clock and, while pulling, hands the device every whole buffer
// the ring holds, so the capture is exactly what the player decoded.
struct C_radio_rig {
    // The order follows the dependencies: the environment is built on the manager, the device on
    // the driver, and the player on both the device and the environment. GetBuffer is called just
    // to learn how many values one device buffer holds; the pointer it returns is not used.
    explicit C_radio_rig(uint32_t rate = 44100, uint32_t channels = 2) {
        manager.Attach(new C_fake_connection_manager);
        environment = std::make_unique<C_standalone_net_environment>(manager.Get());
        driver.Attach(new C_sound_driver_fake);
        device.Attach(CreateSoundDevice(rate, channels, SOUND_DEVICE_WRITERS_OWN_BUFFER, driver));
        player.Attach(static_cast<C_radio_player*>(CreateRadioPlayer(device, environment.get())));
        int16_t* first;
        device->GetBuffer(first, per_buffer);
    }
    // The player goes first, while the device and the environment it was created with still exist.
    // The device is then released inside CompleteWhile, so that the driver can go on completing
    // buffers while the device shuts down.
    ~C_radio_rig() {
        player = nullptr;
        driver->CompleteWhile([&] { device = nullptr; });
    }

    // Play is not attempted when Open refuses the URL.
    bool Start(const char16_t* url = kUrl) { return player->Open(url) && player->Play(); }

    // Peers answer the player's connections in the order they were added, so a test scripts them
    // in the order it expects sockets. With no peer left, a connection attempt fails. Setting
    // close ends the connection after data; without it the peer goes quiet but stays connected,
    // and the player keeps streaming.
    std::shared_ptr<C_fake_peer> Peer(const std::string& data = "", bool close = false) {
        std::shared_ptr<C_fake_peer> peer = manager->AddPeer();
        if (!data.empty())
            peer->Deliver(data);
        if (close)
            peer->CloseFromPeer();
        return peer;
    }

    void Tick(uint32_t ms = 33) {
        player->Tick(ms);
        clock.Advance(ms);
        // Taking the flags also clears them in the player, so they are gathered in flags for the
        // test to look at later. Two title changes within one Tick would add one entry to titles,
        // the later one.
        uint32_t f = player->TakeChangeFlags();
        flags |= f;
        if (f & STREAM_CHANGED_TITLE) {
            Cstr_w title;
            player->GetTitle(title);
            titles.push_back(std::u16string(title.Text()));
        }
        // Stopping at less than a whole buffer keeps these pulls from causing an underrun, so no
        // silence gets mixed into played. The remainder, less than one buffer, waits in the ring.
        while (pulling && player->GetBufferedValues() >= per_buffer)
            Pull();
    }
    // One device buffer refilled by the player.
    void Pull() {
        // The refill happens while the driver completes a buffer, so the values queued last are
        // the ones the player has just supplied.
        ASSERT_TRUE(driver->CompleteNext());
        Samples v = driver->GetLastQueuedValues();
        played.insert(played.end(), v.begin(), v.end());
    }
    // The condition is checked before each Tick and once more after the last, so one that already
    // holds costs no time. Running out of ticks is reported by the return value alone; the caller
    // has to check it where it matters. The default limit covers 20000 * 33 ms = 660 s of fake
    // time.
    bool TickUntil(const std::function<bool()>& done, int limit = 20000, uint32_t ms = 33) {
        for (int i = 0; i < limit; ++i) {
            if (done())
                return true;
            Tick(ms);
        }
        return done();
    }
    // Until the peer has handed over everything, then until the ring has drained.
    void PlayOut(const std::shared_ptr<C_fake_peer>& peer) {
        // An empty peer does not mean the sound is out: bytes may still wait in the input buffer
        // and samples in the ring. The 400 further ticks, about 13 s of fake time, let them
        // through.
        TickUntil([&] { return peer->incoming.empty(); }, 200000);
        for (int i = 0; i < 400; ++i)
            Tick();
    }
    E_stream_state State() const { return player->GetStreamState(); }

    // Members are destroyed in reverse order, so the directories and the clock outlast everything
    // the player used, and the environment goes before the manager it points to.
    test::ScopedProgramDir dirs;
    C_fake_tick_scope clock{1000};
    C_smart_ptr<C_fake_connection_manager> manager;
    std::unique_ptr<C_standalone_net_environment> environment;
    C_smart_ptr<C_sound_driver_fake> driver;
    C_smart_ptr<C_sound_device> device;
    C_smart_ptr<C_radio_player> player;
    // Counted in single values across the channels, like GetBufferedValues and played: a stereo
    // second at 44100 Hz is 88200 values.
    uint32_t per_buffer = 0;
    // When false, Tick takes nothing from the ring, so it fills up, and a test can call Pull
    // itself to force an underrun.
    bool pulling = true;
    // Gathers the bits of every Tick since the rig was made. A test sets it to 0 to watch a
    // shorter span.
    uint32_t flags = 0;
    std::vector<std::u16string> titles;
    Samples played;
};

// Delivers data in chunks of the sizes given in turn, each its own receive pass.
void Feed(C_fake_peer& peer, const std::string& data, const std::vector<size_t>& sizes) {
    // The sizes repeat until the data is used up, and the last chunk is cut to what is left: 10000
    // bytes at {4096} go out as 4096, 4096 and 1808. The list must not be empty and must hold a
    // size above zero, or the loop could not advance.
    size_t k = 0;
    for (size_t i = 0; i < data.size();) {
        size_t n = std::min(sizes[k++ % sizes.size()], data.size() - i);
        peer.Deliver(data.substr(i, n));
        peer.Pause();
        i += n;
    }
}

// What a rig plays of one answer delivered in the given chunks.
struct C_run {
    Samples played;
    std::vector<std::u16string> titles;
    uint32_t errors = 0;
    E_stream_state state = STREAM_IDLE;
};
// The peer is left open, so a stream that ran to its end reports STREAM_PLAYING and not a
// reconnect wait. The results are copied out before the rig is torn down. Start is checked with
// EXPECT because gtest's ASSERT cannot be used in a function that returns a value.
C_run PlayStream(const std::string& head, const std::string& body, const std::vector<size_t>& sizes) {
    C_radio_rig rig;
    auto peer = rig.Peer(head);
    Feed(*peer, body, sizes);
    EXPECT_TRUE(rig.Start());
    rig.PlayOut(peer);
    return {rig.played, rig.titles, rig.player->GetMp3ErrorCount(), rig.State()};
}

// --- Protocol texts ---

TEST(IcyProtocol, StatusLines) {
    // Case does not matter, but the protocol does: a 302 is a redirect after HTTP and ignored
    // after ICY. Within HTTP, 404 and 500 lead to different results. A line without a code, or one
    // that is no status line, is ignored.
    struct {
        const char* line;
        E_icy_status status;
    } cases[] = {
        {"ICY 200 OK", ICY_STATUS_HEADERS},
        {"icy 400 server FULL", ICY_STATUS_FULL},
        {"ICY 401 Service Unavailable", ICY_STATUS_ERROR},
        {"ICY 302 Found", ICY_STATUS_IGNORED},
        {"HTTP/1.0 200 OK", ICY_STATUS_HEADERS},
        {"http/1.1 302 Found", ICY_STATUS_REDIRECT},
        {"HTTP/1.1 404 Not Found", ICY_STATUS_ERROR},
        {"HTTP/1.1 500 Internal", ICY_STATUS_UNUSABLE},
        {"HTTP/1.1", ICY_STATUS_IGNORED},
        {"<html>", ICY_STATUS_IGNORED},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseIcyStatusLine(c.line), c.status) << c.line;
}

TEST(IcyProtocol, HeaderValues) {
    // Spaces around names, signs and values are skipped, and the channel count is accepted as both
    // "ice-channels" and "channels".
    C_ice_audio_info info = ParseIceAudioInfo("samplerate = 22050 ; ice-channels=1;bitrate=64");
    EXPECT_EQ(info.sample_rate, 22050);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.bitrate, 64);
    // A pair without a value ends the list.
    info = ParseIceAudioInfo("channels=2;bitrate=;samplerate=48000");
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.bitrate, 0);
    // 48000 stands in the text but after the empty bitrate, so it is not read and the field keeps
    // its zero.
    EXPECT_EQ(info.sample_rate, 0);

    // The type must match as a whole, up to a parameter or trailing space and regardless of case.
    // A plain prefix test would accept audio/mpegurl, which is a playlist and not audio.
    struct {
        const char* value;
        bool mpeg;
    } types[] = {{"audio/mpeg", true},     {"Audio/MPEG; charset=x", true}, {"audio/mpeg ", true},
                 {"audio/mpegurl", false}, {"audio/mpeg3", false},          {"text/html", false}};
    for (const auto& t : types)
        EXPECT_EQ(IsMediaType(t.value, "audio/mpeg"), t.mpeg) << t.value;

    // Three seconds of audio, never below 16384 bytes; unbelievable rates are refused.
    struct {
        // 128 kbit/s is 16000 bytes a second, so three seconds are 48000. 32 kbit/s would need
        // 12000 and is raised to 16384. 640 is the highest rate accepted; from 641 on, as for zero
        // and below, the result is 0.
        int kbit;
        int32_t bytes;
    } rates[] = {{128, 48000}, {32, 16384}, {640, 240000}, {0, 0}, {-5, 0}, {641, 0}, {1000000000, 0}};
    for (const auto& r : rates)
        EXPECT_EQ(InputBufferForBitrate(r.kbit), r.bytes) << r.kbit;
    EXPECT_EQ(CheckMetadataInterval(16000), 16000);
    EXPECT_EQ(CheckMetadataInterval(0), 0);
    EXPECT_EQ(CheckMetadataInterval(-5), 0);
    // An interval too large to believe becomes 0, which means a stream without metadata.
    EXPECT_EQ(CheckMetadataInterval(1 << 30), 0);
}

TEST(IcyProtocol, MetadataBlocks) {
    // Keys match in any case and with spaces around them, and the title may follow StreamUrl. It
    // is not looked for after an unknown key. An empty title still counts as found, which tells a
    // station that clears its title from a block that has none.
    struct {
        const char* text;
        bool found;
        const char* title;
    } cases[] = {
        {"StreamTitle='Artist - Song';StreamUrl='';", true, "Artist - Song"},
        {"StreamTitle='A;B';", true, "A"},
        {"streamurl='http://x/';  streamtitle ='Late';", true, "Late"},
        {"StreamTitle='';", true, ""},
        {"Other='x';StreamTitle='Hidden';", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        Cstr_c title;
        EXPECT_EQ(ParseIcyMetadata(c.text, title), c.found) << c.text;
        if (c.found) {
            EXPECT_STREQ(title.Text(), c.title) << c.text;
        }
    }
}

// The literal is broken after \x10 because a hex escape takes every hex digit that follows and
// would swallow the B. The byte E9 comes out as U+00E9, so bytes above 127 map straight to the
// code point of the same value.
TEST(IcyProtocol, ServerTextsLoseControlBytes) {
    // 16-24 are formatting codes of the UI's documents; CR and LF would break the station files.
    Cstr_w text = ServerText("A\x10"
                             "B\r\nC\x18\x7F"
                             "\xE9");
    EXPECT_EQ(std::u16string(text.Text()), u"ABC\u00E9");
    EXPECT_EQ(std::u16string(WithoutControlChars(Cstr_w(u"x\u0011y\n")).Text()), u"xy");
}

// --- Opening and the answer ---

TEST(RadioPlayer, OpenChecksTheUrlAndTheFirstTickSendsTheRequest) {
    // The refused URLs have, in turn, another scheme, no host, a space in the host, a port above
    // 65535 and no scheme at all. A Tick on the player that is still closed must not create a
    // socket.
    C_radio_rig rig;
    for (const char16_t* bad : {u"ftp://radio.test/", u"http://", u"http://a b/", u"http://h:99999/", u"h/x"})
        EXPECT_FALSE(rig.player->Open(bad)) << Cstr_c(bad).Text();
    EXPECT_FALSE(rig.player->IsOpen());
    rig.player->Tick(33);
    EXPECT_EQ(rig.manager->sockets_created, 0);

    auto peer = rig.Peer();
    // The space becomes %20 and U+0100 becomes a question mark. The Host line carries the name
    // without the port 8000.
    ASSERT_TRUE(rig.player->Open(u"http://radio.test:8000/a b\u0100"));
    EXPECT_EQ(rig.manager->sockets_created, 0);
    ASSERT_TRUE(rig.player->Play());
    rig.TickUntil([&] { return !peer->sent.empty(); }, 20);
    // The path is percent-encoded: nothing from the URL can add a line to the request.
    EXPECT_EQ(peer->sent,
              "GET /a%20b? HTTP/1.0\r\nHost: radio.test\r\nIcy-MetaData: 1\r\nUser-Agent: Tuneloft\r\n\r\n");
    // The peer has sent nothing, so the attempt is still open and no reconnect wait is running.
    EXPECT_EQ(rig.State(), STREAM_CONNECTING);
    EXPECT_EQ(rig.player->GetReconnectDelay(), 0);
}

TEST(RadioPlayer, AnswersThatEndTheAttemptAreFinal) {
    // Most of these answers stop without the blank line that ends the headers, so the verdict must
    // come from the status, Location or Content-Type line itself. The 302 without a Location is
    // the exception: only the end of the headers shows that none will come. An https target and a
    // bare path are not followed.
    struct {
        const char* answer;
        E_stream_state state;
    } cases[] = {
        {"ICY 400 Server Full\r\n", STREAM_SERVER_FULL},
        {"ICY 401 Unauthorized\r\n", STREAM_ERROR_STATUS},
        {"HTTP/1.1 404 Not Found\r\n", STREAM_ERROR_STATUS},
        {"HTTP/1.1 500 Oops\r\n", STREAM_UNUSABLE},
        {"HTTP/1.0 302 Found\r\n\r\n", STREAM_UNUSABLE},
        {"HTTP/1.0 302 Found\r\nLocation: https://radio.test/live\r\n", STREAM_UNUSABLE},
        {"HTTP/1.0 302 Found\r\nLocation: /elsewhere\r\n", STREAM_UNUSABLE},
        {"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n", STREAM_UNSUPPORTED},
        {"HTTP/1.0 200 OK\r\nContent-Type: audio/mpegurl\r\n", STREAM_UNSUPPORTED},
    };
    for (const auto& c : cases) {
        C_radio_rig rig;
        rig.Peer(c.answer);
        ASSERT_TRUE(rig.Start());
        EXPECT_TRUE(rig.TickUntil([&] { return rig.State() == c.state; }, 50)) << c.answer;
        // The 100 ticks of 1000 ms that follow outlast both the 5 s and the 30 s reconnect wait,
        // so a player that meant to try again would have created another socket by then.
        int sockets = rig.manager->sockets_created;
        for (int i = 0; i < 100; ++i)
            rig.Tick(1000);
        EXPECT_EQ(rig.State(), c.state) << c.answer;
        EXPECT_EQ(rig.manager->sockets_created, sockets) << c.answer;
        EXPECT_TRUE(rig.flags & STREAM_CHANGED_STATE);
    }
}

TEST(RadioPlayer, HeadersSetTheStationAndStartBuffering) {
    C_radio_rig rig;
    // With no audio after the headers the player has to stay in STREAM_BUFFERING. The \x10 in the
    // name must be gone from what GetArtist returns.
    rig.pulling = false;
    rig.Peer("ICY 200 OK\r\nicy-notice1: <BR>x\r\nicy-name: Wave\x10 FM\r\nicy-genre: Jazz\r\n"
             "icy-pub: 1\r\nicy-br: 128\r\nicy-metaint: 8192\r\n\r\n");
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.TickUntil([&] { return rig.State() == STREAM_BUFFERING; }, 50));
    Cstr_w text;
    EXPECT_TRUE(rig.player->GetArtist(text));
    EXPECT_EQ(std::u16string(text.Text()), u"Wave FM");
    EXPECT_TRUE(rig.player->GetGenre(text));
    EXPECT_EQ(std::u16string(text.Text()), u"Jazz");
    EXPECT_TRUE(rig.player->GetTitle(text));
    EXPECT_EQ(text.Length(), 0u);
    EXPECT_EQ(rig.player->GetBitrate(), 128);
    EXPECT_EQ(rig.player->GetMetadataInterval(), 8192);
    // No content type: MP3.
    EXPECT_EQ(rig.player->GetStreamFormat(), STREAM_FORMAT_MP3);
    // The mask leaves out the other bits, so the check demands these four changes and says nothing
    // about the rest.
    EXPECT_EQ(rig.flags & (STREAM_CHANGED_STATION | STREAM_CHANGED_GENRE | STREAM_CHANGED_BITRATE |
                           STREAM_CHANGED_STATE),
              uint32_t(STREAM_CHANGED_STATION | STREAM_CHANGED_GENRE | STREAM_CHANGED_BITRATE |
                       STREAM_CHANGED_STATE));
    EXPECT_FALSE(rig.player->GetIconFile(text));
    // No icy-url was sent, so there is no icon and no second socket for fetching one.
    EXPECT_EQ(rig.manager->sockets_created, 1);
}

TEST(RadioPlayer, AnnouncedBitratesAndIntervalsAreChecked) {
    // A bitrate that is refused leaves the input buffer at 16384 bytes, while 192 kbit/s gives
    // 24000 * 3 = 72000. An interval of zero or less is taken as no metadata.
    struct {
        const char* headers;
        int32_t capacity;
        int32_t interval;
    } cases[] = {
        {"icy-br: 128\r\n", 48000, 0},
        {"icy-br: 0\r\n", 16384, 0},
        {"icy-br: 1000000000\r\n", 16384, 0},
        {"ice-audio-info: bitrate=-3;samplerate=44100\r\n", 16384, 0},
        {"ice-audio-info: samplerate=44100;bitrate=192\r\n", 72000, 0},
        {"icy-metaint: 0\r\n", 16384, 0},
        {"icy-metaint: -5\r\n", 16384, 0},
    };
    std::string audio = ReadFile(Fixture("cbr.mp3"));
    for (const auto& c : cases) {
        C_radio_rig rig;
        auto peer = rig.Peer(Mp3Head(c.headers) + audio);
        ASSERT_TRUE(rig.Start());
        rig.PlayOut(peer);
        EXPECT_EQ(rig.player->GetInputCapacity(), c.capacity) << c.headers;
        EXPECT_EQ(rig.player->GetMetadataInterval(), c.interval) << c.headers;
        // Every byte is audio: nothing was taken for metadata.
        EXPECT_EQ(rig.player->GetMp3ErrorCount(), 0u) << c.headers;
        // Guards against a run without errors merely because hardly anything was decoded.
        EXPECT_GT(rig.played.size(), 20u * rig.per_buffer) << c.headers;
    }
}

// --- Metadata ---

TEST(RadioPlayer, MetadataIsStrippedWhereverTheChunksSplitIt) {
    std::string audio = ReadFile(Fixture("cbr.mp3"));
    ASSERT_GT(audio.size(), 90000u);
    // The reference: the same audio sent without metadata. The minimum of 44100 * 2 * 4 values is
    // four seconds of stereo.
    C_run plain = PlayStream(Mp3Head(), audio, {4096});
    ASSERT_GT(plain.played.size(), 44100u * 2 * 4);

    // Titles of several lengths, an empty block that keeps the title, a repeat that changes nothing.
    std::vector<std::string> texts = {Block("One"), "", Block("Two - a longer title of more than one block"),
                                      Block("Two - a longer title of more than one block"), Block("Three")};
    // The short interval puts more than 90 blocks into the stream, so the five texts come round
    // many times and the blocks meet many different chunk boundaries.
    std::string body = WithMetadata(audio, 1000, texts);
    // Chunk sizes of 1 to 17 bytes put the chunk boundaries at every offset of the blocks.
    std::vector<size_t> sizes;
    for (size_t n = 1; n <= 17; ++n)
        sizes.push_back(n);
    C_run split = PlayStream(Mp3Head("icy-metaint: 1000\r\n"), body, sizes);
    EXPECT_EQ(split.errors, 0u);
    EXPECT_EQ(split.state, STREAM_PLAYING);
    // The two captures may end at different points, so the common length is compared, after a
    // check that it still covers four seconds. A result of -1 means no value differs. One metadata
    // byte left in the audio, or one audio byte lost, would disturb the decoding.
    size_t n = std::min(plain.played.size(), split.played.size());
    ASSERT_GT(n, 44100u * 2 * 4);
    EXPECT_EQ(codec_test::FirstMismatch(Samples(plain.played.begin(), plain.played.begin() + long(n)),
                                        Samples(split.played.begin(), split.played.begin() + long(n))),
              -1);
    ASSERT_GE(split.titles.size(), 3u);
    EXPECT_EQ(split.titles[0], u"One");
    EXPECT_EQ(split.titles[1], u"Two - a longer title of more than one block");
    EXPECT_EQ(split.titles[2], u"Three");
    // The empty and the repeated block add no entry, so the five texts leave a cycle of three
    // titles: entry 3 is "One" again.
    for (size_t i = 3; i < split.titles.size(); ++i)
        EXPECT_EQ(split.titles[i], split.titles[i % 3]) << i;
}

// Seeded damage to whole answers (status line, ICY headers, metadata blocks, the audio between
// them): the player takes each without a crash or a hang, and what it shows of the station's
// texts holds no control character.
TEST(RadioPlayer, MutatedAnswersPlaySafely) {
    const std::string audio = ReadFile(Fixture("cbr.mp3")).substr(0, 3000);
    const std::string seeds[] = {
        "ICY 200 OK\r\nicy-notice1: <BR>x\r\nicy-name: Wave FM\r\nicy-genre: Jazz\r\nicy-br: 128\r\n"
        "ice-audio-info: samplerate=44100;channels=2;bitrate=128\r\ncontent-type: audio/mpeg\r\n"
        "icy-metaint: 500\r\n\r\n" +
            WithMetadata(audio, 500,
                         {Block("One"), "", Block("Two - a longer title of more than one block")}),
        "HTTP/1.0 302 Found\r\nLocation: http://other.test:8001/next?x=1\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Type: application/ogg\r\nicy-url: http://x.test/\r\n\r\n" + audio,
    };
    // Rejects the codes below 32 and 127, the characters ServerText is expected to remove.
    auto clean = [](const Cstr_w& text) {
        for (uint32_t i = 0; i < text.Length(); ++i)
            if (text.Text()[i] < 32 || text.Text()[i] == 127)
                return false;
        return true;
    };
    // The fixed seed makes every run draw the same damage. The generator is shared by all rounds,
    // so repeating a later round means running the ones before it too.
    std::mt19937 random(20261227);
    for (int round = 0; round < 300; ++round) {
        const std::string answer = test::Mutated(seeds[round % 3], random);
        SCOPED_TRACE("round " + std::to_string(round));
        C_radio_rig rig;
        auto peer = rig.Peer();
        // One chunk size from 1 to 700 for the whole round; the 1 + keeps it from being zero, with
        // which Feed would never finish.
        Feed(*peer, answer, {1 + random() % 700});
        peer->CloseFromPeer();
        rig.Peer(answer, true); // for a redirect or a reconnect
        ASSERT_TRUE(rig.Start());
        // The result is ignored on purpose: a damaged answer may end the attempt with bytes still
        // unread, which is a valid outcome here.
        rig.TickUntil([&] { return peer->incoming.empty(); }, 3000);
        for (int i = 0; i < 100; ++i)
            rig.Tick();
        Cstr_w artist, genre;
        // A getter that returns false has no text to show, so it passes.
        EXPECT_TRUE(!rig.player->GetArtist(artist) || clean(artist));
        EXPECT_TRUE(!rig.player->GetGenre(genre) || clean(genre));
        for (const std::u16string& title : rig.titles)
            EXPECT_TRUE(clean(Cstr_w(title.c_str())));
        if (HasFailure())
            return;
    }
}

TEST(RadioPlayer, ANewAnswerStartsWithoutTheOldMetadataState) {
    std::string audio = ReadFile(Fixture("cbr.mp3"));
    C_radio_rig rig;
    // Cut in the middle of a metadata block.
    std::string first = WithMetadata(audio.substr(0, 30000), 4000, {Block("Before the cut")});
    // One interval with its block takes 4000 + 1 + 48 = 4049 bytes. Searching from 3 * 4049 =
    // 12147 finds the title in the fourth block, and the + 3 cuts after "Bef". Three whole blocks
    // have set the title by then.
    size_t cut = first.find("Before", 3 * (4000 + 1 + 48)) + 3;
    // A failed search would give npos, and adding 3 wraps it round, so the check compares with the
    // same wrapped value.
    ASSERT_NE(cut, std::string::npos + 3);
    rig.Peer(Mp3Head("icy-metaint: 4000\r\n") + first.substr(0, cut), true);
    // The next server sends no metadata: every byte is audio.
    auto second = rig.Peer(Mp3Head() + audio);
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.TickUntil([&] { return rig.State() == STREAM_WAITING; }));
    EXPECT_EQ(rig.player->GetReconnectDelay(), 5000);
    rig.PlayOut(second);
    EXPECT_EQ(rig.State(), STREAM_PLAYING);
    // Had the interval or the half-read block survived the reconnect, audio bytes would be taken
    // for metadata and the decoder would count errors.
    EXPECT_EQ(rig.player->GetMetadataInterval(), 0);
    EXPECT_EQ(rig.player->GetMp3ErrorCount(), 0u);
    Cstr_w title;
    rig.player->GetTitle(title);
    // The title of the first connection stays, since the second one sends nothing to replace it.
    EXPECT_EQ(std::u16string(title.Text()), u"Before the cut");
}

// --- Reconnecting ---

TEST(RadioPlayer, ReconnectDelaysFollowTheElapsedTime) {
    C_radio_rig rig;
    rig.pulling = false;
    ASSERT_TRUE(rig.Start());
    // No server: the first failure waits 5 s, counting down in whole seconds.
    ASSERT_TRUE(rig.TickUntil([&] { return rig.State() == STREAM_WAITING; }, 10));
    EXPECT_EQ(rig.player->GetReconnectDelay(), 5000);
    // The state flag is raised when the whole seconds left change, rounded down. 5000 to 4400 goes
    // from 5 to 4 and raises it; 4400 to 4100 stays at 4. 3001 and 3000 are both 3, and 2999 is 2.
    struct {
        uint32_t elapsed;
        int32_t left;
        bool flag;
    } steps[] = {{600, 4400, true}, {300, 4100, false}, {1000, 3100, true},
                 {99, 3001, false}, {1, 3000, false},   {1, 2999, true}};
    for (const auto& step : steps) {
        rig.flags = 0;
        rig.Tick(step.elapsed);
        EXPECT_EQ(rig.player->GetReconnectDelay(), step.left);
        EXPECT_EQ(rig.State(), STREAM_WAITING);
        EXPECT_EQ((rig.flags & STREAM_CHANGED_STATE) != 0, step.flag) << step.left;
    }
    EXPECT_EQ(rig.manager->sockets_created, 1);
    // These are exactly the milliseconds left. The Tick that brings the wait to zero also opens
    // the next socket.
    rig.Tick(2999);
    EXPECT_EQ(rig.State(), STREAM_CONNECTING);
    EXPECT_EQ(rig.manager->sockets_created, 2);
    // Every further failure waits 30 s.
    ASSERT_TRUE(rig.TickUntil([&] { return rig.State() == STREAM_WAITING; }, 10));
    EXPECT_EQ(rig.player->GetReconnectDelay(), 30000);
    rig.Tick(29999);
    EXPECT_EQ(rig.State(), STREAM_WAITING);
    EXPECT_EQ(rig.player->GetReconnectDelay(), 1);
    rig.Tick(1);
    ASSERT_TRUE(rig.TickUntil([&] { return rig.State() == STREAM_WAITING; }, 10));
    EXPECT_EQ(rig.player->GetReconnectDelay(), 30000);

    // Once a connection gets through its headers, the next drop waits 5 s again.
    std::string audio = ReadFile(Fixture("cbr.mp3")).substr(0, 20000);
    // The peer has to be queued before the wait runs out, or this attempt would fail like the ones
    // before. Pulling is turned on so that the ring drains and decoding can go on to the end of
    // the data.
    rig.Peer(Mp3Head() + audio, true);
    rig.pulling = true;
    rig.Tick(30000);
    ASSERT_TRUE(rig.TickUntil([&] { return rig.State() == STREAM_PLAYING; }, 100));
    ASSERT_TRUE(rig.TickUntil([&] { return rig.State() == STREAM_WAITING; }, 1000));
    EXPECT_EQ(rig.player->GetReconnectDelay(), 5000);
    // The format belongs to a connection, so none is reported while the player waits for the next.
    EXPECT_EQ(rig.player->GetStreamFormat(), STREAM_FORMAT_NONE);
}

TEST(RadioPlayer, ReceivingEndedWhileStreamingReconnectsAfterTwoSeconds) {
    C_radio_rig rig;
    std::string audio = ReadFile(Fixture("cbr.mp3"));
    auto peer = rig.Peer(Mp3Head());
    Feed(*peer, audio, {2000});
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.TickUntil([&] { return rig.State() == STREAM_PLAYING; }, 2000));
    rig.player->Pause();
    EXPECT_FALSE(rig.player->IsPlaying());
    // The player finds out in its next Tick that receiving has ended. The wait is 2 s, against the
    // 5 s after a server closes the connection.
    rig.Tick();
    EXPECT_EQ(rig.State(), STREAM_WAITING);
    EXPECT_EQ(rig.player->GetReconnectDelay(), 2000);
}

TEST(RadioPlayer, ResumeStartsANewConnection) {
    std::string audio = ReadFile(Fixture("cbr.mp3"));
    C_radio_rig rig;
    // The two connections use different intervals, 3000 and 2500, so a position kept from the
    // first would put the second stream's blocks in the wrong place and show up as decoding
    // errors.
    auto first = rig.Peer(Mp3Head("icy-metaint: 3000\r\n"));
    Feed(*first, WithMetadata(audio, 3000, {Block("First")}), {1500});
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.TickUntil([&] { return rig.titles.size() >= 1; }, 2000));
    rig.player->Pause();
    // The queued bytes of the paused connection are gone; reading on would misplace every block.
    auto second = rig.Peer(Mp3Head("icy-metaint: 2500\r\n"));
    Feed(*second, WithMetadata(audio, 2500, {Block("Second")}), {1700});
    ASSERT_TRUE(rig.player->Resume());
    // Resume opens the new socket itself; no Tick has run since the pause.
    EXPECT_EQ(rig.State(), STREAM_CONNECTING);
    EXPECT_EQ(rig.manager->sockets_created, 2);
    rig.PlayOut(second);
    EXPECT_EQ(rig.State(), STREAM_PLAYING);
    EXPECT_EQ(rig.player->GetMp3ErrorCount(), 0u);
    ASSERT_GE(rig.titles.size(), 2u);
    EXPECT_EQ(rig.titles.back(), u"Second");
}

TEST(RadioPlayer, AnUnderrunGoesBackToBufferingWithSilence) {
    C_radio_rig rig;
    std::string audio = ReadFile(Fixture("cbr.mp3")).substr(0, 30000);
    auto peer = rig.Peer(Mp3Head() + audio);
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.TickUntil([&] { return rig.State() == STREAM_PLAYING; }, 200));
    // Tick must not drain the ring here, because its loop stops before an underrun. The direct
    // pulls go on past the last decoded value.
    rig.pulling = false;
    rig.flags = 0;
    // The ring runs dry while no more data arrives.
    for (int i = 0; i < 20; ++i)
        rig.Pull();
    // The state has changed during a refill, without a Tick. The flag for it is picked up by the
    // Tick that follows.
    EXPECT_EQ(rig.State(), STREAM_BUFFERING);
    rig.Tick();
    EXPECT_TRUE(rig.flags & STREAM_CHANGED_STATE);
    Samples last = rig.driver->GetLastQueuedValues();
    EXPECT_EQ(std::count(last.begin(), last.end(), 0), long(last.size()));
}

TEST(RadioPlayer, AFullInputBufferAndRingReadNothingMore) {
    // A burst far larger than the input buffer while the device takes nothing.
    std::string audio = ReadFile(Fixture("cbr.mp3"));
    // The 300 ticks cover 9.9 s, longer than the audio lasts, so the ring and the input buffer
    // fill up and the rest has to wait in the socket. Once pulling starts, that rest must arrive
    // in order: lost bytes would shift the metadata blocks and cause decoding errors.
    C_radio_rig rig;
    rig.pulling = false;
    auto peer =
        rig.Peer(Mp3Head("icy-br: 128\r\nicy-metaint: 8000\r\n") + WithMetadata(audio, 8000, {Block("T")}));
    ASSERT_TRUE(rig.Start());
    for (int i = 0; i < 300; ++i)
        rig.Tick();
    EXPECT_EQ(rig.State(), STREAM_PLAYING);
    EXPECT_LE(rig.player->GetBufferedValues(), rig.player->GetRingSize());
    rig.pulling = true;
    rig.PlayOut(peer);
    for (int i = 0; i < 400; ++i)
        rig.Tick();
    EXPECT_EQ(rig.player->GetMp3ErrorCount(), 0u);
    // All 6 seconds came through.
    EXPECT_GT(rig.played.size(), 44100u * 2 * 5);
    ASSERT_FALSE(rig.titles.empty());
    EXPECT_EQ(rig.titles[0], u"T");
}

// --- Redirects ---

TEST(RadioPlayer, RedirectsMoveTheSameSocketAndAreLimited) {
    C_radio_rig rig;
    // The Location line is enough; the player does not wait for a blank line after it. The new
    // request carries the path and host of the target.
    auto first = rig.Peer("HTTP/1.1 302 Found\r\nServer: x\r\nLocation: http://other.test:8001/next\r\n");
    auto second = rig.Peer("ICY 200 OK\r\n\r\n");
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.TickUntil([&] { return rig.State() == STREAM_BUFFERING; }, 50));
    EXPECT_EQ(second->sent,
              "GET /next HTTP/1.0\r\nHost: other.test\r\nIcy-MetaData: 1\r\nUser-Agent: Tuneloft\r\n\r\n");
    platform::C_socket_address moved;
    ASSERT_TRUE(platform::ResolveHostAddress("127.0.0.1", 8001, moved));
    // Comparing the address bytes shows that the port 8001 was used as well, which the Host line
    // does not reveal.
    EXPECT_EQ(std::memcmp(second->connected_to.bytes, moved.bytes, sizeof moved.bytes), 0);
    EXPECT_TRUE(first->closed);
    ASSERT_EQ(rig.titles.size(), 1u);
    // After a redirect the new address, without its scheme, serves as the title until the station
    // sends one.
    EXPECT_EQ(rig.titles[0], u"other.test:8001/next");

    // A server that keeps sending the player round.
    C_radio_rig loop;
    // Seven peers are on offer but six sockets are expected: the first request and five redirects.
    // The sixth redirect ends the attempt. These Location values have no scheme and are followed
    // all the same, unlike a bare path.
    for (int i = 0; i < 7; ++i)
        loop.Peer("HTTP/1.0 301 Moved\r\nLocation: radio.test:8000/live\r\n");
    ASSERT_TRUE(loop.Start());
    ASSERT_TRUE(loop.TickUntil([&] { return loop.State() == STREAM_UNUSABLE; }, 200));
    EXPECT_EQ(loop.manager->sockets_created, 6);
}

// --- The station icon ---

TEST(RadioPlayer, TheStationIconIsDownloadedOnceAndDeletedWithThePlayer) {
    C_radio_rig rig;
    rig.pulling = false;
    rig.Peer(
        "ICY 200 OK\r\nicy-url: http://www.station.test/about/us\r\nicy-url: http://second.test/\r\n\r\n");
    // Queued second because the stream takes the first peer and the icon download opens the next
    // socket. The host comes from the first icy-url, and its path is replaced by /favicon.ico.
    auto icon =
        rig.Peer("HTTP/1.1 200 OK\r\nContent-Type: image/x-icon\r\nContent-Length: 4\r\n\r\nICON", true);
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.TickUntil([&] { return (rig.flags & STREAM_CHANGED_ICON) != 0; }, 100));
    EXPECT_EQ(icon->sent.substr(0, icon->sent.find("\r\n")), "GET /favicon.ico HTTP/1.1");
    EXPECT_NE(icon->sent.find("www.station.test"), std::string::npos);
    // One socket for the stream and one for the icon: the second icy-url starts no further
    // download.
    EXPECT_EQ(rig.manager->sockets_created, 2);
    Cstr_w name;
    ASSERT_TRUE(rig.player->GetIconFile(name));
    Cstr_w full;
    MakeFullPath(name, full);
    // The path is worked out while the player is alive, because the file has to be looked for
    // again once the player is gone.
    std::string path = platform::DevicePathToHost(full.Text());
    EXPECT_EQ(ReadFile(path), "ICON");
    rig.player = nullptr;
    EXPECT_FALSE(std::filesystem::exists(path));
}

// --- Stream decoding ---

// The tone on one channel of a capture over its last second.
double ToneAtEnd(const Samples& s, int channel) {
    // A capture of one second or less gives 0, which fails any comparison with a real tone. Using
    // the last second keeps whatever happens at the start out of the measurement.
    Samples c = codec_test::Channel(s, channel, 2);
    size_t n = 44100;
    return c.size() > n ? codec_test::ToneFrequency(c, c.size() - n, n, 44100) : 0;
}

TEST(RadioDecode, Mp3RatesAndChannelsReachTheDevice) {
    // mix: a sweep on the left, 500 Hz on the right, 6 s; each stream plays for as long.
    struct {
        // The capture is at the device's 44100 Hz whatever the rate of the file, so the length
        // tests the resampling: a 22050 Hz stream passed on unconverted would last 3 s and not 6.
        const char* file;
        bool mono;
    } cases[] = {{"cbr.mp3", false}, {"mono22.mp3", true}, {"r48.mp3", false}, {"r8k.mp3", true}};
    for (const auto& c : cases) {
        C_run run = PlayStream(Mp3Head(), ReadFile(Fixture(c.file)), {4096});
        double seconds = double(run.played.size()) / (2 * 44100);
        EXPECT_NEAR(seconds, 6.0, 0.2) << c.file;
        EXPECT_EQ(run.errors, 0u) << c.file;
        if (c.mono) {
            // A mono stream must reach both device channels with identical values.
            Samples l = codec_test::Channel(run.played, 0, 2), r = codec_test::Channel(run.played, 1, 2);
            EXPECT_EQ(codec_test::FirstMismatch(l, r), -1) << c.file;
        } else {
            // The pitch tests the rate too: 48000 Hz audio played unconverted at 44100 Hz would
            // turn 500 Hz into about 459.
            EXPECT_NEAR(ToneAtEnd(run.played, 1), 500, 5) << c.file;
        }
    }
}

TEST(RadioDecode, AReconnectToAnotherRateSetsTheResamplersUpAgain) {
    C_radio_rig rig;
    rig.Peer(Mp3Head() + ReadFile(Fixture("mono22.mp3")).substr(0, 30000), true);
    auto second = rig.Peer(Mp3Head() + ReadFile(Fixture("r48.mp3")));
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.TickUntil([&] { return rig.State() == STREAM_WAITING; }));
    // Drops what the first stream played, so the tone is measured on the second one alone. It
    // differs from the first in both rate and channels.
    rig.played.clear();
    rig.PlayOut(second);
    EXPECT_EQ(rig.player->GetSampleRate(), 48000);
    EXPECT_NEAR(ToneAtEnd(rig.played, 1), 500, 5);
}

TEST(RadioDecode, OggStreamsPlayTheirFrontPairAtTheDeviceRate) {
    struct {
        const char* type;
        const char* file;
        double left, right; // tones at the end, 0 when not measured
    } cases[] = {
        {"application/ogg", "mix.ogg", 0, 500},
        {"audio/ogg", "mono22.ogg", 0, 0},
        {"application/ogg", "r48.ogg", 0, 500},
        {"audio/ogg", "six.ogg", 400, 800},
    };
    for (const auto& c : cases) {
        std::string head = std::string("ICY 200 OK\r\ncontent-type: ") + c.type + "\r\nicy-name: N\r\n\r\n";
        // Tremor reads 1024 bytes at a time: what follows the stream lets its last page through.
        std::string data = ReadFile(Fixture(c.file)) + std::string(16384, '\0');
        C_radio_rig rig;
        auto peer = rig.Peer(head);
        Feed(*peer, data, {4096});
        ASSERT_TRUE(rig.Start());
        rig.PlayOut(peer);
        EXPECT_EQ(rig.State(), STREAM_PLAYING) << c.file;
        EXPECT_EQ(rig.player->GetStreamFormat(), STREAM_FORMAT_OGG) << c.file;
        // six.ogg lasts 2 s and the other files 6 s. Its different tones on left and right also
        // show that the two channels are not swapped or mixed.
        double expected = std::string(c.file) == "six.ogg" ? 2.0 : 6.0;
        EXPECT_NEAR(double(rig.played.size()) / (2 * 44100), expected, 0.25) << c.file;
        if (c.left) {
            EXPECT_NEAR(ToneAtEnd(rig.played, 0), c.left, 5) << c.file;
        }
        if (c.right) {
            EXPECT_NEAR(ToneAtEnd(rig.played, 1), c.right, 5) << c.file;
        }
    }
}

// The loudest value of one channel over the capture's last second.
int PeakAtEnd(const Samples& s, int channel) {
    // Unlike ToneAtEnd, a capture shorter than a second is searched from its start, and an empty
    // one gives 0.
    Samples c = codec_test::Channel(s, channel, 2);
    int peak = 0;
    for (size_t i = c.size() > 44100 ? c.size() - 44100 : 0; i < c.size(); ++i)
        peak = std::max(peak, std::abs(int(c[i])));
    return peak;
}

TEST(RadioDecode, TheEqualizerFollowsAChainLinkOfOtherChannels) {
    // Every band cut: the 500 Hz tone on the right comes out much quieter.
    auto play = [](const std::string& data) {
        C_radio_rig rig;
        // The bands are set before the stream starts, so the filter has to be built from them once
        // the decoder knows the channel count.
        for (int band = 0; band < EQUALIZER_BANDS; ++band)
            rig.player->SetEqualizerBand(band, EQUALIZER_MIN_LEVEL);
        auto peer = rig.Peer("ICY 200 OK\r\ncontent-type: application/ogg\r\n\r\n");
        Feed(*peer, data + std::string(16384, '\0'), {4096});
        EXPECT_TRUE(rig.Start());
        rig.PlayOut(peer);
        return rig.played;
    };
    std::string stereo = ReadFile(Fixture("mix.ogg"));
    // The reference is the stereo file on its own. In the chained run the last second also lies in
    // the stereo part, so both peaks measure the same passage.
    int alone = PeakAtEnd(play(stereo), 1);
    // A mono link first: the filter made for it must not leave the stereo link's right channel raw.
    int chained = PeakAtEnd(play(ReadFile(Fixture("mono22.ogg")) + stereo), 1);
    // Without this, two silent captures would match. The tolerance is a tenth of the reference, so
    // a peak of 500 allows 450 to 550.
    ASSERT_GT(alone, 100);
    EXPECT_NEAR(chained, alone, alone / 10);
}

TEST(RadioDecode, OggCommentsGiveTitleAndStation) {
    C_radio_rig rig;
    auto peer = rig.Peer("ICY 200 OK\r\ncontent-type: application/ogg\r\nicy-name: Header name\r\n\r\n");
    // Short: the buffer fills only with what follows, so the stream is sent twice.
    std::string tags = ReadFile(Fixture("tags.ogg"));
    // mix.ogg supplies the bytes that push the short tags.ogg through the buffer. The first title
    // is checked because the second file may change it afterwards.
    std::string data = tags + ReadFile(Fixture("mix.ogg"));
    Feed(*peer, data, {4096});
    ASSERT_TRUE(rig.Start());
    rig.PlayOut(peer);
    ASSERT_FALSE(rig.titles.empty());
    EXPECT_EQ(rig.titles[0], u"Spaced");
    Cstr_w station;
    EXPECT_TRUE(rig.player->GetArtist(station));
    // The name from the stream's comments replaces the one from icy-name and is still there after
    // mix.ogg has played.
    EXPECT_EQ(std::u16string(station.Text()), u"Bj\u00F6rk");
}

TEST(RadioDecode, AnOggRateBelowTwoIsUnsupported) {
    std::string data = ReadFile(Fixture("rate1.ogg")) + std::string(16384, '\0');

    C_radio_rig rig;
    auto peer = rig.Peer("ICY 200 OK\r\ncontent-type: application/ogg\r\n\r\n");
    Feed(*peer, data, {4096});
    ASSERT_TRUE(rig.Start());
    // The rate is known once the decoder has read the stream's headers, so the refusal comes after
    // buffering has begun and not with the server's answer. The refused rate is not reported:
    // GetSampleRate stays at 0.
    ASSERT_TRUE(rig.TickUntil([&] { return rig.State() == STREAM_UNSUPPORTED; }, 500));
    EXPECT_EQ(rig.player->GetSampleRate(), 0);
}

} // namespace
