// Sound sources: mono RIFF/WAVE (8- or 16-bit) and "ISND" 4-bit delta samples read into memory.
#include "base/sound/sound_source.h"

#include "base/core/byte_order.h"
#include "base/core/memory.h"

namespace {

// Compares exactly four bytes without a terminator, so p must have four readable bytes.
bool IsTag(const uint8_t* p, const char* tag) {
    return MemCompare(p, tag, 4) == 0;
}

class C_sound_source_imp : public C_sound_source {
public:
    ~C_sound_source_imp() override { Forget(); }

    bool Load(const Cstr_w& name, FileOpenCallback open, C_zip_archive* archive) override {
        C_file plain;
        C_file* file = &plain;
        if (open) {
            file = open(name, archive);
            if (!file)
                return false;
        } else if (!plain.Open(name)) {
            return false;
        }
        bool ok = LoadFrom(*file);
        // A file from the opener belongs to this method and is deleted whether or not the load
        // succeeded.
        if (file != &plain)
            delete file;
        return ok;
    }

    C_sound_samples GetSamples() const override { return samples_; }

private:
    void Forget() {
        MemFree(data_);
        data_ = nullptr;
        samples_ = C_sound_samples();
    }

    bool LoadFrom(C_file& file) {
        uint32_t size = file.GetSize();
        uint8_t tag[4];
        if (size <= 3 || !file.Read(tag, 4))
            return false;
        // Both loaders read their header from byte 0, tag included, so the file is rewound after
        // the look at the tag.
        file.Seek(0);
        // Frees the old samples before ReadData overwrites data_, which would otherwise leak them.
        Forget();
        if (IsTag(tag, "RIFF"))
            return LoadWave(file, size);
        if (IsTag(tag, "ISND"))
            return LoadDelta(file, size);
        return false;
    }

    // Reads bytes of sample data that must lie within the file; false leaves the source empty.
    bool ReadData(C_file& file, uint32_t bytes, uint32_t file_size) {
        // Compares with what remains instead of adding to the position, so a huge size cannot wrap
        // around. With 100 bytes in the file and the position at 44, 56 bytes pass and 57 fail.
        // The position must not lie beyond file_size, or the subtraction itself would wrap.
        if (bytes > file_size - file.GetCurrPos())
            return false;
        data_ = static_cast<uint8_t*>(MemAlloc(bytes));
        // Zero bytes skip the read and succeed, giving a source with a count of 0.
        if (bytes && !file.Read(data_, bytes)) {
            Forget();
            return false;
        }
        return true;
    }

    bool LoadWave(C_file& file, uint32_t size) {
        uint8_t h[36];
        if (!file.Read(h, sizeof(h)) || !IsTag(h + 8, "WAVE") || !IsTag(h + 12, "fmt "))
            return false;
        uint32_t fmt_size = GetLe32(h + 16);
        uint16_t channels = GetLe16(h + 22);
        uint32_t rate = GetLe32(h + 24);
        uint32_t bytes_per_second = GetLe32(h + 28);
        // The rate test also guards the division below.
        if (channels != 1 || rate == 0)
            return false;
        // The sample width comes from the byte rate, not from the header's bit depth: 88200 /
        // 44100 gives 2, so 16-bit.
        uint32_t bytes_per_sample = bytes_per_second / rate;
        if (bytes_per_sample != 1 && bytes_per_sample != 2)
            return false;
        // The data chunk must follow the format chunk right away.
        uint64_t data_chunk = 20 + uint64_t(fmt_size);
        uint8_t chunk[8];
        // The sum is 64-bit, so a large format size cannot wrap past this test. A format size of
        // 16 puts the chunk at byte 36 and the samples at 44.
        if (data_chunk + 8 > size)
            return false;
        file.Seek(uint32_t(data_chunk));
        if (!file.Read(chunk, sizeof(chunk)) || !IsTag(chunk, "data"))
            return false;
        // Rounds down to whole samples: 5 bytes of 16-bit data give 2 samples, and 4 bytes are
        // read.
        uint32_t count = GetLe32(chunk + 4) / bytes_per_sample;
        if (!ReadData(file, count * bytes_per_sample, size))
            return false;
        if (bytes_per_sample == 1) {
            // Unsigned to signed.
            for (uint32_t i = 0; i < count; i++)
                data_[i] ^= 0x80;
        } else {
            // Turns the file's little-endian values into host order in place, so a voice can read
            // them directly as int16_t.
            for (uint32_t i = 0; i < count; i++) {
                int16_t v = int16_t(GetLe16(data_ + 2 * i));
                MemCopy(data_ + 2 * i, &v, 2);
            }
        }
        Publish(count, bytes_per_sample == 1 ? SOUND_SAMPLES_S8 : SOUND_SAMPLES_S16, rate);
        return true;
    }

    bool LoadDelta(C_file& file, uint32_t size) {
        uint8_t h[16];
        if (!file.Read(h, sizeof(h)))
            return false;
        uint32_t rate = GetLe32(h + 4);
        // Two codes share a byte, so an odd count drops its last sample: 7 becomes 6, read as 3
        // bytes. The codes start right after the 16-byte header.
        uint32_t count = GetLe32(h + 8) & ~1u;
        if (rate == 0 || !ReadData(file, count / 2, size))
            return false;
        Publish(count, SOUND_SAMPLES_DELTA4, rate);
        return true;
    }

    // Called last, once the data is read and converted. samples_.data only borrows the pointer;
    // data_ remains the one that Forget frees.
    void Publish(uint32_t count, E_sound_sample_format format, uint32_t rate) {
        samples_.data = data_;
        samples_.count = count;
        samples_.format = format;
        samples_.rate = rate;
    }

    uint8_t* data_ = nullptr;
    C_sound_samples samples_;
};

} // namespace

C_sound_source* CreateSoundSource() {
    return new C_sound_source_imp;
}
