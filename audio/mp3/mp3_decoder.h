// C_mp3_decoder: the libmad decoding context shared by the MP3 file player, its tag reader and the
// radio, with the Xing header reader, its seek table and the duration arithmetic.
#pragma once

#include <cstdint>

#include <mad.h>

#include "audio/mp3/overlap_routines.h"
#include "base/core/fixed.h"
#include "base/core/memory.h"

class C_dyn_code;

// The Xing header of a variable-bitrate file's first frame.
struct C_xing_record {
    enum : uint32_t {
        XING_FRAMES = 1,
        XING_BYTES = 2,
        XING_TABLE = 4,
        XING_QUALITY = 8,
    };
    uint32_t flags = 0;
    uint32_t frame_count = 0;
    uint32_t byte_count = 0;
    uint8_t table[100] = {};
    uint32_t quality = 0;
};

// Reads a "Xing" header from the ancillary bits libmad leaves after the first frame. A header cut
// short counts as absent (flags 0); "Info" is not recognised.
bool ParseXingHeader(C_xing_record& xing, mad_bitptr bits, uint32_t bit_count);
// True when the ancillary bits of a first frame start with "Info": the tag frame an encoder writes
// at the head of a constant-bitrate file. It holds no audio, so it is not played either (lame
// without -t writes one; other decoders skip it too), but its fields are not used.
bool IsInfoHeader(mad_bitptr bits, uint32_t bit_count);
// The byte offset (from the Xing frame on) for a percentage 0..100 in 16.16, interpolated in the
// table; 100 gives the whole byte count.
uint32_t XingSeekOffset(const C_xing_record& xing, C_fixed percent);

// A frame's playing time in 1/256 ms.
uint32_t FrameDuration256(const mad_header& header);
// Milliseconds, capped at 0xFFFFFFFF: frames of the given duration, and bytes at kbit/s (0 gives 0).
uint32_t DurationOfFrames(uint32_t frame_duration_256, uint32_t frames);
uint32_t DurationOfBytes(uint32_t bytes, uint32_t kbit);

class C_mp3_decoder {
public:
    // Nothing is set up before Init.
    C_mp3_decoder() = default;
    C_mp3_decoder(const C_mp3_decoder&) = delete;
    C_mp3_decoder& operator=(const C_mp3_decoder&) = delete;
    // Finishes the libmad state and deletes the generated code.
    ~C_mp3_decoder();

    // Sets the context up for a new file or stream, finishing any state of an earlier one first
    // (libmad allocates its main-data and overlap buffers lazily). The overlap routines are built
    // once and kept: the installed libmad computes the overlap itself and never calls them.
    void Init();
    // A seek: a fresh stream (its main-data buffer freed); frame, synthesis and routines stay.
    void RestartStream();
    // Synthesises the decoded frame, at half rate when its rate is at least twice output_rate.
    void Synthesise(uint32_t output_rate);
    // For a header found by searching (after a seek): true when the bytes after its frame start
    // another header of the same version, layer and rate, or when the buffer ends before them.
    // Frame data often holds a sync pattern, and a false frame decoded there is loud noise.
    bool NextHeaderMatches() const;
    // Drops the header just decoded as a false sync; the search goes on from its second byte.
    void RejectHeader();
    bool IsInitialised() const { return initialised_; }

    static void* operator new(size_t size) { return MemAlloc(size); }
    static void operator delete(void* p) { MemFree(p); }

    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
    // The second halves of the last inverse transforms, per channel and subband.
    int32_t overlap[2][32][18];
    T_overlap_add overlap_add = nullptr;
    T_overlap_flush overlap_flush = nullptr;

private:
    void Finish();

    C_dyn_code* code_ = nullptr;
    bool initialised_ = false;
};
