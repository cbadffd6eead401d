// C_mp3_decoder over libmad, the Xing header and seek table, and frame and byte durations.
#include "audio/mp3/mp3_decoder.h"

#include "base/core/memory.h"
#include "base/dyncode/dyn_code.h"

namespace {

// The four letters as a big-endian number, since mad_bit_read takes the most significant bit
// first.
constexpr uint32_t XING_MAGIC = 0x58696e67; // "Xing"
constexpr uint32_t INFO_MAGIC = 0x496e666f; // "Info"

uint32_t CapToU32(uint64_t v) {
    return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v);
}

} // namespace

bool ParseXingHeader(C_xing_record& xing, mad_bitptr bits, uint32_t bit_count) {
    xing.flags = 0;
    // The 64 bits are the magic and the flags word. The bit pointer is a copy, so the caller's
    // stays at the start and IsInfoHeader can read the same bits afterwards.
    if (bit_count < 64 || mad_bit_read(&bits, 32) != XING_MAGIC)
        return false;
    uint32_t flags = uint32_t(mad_bit_read(&bits, 32));
    uint32_t remaining = bit_count - 64;
    // Charges n bits against what is left before a field is read. Only flagged fields are present,
    // one after another, so these reads must keep their order.
    auto take = [&](uint32_t n) {
        if (remaining < n)
            return false;
        remaining -= n;
        return true;
    };
    if (flags & C_xing_record::XING_FRAMES) {
        if (!take(32))
            return false;
        xing.frame_count = uint32_t(mad_bit_read(&bits, 32));
    }
    if (flags & C_xing_record::XING_BYTES) {
        if (!take(32))
            return false;
        xing.byte_count = uint32_t(mad_bit_read(&bits, 32));
    }
    if (flags & C_xing_record::XING_TABLE) {
        if (!take(800))
            return false;
        for (uint8_t& entry : xing.table)
            entry = uint8_t(mad_bit_read(&bits, 8));
    }
    if (flags & C_xing_record::XING_QUALITY) {
        if (!take(32))
            return false;
        xing.quality = uint32_t(mad_bit_read(&bits, 32));
    }
    // Stored last: a header that ends early may have filled some fields already, but its flags
    // stay 0 and callers ignore them.
    xing.flags = flags;
    return true;
}

bool IsInfoHeader(mad_bitptr bits, uint32_t bit_count) {
    return bit_count >= 32 && mad_bit_read(&bits, 32) == INFO_MAGIC;
}

// Example: 50.5 percent with table[50] = 120 and table[51] = 124 gives fx = 122, so t = 31232
// (122/256 in 16.16); of 1000000 bytes that is offset 476562.
uint32_t XingSeekOffset(const C_xing_record& xing, C_fixed percent) {
    C_fixed p = percent < 0 ? C_fixed(0) : percent > C_fixed(100) ? C_fixed(100) : percent;
    int a = p.ToInt();
    if (a > 99)
        a = 99;
    int fa = xing.table[a];
    int fb = a < 99 ? xing.table[a + 1] : 256;
    C_fixed fx = C_fixed(fa) + C_fixed(fb - fa) * (p - C_fixed(a));
    // 64 bits are needed: at 100 percent fx is 256 and the product with its raw value reaches
    // 2^32.
    int64_t t = (int64_t(256) * fx.Raw()) >> 16;
    return CapToU32(uint64_t(t * int64_t(xing.byte_count)) >> 16);
}

uint32_t FrameDuration256(const mad_header& header) {
    const mad_timer_t& d = header.duration;
    // 256000 is 1000 ms times 256. A frame of 1152 samples at 44100 Hz lasts 26.12 ms and gives
    // 6687.
    return uint32_t(uint64_t(d.seconds) * 256000 + uint64_t(d.fraction) * 256000 / MAD_TIMER_RESOLUTION);
}

uint32_t DurationOfFrames(uint32_t frame_duration_256, uint32_t frames) {
    // The 8 fraction bits go only after multiplying: 1000 frames of 6687 give 26121 ms, where
    // whole milliseconds per frame would give 26000.
    return CapToU32((uint64_t(frame_duration_256) * frames) >> 8);
}

uint32_t DurationOfBytes(uint32_t bytes, uint32_t kbit) {
    // Bits divided by kbit/s are milliseconds: 16000 bytes at 128 kbit/s last 1000 ms.
    return kbit ? CapToU32(uint64_t(bytes) * 8 / kbit) : 0;
}

C_mp3_decoder::~C_mp3_decoder() {
    Finish();
    delete code_;
}

void C_mp3_decoder::Finish() {
    // Lets the destructor run on a decoder that never had Init, and keeps a state from being
    // finished twice.
    if (!initialised_)
        return;
    mad_synth_finish(&synth);
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
    initialised_ = false;
}

void C_mp3_decoder::Init() {
    Finish();
    MemSet(overlap, 0, sizeof(overlap));
    mad_stream_init(&stream);
    mad_frame_init(&frame);
    mad_synth_init(&synth);
    initialised_ = true;
    if (!code_) {
        code_ = CreateDynCode();
        BuildOverlapAddRoutine(*code_);
        BuildOverlapFlushRoutine(*code_);
        code_->Link();
        overlap_add = reinterpret_cast<T_overlap_add>(code_->GetEntry(0));
        overlap_flush = reinterpret_cast<T_overlap_flush>(code_->GetEntry(1));
    }
}

void C_mp3_decoder::RestartStream() {
    // The fresh stream has no next_frame, which tells FillInput that no unread tail has to be
    // carried over.
    mad_stream_finish(&stream);
    mad_stream_init(&stream);
}

void C_mp3_decoder::Synthesise(uint32_t output_rate) {
    // The installed libmad takes half-rate synthesis as a frame option, not as an argument.
    if (frame.header.samplerate >= 2 * output_rate)
        frame.options |= MAD_OPTION_HALFSAMPLERATE;
    else
        frame.options &= ~MAD_OPTION_HALFSAMPLERATE;
    mad_synth_frame(&synth, &frame);
}

// Bitrate and padding are left out of the comparison because they may change from frame to frame
// within one stream.
bool C_mp3_decoder::NextHeaderMatches() const {
    const unsigned char* here = stream.this_frame;
    const unsigned char* next = stream.next_frame;
    if (!here || !next || next + 4 > stream.bufend)
        return true;
    // Sync, version and layer in the second byte (not the CRC bit); the rate in the third.
    return next[0] == 0xFF && (next[1] & 0xFE) == (here[1] & 0xFE) && (next[2] & 0x0C) == (here[2] & 0x0C);
}

void C_mp3_decoder::RejectHeader() {
    stream.next_frame = stream.this_frame + 1;
    // With sync at 0 libmad searches ahead for the next sync word instead of expecting a header
    // exactly at next_frame.
    stream.sync = 0;
}
