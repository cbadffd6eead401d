// C_image_decoder: the interface of the picture decoders that C_image pulls rows from, and the
// factories of the six formats.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/file/file.h"

// Limits of the pictures the decoders accept: the 16.16 scale of a side against a maximum of 1
// must fit, and no picture-sized buffer may grow beyond the pixel cap.
constexpr int32_t kImageMaxSide = 32767;
constexpr uint64_t kImageMaxPixels = uint64_t(1) << 26;

// Allocation that may fail (sizes come from the file): null instead of the fatal stop of MemAlloc.
void* ImageAlloc(size_t size);
void ImageFree(void* p);
// Tests only: ImageAlloc requests larger than the limit fail; 0 removes the limit.
void SetImageAllocLimitForTest(size_t limit);

// True when a w x h picture lies within the side and pixel caps.
bool ImageSizeAllowed(int64_t width, int64_t height);

class C_image_decoder {
public:
    explicit C_image_decoder(C_file& stream) : stream_(&stream) {}
    virtual ~C_image_decoder() = default;
    C_image_decoder(const C_image_decoder&) = delete;
    C_image_decoder& operator=(const C_image_decoder&) = delete;

    virtual bool HasMask() const { return false; }
    virtual bool IsBottomUp() const { return false; }
    // The stream stands at the picture's start; signature = its first 4 bytes, little-endian.
    virtual bool ReadHeader(uint32_t signature) = 0;
    // Fills the next row of width pixels 0xAARRGGBB. The caller hands in a row of zeros.
    virtual bool ReadRow(uint32_t* row) = 0;
    virtual bool IsAnimated() const { return false; }
    virtual bool NextFrame(uint32_t /*elapsed_ms*/) { return false; }
    // From now on the decoder owns the stream and deletes it.
    virtual void KeepForAnimation() {}

    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }

protected:
    // Positions relative to the picture's start (the stream position when ReadHeader began).
    void NoteBase() { base_ = stream_->GetCurrPos(); }
    uint32_t BytesFromBase() const { return stream_->GetSize() - base_; }
    bool SeekFromBase(uint64_t offset);
    bool ReadAt(uint64_t offset, void* buffer, uint32_t size);
    // Palette entries {blue, green, red, 255} from size-byte records of blue, green, red (+ spare
    // byte when size is 4), or red, green, blue when rgb is set.
    bool ReadPalette(uint32_t count, uint32_t record_size, bool rgb);

    C_file* stream_;
    uint32_t base_ = 0;
    int32_t width_ = 0, height_ = 0;
    uint32_t bytes_per_pixel_ = 0;
    uint32_t palette_[256] = {};
};

C_image_decoder* CreateImageDecoderJpg(C_file& stream);
C_image_decoder* CreateImageDecoderGif(C_file& stream);
C_image_decoder* CreateImageDecoderPng(C_file& stream);
C_image_decoder* CreateImageDecoderPcx(C_file& stream);
C_image_decoder* CreateImageDecoderBmp(C_file& stream);
C_image_decoder* CreateImageDecoderIco(C_file& stream);
