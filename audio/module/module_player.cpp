// C_module_player_imp: opening a module, rendering it on the sound device's thread, the position
// clock, seeking by silent rendering, the order jump and the per-channel queries.
#include "audio/module/module_player.h"

#include <atomic>

#include "audio/module/engine.h"
#include "audio/module/loader.h"
#include "audio/module/mixer.h"
#include "audio/module/module.h"
#include "base/core/buffer.h"
#include "base/file/file.h"
#include "base/platform/clock.h"
#include "net/text/file_name.h"

namespace {

// Snapshots are stamped this far ahead of the block's position and taken at least this far apart.
constexpr uint32_t SNAPSHOT_LEAD_MS = 100;
constexpr int32_t SNAPSHOT_SPACING_MS = 100;
// A seek renders at most this much more than the distance from its order's start, so that a
// song that loops for ever inside one order cannot hold the caller.
constexpr uint32_t SEEK_MARGIN_MS = 10000;

class C_module_player_imp : public C_module_player {
public:
    explicit C_module_player_imp(C_sound_device* device) : C_module_player(device) { Publish(); }

    ~C_module_player_imp() override {
        Pause();
        module_.Free();
        engine_.Detach();
        mix_.Resize(0);
        packed_.Resize(0);
    }

    // ---- C_sound_writer ----

    // On the device's thread, under its lock.
    void Write(int16_t* values, uint32_t count, C_fixed) override {
        if (playing_.load(std::memory_order_acquire))
            Render(values, count, false);
    }

    // ---- C_audio_player ----

    bool IsLiveStream() override { return false; }
    int GetKind() override { return AUDIO_PLAYER_MODULE; }

    bool Open(const Cstr_w& path) override {
        Close();
        C_file file;
        if (!file.Open(path, C_file::FILE_READ))
            return false;
        if (!LoadModule(module_, file, GetPathExtension(path.Text()))) {
            module_.Free();
            return false;
        }
        ReadSampleData(module_, file);
        channel_gain_ = ModuleChannelGain(module_.channel_count);
        SetUpEqualizer(GetOutputChannels(), GetOutputRate(), EQUALIZER_OUTPUT_BITS);
        rate_ = uint32_t(GetOutputRate());
        song_frames_ = ComputeSongTiming(module_, rate_);
        render_word_ = NO_WORD;
        song_length_ = FramesToMs(song_frames_, rate_);
        engine_.SetUp(&module_, rate_);
        samples_left_ = 0;
        Publish();
        // The refills then never allocate on the device's thread.
        if (C_sound_device* device = GetDevice()) {
            int16_t* buffer = nullptr;
            uint32_t count = 0;
            device->GetBuffer(buffer, count);
            Reserve(count);
        }
        uint32_t now = GetTickMs();
        last_write_time_.store(now, std::memory_order_release);
        pause_time_.store(now, std::memory_order_release);
        return true;
    }

    // Starts the song from its beginning. While playing the answer is false: the device's thread
    // is using the state that a restart would clear.
    bool Play() override {
        if (playing_.load(std::memory_order_acquire))
            return false;
        engine_.Restart(0);
        samples_left_ = 0;
        Publish();
        uint32_t now = GetTickMs();
        last_write_time_.store(now, std::memory_order_release);
        pause_time_.store(now, std::memory_order_release);
        return Resume();
    }

    void Pause() override {
        C_sound_device* device = GetDevice();
        if (!playing_.load(std::memory_order_acquire) || !device)
            return;
        device->Unregister(this, true);
        pause_time_.store(GetTickMs(), std::memory_order_release);
        playing_.store(false, std::memory_order_release);
    }

    bool Resume() override {
        C_sound_device* device = GetDevice();
        if (playing_.load(std::memory_order_acquire) || !device || !module_.channel_count)
            return false;
        last_write_time_.fetch_add(GetTickMs() - pause_time_.load(std::memory_order_acquire),
                                   std::memory_order_acq_rel);
        playing_.store(true, std::memory_order_release);
        device->Register(this);
        return true;
    }

    bool IsPlaying() override { return playing_.load(std::memory_order_acquire); }

    bool IsFinished() override {
        return playing_.load(std::memory_order_acquire) && PublishedOrder() >= int32_t(module_.order_count);
    }

    uint32_t GetPosition() override {
        return Position([this](uint32_t word) { return RowFrame(word); });
    }

    void SetGain(C_fixed gain) override { StoreGain(gain); }

    // Only while playing: the order that holds the target is started and rendered silently up to it.
    void Seek(uint32_t ms) override {
        C_sound_device* device = GetDevice();
        if (!playing_.load(std::memory_order_acquire) || !device)
            return;
        uint64_t target = ms < song_length_ ? uint64_t(ms) * rate_ / 1000 : song_frames_;
        device->Unregister(this, true);
        ResetHistory();
        uint32_t count = module_.order_count;
        uint32_t order = 0;
        // A target at the song's end finishes it; any earlier one lies inside an order.
        if (target >= song_frames_)
            order = count;
        else
            while (order + 1 < count && module_.orders[order + 1].start_frame <= target)
                ++order;
        engine_.Restart(order);
        samples_left_ = 0;
        Publish();
        if (order < count) {
            // Tick by tick, so that the seek lands on the first row at or past the target; the
            // position only changes with the row.
            uint32_t channels = uint32_t(GetOutputChannels());
            uint64_t budget =
                target - module_.orders[order].start_frame + uint64_t(SEEK_MARGIN_MS) * rate_ / 1000;
            uint64_t rendered = 0;
            while (!engine_.IsOver() && RowFrame(position_word_.load(std::memory_order_relaxed)) < target &&
                   rendered < budget) {
                uint32_t word = position_word_.load(std::memory_order_relaxed);
                while (position_word_.load(std::memory_order_relaxed) == word && rendered < budget) {
                    uint32_t frames = engine_.TickFrames();
                    Render(nullptr, frames * channels, true);
                    rendered += frames;
                }
            }
        }
        device->Register(this);
        last_write_time_.store(GetTickMs(), std::memory_order_release);
    }

    int GetBitrate() override { return 0; }
    int GetSampleRate() override { return 0; }
    int GetChannels() override { return int(module_.channel_count); }

    // ---- C_track_info ----

    uint32_t GetDuration() override { return song_length_; }
    bool GetTitle(Cstr_w& out) override {
        out = module_.title;
        return true;
    }
    bool GetArtist(Cstr_w& out) override { return Nothing(out); }
    bool GetAlbum(Cstr_w& out) override { return Nothing(out); }
    bool GetYear(Cstr_w& out) override { return Nothing(out); }
    bool GetGenre(Cstr_w& out) override { return Nothing(out); }

    // ---- C_module_player ----

    bool SetOrder(uint32_t order) override {
        if (order >= module_.order_count)
            return false;
        C_sound_device* device = GetDevice();
        bool registered = playing_.load(std::memory_order_acquire) && device;
        if (registered)
            device->Unregister(this, true);
        engine_.Restart(order);
        samples_left_ = 0;
        Publish();
        if (registered)
            device->Register(this);
        return true;
    }

    uint32_t GetPatternCount() override { return module_.pattern_count; }
    uint32_t GetOrderCount() override { return module_.order_count; }
    uint32_t GetInstrumentCount() override { return module_.instrument_count; }
    int32_t GetCurrentOrder() override { return PublishedOrder(); }
    uint32_t GetCurrentRow() override { return position_word_.load(std::memory_order_acquire) & 0xFFFF; }
    uint32_t GetStatusWord() override { return 0; }
    uint32_t GetChannelVolume(uint32_t channel) override { return Query(channel_volume_, channel); }
    uint32_t GetChannelNote(uint32_t channel) override { return Query(channel_note_, channel); }
    uint32_t GetChannelTriggered(uint32_t channel) override { return Query(channel_trigger_, channel); }

    void Close() override {
        Pause();
        module_.Free();
        engine_.Detach();
        song_length_ = 0;
        song_frames_ = 0;
        render_word_ = NO_WORD;
        samples_left_ = 0;
        Publish();
    }

    bool IsLooping() override { return false; }
    C_fixed GetGain() override { return CurrentGain(); }

private:
    static bool Nothing(Cstr_w& out) {
        out.Clear();
        return false;
    }
    static uint32_t Query(const std::atomic<uint8_t>* values, uint32_t channel) {
        return channel < MODULE_MAX_CHANNELS ? values[channel].load(std::memory_order_relaxed) : 0;
    }
    // The position in ms, with row_frame(word) giving the frame of the published row's start.
    template <typename T_row_frame> uint32_t Position(T_row_frame row_frame) {
        uint32_t word = position_word_.load(std::memory_order_acquire);
        int32_t order = int32_t(word >> 16) - 1;
        if (order < 0)
            return 0;
        if (order >= int32_t(module_.order_count))
            return song_length_;
        uint32_t t = FramesToMs(row_frame(word), rate_);
        uint32_t now = playing_.load(std::memory_order_acquire) ? GetTickMs()
                                                                : pause_time_.load(std::memory_order_acquire);
        int32_t d = int32_t(now - last_write_time_.load(std::memory_order_acquire));
        t += d > 0 ? uint32_t(d) : 0;
        return t < song_length_ ? t : song_length_;
    }

    // Frames from the song's start to the start of the row in a published position word.
    uint64_t RowFrame(uint32_t word) const {
        int32_t order = int32_t(word >> 16) - 1;
        if (order < 0)
            return 0;
        if (order >= int32_t(module_.order_count))
            return song_frames_;
        const C_module_order& o = module_.orders[order];
        uint32_t speed = o.speed, tempo = o.tempo;
        return o.start_frame + PatternFrames(module_, o.pattern, speed, tempo, rate_, word & 0xFFFF);
    }
    int32_t PublishedOrder() const {
        return int32_t(position_word_.load(std::memory_order_acquire) >> 16) - 1;
    }

    // What the main thread reads without a lock: order and row as one word, and the channels.
    void Publish() {
        uint32_t order = uint32_t(engine_.GetOrder() + 1) & 0xFFFF;
        position_word_.store(order << 16 | (engine_.GetRow() & 0xFFFF), std::memory_order_release);
        for (uint32_t c = 0; c < MODULE_MAX_CHANNELS; ++c) {
            const C_module_channel& ch = engine_.channels[c];
            channel_volume_[c].store(uint8_t(ch.output_volume), std::memory_order_relaxed);
            channel_note_[c].store(ch.note, std::memory_order_relaxed);
            channel_trigger_[c].store(ch.trigger, std::memory_order_relaxed);
        }
    }

    // count values of output: the rest of the current tick first, then tick after tick. Silent
    // rendering (the seek) only moves the voices on and writes nothing. Once the song is over the
    // rest is silence: the tick that ends it adds no sound.
    void Render(int16_t* out, uint32_t count, bool silent) {
        uint32_t channels = uint32_t(GetOutputChannels());
        uint32_t frames = count / channels;
        if (!silent)
            Reserve(count);
        last_write_time_.store(GetTickMs(), std::memory_order_release);
        // Where the block lies in time, for the snapshots.
        uint32_t pos = silent ? 0 : Position([this](uint32_t word) {
            // A row lasts many refills: its frame is worked out once.
            if (word != render_word_) {
                render_word_ = word;
                render_row_frame_ = RowFrame(word);
            }
            return render_row_frame_;
        });
        uint32_t done = 0;
        while (frames) {
            if (!samples_left_) {
                if (engine_.IsOver())
                    break;
                engine_.AdvanceTick();
                Publish();
                if (engine_.IsOver())
                    break;
                samples_left_ = engine_.TickFrames();
            }
            uint32_t k = samples_left_ < frames ? samples_left_ : frames;
            if (silent) {
                for (uint32_t c = 0; c < module_.channel_count; ++c)
                    SkipVoice(engine_.voices[c], k);
            } else {
                MixBlock(out + done * channels, k, pos, done);
            }
            samples_left_ -= k;
            frames -= k;
            done += k;
        }
        if (frames && !silent)
            MemSet(out + done * channels, 0, size_t(frames) * channels * sizeof(int16_t));
        last_write_time_.store(GetTickMs(), std::memory_order_release);
    }

    // The channel buffers for count values of output.
    void Reserve(uint32_t count) {
        if (mix_.Count() < int(count))
            mix_.Resize(int(count));
        if (packed_.Count() < int(count / 2))
            packed_.Resize(int(count / 2));
    }

    // n frames of every voice into the output; pos and done place the block in time.
    void MixBlock(int16_t* out, uint32_t n, uint32_t pos, uint32_t done) {
        uint32_t channels = uint32_t(GetOutputChannels());
        int32_t* left = mix_.Data();
        int32_t* right = channels == 2 ? left + n : nullptr;
        if (right) {
            uint64_t* frames = packed_.Data();
            MemSet(frames, 0, size_t(n) * sizeof(uint64_t));
            for (uint32_t c = module_.channel_count; c-- > 0;)
                MixVoicePacked(engine_.voices[c], frames, n, channel_gain_);
            UnpackFrames(frames, left, right, n);
        } else {
            MemSet(left, 0, size_t(n) * sizeof(int32_t));
            for (uint32_t c = module_.channel_count; c-- > 0;)
                MixVoice(engine_.voices[c], left, nullptr, n, channel_gain_);
        }
        C_equalizer* eq = GetEqualizer();
        if (eq && eq->IsActive()) {
            int32_t* buffers[2] = {left, right};
            eq->Process(buffers, buffers, n, int(channels));
        }
        if (n >= uint32_t(C_sound_history_block::SAMPLES)) {
            uint32_t t = pos + SamplesToMs(done * channels) + SNAPSHOT_LEAD_MS;
            if (GetHistoryCount() == 0 || int32_t(t - last_snapshot_time_) >= SNAPSHOT_SPACING_MS) {
                NextHistoryBlock()->Fill(left, EQUALIZER_OUTPUT_BITS, t);
                last_snapshot_time_ = t;
            }
        }
        ConvertToPcm16(out, n, left, right, false, false, EQUALIZER_OUTPUT_BITS);
    }

    C_module_engine engine_;
    C_module module_;
    uint32_t rate_ = 44100;
    uint64_t song_frames_ = 0;
    // The render thread's last position word and the frame of its row.
    static constexpr uint32_t NO_WORD = 0xFFFFFFFF;
    uint32_t render_word_ = NO_WORD;
    uint64_t render_row_frame_ = 0;
    uint32_t song_length_ = 0; // ms
    C_fixed channel_gain_ = C_fixed::FromRaw(0x4000);
    // Output frames still to render of the current tick.
    uint32_t samples_left_ = 0;
    std::atomic<uint32_t> last_write_time_{0};
    std::atomic<uint32_t> pause_time_{0};
    // (order + 1) << 16 | row.
    std::atomic<uint32_t> position_word_{0};
    std::atomic<uint8_t> channel_volume_[MODULE_MAX_CHANNELS] = {};
    std::atomic<uint8_t> channel_note_[MODULE_MAX_CHANNELS] = {};
    std::atomic<uint8_t> channel_trigger_[MODULE_MAX_CHANNELS] = {};
    // The channel buffers of one refill; it only grows.
    C_buffer<int32_t> mix_;
    C_buffer<uint64_t> packed_; // the stereo frames as MixVoicePacked adds them
    uint32_t last_snapshot_time_ = 0;
};

} // namespace

C_module_player* CreateModulePlayer(C_sound_device* device) {
    return device ? new C_module_player_imp(device) : nullptr;
}
