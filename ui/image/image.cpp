// C_image_imp: loading pictures through the decoders, fitting, pre-shrinking, resampling and
// dithering them into display pixels, animation frames and the clipped, masked copy.
#include "ui/image/image.h"

#include <bit>
#include <cstring>
#include <memory>

#include "base/display/display.h"
#include "base/gfx/bitmap.h"
#include "base/gfx/clip_area.h"
#include "base/platform/clock.h"
#include "ui/image/image_decoder.h"

namespace {

constexpr C_fixed kOne(1);
constexpr uint32_t kProgressIntervalMs = 50;

uint8_t ChannelShift(uint32_t mask) {
    // The left rotation that takes bit 7 of a channel value to the top bit of the mask; the & 31
    // turns a negative shift into a rotation the other way. For 0xF800 the top bit is 15 and the
    // result 8; for 0x001F it is 4 and -3 becomes 29, the same as 3 to the right.
    return mask ? uint8_t((31 - std::countl_zero(mask) - 7) & 31) : 0;
}

// Blends two 0xAARRGGBB pixels per channel: a x (1 - t) + b x t, t in 16.16.
uint32_t Blend(uint32_t a, uint32_t b, int32_t t) {
    if (t == 0)
        return a;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int64_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        // The fraction is cut off: 100 and 201 at t = 32768 give 150.
        out |= uint32_t((ca * (65536 - t) + cb * t) >> 16) << shift;
    }
    return out;
}

uint32_t Average4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // The 2 added to the sum rounds to nearest: 1, 2, 2 and 2 make 9, and 9 >> 2 is 2.
        const uint32_t s =
            ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + ((c >> shift) & 0xFF) + ((d >> shift) & 0xFF) + 2;
        out |= (s >> 2) << shift;
    }
    return out;
}

uint32_t Average2(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + 1) >> 1) << shift;
    return out;
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// The buffers and counters of decoding one frame.
class C_frame_decoder {
public:
    // Splits the reduction into halvings and a rest that MakeRow interpolates. An inverse of 5
    // goes to 2.5 and then 1.25, so there are two levels. Without the halvings, interpolation
    // between two neighbours would pass over most source pixels of a strongly reduced picture.
    C_frame_decoder(C_image_decoder& decoder, int32_t out_width, int32_t out_height, C_fixed inverse)
        : decoder_(decoder), out_width_(out_width), out_height_(out_height) {
        factor_ = inverse;
        while (factor_ >= C_fixed(2) && levels_ < kMaxLevels) {
            factor_ >>= 1;
            ++levels_;
        }
        widths_[0] = decoder.GetWidth();
        heights_[0] = decoder.GetHeight();
        for (int k = 1; k <= levels_; ++k) {
            // Rounded up so that an odd last column or row is kept: a width of 5 becomes 3, then
            // 2.
            widths_[k] = (widths_[k - 1] + 1) / 2;
            heights_[k] = (heights_[k - 1] + 1) / 2;
        }
        rows_left_ = decoder.GetHeight();
    }
    ~C_frame_decoder() {
        for (uint32_t* b : buffers_)
            ImageFree(b);
    }

    bool Allocate() {
        // Per level two rows of the level below; two pre-shrunk rows and the output row.
        for (int k = 1; k <= levels_; ++k) {
            // Each level has its own pair of rows, because ShrunkRow holds its first row while the
            // recursion makes the second. A row that cannot be had ends the work here, and the
            // destructor frees those already made.
            if (!(level_a_[k] = NewRow(widths_[k - 1])) || !(level_b_[k] = NewRow(widths_[k - 1])))
                return false;
        }
        return (lines_[0] = NewRow(widths_[levels_])) && (lines_[1] = NewRow(widths_[levels_])) &&
               (out_ = NewRow(out_width_));
    }

    // Output row j (0xAARRGGBB) into out(); false when a source row could not be decoded.
    bool MakeRow(int32_t j) {
        const int32_t last = heights_[levels_] - 1;
        // Lines up pixel centres instead of corners. Six rows made into four give a factor of 1.5
        // and positions 0.25, 1.75, 3.25 and 4.75, so output row 0 is three quarters of row 0 and
        // one quarter of row 1.
        const C_fixed y = ((factor_ - kOne) >> 1) + FixedTimes(factor_, j);
        const int32_t y0 = y.ToInt();
        const int32_t fraction = y.Raw() & 0xFFFF;
        // Positions outside the picture take the edge row. With no fraction the second row is not
        // needed, and so is not read ahead.
        const int32_t i0 = Clamp(y0, 0, last), i1 = fraction ? Clamp(y0 + 1, 0, last) : i0;
        // The source can only be read forwards, so output rows must be asked for in rising order
        // of j. lines_[1] holds row loaded_ and lines_[0] the one before it, which is all the
        // interpolation needs.
        while (loaded_ < i1) {
            std::swap(lines_[0], lines_[1]);
            const int r = ShrunkRow(levels_, lines_[1]);
            if (r < 0)
                return false;
            if (r == 0) // fewer rows than expected: the last one repeats
                std::memcpy(lines_[1], lines_[0], size_t(widths_[levels_]) * 4);
            ++loaded_;
        }
        const uint32_t* a = i0 == loaded_ ? lines_[1] : lines_[0];
        const uint32_t* b = lines_[1];
        // When both indices are the same row there is nothing to mix, and Blend returns its first
        // pixel directly.
        const int32_t t = i0 == i1 ? 0 : fraction;
        const int32_t w = widths_[levels_];
        for (int32_t i = 0; i < out_width_; ++i) {
            const C_fixed x = ((factor_ - kOne) >> 1) + FixedTimes(factor_, i);
            const int32_t x0 = x.ToInt(), xf = x.Raw() & 0xFFFF;
            const int32_t c0 = Clamp(x0, 0, w - 1), c1 = Clamp(x0 + 1, 0, w - 1);
            out_[i] = Blend(Blend(a[c0], a[c1], xf), Blend(b[c0], b[c1], xf), t);
        }
        return true;
    }

    // The source rows not needed for the output, read and dropped.
    void DrainRows() {
        // The JPEG decoder finishes its picture properly only when every row was read. Both
        // buffers to choose from are as wide as a source row: lines_[0] has that width just when
        // there are no levels. A row that cannot be decoded ends the loop.
        while (rows_left_ > 0 && ReadSourceRow(level_a_[1] ? level_a_[1] : lines_[0]) > 0) {
        }
    }

    const uint32_t* Row() const { return out_; }
    void SetProgress(C_image::T_progress progress, void* data) {
        progress_ = progress;
        progress_data_ = data;
        last_progress_ = GetTickMs();
    }

private:
    static constexpr int kMaxLevels = 15;

    static C_fixed FixedTimes(C_fixed f, int32_t n) {
        return C_fixed::FromRaw(int32_t(int64_t(f.Raw()) * n));
    }

    uint32_t* NewRow(int32_t width) {
        // At least one pixel is requested, so a null pointer means that memory ran out and not
        // that the row was empty.
        uint32_t* row = static_cast<uint32_t*>(ImageAlloc(size_t(width > 0 ? width : 1) * 4));
        if (row)
            buffers_[buffer_count_++] = row;
        return row;
    }

    // 1 a row was made, 0 the source has no more rows, -1 a row could not be decoded.
    int ReadSourceRow(uint32_t* row) {
        if (rows_left_ <= 0)
            return 0;
        // Cleared first because a decoder may leave bytes alone: PCX rows in three planes set only
        // three of the four.
        std::memset(row, 0, size_t(widths_[0]) * 4);
        if (!decoder_.ReadRow(row))
            return -1;
        --rows_left_;
        if (progress_) {
            const uint32_t now = GetTickMs();
            // The unsigned difference stays right when the tick counter wraps around.
            if (now - last_progress_ >= kProgressIntervalMs) {
                last_progress_ = now;
                // Percentage of source rows read: with 200 rows and 50 left it is 75.
                progress_(100 - int32_t(int64_t(rows_left_) * 100 / heights_[0]), progress_data_);
            }
        }
        return 1;
    }

    // A row of the given pre-shrink level: 2 x 2 blocks of the level below averaged.
    int ShrunkRow(int level, uint32_t* row) {
        if (level == 0)
            return ReadSourceRow(row);
        // One row of level k uses up to 2^k source rows, so a row of level 2 is made from four.
        uint32_t* a = level_a_[level];
        uint32_t* b = level_b_[level];
        int r = ShrunkRow(level - 1, a);
        if (r <= 0)
            return r;
        const int32_t below = widths_[level - 1];
        r = ShrunkRow(level - 1, b);
        if (r < 0)
            return r;
        // An odd number of rows leaves the last one without a partner; it is averaged with itself.
        if (r == 0)
            std::memcpy(b, a, size_t(below) * 4);
        for (int32_t x = 0; x < widths_[level]; ++x) {
            // In the same way the last column of an odd width has no right neighbour, so only its
            // two vertical pixels are averaged.
            if (2 * x + 1 < below)
                row[x] = Average4(a[2 * x], a[2 * x + 1], b[2 * x], b[2 * x + 1]);
            else
                row[x] = Average2(a[2 * x], b[2 * x]);
        }
        return 1;
    }

    C_image_decoder& decoder_;
    int32_t out_width_, out_height_;
    C_fixed factor_;
    int levels_ = 0;
    int32_t widths_[kMaxLevels + 1] = {};
    int32_t heights_[kMaxLevels + 1] = {};
    uint32_t* level_a_[kMaxLevels + 1] = {};
    uint32_t* level_b_[kMaxLevels + 1] = {};
    uint32_t* lines_[2] = {};
    uint32_t* out_ = nullptr;
    // Every row from NewRow, for the destructor to free. The size is the largest case: two rows
    // for each of 15 levels, two pre-shrunk rows and the output row, 33 in all.
    uint32_t* buffers_[2 * kMaxLevels + 3] = {};
    int buffer_count_ = 0;
    // Index of the pre-shrunk row in lines_[1]; -1 makes the first MakeRow load row 0.
    int32_t loaded_ = -1;
    int32_t rows_left_ = 0;
    C_image::T_progress progress_ = nullptr;
    void* progress_data_ = nullptr;
    uint32_t last_progress_ = 0;
};

// Load picks a decoder, Decode fixes the size and allocates, and DecodeFrame fills pixels_ and
// mask_. A still picture needs neither decoder nor table afterwards; an animated one keeps both,
// and NextFrame runs DecodeFrame again over the same buffers. Pixels are stored in the display's
// 16-bit format, so Draw only has to copy.
class C_image_imp : public C_image {
public:
    explicit C_image_imp(C_display* display) : display_(display) {}
    ~C_image_imp() override { Free(); }

    int32_t Load(const Cstr_w& name, int32_t max_width, int32_t max_height, C_fixed scale,
                 T_progress progress, void* progress_data, FileOpenCallback opener, C_zip_archive* archive,
                 uint32_t offset) override {
        // The old picture goes first, so a failed load leaves the image empty and not with its
        // former contents.
        Free();
        if (max_width < 1 || max_height < 1)
            return LOAD_BAD_MAXIMUM;
        C_file* file = OpenResourceFile(name, opener, archive);
        if (!file)
            return LOAD_CANNOT_OPEN;
        uint32_t signature = 0;
        file->Seek(offset);
        if (!file->ReadDword(signature)) {
            delete file;
            return LOAD_CANNOT_OPEN;
        }
        static C_image_decoder* (*const kFactories[])(C_file&) = {
            CreateImageDecoderJpg, CreateImageDecoderGif, CreateImageDecoderPng,
            CreateImageDecoderPcx, CreateImageDecoderBmp, CreateImageDecoderIco,
        };
        C_image_decoder* decoder = nullptr;
        // The first decoder that accepts the header wins. The stream is set back to the offset
        // before each try, because the signature was already read and a refusing decoder may have
        // read further.
        for (auto factory : kFactories) {
            decoder = factory(*file);
            file->Seek(offset);
            if (decoder->ReadHeader(signature))
                break;
            delete decoder;
            decoder = nullptr;
        }
        if (!decoder) {
            delete file;
            return LOAD_NO_DECODER;
        }
        const int32_t result = Decode(decoder, file, max_width, max_height, scale, progress, progress_data);
        // Decode sets decoder_ only for an animation, which then keeps decoder, stream and table.
        // Otherwise the decoder is deleted before the file: the JPEG destructor may still read
        // from the stream while it finishes.
        if (!decoder_) {
            delete decoder;
            delete file;
            FreeTable();
        }
        return result;
    }

    bool Create(int32_t width, int32_t height) override {
        Free();
        if (width < 0 || height < 0)
            return false;
        pixels_ = static_cast<uint16_t*>(ImageAlloc(size_t(width) * size_t(height) * 2));
        // An image with a side of 0 is valid and needs no pixels, so a null pointer is a failure
        // only when both sides are above 0.
        if (!pixels_ && width && height)
            return false;
        width_ = source_width_ = width;
        height_ = source_height_ = height;
        return true;
    }

    void Free() override {
        ImageFree(pixels_);
        ImageFree(mask_);
        FreeTable();
        // A kept decoder owns its stream.
        delete decoder_;
        pixels_ = nullptr;
        mask_ = nullptr;
        decoder_ = nullptr;
        width_ = height_ = source_width_ = source_height_ = 0;
    }

    void Draw(int32_t x, int32_t y) override {
        // The stored pixels are 16 bits wide, so nothing is drawn on a display with another pixel
        // size.
        if (!pixels_ || display_->GetPixelFormat()->bytes_per_pixel != 2)
            return;
        C_clip_rect area;
        if (!ClipArea(display_->GetClipRect(), x, y, width_, height_, area))
            return;
        uint16_t* back = static_cast<uint16_t*>(display_->GetBackBuffer());
        // Counted in pixels, since back is a pointer to 16-bit values.
        const size_t pitch = size_t(display_->GetWidth());
        const int32_t mask_pitch = (width_ + 7) / 8;
        for (int32_t row = area.top; row < area.bottom; ++row) {
            const int32_t sy = row - y;
            const uint16_t* src = pixels_ + size_t(sy) * size_t(width_);
            uint16_t* dst = back + size_t(row) * pitch;
            if (!mask_) {
                // area is in display coordinates; taking x off gives the column in the image, so a
                // picture partly left of the clip area starts further into its row.
                std::memcpy(dst + area.left, src + (area.left - x), size_t(area.right - area.left) * 2);
                continue;
            }
            const uint8_t* bits = mask_ + size_t(sy) * size_t(mask_pitch);
            for (int32_t col = area.left; col < area.right; ++col) {
                const int32_t sx = col - x;
                // The lowest bit of a mask byte is the leftmost pixel: column 10 is bit 2 of byte
                // 1. A set bit means the pixel is drawn.
                if (bits[sx >> 3] & (1 << (sx & 7)))
                    dst[col] = src[sx];
            }
        }
    }

    int32_t GetWidth() const override { return width_; }
    int32_t GetHeight() const override { return height_; }
    void GetOriginalSize(int32_t& width, int32_t& height) const override {
        width = source_width_;
        height = source_height_;
    }
    void* GetPixels() override { return pixels_; }
    int32_t GetPitch() const override {
        return width_ * int32_t(display_->GetPixelFormat()->bytes_per_pixel);
    }
    bool HasMask() const override { return mask_ != nullptr; }
    bool IsAnimated() const override { return decoder_ != nullptr; }
    const uint8_t* GetMask() const override { return mask_; }

    bool NextFrame(uint32_t elapsed_ms) override {
        if (!decoder_ || !decoder_->NextFrame(elapsed_ms))
            return false;
        // Uses the size, inverse and table left by Load, and reports no progress.
        DecodeFrame(*decoder_, nullptr, nullptr);
        return true;
    }

private:
    int32_t Decode(C_image_decoder* decoder, C_file* file, int32_t max_width, int32_t max_height,
                   C_fixed scale, T_progress progress, void* progress_data) {
        source_width_ = decoder->GetWidth();
        source_height_ = decoder->GetHeight();
        // An empty source stays empty at any scale.
        if (source_width_ < 1 || source_height_ < 1) {
            source_width_ = source_height_ = 0;
            return LOAD_OK;
        }
        int32_t w = source_width_, h = source_height_;
        FitImageSize(w, h, max_width, max_height, scale, inverse_);
        if (w < 1 || h < 1)
            return LOAD_OK;
        // Large maxima with a zoom could ask for more than any picture may hold.
        if (!ImageSizeAllowed(w, h)) {
            // Free also clears the sizes set above. decoder_ is still null here, so the decoder
            // stays with Load, which deletes it.
            Free();
            return LOAD_NO_MEMORY;
        }
        pixels_ = static_cast<uint16_t*>(ImageAlloc(size_t(w) * size_t(h) * 2));
        table_ = static_cast<uint16_t*>(ImageAlloc(768 * sizeof(uint16_t)));
        if (!pixels_ || !table_) {
            Free();
            return LOAD_NO_MEMORY;
        }
        if (decoder->HasMask())
            mask_ = static_cast<uint8_t*>(ImageAlloc(size_t((w + 7) / 8) * size_t(h)));
        // DecodeFrame takes the output size from these members, so they are set before it runs.
        width_ = w;
        height_ = h;
        FillTable();
        if (!DecodeFrame(*decoder, progress, progress_data)) {
            Free();
            return LOAD_NO_MEMORY;
        }
        if (decoder->IsAnimated()) {
            // From here on decoder_ holds the decoder, and Load must no longer delete it or the
            // stream.
            decoder->KeepForAnimation();
            decoder_ = decoder;
        }
        (void)file;
        return LOAD_OK;
    }

    void FillTable() {
        const C_pixel_format& f = *display_->GetPixelFormat();
        const uint32_t masks[3] = {f.red_mask, f.green_mask, f.blue_mask};
        // 256 entries per channel, in the order red, green, blue. Each gives the display bits for
        // an 8-bit value, so a pixel is put together by combining three entries. With a red mask
        // of 0xF800, the value 0xFF gives 0xF800.
        for (int c = 0; c < 3; ++c)
            for (uint32_t i = 0; i < 256; ++i)
                table_[256 * c + i] = uint16_t(std::rotl(i, ChannelShift(masks[c])) & masks[c]);
    }

    void FreeTable() {
        ImageFree(table_);
        table_ = nullptr;
    }

    // One frame into the pixels and mask; false when the line buffers cannot be had.
    bool DecodeFrame(C_image_decoder& decoder, T_progress progress, void* progress_data) {
        C_frame_decoder frame(decoder, width_, height_, inverse_);
        if (!frame.Allocate())
            return false;
        // One remainder per column and channel, carried from each row to the next; the first row
        // starts with none.
        int32_t* errors = static_cast<int32_t*>(ImageAlloc(size_t(width_) * 3 * sizeof(int32_t)));
        if (!errors)
            return false;
        std::memset(errors, 0, size_t(width_) * 3 * sizeof(int32_t));
        if (progress)
            frame.SetProgress(progress, progress_data);
        const C_pixel_format& f = *display_->GetPixelFormat();
        const uint32_t masks[3] = {f.red_mask, f.green_mask, f.blue_mask};
        uint32_t quant[3];
        // The bits of an 8-bit value that the display can show: 0xF8 for a five-bit channel, 0xFC
        // for a six-bit one.
        for (int c = 0; c < 3; ++c)
            quant[c] = std::rotr(masks[c], ChannelShift(masks[c])) & 0xFF;
        const int32_t mask_pitch = (width_ + 7) / 8;
        int32_t j = 0;
        // Leaves early when a source row cannot be decoded. That is not a failure of the frame:
        // the rows made so far stay, and the loading succeeds.
        for (; j < height_ && frame.MakeRow(j); ++j) {
            const uint32_t* in = frame.Row();
            uint16_t* out = pixels_ + size_t(j) * size_t(width_);
            uint8_t* bits = mask_ ? mask_ + size_t(j) * size_t(mask_pitch) : nullptr;
            // Cleared for each row, because the loop below only sets bits and an animation uses
            // the same mask again.
            if (bits)
                std::memset(bits, 0, size_t(mask_pitch));
            int32_t running[3] = {0, 0, 0};
            for (int32_t x = 0; x < width_; ++x) {
                const uint32_t p = in[x];
                const int32_t channel[3] = {int32_t((p >> 16) & 0xFF), int32_t((p >> 8) & 0xFF),
                                            int32_t(p & 0xFF)};
                uint32_t pixel = 0;
                for (int c = 0; c < 3; ++c) {
                    int32_t& column = errors[3 * x + c];
                    // Adds half of the remainders from the left neighbour and from the pixel
                    // above. In a top row of value 100 with quant 0xF8, the first pixel shows 96
                    // and leaves 4, the second is 102 and leaves 6, the third is 103 and leaves 7.
                    // Remainders are never negative, so only the upper end has to be limited.
                    int32_t v = channel[c] + (running[c] + column) / 2;
                    if (v > 255)
                        v = 255;
                    const uint32_t q = uint32_t(v) & quant[c];
                    // The same remainder goes to the right neighbour through running and to the
                    // row below through column.
                    running[c] = column = v - int32_t(q);
                    pixel |= table_[256 * c + q];
                }
                out[x] = uint16_t(pixel);
                // The mask has one bit per pixel, so an alpha of 128 or more counts as solid and
                // anything less as transparent.
                if (bits && (p >> 24) >= 128)
                    bits[x >> 3] |= uint8_t(1 << (x & 7));
            }
        }
        ImageFree(errors);
        // Rows below one that could not be decoded are black and transparent.
        if (j < height_) {
            std::memset(pixels_ + size_t(j) * size_t(width_), 0, size_t(height_ - j) * size_t(width_) * 2);
            if (mask_)
                std::memset(mask_ + size_t(j) * size_t(mask_pitch), 0,
                            size_t(height_ - j) * size_t(mask_pitch));
        } else {
            frame.DrainRows();
        }
        // Done after the black fill, so that rows that could not be decoded are turned over with
        // the rest. The middle row of an odd height stays where it is.
        if (decoder.IsBottomUp())
            for (int32_t top = 0, bottom = height_ - 1; top < bottom; ++top, --bottom)
                std::swap_ranges(pixels_ + size_t(top) * size_t(width_),
                                 pixels_ + size_t(top + 1) * size_t(width_),
                                 pixels_ + size_t(bottom) * size_t(width_));
        return true;
    }

    C_smart_ptr<C_display> display_;
    uint16_t* pixels_ = nullptr;
    uint8_t* mask_ = nullptr;
    int32_t width_ = 0, height_ = 0;
    int32_t source_width_ = 0, source_height_ = 0;
    // Source pixels per output pixel, kept so that each animation frame is resampled like the
    // first.
    C_fixed inverse_ = kOne;
    uint16_t* table_ = nullptr;
    // Set only for an animation, which makes it the test in IsAnimated as well.
    C_image_decoder* decoder_ = nullptr;
};

} // namespace

C_image* CreateImage(C_display* display) {
    return new C_image_imp(display);
}

void FitImageSize(int32_t& width, int32_t& height, int32_t max_width, int32_t max_height, C_fixed scale,
                  C_fixed& inverse) {
    const int64_t source_w = width, source_h = height;
    // A scale of 0 or below has no inverse; it counts as 1.0.
    if (scale <= 0)
        scale = kOne;
    inverse = kOne / scale;
    // At a scale of exactly 1 the size stays as it is. Otherwise it is cut to whole pixels but not
    // below 1: 101 pixels at a scale of 0.5 give 50.
    if (inverse != kOne) {
        const int64_t w = (int64_t(scale.Raw()) * source_w) >> 16,
                      h = (int64_t(scale.Raw()) * source_h) >> 16;
        width = int32_t(w < 1 ? 1 : w > INT32_MAX ? INT32_MAX : w);
        height = int32_t(h < 1 ? 1 : h > INT32_MAX ? INT32_MAX : h);
    }
    if (width <= max_width && height <= max_height)
        return;
    if (max_width <= 0 || max_height <= 0) {
        width = height = 0;
        return;
    }
    auto ratio = [](int64_t a, int64_t b) {
        // A 16.16 quotient, held at INT32_MAX because the result has to fit the raw value of a
        // C_fixed.
        const int64_t r = (a << 16) / b;
        return r > INT32_MAX ? INT32_MAX : r;
    };
    // The fit starts again from the source size, so the requested scale no longer counts once the
    // scaled picture is too large. The side that needs the greater reduction gets its maximum and
    // sets the inverse for both. For 400 x 300 in 100 x 100 the ratios are 4.0 and 3.0, so the
    // width is 100 and the inverse 4.0.
    const int64_t rw = ratio(source_w, max_width), rh = ratio(source_h, max_height);
    if (rw > rh) {
        // The other side follows from the proportion of the two ratios, rounded to nearest: 100 x
        // 0.75 gives a height of 75. A very flat picture still keeps one row.
        const int64_t h = (int64_t(max_height) * ratio(rh, rw) + 0x8000) >> 16;
        width = max_width;
        height = int32_t(h < 1 ? 1 : h);
        inverse = C_fixed::FromRaw(int32_t(rw));
    } else {
        const int64_t w = (int64_t(max_width) * ratio(rw, rh) + 0x8000) >> 16;
        height = max_height;
        width = int32_t(w < 1 ? 1 : w);
        inverse = C_fixed::FromRaw(int32_t(rh));
    }
}
