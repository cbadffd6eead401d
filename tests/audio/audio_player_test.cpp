// The player base on the real sound device over the fake driver: ring, clock, snapshots,
// equalizer hook-up, gain and conversion, the shared play rules and the decoding thread helper.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/player/audio_player.h"
#include "base/platform/clock.h"
#include "base/platform/sound_driver_fake.h"
#include "base/sound/sound_device.h"

namespace {

// Drives the player base without a real decoder or sound card and compares what reaches the
// device, value by value. C_rig builds driver, device and player; a test puts batches into the
// ring itself or opens the player to let a ramp thread do it, then completes driver buffers so
// that the player's Write drains the ring into a log. Ramps make a lost, repeated or reordered
// sample visible. Clock tests also fix the tick, so positions can be compared exactly. The last
// tests run the thread helper alone.
constexpr uint32_t VALUES_PER_BUFFER = 5504; // 44100 Hz stereo

// A player whose decoder is the test itself (or, once opened, a thread that writes a ramp);
// its Write records what it handed the device.
class C_test_player : public C_audio_player {
public:
    explicit C_test_player(C_sound_device* device) : C_audio_player(device) {}
    // The thread works on this object's members, so it has to be joined before they are destroyed.
    // The base destructor would be too late.
    ~C_test_player() override { Close(); }

    using C_audio_player::ClockPosition;
    using C_audio_player::GetSeekTarget;
    using C_audio_player::IsRingDrained;
    uint32_t GetBufferedValues() const { return WritePosition() - ReadPosition(); }
    using C_audio_player::ReadPosition;
    using C_audio_player::RequestSeek;
    using C_audio_player::ResetClock;
    using C_audio_player::ResetForSeek;
    using C_audio_player::SetDecodeThread;
    using C_audio_player::StoreGain;
    using C_audio_player::WritePosition;
    using C_audio_player::WriteRing;

    // Logs the whole buffer, including what lies beyond the n values read from the ring, so tests
    // can check the silence too. The lock is shared with TakeOutput.
    void Write(int16_t* values, uint32_t count, C_fixed) override {
        uint32_t n = ReadRing(values, count);
        std::lock_guard<std::mutex> guard(log_lock);
        copied.push_back(n);
        output.insert(output.end(), values, values + count);
    }

    int GetKind() override { return AUDIO_PLAYER_MP3; }
    // Starts the ramp thread and leaves the player paused with data in its ring, as a file
    // player's open does.
    bool Open(const Cstr_w&) override {
        // An earlier ramp thread must be gone before the positions are reset, or it could still
        // write into the ring.
        Close();
        ResetRingPositions();
        ResetClock();
        thread.Start(&ThreadMain, this);
        thread.WaitUntil([this] { return WritePosition() != 0; }, wait_ms);
        // Pausing comes after the wait for data, since a thread parked too early would leave the
        // ring empty. The clock is then reset again, with the decoder at rest.
        thread.Pause();
        ResetClock();
        open = true;
        return true;
    }
    // Also works when no thread was ever started, which is the case in tests that decode by
    // themselves.
    void Close() {
        Pause();
        thread.Stop();
        open = false;
    }
    bool Play() override { return open && !IsPlaying() ? Resume() : false; }
    void Pause() override { PausePlayback(thread); }
    // Without a thread (the test decodes) there is no data to wait for.
    bool Resume() override { return ResumePlayback(thread, thread.IsStarted()); }
    bool IsPlaying() override { return playing_; }
    // A paused player is not finished, even with its input ended and its ring empty.
    bool IsFinished() override { return playing_ && input_ended && IsRingDrained(); }
    uint32_t GetPosition() override { return ClockPosition(); }
    void SetGain(C_fixed gain) override { StoreGain(gain); }
    void Seek(uint32_t ms) override {
        // A decoder waiting for room in a full ring would otherwise notice the seek only when its
        // wait times out. A refused request needs no wake.
        if (RequestSeek(ms))
            thread.Wake();
    }
    int GetBitrate() override { return 0; }
    int GetSampleRate() override { return 44100; }
    int GetChannels() override { return 2; }

    uint32_t GetDuration() override { return duration; }
    bool GetTitle(Cstr_w& out) override { return out.Clear(), false; }
    bool GetArtist(Cstr_w& out) override { return out.Clear(), false; }
    bool GetAlbum(Cstr_w& out) override { return out.Clear(), false; }
    bool GetYear(Cstr_w& out) override { return out.Clear(), false; }
    bool GetGenre(Cstr_w& out) override { return out.Clear(), false; }

    // Swapping leaves the log empty, so each call returns only what was played since the previous
    // one.
    std::vector<int16_t> TakeOutput() {
        std::lock_guard<std::mutex> guard(log_lock);
        std::vector<int16_t> v;
        v.swap(output);
        return v;
    }

    std::atomic<uint32_t> duration{1000000};
    // The time-out of the thread's waits for room and of the open's wait for data.
    uint32_t wait_ms = 1;
    bool open = false;
    bool input_ended = false;
    C_decode_thread thread;
    std::atomic<int> batches{0};
    std::mutex log_lock;
    std::vector<uint32_t> copied;
    std::vector<int16_t> output;

private:
    // Writes a stereo ramp (left n, right -n) in batches of 1000 frames, taking seeks.
    static void ThreadMain(void* context) {
        auto* self = static_cast<C_test_player*>(context);
        std::vector<int32_t> l(1000), r(1000);
        int32_t next = 0;
        // SafePoint is where a pause parks the thread; it returns false once the thread is to
        // stop.
        while (self->thread.SafePoint()) {
            int32_t target = self->GetSeekTarget();
            if (target != NO_SEEK) {
                // The ramp restarts at 0 whatever the target is, so a test can recognise the first
                // sample after a seek.
                next = 0;
                self->ResetForSeek(uint32_t(target));
            }
            for (int i = 0; i < 1000; ++i) {
                // The mask keeps values in 0 to 32767, so both the value and its negative fit 16
                // bits and pass unclamped. Frame 32768 starts again at 0.
                l[i] = (next + i) & 0x7FFF;
                r[i] = -l[i];
            }
            // A refused batch is offered again unchanged after each wait, so no part of the ramp
            // is lost. A pending seek abandons it, since the reset would discard it anyway.
            while (!self->WriteRing(l.data(), r.data(), 1000, 16)) {
                if (self->GetSeekTarget() != NO_SEEK || !self->thread.Wait(self->wait_ms))
                    break;
            }
            // A seek that arrives just after a successful write also skips the count. This does no
            // harm to the ramp, because the next pass sets next to 0.
            if (self->GetSeekTarget() == NO_SEEK) {
                next += 1000;
                self->batches++;
            }
        }
    }
};

// A device of the given format on the fake driver, and a player on it.
struct C_rig {
    explicit C_rig(uint32_t rate = 44100, uint32_t channels = 2) {
        driver.Attach(new C_sound_driver_fake);
        device.Attach(CreateSoundDevice(rate, channels, SOUND_DEVICE_WRITERS_OWN_BUFFER, driver));
        player.Attach(new C_test_player(device));
    }
    ~C_rig() {
        // The player goes first because closing it can still unregister it from the device. The
        // driver has to outlive both, as it is used while the device is released.
        player = nullptr;
        driver->CompleteWhile([&] { device = nullptr; });
    }
    // One buffer played and refilled by the registered writers.
    void Refill(int n = 1) {
        // A failed ASSERT here leaves only this helper, not the test that called it.
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(driver->CompleteNext());
    }
    // Refills once the player's thread has put a whole buffer into the ring, so nothing underruns.
    void RefillWhenReady(int n) {
        // Waits for 5504 buffered values before each refill and not once for all n, since every
        // refill takes a full buffer out again.
        for (int i = 0; i < n; ++i) {
            player->thread.WaitUntil(
                [&] { return player->WritePosition() - player->ReadPosition() >= VALUES_PER_BUFFER; }, 1);
            Refill();
        }
    }
    // A stereo batch at 16 format bits (values pass unchanged at gain 1.0).
    bool Put(uint32_t frames, int32_t first = 1) {
        // Returns false when the ring has no room, so callers can use it as the condition of a
        // fill loop. The default start of 1 keeps the first sample distinct from silence.
        l.resize(frames);
        r.resize(frames);
        for (uint32_t i = 0; i < frames; ++i) {
            l[i] = (first + int32_t(i)) & 0x7FFF;
            r[i] = -l[i];
        }
        return player->WriteRing(l.data(), r.data(), frames, 16);
    }

    C_smart_ptr<C_sound_driver_fake> driver;
    C_smart_ptr<C_sound_device> device;
    C_smart_ptr<C_test_player> player;
    std::vector<int32_t> l, r;
};

// A quarter second of 44100 Hz stereo is 22050 values, which rounds up to 32768. The 32768 Hz case
// lands exactly on 16384 and still gets 32768, so the size is strictly above the quarter second.
TEST(AudioPlayerRing, SizeIsThePowerOfTwoAboveAQuarterSecond) {
    struct Case {
        uint32_t rate, channels, ring;
    } cases[] = {{44100, 2, 32768}, {22050, 1, 8192}, {32768, 2, 32768}, {48000, 2, 32768}, {8000, 1, 2048}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz x " << c.channels);
        C_rig rig(c.rate, c.channels);
        EXPECT_EQ(rig.player->GetRingSize(), c.ring);
        EXPECT_EQ(rig.player->GetOutputChannels(), int(c.channels));
    }
}

TEST(AudioPlayerRing, ShortBacklogIsCopiedAndTheRestIsSilence) {
    C_rig rig;
    ASSERT_TRUE(rig.player->Resume());
    ASSERT_TRUE(rig.Put(50)); // 100 values
    rig.Refill();
    std::vector<int16_t> out = rig.player->TakeOutput();
    ASSERT_EQ(out.size(), VALUES_PER_BUFFER);
    EXPECT_EQ(rig.player->copied.back(), 100u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(out[2 * i], i + 1);
        EXPECT_EQ(out[2 * i + 1], -(i + 1));
    }
    // ASSERT stops at the first wrong value instead of reporting thousands of them.
    for (size_t i = 100; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0) << i;
    rig.Refill(); // an empty ring is all silence
    EXPECT_EQ(rig.player->copied.back(), 0u);
    EXPECT_EQ(rig.player->TakeOutput(), std::vector<int16_t>(VALUES_PER_BUFFER, 0));
}

TEST(AudioPlayerRing, StreamsInOrderAcrossTheRingEnd) {
    // Kept topped up in odd-sized batches, so both the writes and the reads wrap at the end.
    C_rig rig;
    ASSERT_TRUE(rig.player->Resume());
    int32_t next = 0;
    std::vector<int16_t> out;
    for (int round = 0; round < 40; ++round) {
        // next moves only after an accepted batch, so the refused one is repeated in the following
        // round and the ramp has no gap. A batch is 1554 values, which does not divide 32768, so
        // batches get split at the ring end.
        while (rig.Put(777, next))
            next += 777;
        rig.Refill();
        std::vector<int16_t> part = rig.player->TakeOutput();
        out.insert(out.end(), part.begin(), part.end());
    }
    // 40 buffers of 5504 values are 220160, against 4 * 32768 = 131072. This makes sure that the
    // comparison below covers several wraps.
    ASSERT_GT(out.size(), 4u * rig.player->GetRingSize());
    for (size_t i = 0; i < out.size() / 2; ++i) {
        ASSERT_EQ(out[2 * i], int16_t(i & 0x7FFF)) << i;
        ASSERT_EQ(out[2 * i + 1], -int16_t(i & 0x7FFF)) << i;
    }
}

TEST(AudioPlayerRing, RefusesABatchThatDoesNotFitAndChangesNothing) {
    C_rig rig;
    // The ring holds 16384 stereo frames and nothing is registered to drain it. After 16374
    // frames, 11 more are one too many, but 10 fill it to the last value: no slot is kept free to
    // tell full from empty.
    uint32_t frames = rig.player->GetRingSize() / 2;
    ASSERT_TRUE(rig.Put(frames - 10));
    EXPECT_FALSE(rig.Put(11));
    EXPECT_EQ(rig.player->WritePosition(), 2 * (frames - 10));
    EXPECT_TRUE(rig.Put(10));
    EXPECT_FALSE(rig.Put(1));
}

TEST(AudioPlayerRing, MatchesChannelCountsToTheDevice) {
    std::vector<int32_t> l = {100, 200, 300}, r = {300, 0, -300};
    {
        C_rig stereo;
        ASSERT_TRUE(stereo.player->Resume());
        // A null right channel marks a mono source, and each of its samples goes to both outputs.
        ASSERT_TRUE(stereo.player->WriteRing(l.data(), nullptr, 3, 16)); // mono source
        stereo.Refill();
        std::vector<int16_t> out = stereo.player->TakeOutput();
        EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 6),
                  (std::vector<int16_t>{100, 100, 200, 200, 300, 300}));
    }
    {
        C_rig mono(22050, 1);
        ASSERT_TRUE(mono.player->Resume());
        ASSERT_TRUE(mono.player->WriteRing(l.data(), r.data(), 3, 16)); // stereo source
        mono.Refill();
        std::vector<int16_t> out = mono.player->TakeOutput();
        // Stereo is averaged down to mono: (100 + 300) / 2 = 200, (200 + 0) / 2 = 100 and (300 -
        // 300) / 2 = 0. The fourth value is already the silence after the batch.
        EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 4), (std::vector<int16_t>{200, 100, 0, 0}));
    }
}

// Gain is 16.16 fixed point, so 0x10000 is 1.0, and the result is shifted right by bits - 16. For
// 1 << 27 at gain 0.5 and 29 bits that is (1 << 26) >> 13 = 8192. Full scale, 1 << 28, gives 32768
// and is clamped to 32767. The last two cases have products that do not fit 32 bits before the
// clamp.
TEST(AudioPlayerConversion, ScalesByGainShiftsByFormatBitsAndClamps) {
    struct Case {
        int32_t sample;
        int32_t gain;
        int bits;
        int16_t expected;
    } cases[] = {
        {1 << 28, 0x10000, 29, 32767},
        {-(1 << 28), 0x10000, 29, -32768},
        {1 << 27, 0x8000, 29, 8192},
        {1 << 24, 0x10000, 25, 32767},
        {-1, 0x10000, 29, -1},
        {12345 << 8, 0x10000, 24, 12345},
        {0x7FFFFFFF, 0x20000, 29, 32767},
        {-0x7FFFFFFF, 0x20000, 24, -32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sample << " x " << c.gain << " at " << c.bits);
        EXPECT_EQ(ScaleSampleToInt16(c.sample, C_fixed::FromRaw(c.gain), c.bits), c.expected);
    }
}

TEST(AudioPlayerConversion, GainAppliesToLaterBatchesOnly) {
    C_rig rig;
    ASSERT_TRUE(rig.player->Resume());
    ASSERT_TRUE(rig.Put(2, 1000));
    // Gain is applied when a batch is written, so the two frames already in the ring keep their
    // level. Halves round down: 1001 becomes 500, but -1001 becomes -501.
    rig.player->SetGain(C_fixed::FromRaw(0x8000));
    ASSERT_TRUE(rig.Put(2, 1000));
    rig.Refill();
    std::vector<int16_t> out = rig.player->TakeOutput();
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 8),
              (std::vector<int16_t>{1000, -1000, 1001, -1001, 500, -500, 500, -501}));
}

// --- Clock ---

class AudioPlayerClock : public ::testing::Test {
protected:
    AudioPlayerClock() : tick_(10000) {}
    // Plays n buffers' worth of ramp at the current time.
    void PlayBuffers(int n) {
        for (int i = 0; i < n; ++i) {
            // Puts exactly one device buffer of values, so each refill consumes real samples only
            // and the expected position is a whole number of buffers.
            ASSERT_TRUE(rig_.Put(VALUES_PER_BUFFER / 2));
            rig_.Refill();
        }
    }
    // Converts the total in one go, as adding up n separately rounded buffers could drift from the
    // clock.
    uint32_t BufferMs(int n) { return rig_.player->SamplesToMs(n * VALUES_PER_BUFFER); }

    // Declared before the rig, so the fake time is in force when the player is built and still
    // there when it is destroyed.
    C_fake_tick_scope tick_;
    C_rig rig_;
};

TEST_F(AudioPlayerClock, CountsConsumedSamplesPlusTimeSinceTheLastRefill) {
    rig_.player->ResetClock();
    ASSERT_TRUE(rig_.player->Resume());
    PlayBuffers(2);
    EXPECT_EQ(rig_.player->GetPosition(), BufferMs(2));
    tick_.Advance(30);
    EXPECT_EQ(rig_.player->GetPosition(), BufferMs(2) + 30);
    tick_.Advance(2470); // 2500 ms without a refill: at most 1000 ms ahead
    EXPECT_EQ(rig_.player->GetPosition(), BufferMs(2) + 1000);
}

TEST_F(AudioPlayerClock, StandsStillWhilePausedAndContinuesWithoutAJump) {
    rig_.player->ResetClock();
    ASSERT_TRUE(rig_.player->Resume());
    PlayBuffers(3);
    // These 20 ms lie beyond the last refill. The pause must keep them in the position, while the
    // 5000 ms that follow must not count, even after the resume.
    tick_.Advance(20);
    uint32_t before = rig_.player->GetPosition();
    rig_.player->Pause();
    EXPECT_FALSE(rig_.player->IsPlaying());
    tick_.Advance(5000);
    EXPECT_EQ(rig_.player->GetPosition(), before);
    ASSERT_TRUE(rig_.player->Resume());
    EXPECT_EQ(rig_.player->GetPosition(), before);
    tick_.Advance(15);
    EXPECT_EQ(rig_.player->GetPosition(), before + 15);
}

TEST_F(AudioPlayerClock, IsCappedAtTheDuration) {
    rig_.player->ResetClock();
    ASSERT_TRUE(rig_.player->Resume());
    PlayBuffers(2);
    // Two buffers are about 125 ms, already past this duration.
    rig_.player->duration = 100;
    EXPECT_EQ(rig_.player->GetPosition(), 100u);
    rig_.player->duration = 0; // unknown duration: the unsigned cap gives 0
    EXPECT_EQ(rig_.player->GetPosition(), 0u);
}

TEST_F(AudioPlayerClock, SeekTargetIsAnsweredUntilTakenThenTheClockRestartsThere) {
    rig_.player->ResetClock();
    rig_.player->duration = 60000;
    EXPECT_FALSE(rig_.player->RequestSeek(1000)); // paused: ignored
    EXPECT_EQ(rig_.player->GetSeekTarget(), C_audio_player::NO_SEEK);

    ASSERT_TRUE(rig_.player->Resume());
    PlayBuffers(2);
    ASSERT_TRUE(rig_.player->RequestSeek(90000)); // beyond the end: the duration
    EXPECT_EQ(rig_.player->GetSeekTarget(), 60000);
    ASSERT_TRUE(rig_.player->RequestSeek(30000));
    tick_.Advance(400);
    // While a seek is pending the target itself is the position, so the 400 ms just added do not
    // show.
    EXPECT_EQ(rig_.player->GetPosition(), 30000u);

    // Called by the test in the decoder's place. It empties the ring and the history and restarts
    // the clock at the target from the current tick, so the time spent waiting for the seek is not
    // added.
    rig_.player->ResetForSeek(30000);
    EXPECT_EQ(rig_.player->GetSeekTarget(), C_audio_player::NO_SEEK);
    EXPECT_EQ(rig_.player->ReadPosition(), 0u);
    EXPECT_EQ(rig_.player->WritePosition(), 0u);
    EXPECT_EQ(rig_.player->GetHistoryCount(), 0u);
    EXPECT_EQ(rig_.player->GetPosition(), 30000u);
    PlayBuffers(1);
    tick_.Advance(10);
    EXPECT_EQ(rig_.player->GetPosition(), 30000 + BufferMs(1) + 10);
}

TEST_F(AudioPlayerClock, ATakenSeekDoesNotClearANewerTarget) {
    rig_.player->duration = 60000;
    ASSERT_TRUE(rig_.player->Resume());
    ASSERT_TRUE(rig_.player->RequestSeek(1000));
    ASSERT_TRUE(rig_.player->RequestSeek(2000)); // arrives while the first is being carried out
    // The pending target is cleared only if it still equals the one carried out; otherwise the
    // request for 2000 would be lost.
    rig_.player->ResetForSeek(1000);
    EXPECT_EQ(rig_.player->GetSeekTarget(), 2000);
}

// --- Snapshots ---

TEST(AudioPlayerSnapshots, AreTakenForBatchesMoreThan32MsApart) {
    // Batch times follow the write position: 882 stereo frames are 20 ms, 1764 are 40 ms.
    struct Case {
        uint32_t frames;
        uint32_t snapshots;
    } cases[] = {{882, 1}, {1764, 2}, {127, 0}, {1456, 2}, {1455, 1}};
    // Times are cut to whole milliseconds: 1455 frames are 32.99 ms and count as 32, which is not
    // more than 32, while 1456 frames count as 33. Batches of 127 frames give no snapshot at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        C_rig rig;
        ASSERT_TRUE(rig.Put(c.frames));
        ASSERT_TRUE(rig.Put(c.frames));
        EXPECT_EQ(rig.player->GetHistoryCount(), c.snapshots);
    }
}

TEST(AudioPlayerSnapshots, HoldTheBatchStartWithTimeFormatAndSerial) {
    C_rig rig;
    ASSERT_TRUE(rig.Put(1764, 500));
    ASSERT_TRUE(rig.Put(1764, 7000));
    C_sound_history_block* block = rig.player->GetHistoryBlock(); // position 0: the oldest
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetSerial(), 1u);
    // The first batch starts at 0 ms, and blocks carry their batch time plus 100 ms.
    EXPECT_EQ(block->GetTime(), 100u);
    EXPECT_EQ(block->GetFormatBits(), 16);
    EXPECT_EQ(block->GetCount(), C_sound_history_block::SAMPLES);
    // The samples are those of the left channel. The right one is its negative, so a mix of both
    // would be 0.
    EXPECT_EQ(block->GetSample(0), 500);
    EXPECT_EQ(block->GetSample(127), 627);
    EXPECT_EQ(rig.player->GetHistoryCount(), 2u);
}

TEST(AudioPlayerSnapshots, ReadDropsThePastOnesAndKeepsTheNewest) {
    C_fake_tick_scope tick(5000);
    C_rig rig;
    rig.player->ResetClock();
    ASSERT_TRUE(rig.player->Resume());
    // 40 batches of 40 ms: the oldest eight blocks are overwritten.
    for (int batch = 0; batch < 40;) {
        // A refused batch is not counted, and the refill then makes room for it.
        if (rig.Put(1764))
            ++batch;
        else
            rig.Refill();
    }
    EXPECT_EQ(rig.player->GetHistoryCount(), 32u);
    // Block times run 100 + 40k ms; the position passes block k's time one by one.
    uint32_t pos = rig.player->GetPosition();
    // Reading also discards blocks whose time has passed, so what comes back is the first one not
    // yet behind the position. With 40 ms between blocks it is less than 40 ms ahead.
    C_sound_history_block* block = rig.player->GetHistoryBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_GE(block->GetTime(), pos);
    EXPECT_LT(block->GetTime(), pos + 40);
    uint32_t serial = block->GetSerial();
    tick.Advance(40); // the clock moves 40 ms: the next block is due
    block = rig.player->GetHistoryBlock();
    EXPECT_EQ(block->GetSerial(), serial + 1);

    while (!rig.player->IsRingDrained())
        rig.Refill();
    // The position is now about 2600 ms, past the last block's 1660 ms. That block is still
    // returned, so a reader has something to show after the stream has run dry.
    tick.Advance(1000);
    block = rig.player->GetHistoryBlock();
    EXPECT_EQ(block->GetSerial(), 40u);
    EXPECT_EQ(rig.player->GetHistoryCount(), 1u);
}

// --- Equalizer hook-up ---

// The ring content after one 3000-frame batch at MP3 scale, for a player set up by setup.
template <typename F> std::vector<int16_t> RingAfter(F setup, int* snapshot_bits = nullptr) {
    C_rig rig;
    // Setup has to come before the write, since the equalizer works on batches as they enter the
    // ring.
    setup(*rig.player);
    std::vector<int32_t> l(3000), r(3000);
    for (size_t i = 0; i < l.size(); ++i) {
        // Left jumps about between -120000000 and 120000000, while right is a slow ramp, so the
        // filter gets both rough and smooth input.
        l[i] = int32_t(((i * 7919) % 4001) * 60000) - (120000 * 1000);
        r[i] = int32_t(i * 77777) - (1 << 27);
    }
    // EXPECT is used because a fatal ASSERT cannot appear in a function that returns a value.
    EXPECT_TRUE(rig.player->Resume());
    EXPECT_TRUE(rig.player->WriteRing(l.data(), r.data(), 3000, MP3_SAMPLE_BITS));
    if (snapshot_bits)
        *snapshot_bits = rig.player->GetHistoryBlock()->GetFormatBits();
    // 3000 frames are 6000 values: one full buffer of 5504, then 496 values followed by silence.
    rig.Refill(2);
    return rig.player->TakeOutput();
}

TEST(AudioPlayerEqualizer, FlatFilterIsBitIdenticalToNone) {
    int bits_none = 0, bits_flat = 0;
    std::vector<int16_t> none = RingAfter([](C_test_player&) {}, &bits_none);
    std::vector<int16_t> flat = RingAfter(
        [](C_test_player& p) {
            p.SetUpEqualizer(2, 44100, MP3_SAMPLE_BITS);
            // Raising the band and setting it back checks that a filter which has been in use
            // returns to passing samples through untouched, with the snapshot format unchanged.
            p.SetEqualizerBand(4, 3);
            p.SetEqualizerBand(4, 0);
        },
        &bits_flat);
    EXPECT_EQ(none, flat);
    EXPECT_EQ(bits_none, MP3_SAMPLE_BITS);
    EXPECT_EQ(bits_flat, MP3_SAMPLE_BITS);
}

TEST(AudioPlayerEqualizer, LevelsStoredBeforeTheFilterExistsAreLoadedIntoIt) {
    int bits = 0;
    std::vector<int16_t> before = RingAfter(
        [](C_test_player& p) {
            p.SetEqualizerBand(2, 6);
            p.SetEqualizerBand(8, -20); // clamped to -8
            int8_t stored[EQUALIZER_BANDS];
            p.GetEqualizerLevels(stored);
            EXPECT_EQ(stored[2], 6);
            EXPECT_EQ(stored[8], -8);
            EXPECT_EQ(stored[0], 0);
            p.SetUpEqualizer(2, 44100, MP3_SAMPLE_BITS);
        },
        &bits);
    std::vector<int16_t> after = RingAfter([](C_test_player& p) {
        p.SetUpEqualizer(2, 44100, MP3_SAMPLE_BITS);
        p.SetEqualizerBand(2, 6);
        p.SetEqualizerBand(8, -8);
    });
    // An active filter changes the scale of its output, and the snapshots report that scale
    // instead of the input's.
    EXPECT_EQ(bits, EQUALIZER_OUTPUT_BITS);
    EXPECT_EQ(before, after);
    // Without this check the test would also pass if neither player filtered anything.
    EXPECT_NE(before, RingAfter([](C_test_player&) {}));
}

// --- Play rules with a decoding thread ---

TEST(AudioPlayerPlayback, OpenLeavesDataPausedAndPlayPullsIt) {
    C_rig rig;
    ASSERT_TRUE(rig.player->Open(u"ramp"));
    EXPECT_FALSE(rig.player->IsPlaying());
    EXPECT_NE(rig.player->WritePosition(), 0u);
    rig.Refill(); // not registered yet
    EXPECT_TRUE(rig.player->copied.empty());

    ASSERT_TRUE(rig.player->Play());
    EXPECT_FALSE(rig.player->Play()); // already playing
    EXPECT_FALSE(rig.player->Resume());
    rig.RefillWhenReady(3);
    std::vector<int16_t> out = rig.player->TakeOutput();
    ASSERT_EQ(out.size(), 3 * VALUES_PER_BUFFER);
    for (size_t i = 0; i < out.size() / 2; ++i)
        ASSERT_EQ(out[2 * i], int16_t(i & 0x7FFF)) << i;
}

TEST(AudioPlayerPlayback, PauseUnregistersAndTheThreadMakesNoProgress) {
    C_rig rig;
    ASSERT_TRUE(rig.player->Open(u"ramp"));
    ASSERT_TRUE(rig.player->Play());
    rig.RefillWhenReady(4);
    rig.player->Pause();
    // Taken after Pause has returned, when the decoder is parked, so any later change means it
    // kept running.
    size_t calls = rig.player->copied.size();
    uint32_t write = rig.player->WritePosition();
    int batches = rig.player->batches;
    rig.Refill(3); // no Write while unregistered, so the ring keeps its space
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(rig.player->copied.size(), calls);
    EXPECT_EQ(rig.player->WritePosition(), write);
    EXPECT_EQ(rig.player->batches, batches);

    ASSERT_TRUE(rig.player->Resume());
    rig.RefillWhenReady(4);
    rig.player->thread.WaitUntil([&] { return rig.player->batches > batches; }, 1);
    EXPECT_GT(rig.player->batches, batches);
    // The stream continues where it stopped.
    std::vector<int16_t> out = rig.player->TakeOutput();
    for (size_t i = 0; i < out.size() / 2; ++i)
        ASSERT_EQ(out[2 * i], int16_t(i & 0x7FFF)) << i;
}

TEST(AudioPlayerPlayback, RefillsWakeTheDecoderAndWritesWakeTheWaitForData) {
    // Waits that would last an hour: only the wakes make progress (without them this hangs).
    constexpr uint32_t HOUR_MS = 3600000;
    C_rig rig;
    // Gives the base the thread to wake, both when a refill frees room and when a write brings
    // data.
    rig.player->SetDecodeThread(&rig.player->thread);
    // Set before Open, because the thread reads it without a lock once it runs.
    rig.player->wait_ms = HOUR_MS;
    ASSERT_TRUE(rig.player->Open(u"ramp"));
    ASSERT_TRUE(rig.player->Play());
    for (int i = 0; i < 20; ++i) {
        // A full ring: the thread waits for room until the refill frees some.
        rig.player->thread.WaitUntil(
            [&] { return rig.player->GetBufferedValues() + 2000 > rig.player->GetRingSize(); }, HOUR_MS);
        // Read before the refill, since afterwards the decoder may already have written a batch.
        // One refill frees 5504 values, enough for at least two batches of 2000.
        int batches = rig.player->batches;
        rig.Refill();
        rig.player->thread.WaitUntil([&] { return rig.player->batches > batches; }, HOUR_MS);
    }
    std::vector<int16_t> out = rig.player->TakeOutput();
    ASSERT_EQ(out.size(), 20 * VALUES_PER_BUFFER);
    for (size_t i = 0; i < out.size() / 2; ++i)
        ASSERT_EQ(out[2 * i], int16_t(i & 0x7FFF)) << i;
}

TEST(AudioPlayerPlayback, ASeekIsTakenByTheThreadAndTheStreamRestarts) {
    C_fake_tick_scope tick(1000);
    C_rig rig;
    rig.player->duration = 60000;
    ASSERT_TRUE(rig.player->Open(u"ramp"));
    rig.player->Seek(5000); // paused: ignored
    EXPECT_EQ(rig.player->GetSeekTarget(), C_audio_player::NO_SEEK);
    ASSERT_TRUE(rig.player->Play());
    rig.RefillWhenReady(2);
    rig.player->Seek(5000);
    rig.player->thread.WaitUntil([&] { return rig.player->GetSeekTarget() == C_audio_player::NO_SEEK; }, 1);
    // The tick is fixed and nothing has been refilled since the seek, so the position is exactly
    // the target.
    EXPECT_EQ(rig.player->GetPosition(), 5000u);
    // Discards what was played before the seek, so out starts with the first buffer after it.
    rig.player->TakeOutput();
    rig.RefillWhenReady(1);
    std::vector<int16_t> out = rig.player->TakeOutput();
    EXPECT_EQ(out[0], 0); // the ramp from its start again
    EXPECT_EQ(out[2], 1);
    EXPECT_EQ(rig.player->GetPosition(), 5000 + rig.player->SamplesToMs(VALUES_PER_BUFFER));
}

TEST(AudioPlayerPlayback, FinishedOnceTheInputEndedAndTheRingIsDrained) {
    C_rig rig;
    ASSERT_TRUE(rig.player->Resume());
    ASSERT_TRUE(rig.Put(100));
    rig.player->input_ended = true;
    EXPECT_FALSE(rig.player->IsFinished());
    // The 200 values fit into one buffer, so a single refill drains the ring.
    rig.Refill();
    EXPECT_TRUE(rig.player->IsFinished());
    rig.player->Pause();
    EXPECT_FALSE(rig.player->IsFinished());
}

TEST(AudioPlayerPlayback, RegisteringTwiceIsFatal) {
    // This style runs the death test in a freshly started process instead of a plain fork, which
    // matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            C_rig rig;
            rig.player->Resume();
            rig.device->Register(rig.player);
        },
        "Fatal error: Can't snd reg\\.");
}

// --- The decoding thread helper ---

struct C_counting_body {
    static void Main(void* context) {
        auto* self = static_cast<C_counting_body*>(context);
        if (self->park_self) {
            // Set before parking, so a main side that sees the thread parked can rely on it.
            self->ready = true;
            // ParkSelf returns false when the thread is being stopped instead of resumed.
            if (!self->thread.ParkSelf())
                return;
            self->resumed = true;
        }
        while (self->thread.SafePoint()) {
            self->steps++;
            if (!self->thread.Wait(1))
                break;
        }
    }
    C_decode_thread thread;
    bool park_self = false;
    std::atomic<bool> ready{false}, resumed{false};
    std::atomic<int> steps{0};
};

TEST(DecodeThread, PauseParksItUntilResumeAndStopJoinsAParkedThread) {
    C_counting_body body;
    ASSERT_TRUE(body.thread.Start(&C_counting_body::Main, &body));
    // A second start is refused while the first thread still exists.
    EXPECT_FALSE(body.thread.Start(&C_counting_body::Main, &body));
    body.thread.WaitUntil([&] { return body.steps > 2; }, 1);
    body.thread.Pause();
    int steps = body.steps;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(body.steps, steps);
    body.thread.Resume();
    body.thread.WaitUntil([&] { return body.steps > steps; }, 1);
    body.thread.Pause();
    // Stop has to release a parked thread before joining it, or it would wait for ever.
    body.thread.Stop();
    EXPECT_TRUE(body.thread.IsFinished());
    EXPECT_FALSE(body.thread.IsStarted());
    // It can be started again after a stop.
    ASSERT_TRUE(body.thread.Start(&C_counting_body::Main, &body));
    body.thread.Stop();
}

TEST(DecodeThread, AResumeRightAfterASelfParkIsNotLost) {
    // The outcome depends on how closely the resume follows the park, so many rounds are run to
    // vary the timing.
    for (int round = 0; round < 50; ++round) {
        C_counting_body body;
        body.park_self = true;
        ASSERT_TRUE(body.thread.Start(&C_counting_body::Main, &body));
        body.thread.WaitUntilParked();
        EXPECT_TRUE(body.ready);
        body.thread.Resume();
        body.thread.WaitUntil([&] { return body.resumed.load(); }, 1);
        // WaitUntil also returns when the thread has ended, so the flag itself must be checked.
        EXPECT_TRUE(body.resumed);
        body.thread.Stop();
    }
}

TEST(DecodeThread, AThreadThatEndsAtOnceNeverBlocksTheMainSide) {
    // As when the decoder cannot open its file.
    C_decode_thread thread;
    ASSERT_TRUE(thread.Start([](void*) {}, nullptr));
    thread.WaitUntilParked();
    thread.Pause();
    // The condition cannot become true; the wait ends only because the thread has finished.
    thread.WaitUntil([] { return false; }, 1);
    EXPECT_TRUE(thread.IsFinished());
    thread.Resume();
    thread.Stop();
    C_decode_thread never_started;
    // Neither call may wait here, as there is no thread to park or join.
    never_started.Pause();
    never_started.Stop();
}

} // namespace
