// C_ogg_player: the decode thread over Tremor, sample picking to the device rate, equalizer and gain.
#include "audio/ogg/ogg_player.h"

#include "base/platform/clock.h"

namespace {

// Plays Ogg Vorbis by letting one thread own the decoder while the device side takes values from a
// ring. Open checks the file on the caller's thread, then starts the decode thread, which opens it
// again, publishes the stream's properties and parks until playback resumes. From then on the loop
// waits for ring space, takes seek requests, and decodes one chunk at a time straight into the
// ring. Callers reach the thread through atomics and the base class's ring, seek and clock state;
// the tags are plain data, written before the thread parks.
constexpr uint32_t BITRATE_INTERVAL_MS = 400;
constexpr uint32_t SPACE_WAIT_MS = 20;
constexpr uint32_t IDLE_WAIT_MS = 100;

} // namespace

C_audio_player* CreateOggPlayer(C_sound_device* device) {
    return new C_ogg_player(device);
}

C_ogg_player::C_ogg_player(C_sound_device* device) : C_audio_player(device) {
    SetDecodeThread(&thread_);
}

// The thread works on this class's members, so it has to be stopped here, before they are
// destroyed.
C_ogg_player::~C_ogg_player() {
    Close();
}

// The gain argument is ignored; SetGain hands the gain to the base class instead.
void C_ogg_player::Write(int16_t* values, uint32_t count, C_fixed) {
    ReadRing(values, count);
}

bool C_ogg_player::Open(const Cstr_w& path) {
    Close();
    {
        // This trial run rejects a file that is missing or not Vorbis before any thread starts.
        // The decoder used here is cleared again, since the thread opens its own.
        C_file file;
        if (!file.Open(path))
            return false;
        OggVorbis_File test = {};
        if (TestVorbisFile(file, test, nullptr, 0) < 0)
            return false;
        ov_clear(&test);
    }
    path_ = path;
    tags_.Clear();
    // The end mark and the ring positions belong to the previous file and must be reset before the
    // new thread can touch them.
    at_end_.store(false, std::memory_order_release);
    ResetRingPositions();
    ResetClock();
    thread_.Start(&ThreadMain, this);
    // The thread parks itself once its decoder is open, or ends when it cannot open it.
    thread_.WaitUntilParked();
    // Still false when the thread ended without a usable decoder. The acquire load pairs with the
    // thread's release store, which makes the tags it wrote visible here.
    if (!opened_.load(std::memory_order_acquire)) {
        thread_.Stop();
        return false;
    }
    return true;
}

void C_ogg_player::Close() {
    Pause();
    thread_.Stop();
    opened_.store(false, std::memory_order_release);
    duration_.store(0, std::memory_order_release);
}

bool C_ogg_player::IsOpen() {
    return opened_.load(std::memory_order_acquire);
}

bool C_ogg_player::Play() {
    return IsOpen() && !IsPlaying() ? Resume() : false;
}

void C_ogg_player::Pause() {
    PausePlayback(thread_);
}

bool C_ogg_player::Resume() {
    return IsOpen() ? ResumePlayback(thread_, false) : false;
}

bool C_ogg_player::IsPlaying() {
    return playing_.load(std::memory_order_acquire);
}

// All three are needed: decoding may end long before the device has taken the last values, and a
// paused player does not count as finished.
bool C_ogg_player::IsFinished() {
    return IsPlaying() && at_end_.load(std::memory_order_acquire) && IsRingDrained();
}

uint32_t C_ogg_player::GetPosition() {
    return ClockPosition();
}

void C_ogg_player::SetGain(C_fixed gain) {
    StoreGain(gain);
}

void C_ogg_player::Seek(uint32_t ms) {
    if (RequestSeek(ms))
        thread_.Wake();
}

int C_ogg_player::GetBitrate() {
    return bitrate_.load(std::memory_order_acquire);
}

int C_ogg_player::GetSampleRate() {
    return rate_.load(std::memory_order_acquire);
}

int C_ogg_player::GetChannels() {
    return channels_.load(std::memory_order_acquire);
}

uint32_t C_ogg_player::GetDuration() {
    return duration_.load(std::memory_order_acquire);
}

bool C_ogg_player::GetTitle(Cstr_w& out) {
    return C_vorbis_tags::Get(tags_.title, out);
}
bool C_ogg_player::GetArtist(Cstr_w& out) {
    return C_vorbis_tags::Get(tags_.artist, out);
}
bool C_ogg_player::GetAlbum(Cstr_w& out) {
    return C_vorbis_tags::Get(tags_.album, out);
}
bool C_ogg_player::GetYear(Cstr_w& out) {
    return C_vorbis_tags::Get(tags_.year, out);
}
bool C_ogg_player::GetGenre(Cstr_w& out) {
    return C_vorbis_tags::Get(tags_.genre, out);
}

void C_ogg_player::ThreadMain(void* context) {
    static_cast<C_ogg_player*>(context)->DecodeThread();
}

void C_ogg_player::DecodeThread() {
    vf_ = {};
    if (!input_.Open(path_))
        return;
    // After a failed open the library does not close its source, so the file is closed here.
    if (OpenVorbisFile(input_, vf_, nullptr, 0) < 0) {
        input_.Close();
        return;
    }
    vorbis_info* info = ov_info(&vf_, -1);
    if (info && info->rate >= 2) {
        rate_.store(int(info->rate), std::memory_order_release);
        channels_.store(info->channels, std::memory_order_release);
        duration_.store(VorbisDuration(vf_), std::memory_order_release);
        long bitrate = ov_bitrate(&vf_, -1);
        bitrate_.store(bitrate > 0 ? int(bitrate / 1000) : 0, std::memory_order_release);
        bitrate_time_ = GetTickMs();
        tags_.Read(ov_comment(&vf_, -1));
        // No accepted stream has rate 0, so the first chunk is bound to set up the step and the
        // cursor.
        last_source_rate_ = 0;
        // Must come after the stores and the tags above, because Open reads them as complete once
        // it sees this flag.
        opened_.store(true, std::memory_order_release);
        if (thread_.ParkSelf())
            DecodeLoop();
    }
    ov_clear(&vf_);
    input_.Close();
}

void C_ogg_player::UpdateBitrate() {
    uint32_t now = GetTickMs();
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 100 is 356
    // ms, still too early.
    if (now - bitrate_time_ < BITRATE_INTERVAL_MS)
        return;
    bitrate_time_ = now;
    long instant = ov_bitrate_instant(&vf_);
    // A negative answer means there is nothing new to measure, so the last value stays.
    if (instant >= 0)
        bitrate_.store(int(instant / 1000), std::memory_order_release);
}

void C_ogg_player::DecodeLoop() {
    const uint32_t ring = GetRingSize();
    const uint32_t channels = uint32_t(GetOutputChannels());
    for (;;) {
        // Decoding resumes once an eighth of the ring is free; a pending seek breaks off the wait
        // even when the ring is full.
        while (RingFreeSpace() < ring / 8 && GetSeekTarget() == NO_SEEK) {
            if (!thread_.Wait(SPACE_WAIT_MS))
                return;
            UpdateBitrate();
        }
        if (!thread_.SafePoint())
            return;
        int32_t target = GetSeekTarget();
        // The seek is carried out here, between chunks, because only this thread may use vf_ while
        // it runs. Tremor takes the target in milliseconds.
        if (target != NO_SEEK) {
            ov_time_seek(&vf_, target);
            ResetForSeek(uint32_t(target));
        }
        UpdateBitrate();
        uint32_t write = WritePosition();
        uint32_t limit = ReadPosition() + ring;
        // The positions run on without wrapping at the ring size, which must be a power of two for
        // this mask. A chunk has to be contiguous, so it ends at the ring's edge: with ring 16384,
        // write 16000 and read 10000, the limit drops from 26384 to 16384, leaving 192 stereo
        // frames.
        uint32_t lap_end = (write + ring) & ~(ring - 1);
        if (lap_end < limit)
            limit = lap_end;
        uint32_t frames = (limit - write) / channels;
        if (frames == 0)
            continue;
        long r = DecodeChunk(Ring() + (write & (ring - 1)), frames);
        if (r > 0) {
            // A hole in the data falls through both branches, and the loop simply decodes on.
            AdvanceWritePosition(uint32_t(r) * channels);
        } else if (r != OV_HOLE) {
            // The end, or an error that more reading will not mend (a failed read, a bad link).
            at_end_.store(true, std::memory_order_release);
            break;
        }
    }
    // Nothing more is decoded; the thread idles with the file open until Wait answers false, and
    // DecodeThread then cleans up.
    while (thread_.Wait(IDLE_WAIT_MS)) {
    }
}

long C_ogg_player::DecodeChunk(int16_t* out, uint32_t frames) {
    ogg_int32_t** pcm = nullptr;
    long n = VorbisPcm(vf_, pcm);
    if (n <= 0)
        return n;
    vorbis_info* info = ov_info(&vf_, -1);
    int32_t* left;
    int32_t* right;
    C_fixed step;
    // Two source channels at most reach the equalizer and the ring.
    if (!info || !PickVorbisOutput(pcm, info->channels, info->rate, left, right, step))
        return OV_EBADLINK;
    // Chained streams may change rate midway; while the rate stays the same, the cursor's fraction
    // carries over between chunks.
    if (info->rate != last_source_rate_) {
        last_source_rate_ = info->rate;
        step_ = step;
        cursor_ = C_fixed(0);
        rate_.store(int(info->rate), std::memory_order_release);
    }
    channels_.store(info->channels, std::memory_order_release);
    CaptureSnapshot(left, uint32_t(n), OGG_SAMPLE_BITS);

    uint32_t k;
    long consumed;
    // Either path yields at least one frame, since DecodeLoop takes 0 for the end. That is why the
    // cursor, which can lie past a short block when the step is large, is pulled back to the last
    // input below.
    if (step_ == C_fixed(1)) {
        k = uint32_t(n) < frames ? uint32_t(n) : frames;
        consumed = long(k);
    } else {
        // Each output takes the input sample at the cursor's whole part.
        if (cursor_ > C_fixed(int(n - 1)))
            cursor_ = C_fixed(int(n - 1));
        int32_t* picked_left = left;
        int32_t* picked_right = right;
        uint32_t capacity = frames;
        if (step_ < C_fixed(1)) {
            // More outputs than inputs: they are gathered in the work buffer.
            uint32_t most = uint32_t((int64_t(n) << 16) / step_.Raw()) + 2;
            // With step 0.5 and 1024 inputs, most is 2048 + 2; the ring space may allow fewer, and
            // the inputs left over stay in the decoder for the next call.
            if (most < capacity)
                capacity = most;
            // One buffer holds both channels, the right one starting at capacity.
            if (work_.Count() < int(2 * capacity))
                work_.Resize(int(2 * capacity));
            picked_left = work_.Data();
            picked_right = right ? work_.Data() + capacity : nullptr;
        }
        // Fewer outputs than inputs are picked in place: output k never passes input k.
        for (k = 0; cursor_.ToInt() < n && k < capacity; ++k, cursor_ += step_) {
            int i = cursor_.ToInt();
            picked_left[k] = left[i];
            if (right)
                picked_right[k] = right[i];
        }
        left = picked_left;
        right = picked_right;
        consumed = cursor_.ToInt() < n ? cursor_.ToInt() : n;
        // Only the part beyond the consumed inputs is kept: 4 inputs at step 1.5 give outputs from
        // 0, 1 and 3, the cursor ends at 4.5, and 0.5 remains.
        cursor_ -= C_fixed(int(consumed));
    }
    int bits = RunEqualizer(left, right, k, OGG_SAMPLE_BITS);
    ConvertToPcm16(out, k, left, right, !right && GetOutputChannels() == 2, false, bits);
    // Done last, because left and right may still point into the decoder's own buffers until the
    // conversion is over. It counts source frames, while the caller gets output frames.
    VorbisConsume(vf_, consumed);
    return long(k);
}
