// C_sound_source: a mono sound sample loaded from a RIFF/WAVE file or the 4-bit delta "ISND" format.
#pragma once

#include <cstdint>

#include "base/core/unknown.h"
#include "base/file/file.h"

enum E_sound_sample_format : uint8_t {
    // 4-bit delta codes, two to a byte (the even sample in the low half), on the 8-bit scale.
    SOUND_SAMPLES_DELTA4 = 0,
    SOUND_SAMPLES_S8 = 1,
    SOUND_SAMPLES_S16 = 2,
};

// The samples of a source as a voice plays them; the data belongs to the source.
struct C_sound_samples {
    // int8_t values, int16_t values in host order, or the delta codes.
    const void* data = nullptr;
    // The number of samples that play (for delta data the even sample count).
    uint32_t count = 0;
    E_sound_sample_format format = SOUND_SAMPLES_DELTA4;
    // Samples per second.
    uint32_t rate = 0;
};

class C_sound_source : public core::C_unknown {
public:
    // Opens the name through the opener (with its archive) or as a plain file and replaces the
    // samples with the file's. False, with the source left empty, for a file that cannot be read,
    // is not a mono 8- or 16-bit WAVE or an "ISND" file, or whose sizes exceed it. A source must
    // not be loaded while a voice plays it.
    virtual bool Load(const Cstr_w& name, FileOpenCallback open, C_zip_archive* archive) = 0;
    virtual C_sound_samples GetSamples() const = 0;
};

// A new, empty source (reference count 1).
C_sound_source* CreateSoundSource();
