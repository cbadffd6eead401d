// C_audio_player: the base of every player, with its output ring, position clock, visualiser
// snapshots and equalizer hook-up, and the play rules the file players share.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "audio/eq/equalizer.h"
#include "audio/player/decode_thread.h"
#include "audio/player/sound_history_block.h"
#include "audio/player/track_info.h"
#include "base/core/fixed.h"
#include "base/core/str.h"
#include "base/sound/sound_device.h"
#include "base/sound/sound_writer.h"

// Kinds answered by GetKind.
enum E_audio_player_kind : int {
    AUDIO_PLAYER_MP3 = 0,
    AUDIO_PLAYER_MODULE = 1,
    AUDIO_PLAYER_OGG = 2,
};

// Format bits of the samples of each source (shifting right by bits - 16 gives 16-bit values).
constexpr int MP3_SAMPLE_BITS = 29;
constexpr int OGG_SAMPLE_BITS = 25;

// (sample x gain) >> 16 with a 64-bit product, shifted right by format bits - 16 (at most 31),
// clamped to 16 bits.
inline int16_t ScaleSampleToInt16(int32_t sample, C_fixed gain, int format_bits) {
    int shift = format_bits - 16;
    if (shift > 31)
        shift = 31;
    int64_t v = (int64_t(sample) * gain.Raw()) >> 16;
    v = shift >= 0 ? v >> shift : v << -shift;
    return int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

class C_audio_player : public C_sound_writer, public C_track_info {
public:
    static constexpr int HISTORY_BLOCKS = 32;
    // The seek target while none is pending.
    static constexpr int32_t NO_SEEK = -1;

    // The device must outlive the player; its rate and channel count size the ring.
    explicit C_audio_player(C_sound_device* device);
    // Frees the ring and releases the equalizer.
    ~C_audio_player() override;

    // C_sound_writer::Write (on the device's thread) is left to each player; the file players
    // answer it with ReadRing.
    virtual bool IsLiveStream() { return false; }
    virtual int GetKind() = 0;
    virtual bool Open(const Cstr_w& path) = 0;
    virtual bool Play() = 0;
    virtual void Pause() = 0;
    virtual bool Resume() = 0;
    virtual bool IsPlaying() = 0;
    virtual bool IsFinished() = 0;
    // Milliseconds; a live stream answers 0xFFFFFFFF.
    virtual uint32_t GetPosition() = 0;
    virtual void SetGain(C_fixed gain) = 0;
    virtual void Seek(uint32_t ms) = 0;
    // kbit/s.
    virtual int GetBitrate() = 0;
    // The source's rate in Hz and its channel count.
    virtual int GetSampleRate() = 0;
    virtual int GetChannels() = 0;
    // Once per frame on the main thread.
    virtual void Tick(uint32_t elapsed_ms) { (void)elapsed_ms; }
    // The change bits raised since the last call (RaiseChangeFlags), then none.
    virtual uint32_t TakeChangeFlags() { return change_flags_.exchange(0, std::memory_order_acq_rel); }

    // count 16-bit values of the output as milliseconds (64-bit, truncated).
    uint32_t SamplesToMs(uint32_t count) const;
    // Takes the next snapshot block for a capture: stamps it with the next serial and counts it.
    C_sound_history_block* NextHistoryBlock();
    // The visualiser's read: the oldest block not yet due at the current position (dropping the
    // ones that are past), or the newest when all are past; null when none holds data.
    C_sound_history_block* GetHistoryBlock();
    void ResetHistory();
    // Makes a new filter (replacing any) and loads it with the stored band levels.
    void SetUpEqualizer(int channels, int rate, int format_bits);
    // Stores the level and passes it on to the filter when there is one.
    void SetEqualizerBand(int band, int level);
    // The stored band levels, as the filter gets them.
    void GetEqualizerLevels(int8_t levels[EQUALIZER_BANDS]) const;
    // frames of the left (and right, or null for a mono source) channel scaled by the player's
    // gain into 16-bit values: interleaved, doubled for mono-to-stereo, averaged for stereo-to-mono.
    void ConvertToPcm16(int16_t* out, uint32_t frames, const int32_t* left, const int32_t* right,
                        bool mono_to_stereo, bool stereo_to_mono, int format_bits) const;

    uint32_t GetRingSize() const { return ring_size_; }
    int GetOutputChannels() const { return output_channels_; }
    int GetOutputRate() const { return output_rate_; }
    // Snapshot blocks holding data (0..32).
    uint32_t GetHistoryCount() const { return history_count_.load(std::memory_order_acquire); }

protected:
    // --- The ring. Positions run free and are masked; 0 <= write - read <= ring size. ---
    int16_t* Ring() { return ring_; }
    uint32_t ReadPosition() const { return read_.load(std::memory_order_acquire); }
    uint32_t WritePosition() const { return write_.load(std::memory_order_acquire); }
    // Values the decoder may still put in.
    uint32_t RingFreeSpace() const { return ring_size_ - (WritePosition() - ReadPosition()); }
    bool IsRingDrained() const { return WritePosition() - ReadPosition() == 0; }
    // The decoder has put values straight into the ring at the write position.
    void AdvanceWritePosition(uint32_t values);
    // Sets both positions to 0 under the device's lock, so a refill never straddles the reset.
    void ResetRingPositions();

    // The ring reader of Write (device thread): copies up to count values, fills the rest with
    // silence, stamps the refill time; answers the values copied.
    uint32_t ReadRing(int16_t* values, uint32_t count);
    // The decoder's ring writer: false, changing nothing, when frames x output channels values
    // do not fit. Otherwise runs an active equalizer in place (format bits become 24), takes a
    // snapshot of the left channel, and converts into the ring (in two pieces at its end). A null
    // right channel is a mono source; channel counts are matched to the device's.
    bool WriteRing(int32_t* left, int32_t* right, uint32_t frames, int format_bits);
    // The snapshot rule: for batches of 128 frames or more, a block when none holds data or
    // the batch's time is more than 32 ms after the newest block's.
    void CaptureSnapshot(const int32_t* left, uint32_t frames, int format_bits);
    // The filter (null before SetUpEqualizer), for decoders that run it themselves.
    C_equalizer* GetEqualizer() const { return equalizer_.Get(); }
    // The decoders' equalizer step for a batch (a null right channel is one channel): the filter
    // is made again whenever the channel count or the format bits differ from what it was made
    // for (a chained Ogg or joined MP3 going from mono to stereo would leave the right channel
    // unfiltered yet scaled as filtered), then run in place when active. Answers the format bits
    // of the samples after it.
    int RunEqualizer(int32_t* left, int32_t* right, uint32_t frames, int format_bits);
    // The channels of a Vorbis block that reach the ring (the front pair; the right one only on a
    // stereo output, else null) and the 16.16 step from its rate to the output rate. False when
    // the block cannot be played: no channels, a rate below 2, or a step the cursor cannot carry.
    bool PickVorbisOutput(int32_t* const* pcm, int channels, long rate, int32_t*& left, int32_t*& right,
                          C_fixed& step) const;
    // The decoding thread that waits for room in the ring: every refill wakes it, and every write
    // wakes a wait for its data (set before the thread starts).
    void SetDecodeThread(C_decode_thread* thread) { decode_thread_ = thread; }

    // --- The clock and the shared play rules of the file players. ---
    // A pending seek target, else consumed samples + base + time since the last refill
    // (0..1000 ms), capped at the duration.
    uint32_t ClockPosition();
    // While playing: leaves min(ms, duration) for the decoding side; false otherwise.
    bool RequestSeek(uint32_t ms);
    // The pending target or NO_SEEK.
    int32_t GetSeekTarget() const { return seek_target_.load(std::memory_order_acquire); }
    // The decoding side's part of a seek, after it has repositioned its decoder: the clock
    // restarts at target, the ring and the snapshots are emptied, then the target is cleared
    // (unless a newer one has arrived meanwhile).
    void ResetForSeek(uint32_t target);
    // Resume's rule: false when already playing; else sets playing, lets the thread run, waits
    // for the first data when asked (until the thread has ended), registers with the device and
    // moves the refill time on by the time spent paused.
    bool ResumePlayback(C_decode_thread& thread, bool wait_for_data);
    // Pause's rule, while playing with a device: unregisters (a refill in progress finishes
    // first), parks the thread, clears playing and notes the pause time.
    void PausePlayback(C_decode_thread& thread);
    // The clock fields for a fresh start: no seek pending, position base 0, pause and refill times
    // now.
    void ResetClock();
    void SetPositionBase(uint32_t ms) { position_base_.store(ms, std::memory_order_release); }
    void StoreGain(C_fixed gain) { gain_.store(gain.Raw(), std::memory_order_relaxed); }
    C_fixed CurrentGain() const { return C_fixed::FromRaw(gain_.load(std::memory_order_relaxed)); }
    void RaiseChangeFlags(uint32_t bits) { change_flags_.fetch_or(bits, std::memory_order_acq_rel); }

    std::atomic<bool> playing_{false};

private:
    C_sound_history_block* NewestHistoryBlock();

    std::atomic<uint32_t> history_serial_{1};
    C_sound_history_block history_[HISTORY_BLOCKS];
    std::atomic<uint32_t> history_index_{0};
    // Raised by the capturing thread and lowered by the visualiser's read, both by CAS.
    std::atomic<uint32_t> history_count_{0};

    // Guards the filter holder and the stored levels against the main thread's band changes.
    mutable std::mutex equalizer_lock_;
    C_smart_ptr<C_equalizer> equalizer_;
    // What the filter was made for.
    int equalizer_channels_ = 0;
    int equalizer_bits_ = 0;
    int8_t equalizer_levels_[EQUALIZER_BANDS] = {};

    C_decode_thread* decode_thread_ = nullptr;
    int output_channels_;
    int output_rate_;
    uint32_t ring_size_;
    int16_t* ring_;
    std::atomic<uint32_t> read_{0};
    std::atomic<uint32_t> write_{0};
    std::atomic<uint32_t> position_base_{0};
    std::atomic<uint32_t> last_refill_time_{0};
    std::atomic<uint32_t> pause_time_{0};
    std::atomic<int32_t> gain_{0x10000};
    std::atomic<int32_t> seek_target_{NO_SEEK};
    std::atomic<uint32_t> change_flags_{0};
};
