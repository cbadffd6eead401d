// C_audio_player: ring reading and writing, the position clock, snapshots and the equalizer holder.
#include "audio/player/audio_player.h"

#include "audio/ogg/tremor_glue.h"
#include "base/core/int_helpers.h"
#include "base/core/memory.h"
#include "base/platform/clock.h"

namespace {

// HISTORY_BLOCKS is 32, a power of two, so masking wraps the slot index, also below zero: slot 0
// minus 1 becomes 31.
constexpr uint32_t HISTORY_MASK = C_audio_player::HISTORY_BLOCKS - 1;
// A snapshot is stamped this far ahead of the samples' ring position.
constexpr uint32_t SNAPSHOT_LEAD_MS = 100;
constexpr int32_t SNAPSHOT_SPACING_MS = 32;
constexpr int32_t MAX_REFILL_EXTRAPOLATION_MS = 1000;
// A 16.16 step at or above this (input samples per output) cannot be carried by a cursor.
constexpr int64_t MAX_VORBIS_STEP = int64_t(1) << 30;

} // namespace

C_audio_player::C_audio_player(C_sound_device* device)
    : output_channels_(int(device->GetNumChannels())), output_rate_(int(device->GetSampleRate())) {
    device_ = device;
    // The smallest power of two above a quarter second of output.
    ring_size_ = uint32_t(1) << (HighestBit(uint32_t(output_channels_) * uint32_t(output_rate_) / 4) + 1);
    // At 44100 Hz stereo a quarter second is 22050 values, giving a ring of 32768 values, about
    // 371 ms. The power of two lets the free-running positions be masked into slots and stay right
    // when they wrap at 32 bits.
    ring_ = static_cast<int16_t*>(MemAlloc(ring_size_ * sizeof(int16_t)));
    MemSet(ring_, 0, ring_size_ * sizeof(int16_t));
}

C_audio_player::~C_audio_player() {
    MemFree(ring_);
}

uint32_t C_audio_player::SamplesToMs(uint32_t count) const {
    // In 32 bits, count * 1000 would overflow beyond 4294967 values, which is only some 48 seconds
    // of 44100 Hz stereo.
    uint64_t per_second = uint64_t(output_channels_) * uint32_t(output_rate_);
    return per_second ? uint32_t(uint64_t(count) * 1000 / per_second) : 0;
}

// --- Snapshots ---

C_sound_history_block* C_audio_player::NextHistoryBlock() {
    uint32_t index = history_index_.load(std::memory_order_relaxed);
    C_sound_history_block* block = &history_[index];
    history_index_.store((index + 1) & HISTORY_MASK, std::memory_order_release);
    block->Begin(history_serial_.fetch_add(1, std::memory_order_relaxed));
    // The count stops at 32, where the new block has taken over the oldest one's slot. The reader
    // may lower the count meanwhile; a failed exchange reloads it and the test is made again.
    uint32_t count = history_count_.load(std::memory_order_relaxed);
    while (count < HISTORY_BLOCKS &&
           !history_count_.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel))
        ;
    return block;
}

// The index names the slot to be filled next, so the newest block lies one before it. Callers
// check first that the count is not 0.
C_sound_history_block* C_audio_player::NewestHistoryBlock() {
    return &history_[(history_index_.load(std::memory_order_acquire) - 1) & HISTORY_MASK];
}

C_sound_history_block* C_audio_player::GetHistoryBlock() {
    if (GetHistoryCount() == 0)
        return nullptr;
    uint32_t pos = GetPosition();
    uint32_t count = history_count_.load(std::memory_order_acquire);
    for (;;) {
        if (count == 0)
            return nullptr;
        // With the index at 3 and 5 blocks counted, the oldest is (3 - 5) & 31, slot 30.
        uint32_t oldest = (history_index_.load(std::memory_order_acquire) - count) & HISTORY_MASK;
        // The last block is kept even when its time has passed, so the display has something to
        // show until the next capture.
        if (count == 1 || history_[oldest].GetTime() >= pos)
            return &history_[oldest];
        // A failed exchange leaves the count the capturing side has set; the oldest is found again.
        if (history_count_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel))
            --count;
    }
}

// The blocks keep their contents; a count of 0 is what puts them out of the reader's reach.
void C_audio_player::ResetHistory() {
    history_serial_.store(1, std::memory_order_relaxed);
    history_index_.store(0, std::memory_order_release);
    history_count_.store(0, std::memory_order_release);
}

void C_audio_player::CaptureSnapshot(const int32_t* left, uint32_t frames, int format_bits) {
    if (frames < uint32_t(C_sound_history_block::SAMPLES))
        return;
    // WriteRing calls this before it moves the write position, so the time is that of the batch's
    // first sample. With 88200 values written at 44100 Hz stereo and a base of 5000, the stamp is
    // 1000 + 5000 + 100 = 6100.
    uint32_t t =
        SamplesToMs(WritePosition()) + position_base_.load(std::memory_order_acquire) + SNAPSHOT_LEAD_MS;
    // The signed difference holds across a wrap of the clock, but also rejects a batch stamped
    // before the newest block. A seek backwards therefore needs ResetHistory, or captures would
    // stop until the old time was reached again.
    if (GetHistoryCount() != 0 && int32_t(t - NewestHistoryBlock()->GetTime()) <= SNAPSHOT_SPACING_MS)
        return;
    NextHistoryBlock()->Fill(left, format_bits, t);
}

// --- Equalizer ---

void C_audio_player::SetUpEqualizer(int channels, int rate, int format_bits) {
    // The lock spans both the exchange of the filter and the loading of its levels, so a band
    // change from the main thread cannot fall between them and be lost.
    std::lock_guard<std::mutex> guard(equalizer_lock_);
    equalizer_.Attach(CreateEqualizerFilter(channels, rate, format_bits));
    equalizer_channels_ = channels;
    equalizer_bits_ = format_bits;
    for (int band = 0; band < EQUALIZER_BANDS; ++band)
        equalizer_->SetBand(band, equalizer_levels_[band]);
}

void C_audio_player::SetEqualizerBand(int band, int level) {
    if (band < 0 || band >= EQUALIZER_BANDS)
        return;
    std::lock_guard<std::mutex> guard(equalizer_lock_);
    equalizer_levels_[band] = int8_t(level < EQUALIZER_MIN_LEVEL   ? EQUALIZER_MIN_LEVEL
                                     : level > EQUALIZER_MAX_LEVEL ? EQUALIZER_MAX_LEVEL
                                                                   : level);
    if (equalizer_)
        equalizer_->SetBand(band, level);
}

void C_audio_player::GetEqualizerLevels(int8_t levels[EQUALIZER_BANDS]) const {
    std::lock_guard<std::mutex> guard(equalizer_lock_);
    for (int band = 0; band < EQUALIZER_BANDS; ++band)
        levels[band] = equalizer_levels_[band];
}

int C_audio_player::RunEqualizer(int32_t* left, int32_t* right, uint32_t frames, int format_bits) {
    int channels = right ? 2 : 1;
    // Only the decoding side makes filters, so it reads the holder without the lock.
    if (!equalizer_ || equalizer_channels_ != channels || equalizer_bits_ != format_bits)
        SetUpEqualizer(channels, output_rate_, format_bits);
    if (!equalizer_->IsActive())
        return format_bits;
    // The filter writes over its input, so the caller's samples are changed and must from here on
    // be scaled by the returned bits, not by their former ones.
    int32_t* batch[2] = {left, right};
    equalizer_->Process(batch, batch, frames, channels);
    return EQUALIZER_OUTPUT_BITS;
}

bool C_audio_player::PickVorbisOutput(int32_t* const* pcm, int channels, long rate, int32_t*& left,
                                      int32_t*& right, C_fixed& step) const {
    if (channels < 1 || rate < 2)
        return false;
    // The step is the ratio of the halved rates in 16.16: 22050 Hz to 44100 Hz gives (11025 << 16)
    // / 22050 = 32768, half an input sample per output sample. The limit is tested in 64 bits,
    // before the narrowing to 32.
    int64_t raw = (int64_t(rate / 2) << 16) / (output_rate_ / 2);
    if (raw >= MAX_VORBIS_STEP)
        return false;
    step = C_fixed::FromRaw(int32_t(raw));
    int l, r;
    VorbisFrontPair(channels, l, r);
    left = pcm[l];
    right = channels >= 2 && output_channels_ == 2 ? pcm[r] : nullptr;
    return true;
}

// --- Ring ---

void C_audio_player::ConvertToPcm16(int16_t* out, uint32_t frames, const int32_t* left, const int32_t* right,
                                    bool mono_to_stereo, bool stereo_to_mono, int format_bits) const {
    C_fixed gain = CurrentGain();
    // One loop per layout, so that the common ones run without a test per sample.
    if (!right && mono_to_stereo) {
        for (uint32_t i = 0; i < frames; ++i)
            out[2 * i] = out[2 * i + 1] = ScaleSampleToInt16(left[i], gain, format_bits);
    } else if (!right) {
        for (uint32_t i = 0; i < frames; ++i)
            out[i] = ScaleSampleToInt16(left[i], gain, format_bits);
    } else if (stereo_to_mono) {
        // Each side is clamped to 16 bits before the sum, which is taken in 32 bits: 32767 + 32767
        // = 65534 halves back to 32767 without overflow.
        for (uint32_t i = 0; i < frames; ++i)
            out[i] = int16_t((int32_t(ScaleSampleToInt16(left[i], gain, format_bits)) +
                              ScaleSampleToInt16(right[i], gain, format_bits)) >>
                             1);
    } else {
        for (uint32_t i = 0; i < frames; ++i) {
            out[2 * i] = ScaleSampleToInt16(left[i], gain, format_bits);
            out[2 * i + 1] = ScaleSampleToInt16(right[i], gain, format_bits);
        }
    }
}

void C_audio_player::ResetRingPositions() {
    C_sound_device* device = GetDevice();
    if (device)
        device->Lock();
    // A write position of 0 also means "no data yet" to ResumePlayback, which waits for it to
    // change.
    write_.store(0, std::memory_order_release);
    read_.store(0, std::memory_order_release);
    if (device)
        device->Unlock();
}

uint32_t C_audio_player::ReadRing(int16_t* values, uint32_t count) {
    uint32_t read = read_.load(std::memory_order_relaxed);
    // Unsigned subtraction stays right when the positions wrap: write 4 less read 0xFFFFFFFC is 8
    // values.
    uint32_t n = write_.load(std::memory_order_acquire) - read;
    if (n > count)
        n = count;
    if (n < count)
        MemSet(values + n, 0, (count - n) * sizeof(int16_t));
    // The copy splits at the ring's end: with 32768 slots, slot 32000 and 1000 values, 768 come
    // from the end and 232 from the start.
    uint32_t slot = read & (ring_size_ - 1);
    uint32_t first = ring_size_ - slot < n ? ring_size_ - slot : n;
    MemCopy(values, ring_ + slot, first * sizeof(int16_t));
    MemCopy(values + first, ring_, (n - first) * sizeof(int16_t));
    // Released only after the copying, since this hands the slots back to the decoder for
    // overwriting.
    read_.store(read + n, std::memory_order_release);
    // Stamped even when nothing was read, so during an underrun the clock starts its extrapolation
    // anew at each refill.
    last_refill_time_.store(GetTickMs(), std::memory_order_release);
    // The decoder waiting for room goes on at once rather than at the end of its timer.
    if (decode_thread_ && n)
        decode_thread_->Wake();
    return n;
}

// Nothing is checked here: the caller must have kept within RingFreeSpace and have finished
// writing the values, since this makes them readable.
void C_audio_player::AdvanceWritePosition(uint32_t values) {
    write_.fetch_add(values, std::memory_order_acq_rel);
    if (decode_thread_)
        decode_thread_->NotifyProgress();
}

bool C_audio_player::WriteRing(int32_t* left, int32_t* right, uint32_t frames, int format_bits) {
    uint32_t write = WritePosition();
    uint32_t values = frames * uint32_t(output_channels_);
    // The first test also keeps the sum in the second from overflowing. Both come before the
    // equalizer, which works in place: a refused batch can be offered again without being filtered
    // twice.
    if (values > ring_size_ || write + values - ReadPosition() > ring_size_)
        return false;
    format_bits = RunEqualizer(left, right, frames, format_bits);
    CaptureSnapshot(left, frames, format_bits);

    bool mono_to_stereo = !right && output_channels_ == 2;
    bool stereo_to_mono = right && output_channels_ == 1;
    uint32_t slot = write & (ring_size_ - 1);
    // Counted in whole frames: in stereo with 32768 slots and slot 32000, 384 frames fit before
    // the end, and a batch of 500 puts the other 116 at the start.
    uint32_t first = (ring_size_ - slot) / uint32_t(output_channels_);
    if (first > frames)
        first = frames;
    ConvertToPcm16(ring_ + slot, first, left, right, mono_to_stereo, stereo_to_mono, format_bits);
    ConvertToPcm16(ring_, frames - first, left + first, right ? right + first : nullptr, mono_to_stereo,
                   stereo_to_mono, format_bits);
    // Moved once both pieces are in place, so the device thread cannot read slots that are still
    // being filled.
    write_.store(write + values, std::memory_order_release);
    if (decode_thread_)
        decode_thread_->NotifyProgress();
    return true;
}

// --- Clock and play rules ---

uint32_t C_audio_player::ClockPosition() {
    // A pending target is answered at once, so the position shown does not fall back to the old
    // place while the decoder is still seeking.
    int32_t target = GetSeekTarget();
    if (target != NO_SEEK)
        return uint32_t(target);
    uint32_t p = SamplesToMs(ReadPosition()) + position_base_.load(std::memory_order_acquire);
    // While paused, the pause time stands in for the current time, which holds the clock still.
    uint32_t now =
        playing_.load(std::memory_order_acquire) ? GetTickMs() : pause_time_.load(std::memory_order_acquire);
    // The device thread may stamp a refill after now was read; the signed difference is then
    // negative and counts as 0. With 1000 ms consumed, a base of 5000 and a refill 40 ms ago, the
    // position is 6040.
    int32_t d = int32_t(now - last_refill_time_.load(std::memory_order_acquire));
    if (d < 0)
        d = 0;
    if (d > MAX_REFILL_EXTRAPOLATION_MS)
        d = MAX_REFILL_EXTRAPOLATION_MS;
    uint32_t position = p + uint32_t(d);
    uint32_t duration = GetDuration();
    return position < duration ? position : duration;
}

bool C_audio_player::RequestSeek(uint32_t ms) {
    if (!playing_.load(std::memory_order_acquire))
        return false;
    uint32_t duration = GetDuration();
    uint32_t target = ms < duration ? ms : duration;
    // The target is stored signed, so a larger value would turn negative and could be taken for
    // NO_SEEK.
    if (target > uint32_t(INT32_MAX))
        target = uint32_t(INT32_MAX);
    // A later request simply replaces one that is still pending.
    seek_target_.store(int32_t(target), std::memory_order_release);
    return true;
}

void C_audio_player::ResetForSeek(uint32_t target) {
    position_base_.store(target, std::memory_order_release);
    ResetRingPositions();
    ResetHistory();
    uint32_t now = GetTickMs();
    pause_time_.store(now, std::memory_order_release);
    last_refill_time_.store(now, std::memory_order_release);
    int32_t expected = int32_t(target);
    // Cleared last, because until then ClockPosition answers the target and hides the half-reset
    // fields. If 45000 was requested while 30000 was being carried out, the exchange fails and
    // 45000 stays pending.
    seek_target_.compare_exchange_strong(expected, NO_SEEK, std::memory_order_acq_rel);
}

void C_audio_player::ResetClock() {
    // A target left from the previous file (one asked for after its decoding ended) is dropped.
    seek_target_.store(NO_SEEK, std::memory_order_release);
    position_base_.store(0, std::memory_order_release);
    uint32_t now = GetTickMs();
    pause_time_.store(now, std::memory_order_release);
    last_refill_time_.store(now, std::memory_order_release);
}

bool C_audio_player::ResumePlayback(C_decode_thread& thread, bool wait_for_data) {
    if (playing_.load(std::memory_order_acquire))
        return false;
    playing_.store(true, std::memory_order_release);
    thread.Resume();
    if (wait_for_data)
        thread.WaitUntil([this] { return WritePosition() != 0; }, 10);
    // Registering after the wait lets the first refill find data instead of playing silence.
    if (C_sound_device* device = GetDevice())
        device->Register(this);
    uint32_t paused_for = GetTickMs() - pause_time_.load(std::memory_order_acquire);
    // If the last refill was 20 ms before a pause of 5000 ms, moving it on by 5000 leaves the
    // elapsed time at 20 ms, and the clock goes on where it stood.
    last_refill_time_.fetch_add(paused_for, std::memory_order_acq_rel);
    return true;
}

void C_audio_player::PausePlayback(C_decode_thread& thread) {
    C_sound_device* device = GetDevice();
    if (!playing_.load(std::memory_order_acquire) || !device)
        return;
    // The device is detached before the decoder is parked, so once both calls return neither side
    // is using the ring.
    device->Unregister(this, true);
    thread.Pause();
    playing_.store(false, std::memory_order_release);
    pause_time_.store(GetTickMs(), std::memory_order_release);
}
