// C_image_decoder_png: PNG pictures through libpng, rows normalised to blue, green, red, alpha.
#include "ui/image/image_decoder.h"

#include <png.h>

#include <csetjmp>

namespace {

// Library errors leave through longjmp to the guard of the call that was running; the functions
// that set a guard hold nothing with a destructor.
void PngError(png_structp png, png_const_charp) {
    // libpng does not allow its error function to return, so control goes back to the setjmp of
    // the running Guarded function.
    longjmp(png_jmpbuf(png), 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep data, size_t size) {
    C_file* stream = static_cast<C_file*>(png_get_io_ptr(png));
    // png_error does not return here, so libpng never goes on with a partly filled buffer.
    if (size > UINT32_MAX || !stream->Read(data, uint32_t(size)))
        png_error(png, "short read");
}

// Transforms to 8-bit blue, green, red and alpha (filler 0xff where the file has none); the
// number of interlace passes, or 0 on an error.
int GuardedReadInfo(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png)))
        return 0;
    png_set_bgr(png);
    png_set_expand(png);
    png_set_palette_to_rgb(png);
    png_set_gray_to_rgb(png);
    png_set_strip_16(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_read_info(png, info);
    // Gives 7 for an interlaced picture and 1 for any other, so 0 is free to mean an error.
    const int passes = png_set_interlace_handling(png);
    // After this call libpng reports depth, channels and row size as they are after the
    // transforms, which is what ReadHeader checks.
    png_read_update_info(png, info);
    return passes;
}

bool GuardedReadRow(png_structp png, png_bytep row) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_row(png, row, nullptr);
    return true;
}

bool GuardedReadPasses(png_structp png, png_bytep buffer, int passes, uint32_t height, size_t row_bytes) {
    // Each pass goes over all rows of the same buffer and adds its pixels to those of the earlier
    // passes, so the buffer must keep its contents until the last pass is done.
    if (setjmp(png_jmpbuf(png)))
        return false;
    // The counters are not read after a jump, so they need not be volatile.
    for (int pass = 0; pass < passes; ++pass)
        for (uint32_t y = 0; y < height; ++y)
            png_read_row(png, buffer + size_t(y) * row_bytes, nullptr);
    return true;
}

// ReadHeader does all the setup, and for an interlaced picture the whole decoding too; ReadRow
// then copies from memory or decodes the next row straight into the caller's buffer. Damage in
// interlaced data therefore makes ReadHeader fail, while in other pictures it shows up at the row
// concerned.
class C_image_decoder_png : public C_image_decoder {
public:
    using C_image_decoder::C_image_decoder;

    ~C_image_decoder_png() override {
        if (png_)
            png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
        ImageFree(interlaced_);
    }

    bool ReadHeader(uint32_t signature) override {
        // The first byte of the file is the low byte of the signature. Four bytes are enough to
        // choose the decoder; libpng checks all eight when it reads the stream from the start.
        png_byte sig[4] = {png_byte(signature), png_byte(signature >> 8), png_byte(signature >> 16),
                           png_byte(signature >> 24)};
        if (!png_check_sig(sig, 4))
            return false;
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, PngError, PngWarning);
        if (!png_)
            return false;
        info_ = png_create_info_struct(png_);
        if (!info_)
            return false;
        // Set before GuardedReadInfo, so that libpng refuses an oversized picture while it reads
        // the header.
        png_set_user_limits(png_, kImageMaxSide, kImageMaxSide);
        png_set_read_fn(png_, stream_, PngRead);
        const int passes = GuardedReadInfo(png_, info_);
        if (!passes)
            return false;
        width_ = int32_t(png_get_image_width(png_, info_));
        height_ = int32_t(png_get_image_height(png_, info_));
        bytes_per_pixel_ = (png_get_bit_depth(png_, info_) * png_get_channels(png_, info_) + 7) / 8;
        // The caller's row holds four bytes per pixel and libpng writes as many bytes as it
        // reports here, so any other row size is refused.
        if (!ImageSizeAllowed(width_, height_) || png_get_rowbytes(png_, info_) != size_t(width_) * 4)
            return false;
        if (png_get_interlace_type(png_, info_) != PNG_INTERLACE_NONE) {
            // A row is complete only after the last pass, so the whole picture has to be held. It
            // is kept until the destructor frees it.
            const size_t size = size_t(width_) * size_t(height_) * 4;
            interlaced_ = static_cast<png_bytep>(ImageAlloc(size));
            if (!interlaced_ ||
                !GuardedReadPasses(png_, interlaced_, passes, uint32_t(height_), size_t(width_) * 4))
                return false;
        }
        return true;
    }

    bool ReadRow(uint32_t* row) override {
        // Stops after the last row; rows_read_ only moves on after a row was delivered.
        if (rows_read_ >= height_)
            return false;
        png_bytep out = reinterpret_cast<png_bytep>(row);
        if (interlaced_) {
            const uint32_t* in =
                reinterpret_cast<const uint32_t*>(interlaced_) + size_t(rows_read_) * size_t(width_);
            for (int32_t x = 0; x < width_; ++x)
                row[x] = in[x];
        } else if (!GuardedReadRow(png_, out)) {
            return false;
        }
        ++rows_read_;
        return true;
    }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    png_bytep interlaced_ = nullptr;
    int32_t rows_read_ = 0;
};

} // namespace

C_image_decoder* CreateImageDecoderPng(C_file& stream) {
    return new C_image_decoder_png(stream);
}
