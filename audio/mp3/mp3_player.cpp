// C_mp3_player: the decode thread over libmad with its 2048-byte input, Xing and ID3 handling,
// resampling to the device rate, seeking and the track information.
#include "audio/mp3/mp3_player.h"

#include "audio/mp3/mp3_info.h"
#include "base/platform/clock.h"

namespace {

constexpr uint32_t DATA_WAIT_MS = 10;
constexpr uint32_t RING_WAIT_MS = 10;

} // namespace

C_audio_player* CreateMp3Player(C_sound_device* device) {
    return new C_mp3_player(device);
}

C_mp3_player::C_mp3_player(C_sound_device* device) : C_audio_player(device) {
    SetDecodeThread(&thread_);
}

C_mp3_player::~C_mp3_player() {
    // The decode thread uses the members of this object, so it has to be stopped before they are
    // destroyed.
    Close();
}

void C_mp3_player::Write(int16_t* values, uint32_t count, C_fixed) {
    // No decoding happens here: thread_ fills the ring through PlayFrame, and this takes out what
    // is there.
    ReadRing(values, count);
}

bool C_mp3_player::Open(const Cstr_w& path) {
    // Stops the decode thread of an earlier file first, as the fields reset below belong to it
    // while it runs.
    Close();
    {
        // This handle serves only the tags and the size; the decode thread opens path_ again for
        // itself.
        C_file file;
        if (!file.Open(path))
            return false;
        decoder_.Init();
        tag_ = ReadId3Tags(file);
        file_size_ = file.GetSize();
    }
    path_ = path;

    flags_.store(0, std::memory_order_release);
    // Starts as the whole file and shrinks while DecodeLoop meets tags and the Xing frame, so
    // estimates made from it get closer to the audio alone.
    audio_bytes_.store(file_size_, std::memory_order_release);
    input_count_ = 0;
    input_position_ = 0;
    first_frame_ = 0;
    resyncing_ = false;
    input_end_.store(0, std::memory_order_release);
    bitrate_varies_.store(false, std::memory_order_release);
    last_bitrate_.store(0, std::memory_order_release);
    frame_count_.store(0, std::memory_order_release);
    bitrate_sum_.store(0, std::memory_order_release);
    first_rate_.store(0, std::memory_order_release);
    xing_ = C_xing_record();
    resampler_.Reset();
    failed_.store(false, std::memory_order_release);
    ResetRingPositions();
    ResetClock();

    // Decoding starts right away so that the ring can hold data before the first Play; the thread
    // is then paused until Resume.
    thread_.Start(&ThreadMain, this);
    thread_.WaitUntil([this] { return WritePosition() != 0; }, DATA_WAIT_MS);
    thread_.Pause();
    ResetClock();
    // Set only when the thread could not open the file. open_ is still false here, so Close would
    // not free the tag and it is deleted on the spot.
    if (failed_.load(std::memory_order_acquire)) {
        thread_.Stop();
        delete tag_;
        tag_ = nullptr;
        return false;
    }
    open_ = true;
    return true;
}

void C_mp3_player::Close() {
    Pause();
    thread_.Stop();
    // Makes a second Close harmless. With tag_ null the text getters return false and GetPicture
    // falls back to the base class.
    if (open_) {
        delete tag_;
        tag_ = nullptr;
        open_ = false;
    }
}

bool C_mp3_player::IsOpen() {
    return open_;
}

bool C_mp3_player::Play() {
    return open_ && !IsPlaying() ? Resume() : false;
}

void C_mp3_player::Pause() {
    PausePlayback(thread_);
}

bool C_mp3_player::Resume() {
    return open_ ? ResumePlayback(thread_, true) : false;
}

bool C_mp3_player::IsPlaying() {
    return playing_.load(std::memory_order_acquire);
}

bool C_mp3_player::IsFinished() {
    // All three are needed: the thread ends while decoded sound is still waiting in the ring, and
    // the ring can run empty while the thread is still decoding.
    return IsPlaying() && thread_.IsFinished() && IsRingDrained();
}

uint32_t C_mp3_player::GetPosition() {
    return ClockPosition();
}

void C_mp3_player::SetGain(C_fixed gain) {
    StoreGain(gain);
}

void C_mp3_player::Seek(uint32_t ms) {
    // The seek itself is done by TakeSeek on the decode thread. Waking it matters when it is
    // waiting in PlayFrame for room in the ring.
    if (RequestSeek(ms))
        thread_.Wake();
}

int C_mp3_player::GetBitrate() {
    return int(last_bitrate_.load(std::memory_order_acquire));
}

int C_mp3_player::GetSampleRate() {
    return int(first_rate_.load(std::memory_order_acquire));
}

int C_mp3_player::GetChannels() {
    return source_channels_.load(std::memory_order_acquire);
}

uint32_t C_mp3_player::GetDuration() {
    uint32_t bytes = audio_bytes_.load(std::memory_order_acquire);
    if (bytes == 0)
        return 0;
    // The frame count of the Xing header is preferred; the estimates below follow the frames
    // decoded so far and can move during playback.
    if (flags_.load(std::memory_order_acquire) & FLAG_XING_FRAMES)
        return xing_duration_.load(std::memory_order_acquire);
    uint32_t kbit = last_bitrate_.load(std::memory_order_acquire);
    uint32_t frames = frame_count_.load(std::memory_order_acquire);
    // The mean of the decoded frames replaces the last bitrate once two frames have differed.
    // 4000000 bytes at a mean of 160 kbit/s give 200000 ms.
    if (bitrate_varies_.load(std::memory_order_acquire) && frames)
        kbit = uint32_t(bitrate_sum_.load(std::memory_order_acquire) / frames);
    return DurationOfBytes(bytes, kbit);
}

bool C_mp3_player::GetTitle(Cstr_w& out) {
    return GetId3Text(tag_, ID3_TITLE, out);
}
bool C_mp3_player::GetArtist(Cstr_w& out) {
    return GetId3Text(tag_, ID3_ARTIST, out);
}
bool C_mp3_player::GetAlbum(Cstr_w& out) {
    return GetId3Text(tag_, ID3_ALBUM, out);
}
bool C_mp3_player::GetYear(Cstr_w& out) {
    return GetId3Text(tag_, ID3_YEAR, out);
}
bool C_mp3_player::GetGenre(Cstr_w& out) {
    return GetId3Text(tag_, ID3_GENRE, out);
}

bool C_mp3_player::GetPicture(Cstr_w& path, uint32_t& offset, uint32_t& size) {
    if (!tag_ || !tag_->GetPicture(offset, size))
        return C_audio_player::GetPicture(path, offset, size);
    // The offset counts within the MP3 file itself, so the caller gets that file's path.
    path = path_;
    return true;
}

void C_mp3_player::ThreadMain(void* context) {
    auto* self = static_cast<C_mp3_player*>(context);
    if (!self->input_file_.Open(self->path_)) {
        self->failed_.store(true, std::memory_order_release);
        return;
    }
    self->DecodeLoop();
    self->input_file_.Close();
}

// Runs on the decode thread between two buffers, so the input state can change without a lock.
// Example: 60000 ms of 240000 gives the fraction 16384 (0.25 in 16.16), which is 25 percent for
// the table.
void C_mp3_player::TakeSeek(uint32_t target) {
    uint32_t duration = GetDuration();
    // Without a duration there is nothing to take a fraction of: the seek goes to the start.
    uint64_t fraction = duration ? (uint64_t(target) << 16) / duration : 0;
    // A target past the end becomes exactly 1.0, which also keeps fraction * 100 within 32 bits.
    if (fraction > 0x10000)
        fraction = 0x10000;
    uint64_t offset;
    // The table seek needs the table and the byte count: without them its offsets are all 0.
    constexpr uint32_t TABLE_SEEK = C_xing_record::XING_BYTES | C_xing_record::XING_TABLE;
    if ((flags_.load(std::memory_order_acquire) & FLAG_XING_FRAMES) &&
        (xing_.flags & TABLE_SEEK) == TABLE_SEEK)
        offset = XingSeekOffset(xing_, C_fixed::FromRaw(int32_t(fraction * 100)));
    else
        offset = (uint64_t(audio_bytes_.load(std::memory_order_acquire)) * fraction) >> 16;
    // Offsets count from the first frame, past any leading tags.
    offset += first_frame_;
    // At the file size FillInput finds nothing left to read and decoding ends.
    uint32_t end = offset < file_size_ ? uint32_t(offset) : file_size_;
    input_end_.store(end, std::memory_order_release);
    input_file_.Seek(end);
    input_count_ = 0;
    decoder_.RestartStream();
    // Makes DecodeLoop check the next header it finds against the one that follows it before
    // decoding.
    resyncing_ = true;
    ResetForSeek(target);
}

// Hands libmad the next piece of the file; false ends decoding, at the end of the file or after a
// failed read.
bool C_mp3_player::FillInput() {
    mad_stream& stream = decoder_.stream;
    uint32_t position = input_file_.GetCurrPos();
    if (stream.next_frame) {
        // The tail is the start of a frame cut off by the buffer's end. The file is moved back by
        // it so that the frame is read again whole: at position 8192 with a tail of 300, reading
        // goes on from 7892.
        uint32_t tail = uint32_t(input_ + input_count_ - stream.next_frame);
        // A frame larger than the buffer leaves all of it unread: step over one byte as lost sync.
        if (tail == input_count_ && tail == INPUT_BYTES)
            --tail;
        // Only a file read to its end is exhausted: a remainder shorter than the tail still
        // completes the frame the tail begins (the last frame of a VBR file often ends so).
        if (file_size_ == position) {
            input_end_.store(file_size_, std::memory_order_release);
            return false;
        }
        position -= tail;
        input_file_.Seek(position);
    }
    uint32_t n = file_size_ - position < INPUT_BYTES ? file_size_ - position : INPUT_BYTES;
    input_count_ = n;
    // Reached after a seek to the end, or with an empty file.
    if (n == 0)
        return false;
    if (!input_file_.Read(input_, n)) {
        // A file that vanished or shrank: what was read before must not be decoded again.
        input_count_ = 0;
        input_end_.store(file_size_, std::memory_order_release);
        return false;
    }
    // The file offset of input_[0], from which DecodeLoop works out first_frame_.
    input_position_ = position;
    static_assert(MAD_BUFFER_GUARD <= sizeof(input_) - INPUT_BYTES);
    // libmad decodes a frame only when bytes follow it: the file's end gets its guard of zeros.
    if (position + n == file_size_) {
        MemSet(input_ + n, 0, MAD_BUFFER_GUARD);
        input_count_ = n + MAD_BUFFER_GUARD;
    }
    mad_stream_buffer(&stream, input_, input_count_);
    return true;
}

// The outer loop runs once per buffer or seek, the inner one once per header. A seek request or an
// error that is not recoverable, normally a used-up buffer, leaves the inner loop, and the outer
// one then takes the seek or refills.
void C_mp3_player::DecodeLoop() {
    mad_stream& stream = decoder_.stream;
    mad_frame& frame = decoder_.frame;
    while (thread_.SafePoint()) {
        int32_t target = GetSeekTarget();
        if (target != NO_SEEK)
            TakeSeek(uint32_t(target));
        if (!FillInput())
            return;
        while (thread_.SafePoint() && GetSeekTarget() == NO_SEEK) {
            if (mad_header_decode(&frame.header, &stream) != 0) {
                if (!MAD_RECOVERABLE(stream.error))
                    break;
                if (stream.error == MAD_ERROR_LOSTSYNC) {
                    // An ID3 tag inside the stream is skipped whole.
                    int32_t n = Id3TagSizeAt(stream.this_frame, uint32_t(stream.bufend - stream.this_frame));
                    if (n > 0) {
                        // libmad remembers the count, so a tag longer than the buffer is skipped
                        // across the following refills.
                        mad_stream_skip(&stream, uint32_t(n));
                        uint32_t bytes = audio_bytes_.load(std::memory_order_acquire);
                        if (bytes >= uint32_t(n))
                            audio_bytes_.store(bytes - uint32_t(n), std::memory_order_release);
                    }
                }
                continue;
            }
            if (resyncing_) {
                // A seek lands inside a frame, whose data may look like a header.
                if (!decoder_.NextHeaderMatches()) {
                    decoder_.RejectHeader();
                    continue;
                }
                resyncing_ = false;
            }
            if (mad_frame_decode(&frame, &stream) != 0) {
                // A frame with a bad checksum is played as silence and keeps its time. Other
                // recoverable errors drop the frame, such as one after a seek whose main data
                // began in frames that were not read.
                if (stream.error == MAD_ERROR_BADCRC)
                    mad_frame_mute(&frame);
                else if (MAD_RECOVERABLE(stream.error))
                    continue;
                else
                    break;
            }
            uint32_t flags = flags_.load(std::memory_order_acquire);
            // The flag outlives seeks, so the Xing and Info checks run once per opened file.
            if (!(flags & FLAG_FIRST_FRAME_SEEN)) {
                // Stays at the Xing frame when there is one, since the table's offsets count from
                // there. A buffer read from 4096 with the frame at index 10 gives 4106.
                first_frame_ = input_position_ + uint32_t(stream.this_frame - input_);
                flags |= FLAG_FIRST_FRAME_SEEN;
                if (ParseXingHeader(xing_, stream.anc_ptr, stream.anc_bitlen)) {
                    if (xing_.flags & C_xing_record::XING_FRAMES) {
                        // Stored before the flag is published below, so that GetDuration never
                        // sees the flag without the duration.
                        xing_duration_.store(
                            DurationOfFrames(FrameDuration256(frame.header), xing_.frame_count),
                            std::memory_order_release);
                        flags |= FLAG_XING_FRAMES;
                    }
                    // The Xing frame carries no audio and is not played.
                    uint32_t length = uint32_t(stream.next_frame - stream.this_frame);
                    uint32_t bytes = audio_bytes_.load(std::memory_order_acquire);
                    if (bytes >= length)
                        audio_bytes_.store(bytes - length, std::memory_order_release);
                    flags_.store(flags, std::memory_order_release);
                    continue;
                }
                flags_.store(flags, std::memory_order_release);
                // The flags are already stored, so only this one frame is passed over and the next
                // is played.
                if (IsInfoHeader(stream.anc_ptr, stream.anc_bitlen))
                    continue;
            }
            decoder_.Synthesise(uint32_t(GetOutputRate()));
            PlayFrame();
        }
    }
}

// Takes one synthesised frame to the device rate, updates the figures the getters report and puts
// the samples into the ring.
void C_mp3_player::PlayFrame() {
    const mad_pcm& pcm = decoder_.synth.pcm;
    source_channels_.store(pcm.channels, std::memory_order_release);
    source_rate_ = pcm.samplerate;
    int32_t* left = const_cast<int32_t*>(pcm.samples[0]);
    // A null right channel marks mono.
    int32_t* right = pcm.channels == 2 ? const_cast<int32_t*>(pcm.samples[1]) : nullptr;
    uint32_t count = pcm.length;

    count = resampler_.Convert(pcm.samplerate, uint32_t(GetOutputRate()), count, left, right, resampled_[0],
                               resampled_[1], RESAMPLED_VALUES);

    uint32_t kbit = uint32_t(decoder_.frame.header.bitrate / 1000);
    bitrate_sum_.fetch_add(kbit, std::memory_order_acq_rel);
    frame_count_.fetch_add(1, std::memory_order_acq_rel);
    // 0 means no frame yet, so the first one does not count as a change. Bitrates of 128, 128 and
    // 160 set the flag at the third frame, and the mean is then 138.
    uint32_t last = last_bitrate_.load(std::memory_order_acquire);
    if (last != 0 && last != kbit)
        bitrate_varies_.store(true, std::memory_order_release);
    last_bitrate_.store(kbit, std::memory_order_release);

    // Only the first frame sets the reported rate; 0 stands for not yet known.
    if (first_rate_.load(std::memory_order_acquire) == 0)
        first_rate_.store(pcm.samplerate, std::memory_order_release);

    // A batch larger than the whole ring could never be written.
    if (count * uint32_t(GetOutputChannels()) > GetRingSize())
        return;
    // A full ring is retried after each wait. A seek request or a stopping thread abandons the
    // frame: after a seek it would belong to the old position.
    while (!WriteRing(left, right, count, MP3_SAMPLE_BITS)) {
        if (GetSeekTarget() != NO_SEEK || !thread_.Wait(RING_WAIT_MS))
            return;
    }
}
