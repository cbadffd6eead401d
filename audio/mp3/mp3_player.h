// C_mp3_player: plays an MP3 file, decoded by libmad on its own thread into the output ring.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/id3/id3_tag.h"
#include "audio/mp3/mp3_decoder.h"
#include "audio/mp3/resampler.h"
#include "audio/player/audio_player.h"
#include "base/file/file.h"

class C_mp3_player : public C_audio_player {
public:
    // Values per channel of one resampled frame: enough for 576 samples at 8000 Hz on 44100 Hz.
    static constexpr uint32_t RESAMPLED_VALUES = 3456;
    static constexpr uint32_t INPUT_BYTES = 2048;

    explicit C_mp3_player(C_sound_device* device);
    // Closes first.
    ~C_mp3_player() override;

    void Write(int16_t* values, uint32_t count, C_fixed gain) override;
    int GetKind() override { return AUDIO_PLAYER_MP3; }
    // False when the file cannot be opened (by the caller or by the thread); otherwise the player
    // is open and paused with the first decoded audio in its ring.
    bool Open(const Cstr_w& path) override;
    bool Play() override;
    void Pause() override;
    // Waits for the first data before it registers with the device.
    bool Resume() override;
    bool IsPlaying() override;
    bool IsFinished() override;
    uint32_t GetPosition() override;
    void SetGain(C_fixed gain) override;
    void Seek(uint32_t ms) override;
    // Of the last decoded frame.
    int GetBitrate() override;
    // Of the first decoded frame.
    int GetSampleRate() override;
    // Of the last decoded frame.
    int GetChannels() override;
    // Pauses, stops the thread and drops the tag.
    virtual void Close();
    virtual bool IsOpen();

    // From the Xing frame count, else from the audio bytes and the bitrate decoded so far.
    uint32_t GetDuration() override;
    bool GetTitle(Cstr_w& out) override;
    bool GetArtist(Cstr_w& out) override;
    bool GetAlbum(Cstr_w& out) override;
    bool GetYear(Cstr_w& out) override;
    bool GetGenre(Cstr_w& out) override;
    bool GetPicture(Cstr_w& path, uint32_t& offset, uint32_t& size) override;

    // Values in the ring not yet taken by the device, and whether the thread has ended (the end of
    // the input, or a file it could not open).
    uint32_t GetBufferedValues() const { return WritePosition() - ReadPosition(); }
    bool IsDecodingDone() const { return thread_.IsFinished(); }
    // A seek target the thread has not taken yet.
    bool IsSeekPending() const { return GetSeekTarget() != NO_SEEK; }

private:
    // Flag 2, resamplers set up, is kept by C_stereo_resampler.
    enum : uint32_t {
        FLAG_FIRST_FRAME_SEEN = 1,
        FLAG_XING_FRAMES = 4,
    };

    static void ThreadMain(void* context);
    void DecodeLoop();
    // Refills the input buffer over the unread tail; false at the end of the input.
    bool FillInput();
    void TakeSeek(uint32_t target);
    // One synthesised frame: resampled when needed, counted, and put into the ring.
    void PlayFrame();

    std::atomic<uint32_t> flags_{0};
    bool open_ = false;
    C_decode_thread thread_;
    std::atomic<bool> failed_{false};
    C_mp3_decoder decoder_;
    Cstr_w path_;
    C_file input_file_;
    uint32_t file_size_ = 0;
    std::atomic<uint32_t> input_end_{0};
    C_xing_record xing_;
    std::atomic<bool> bitrate_varies_{false};
    // Room for libmad's guard bytes after the file's last byte.
    uint8_t input_[INPUT_BYTES + 8];
    uint32_t input_count_ = 0;
    // File position of the input buffer's first byte, and of the stream's first frame.
    uint32_t input_position_ = 0;
    uint32_t first_frame_ = 0;
    // After a seek the first header is found by searching and must be confirmed.
    bool resyncing_ = false;
    std::atomic<uint32_t> xing_duration_{0};
    std::atomic<int> source_channels_{0};
    uint32_t source_rate_ = 0;
    C_stereo_resampler resampler_;
    int32_t resampled_[2][RESAMPLED_VALUES];
    std::atomic<uint32_t> audio_bytes_{0};
    std::atomic<uint32_t> first_rate_{0};
    std::atomic<uint32_t> last_bitrate_{0};
    std::atomic<uint32_t> frame_count_{0};
    std::atomic<uint64_t> bitrate_sum_{0};
    C_id3_tag* tag_ = nullptr;
};

// The player for "mp3" entries (count 1).
C_audio_player* CreateMp3Player(C_sound_device* device);
