// The ring under three threads: refills on the device's side, a decoder that writes and seeks,
// and the main thread reading the clock and the snapshots.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "audio/player/audio_player.h"
#include "refill_race.h"

namespace {

// Runs one player's ring from three sides at once and counts any moment when it holds more values
// than it has room for. The test's own thread plays the decoder, resetting and refilling the ring,
// while a second thread polls the player and requests seeks. The refills come in through Write,
// which checks the two positions before it reads. The player must be registered before the race
// starts, and the polling thread joined before the player is released.
class C_stress_player : public C_audio_player {
public:
    explicit C_stress_player(C_sound_device* device) : C_audio_player(device) {}

    using C_audio_player::GetSeekTarget;
    using C_audio_player::RequestSeek;
    using C_audio_player::ResetForSeek;
    using C_audio_player::WriteRing;

    // The device's lock is held here, so the two positions are a consistent pair.
    void Write(int16_t* values, uint32_t count, C_fixed) override {
        // The difference is unsigned, so a reader ahead of the writer is caught too: write 0 with
        // read 5504 gives 4294961792, far above the ring size.
        if (WritePosition() - ReadPosition() > GetRingSize())
            broken++;
        ReadRing(values, count);
        refills++;
    }

    int GetKind() override { return AUDIO_PLAYER_MP3; }
    bool Open(const Cstr_w&) override { return true; }
    bool Play() override { return Resume(); }
    void Pause() override {}
    bool Resume() override {
        playing_ = true;
        GetDevice()->Register(this);
        return true;
    }
    void Stop() {
        GetDevice()->Unregister(this, true);
        playing_ = false;
    }
    bool IsPlaying() override { return playing_; }
    bool IsFinished() override { return false; }
    uint32_t GetPosition() override { return ClockPosition(); }
    void SetGain(C_fixed) override {}
    void Seek(uint32_t) override {}
    int GetBitrate() override { return 0; }
    int GetSampleRate() override { return 44100; }
    int GetChannels() override { return 2; }
    uint32_t GetDuration() override { return 600000; }
    bool GetTitle(Cstr_w& out) override { return out.Clear(), false; }
    bool GetArtist(Cstr_w& out) override { return out.Clear(), false; }
    bool GetAlbum(Cstr_w& out) override { return out.Clear(), false; }
    bool GetYear(Cstr_w& out) override { return out.Clear(), false; }
    bool GetGenre(Cstr_w& out) override { return out.Clear(), false; }

    std::atomic<int> broken{0};
    std::atomic<uint32_t> refills{0};
};

TEST(AudioPlayerStress, SeeksRacingRefillsNeverWedgeTheRing) {
    C_refill_race race;
    C_smart_ptr<C_stress_player> player;
    player.Attach(new C_stress_player(race.Device()));
    player->SetUpEqualizer(2, 44100, MP3_SAMPLE_BITS);
    player->Resume();

    std::atomic<bool> done{false};
    race.Start();
    std::thread visualiser([&] {
        for (uint32_t round = 0; !done.load(); ++round) {
            ReadLikeTheScreen(*player, round);
            player->RequestSeek(round % 1000);
        }
    });

    // The decoder: batches of 1152 frames, a seek every seventh batch. A wedged ring would
    // refuse every batch while the refills go on.
    std::vector<int32_t> l(1152), r(1152);
    int wedged = 0;
    for (int batch = 0; batch < 3000 && !wedged; ++batch) {
        for (size_t i = 0; i < l.size(); ++i) {
            // The largest sample is 65535 << 12 = 268431360, just under 1 << 28, so the negated
            // right channel fits as well.
            l[i] = int32_t(((batch * 1152 + i) & 0xFFFF) << 12);
            r[i] = -l[i];
        }
        if (batch % 7 == 0) {
            int32_t target = player->GetSeekTarget();
            // The reset happens even when no seek is pending, so the ring is emptied 429 times in
            // 3000 batches whatever the other thread manages to request.
            player->ResetForSeek(target == C_audio_player::NO_SEEK ? 0u : uint32_t(target));
        }
        uint32_t start = player->refills.load();
        while (!player->WriteRing(l.data(), r.data(), 1152, MP3_SAMPLE_BITS)) {
            // Patience is counted in refills and not in time, so a slow machine does not fail the
            // test.
            if (player->refills.load() - start > 1000) {
                wedged = batch + 1;
                break;
            }
            std::this_thread::yield();
        }
    }
    // The polling thread uses the player by reference and leaves its loop only on this flag, so it
    // must be set before the join.
    done = true;
    race.Stop();
    visualiser.join();
    player->Stop();
    EXPECT_EQ(wedged, 0);
    EXPECT_EQ(player->broken.load(), 0);
    player = nullptr;
}

} // namespace
