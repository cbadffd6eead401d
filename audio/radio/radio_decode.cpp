// C_radio_player's stream decoding: the input buffer, MP3 through the shared libmad context and
// resamplers, and Ogg Vorbis through Tremor reading from memory, into the output ring.
#include <cerrno>
#include <cstring>

#include "audio/ogg/tremor_glue.h"
#include "audio/radio/icy_protocol.h"
#include "audio/radio/radio_player.h"

namespace {

// DecodeOgg's answer for a stream that cannot be played (no channels, a rate below 2).
constexpr long OGG_UNPLAYABLE = -1000;

int SeekNever(void*, ogg_int64_t, int) {
    return -1;
}
int CloseNothing(void*) {
    return 0;
}
long TellNever(void*) {
    return -1;
}

} // namespace

// --- The input buffer ---

int32_t C_radio_player::GetInputRoom() const {
    switch (format_) {
    case STREAM_FORMAT_MP3: {
        const uint8_t* next = mp3_.stream.next_frame;
        int32_t kept =
            next && next >= input_ && next <= input_ + input_fill_ ? int32_t(input_ + input_fill_ - next) : 0;
        return input_capacity_ - kept;
    }
    case STREAM_FORMAT_OGG:
        return input_capacity_ - input_fill_;
    default:
        return input_capacity_;
    }
}

void C_radio_player::PushStreamBytes(const uint8_t* bytes, int32_t count) {
    if (!input_ || count <= 0)
        return;
    if (format_ == STREAM_FORMAT_MP3) {
        // What libmad has not consumed moves to the front, behind it the new bytes.
        int32_t kept = input_capacity_ - GetInputRoom();
        if (kept)
            std::memmove(input_, input_ + input_fill_ - kept, size_t(kept));
        int32_t n = count < input_capacity_ - kept ? count : input_capacity_ - kept;
        std::memcpy(input_ + kept, bytes, size_t(n));
        input_fill_ = kept + n;
        mad_stream_buffer(&mp3_.stream, input_, uint32_t(input_fill_));
    } else if (format_ == STREAM_FORMAT_OGG) {
        if (ogg_offset_ + input_fill_ + count > input_capacity_) {
            std::memmove(input_, input_ + ogg_offset_, size_t(input_fill_));
            ogg_offset_ = 0;
        }
        int32_t room = input_capacity_ - ogg_offset_ - input_fill_;
        int32_t n = count < room ? count : room;
        std::memcpy(input_ + ogg_offset_ + input_fill_, bytes, size_t(n));
        input_fill_ += n;
    }
}

void C_radio_player::ResetStreamFormat() {
    if (ogg_opened_) {
        ov_clear(&vorbis_);
        ogg_opened_ = false;
    }
    format_ = STREAM_FORMAT_NONE;
}

// --- MP3 ---

void C_radio_player::StartMp3() {
    ResetStreamFormat();
    format_ = STREAM_FORMAT_MP3;
    mp3_.Init();
    mp3_synced_ = false;
}

void C_radio_player::DecodeMp3() {
    mad_stream& stream = mp3_.stream;
    mad_frame& frame = mp3_.frame;
    if (!stream.buffer)
        return;
    const uint32_t ring = GetRingSize();
    const uint32_t rate = uint32_t(GetOutputRate());
    while (ring - RingFreeSpace() < ring - MP3_RING_HEADROOM) {
        if (mad_header_decode(&frame.header, &stream) != 0) {
            if (!MAD_RECOVERABLE(stream.error))
                break;
            mp3_errors_ += mp3_synced_;
            continue;
        }
        // A frame whose output would not fit (8000 Hz resampled to 44100 Hz is 6350 values) waits
        // whole for the next Tick rather than being dropped.
        uint64_t out = uint64_t(32 * MAD_NSBSAMPLES(&frame.header)) * rate / frame.header.samplerate + 2;
        if (out > RESAMPLED_VALUES)
            out = RESAMPLED_VALUES;
        if (out * uint32_t(GetOutputChannels()) > RingFreeSpace()) {
            stream.next_frame = stream.this_frame;
            break;
        }
        if (mad_frame_decode(&frame, &stream) != 0) {
            if (stream.error == MAD_ERROR_BADCRC) {
                mad_frame_mute(&frame);
                mp3_errors_ += mp3_synced_;
            } else if (MAD_RECOVERABLE(stream.error)) {
                mp3_errors_ += mp3_synced_;
                continue;
            } else {
                break;
            }
        }
        mp3_synced_ = true;
        mp3_.Synthesise(rate);
        WriteMp3Frame();
    }
}

void C_radio_player::WriteMp3Frame() {
    const mad_pcm& pcm = mp3_.synth.pcm;
    const uint32_t rate = uint32_t(GetOutputRate());
    stream_channels_ = pcm.channels;
    stream_pcm_rate_ = int(pcm.samplerate);
    int32_t* left = const_cast<int32_t*>(pcm.samples[0]);
    int32_t* right = pcm.channels == 2 ? const_cast<int32_t*>(pcm.samples[1]) : nullptr;
    uint32_t count = pcm.length;
    // The resamplers follow the stream's rate, which a reconnect may change; at the device's own
    // rate the samples pass as they are.
    count = resampler_.Convert(pcm.samplerate, rate, count, left, right, resampled_[0], resampled_[1],
                               RESAMPLED_VALUES);
    int kbit = int(mp3_.frame.header.bitrate / 1000);
    if (kbit != bitrate_) {
        bitrate_ = kbit;
        RaiseChangeFlags(STREAM_CHANGED_BITRATE);
    }
    if (sample_rate_ != pcm.samplerate) {
        sample_rate_ = pcm.samplerate;
        RaiseChangeFlags(STREAM_CHANGED_RATE);
    }
    // No room: the frame is dropped (DecodeMp3 makes sure there is).
    WriteRing(left, right, count, MP3_SAMPLE_BITS);
}

// --- Ogg Vorbis ---

void C_radio_player::StartOgg() {
    ResetStreamFormat();
    format_ = STREAM_FORMAT_OGG;
    ogg_offset_ = 0;
    ogg_rate_ = 0;
    ogg_position_ = 0;
}

size_t C_radio_player::OggRead(void* buffer, size_t size, size_t count, void* source) {
    auto* self = static_cast<C_radio_player*>(source);
    // Tremor takes 0 bytes with errno set as a read error; this is only "not yet".
    errno = 0;
    uint64_t want = uint64_t(size) * count;
    if (!size || want > uint64_t(self->input_fill_))
        return 0;
    std::memcpy(buffer, self->input_ + self->ogg_offset_, size_t(want));
    self->ogg_offset_ += int32_t(want);
    self->input_fill_ -= int32_t(want);
    return count;
}

bool C_radio_player::OpenOggStream() {
    if (!ogg_opened_) {
        static const ov_callbacks callbacks = {OggRead, SeekNever, CloseNothing, TellNever};
        vorbis_ = {};
        if (ov_open_callbacks(this, &vorbis_, nullptr, 0, callbacks) < 0)
            return false;
        ogg_opened_ = true;
        // The comments name title and station from here on; texts of the headers go.
        if (title_.Length() || station_.Length())
            RaiseChangeFlags(STREAM_CHANGED_TITLE | STREAM_CHANGED_STATION);
        title_.Clear();
        station_.Clear();
        ReadOggComments();
    }
    const uint32_t ring = GetRingSize();
    const uint32_t channels = uint32_t(GetOutputChannels());
    while (ring - RingFreeSpace() < ring / 4 * 3) {
        long n = DecodeOgg(RingFreeSpace() / channels);
        if (n == OGG_UNPLAYABLE)
            return false;
        if (n <= 0)
            break;
        ReadOggComments();
    }
    return true;
}

long C_radio_player::DecodeOgg(uint32_t room) {
    if (!ogg_opened_)
        return OV_EINVAL;
    ogg_int32_t** pcm = nullptr;
    long available = VorbisPcm(vorbis_, pcm);
    if (available <= 0)
        return available;
    vorbis_info* info = ov_info(&vorbis_, -1);
    int32_t* left;
    int32_t* right;
    C_fixed step;
    // At most the front pair of the stream's channels reaches the ring.
    if (!info || !PickVorbisOutput(pcm, info->channels, info->rate, left, right, step))
        return OGG_UNPLAYABLE;
    // A new link of the chain, or a reconnect, may bring another rate.
    if (info->rate != ogg_rate_) {
        ogg_rate_ = info->rate;
        ogg_step_ = step;
        ogg_position_ = 0;
        sample_rate_ = uint32_t(info->rate);
        RaiseChangeFlags(STREAM_CHANGED_RATE);
    }
    stream_channels_ = info->channels;
    stream_pcm_rate_ = int(info->rate);
    int kbit = int(info->bitrate_nominal / 1000);
    if (kbit > 0 && kbit != bitrate_) {
        bitrate_ = kbit;
        RaiseChangeFlags(STREAM_CHANGED_BITRATE);
    }

    uint32_t frames;
    long consumed;
    if (ogg_step_ == C_fixed(1)) {
        frames = uint32_t(available) < room ? uint32_t(available) : room;
        consumed = long(frames);
    } else {
        // Nearest sample: each output takes the input at the position's whole part.
        if (work_.Count() < int(2 * room))
            work_.Resize(int(2 * room));
        int32_t* picked_left = work_.Data();
        int32_t* picked_right = right ? work_.Data() + room : nullptr;
        int64_t position = ogg_position_;
        for (frames = 0; frames < room && (position >> 16) < available;
             ++frames, position += ogg_step_.Raw()) {
            picked_left[frames] = left[position >> 16];
            if (right)
                picked_right[frames] = right[position >> 16];
        }
        consumed = (position >> 16) < available ? long(position >> 16) : available;
        ogg_position_ = position - (int64_t(consumed) << 16);
        left = picked_left;
        right = picked_right;
    }
    // The equalizer filters only the frames that are used, so none is filtered twice.
    if (frames)
        WriteRing(left, right, frames, OGG_SAMPLE_BITS);
    VorbisConsume(vorbis_, consumed);
    return long(frames);
}

void C_radio_player::ReadOggComments() {
    C_vorbis_tags tags;
    tags.Read(ov_comment(&vorbis_, -1));
    Cstr_w title = WithoutControlChars(tags.title);
    if (title.Length() && !(title == title_))
        SetTitle(title);
    Cstr_w artist = WithoutControlChars(tags.artist);
    if (artist.Length() && !(artist == station_)) {
        station_ = artist;
        RaiseChangeFlags(STREAM_CHANGED_STATION);
    }
}
