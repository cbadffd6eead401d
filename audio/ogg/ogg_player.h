// C_ogg_player: plays an Ogg Vorbis file, decoded by Tremor on its own thread into the output ring.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/ogg/tremor_glue.h"
#include "audio/player/audio_player.h"
#include "base/core/buffer.h"
#include "base/file/file.h"

class C_ogg_player : public C_audio_player {
public:
    explicit C_ogg_player(C_sound_device* device);
    // Closes first.
    ~C_ogg_player() override;

    void Write(int16_t* values, uint32_t count, C_fixed gain) override;
    int GetKind() override { return AUDIO_PLAYER_OGG; }
    // False when the file cannot be opened, is not Vorbis or its decoder cannot start; otherwise
    // the player is open and paused with its thread ready.
    bool Open(const Cstr_w& path) override;
    bool Play() override;
    void Pause() override;
    // Lets the thread run without waiting for data.
    bool Resume() override;
    bool IsPlaying() override;
    bool IsFinished() override;
    uint32_t GetPosition() override;
    void SetGain(C_fixed gain) override;
    void Seek(uint32_t ms) override;
    // The instant bitrate, measured by the decoding thread every 400 ms.
    int GetBitrate() override;
    // Of the current stream; the last values stay after Close.
    int GetSampleRate() override;
    int GetChannels() override;
    // Pauses and stops the thread.
    virtual void Close();
    virtual bool IsOpen();

    uint32_t GetDuration() override;
    bool GetTitle(Cstr_w& out) override;
    bool GetArtist(Cstr_w& out) override;
    bool GetAlbum(Cstr_w& out) override;
    bool GetYear(Cstr_w& out) override;
    bool GetGenre(Cstr_w& out) override;

    // Values in the ring not yet taken by the device, and whether the decoder has stopped
    // adding any (the end of the file, or a thread that ended).
    uint32_t GetBufferedValues() const { return WritePosition() - ReadPosition(); }
    bool IsDecodingDone() const { return at_end_.load(std::memory_order_acquire) || thread_.IsFinished(); }
    // A seek target the thread has not taken yet.
    bool IsSeekPending() const { return GetSeekTarget() != NO_SEEK; }

private:
    static void ThreadMain(void* context);
    void DecodeThread();
    void DecodeLoop();
    // Frames written at out (at most frames), 0 at the end, negative on a decoder error.
    long DecodeChunk(int16_t* out, uint32_t frames);
    void UpdateBitrate();

    std::atomic<bool> opened_{false};
    std::atomic<bool> at_end_{false};
    uint32_t bitrate_time_ = 0;
    std::atomic<int> bitrate_{0};
    C_decode_thread thread_;
    OggVorbis_File vf_ = {};
    Cstr_w path_;
    std::atomic<uint32_t> duration_{0};
    C_file input_;
    C_fixed step_ = C_fixed(1);
    C_fixed cursor_ = C_fixed(0);
    long last_source_rate_ = 0;
    C_buffer<int32_t> work_;
    std::atomic<int> channels_{0};
    std::atomic<int> rate_{0};
    // Written by the thread before it parks at open, read after.
    C_vorbis_tags tags_;
};

// The player for "ogg" entries (count 1).
C_audio_player* CreateOggPlayer(C_sound_device* device);
