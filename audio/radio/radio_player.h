// C_radio_player: the internet radio player. Tick on the main thread connects, reads the ICY answer,
// splits the in-stream metadata from the audio and decodes MP3 or Ogg Vorbis into the ring.
#pragma once

#include <atomic>
#include <cstdint>

#include <tremor/ivorbisfile.h>

#include "audio/mp3/mp3_decoder.h"
#include "audio/mp3/resampler.h"
#include "audio/radio/net_stream_player.h"
#include "base/core/buffer.h"
#include "base/core/vector.h"
#include "net/connection/socket.h"
#include "net/http/http_download.h"

enum E_stream_format : uint32_t {
    STREAM_FORMAT_NONE = 0,
    STREAM_FORMAT_MP3 = 1,
    STREAM_FORMAT_OGG = 2,
};

class C_radio_player : public C_net_stream_player {
public:
    // Samples per channel of one resampled MP3 frame.
    static constexpr uint32_t RESAMPLED_VALUES = 4608;
    // MP3 decoding stops this many values short of a full ring.
    static constexpr uint32_t MP3_RING_HEADROOM = 4608;
    static constexpr int32_t MAX_REDIRECTS = 5;
    static constexpr int32_t RECONNECT_AFTER_END_MS = 2000;
    static constexpr int32_t RECONNECT_FIRST_MS = 5000;
    static constexpr int32_t RECONNECT_LATER_MS = 30000;

    C_radio_player(C_sound_device* device, C_net_environment* environment);
    // Closes; the icon file is deleted with its download.
    ~C_radio_player() override;

    // --- C_audio_player ---
    void Write(int16_t* values, uint32_t count, C_fixed gain) override;
    int GetKind() override { return AUDIO_PLAYER_MP3; }
    // False unless the URL is "http://" with a usable host; nothing is sent before the first Tick.
    bool Open(const Cstr_w& url) override;
    bool Play() override;
    void Pause() override;
    // A live stream resumes on a new connection: what was queued while paused is gone.
    bool Resume() override;
    bool IsPlaying() override { return playing_.load(std::memory_order_acquire); }
    bool IsFinished() override { return false; }
    uint32_t GetPosition() override { return 0xFFFFFFFF; }
    void SetGain(C_fixed gain) override { StoreGain(gain); }
    void Seek(uint32_t) override {}
    int GetBitrate() override { return bitrate_; }
    int GetSampleRate() override { return int(sample_rate_); }
    int GetChannels() override { return stream_channels_; }
    void Tick(uint32_t elapsed_ms) override;

    // --- C_track_info ---
    uint32_t GetDuration() override { return 0xFFFFFFFF; }
    // Always answers, possibly with an empty title.
    bool GetTitle(Cstr_w& out) override;
    // The station name.
    bool GetArtist(Cstr_w& out) override;
    bool GetAlbum(Cstr_w& out) override { return out.Clear(), false; }
    bool GetYear(Cstr_w& out) override { return out.Clear(), false; }
    bool GetGenre(Cstr_w& out) override;

    // --- C_net_stream_player ---
    E_stream_state GetStreamState() override {
        return E_stream_state(state_.load(std::memory_order_acquire));
    }
    int32_t GetReconnectDelay() override { return reconnect_countdown_; }
    uint32_t GetBytesReceived() override { return bytes_received_; }
    bool GetIconFile(Cstr_w& out) override;
    void Close() override;
    bool IsOpen() override { return open_; }

    // For tests and tools: the input buffer's size, the stream format, the metadata interval, and
    // the recoverable MP3 errors met since the decoder's first good frame (metadata that leaks
    // into the audio shows here at once).
    int32_t GetInputCapacity() const { return input_capacity_; }
    E_stream_format GetStreamFormat() const { return format_; }
    int32_t GetMetadataInterval() const { return metadata_interval_; }
    uint32_t GetMp3ErrorCount() const { return mp3_errors_; }
    // Values in the ring not yet taken by the device.
    uint32_t GetBufferedValues() const { return WritePosition() - ReadPosition(); }

private:
    enum E_phase : int32_t {
        PHASE_CONNECTED = 0, // request to send
        PHASE_REQUEST_SENT = 1,
        PHASE_STATUS_LINE = 2,
        PHASE_HEADERS = 3,
        PHASE_STREAMING = 4,
        PHASE_REDIRECT_HEADERS = 5,
        PHASE_CLOSED = 6,
    };
    enum E_icon_state : int32_t {
        ICON_NONE = 0,
        ICON_DOWNLOADING = 1,
        ICON_FAILED = 2,
        ICON_READY = 3,
    };

    // --- The connection (radio_player.cpp) ---
    void Connect();
    void SetError(E_stream_state state);
    // The connection is gone: state 9, the decoder dropped, the countdown set.
    void LoseConnection(int32_t delay_ms);
    void SetState(E_stream_state state);
    void SendRequest();
    // Every answer starts without the input and metadata state of the one before (a reconnect, or
    // a redirect to a server that sends no metadata).
    void ResetAnswerState();
    void HandleLine(const char* line);
    void HandleStatusLine(const char* line);
    void HandleHeader(const char* line);
    void HandleRedirectHeader(const char* line);
    void SetAnnouncedBitrate(int kbit);
    void StartIconDownload(const char* url_value);
    void TickIcon();
    void ReceiveStream();
    // The ICY metadata block that follows each interval of audio; false when nothing could be read.
    bool MetadataStep();
    void TakeMetadataBlock();
    void SetTitle(const Cstr_w& title);
    // The input buffer of the given size, emptied.
    void MakeInputBuffer(int32_t bytes);

    // --- Decoding (radio_decode.cpp) ---
    void PushStreamBytes(const uint8_t* bytes, int32_t count);
    // Bytes that PushStreamBytes can take now.
    int32_t GetInputRoom() const;
    void StartMp3();
    void StartOgg();
    void DecodeMp3();
    // One synthesised frame, resampled when needed, into the ring.
    void WriteMp3Frame();
    // Opens the Vorbis layer on first use (false when it cannot), then decodes into the ring.
    bool OpenOggStream();
    // Frames written (at most room), 0 when more data is needed, below 0 on an error.
    long DecodeOgg(uint32_t room);
    void ReadOggComments();
    void ResetStreamFormat();
    static size_t OggRead(void* buffer, size_t size, size_t count, void* source);

    C_net_environment* environment_;
    bool open_ = false;
    Cstr_c host_;
    Cstr_c path_;
    int32_t port_ = 80;
    int32_t metadata_interval_ = 0;
    uint8_t* input_ = nullptr;
    int32_t input_capacity_ = 0;
    int32_t input_fill_ = 0;
    int stream_channels_ = 0;
    int stream_pcm_rate_ = 0;
    uint32_t sample_rate_ = 0;
    int bitrate_ = 0;
    C_smart_ptr<C_socket> socket_;
    Cstr_w station_;
    Cstr_w title_;
    Cstr_w genre_;
    int32_t metadata_countdown_ = -1;
    C_vector<char> metadata_text_;
    int32_t metadata_left_ = -1;
    // Written by the main thread and, 3 to 2 on an underrun, by the device's.
    std::atomic<uint32_t> state_{STREAM_IDLE};
    uint32_t bytes_received_ = 0;
    int32_t reconnect_delay_ = 0;
    int32_t reconnect_countdown_ = 0;
    E_stream_format format_ = STREAM_FORMAT_NONE;
    C_http_download* icon_ = nullptr;
    E_icon_state icon_state_ = ICON_NONE;
    E_phase phase_ = PHASE_CLOSED;
    int32_t redirects_ = 0;

    // MP3.
    C_mp3_decoder mp3_;
    bool mp3_synced_ = false;
    uint32_t mp3_errors_ = 0;
    C_stereo_resampler resampler_;
    int32_t resampled_[2][RESAMPLED_VALUES];

    // Ogg Vorbis.
    OggVorbis_File vorbis_ = {};
    bool ogg_opened_ = false;
    int32_t ogg_offset_ = 0;
    long ogg_rate_ = 0;
    C_fixed ogg_step_ = C_fixed(1);
    // 16.16: the input sample of the next output, carried between blocks.
    int64_t ogg_position_ = 0;
    C_buffer<int32_t> work_;
};
