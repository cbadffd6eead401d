// The helpers shared by the picture decoders: failing allocation, size caps, positions relative to
// the picture's start and palettes.
#include "ui/image/image_decoder.h"

#include <atomic>
#include <new>

namespace {
std::atomic<size_t> g_alloc_limit{0};
}

// Zero bytes gives null just as a size over the limit does, so a caller's null check covers both.
void* ImageAlloc(size_t size) {
    const size_t limit = g_alloc_limit.load(std::memory_order_relaxed);
    if (!size || (limit && size > limit))
        return nullptr;
    return ::operator new(size, std::nothrow);
}

void SetImageAllocLimitForTest(size_t limit) {
    g_alloc_limit = limit;
}

void ImageFree(void* p) {
    ::operator delete(p);
}

// The sides are tested before the product, so the multiplication cannot overflow. 8192 x 8192 is
// exactly the pixel cap and passes, 8192 x 8193 fails, and a side of 0 is accepted.
bool ImageSizeAllowed(int64_t width, int64_t height) {
    return width >= 0 && height >= 0 && width <= kImageMaxSide && height <= kImageMaxSide &&
           uint64_t(width) * uint64_t(height) <= kImageMaxPixels;
}

bool C_image_decoder::SeekFromBase(uint64_t offset) {
    if (offset > BytesFromBase())
        return false;
    stream_->Seek(uint32_t(base_ + offset));
    return true;
}

bool C_image_decoder::ReadAt(uint64_t offset, void* buffer, uint32_t size) {
    return SeekFromBase(offset) && stream_->Read(buffer, size);
}

// Entries past 256 are neither read nor skipped in the stream. record_size may not exceed the 4
// bytes of rec. Bytes 10 20 30 (hex) give 0xFF302010, or 0xFF102030 with rgb.
bool C_image_decoder::ReadPalette(uint32_t count, uint32_t record_size, bool rgb) {
    uint8_t rec[4];
    for (uint32_t i = 0; i < count && i < 256; ++i) {
        if (!stream_->Read(rec, record_size))
            return false;
        const uint32_t r = rgb ? rec[0] : rec[2], b = rgb ? rec[2] : rec[0];
        palette_[i] = 0xFF000000u | (r << 16) | (uint32_t(rec[1]) << 8) | b;
    }
    return true;
}
