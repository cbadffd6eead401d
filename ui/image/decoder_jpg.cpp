// C_image_decoder_jpg: JPEG pictures through libjpeg, rows of blue, green, red and a spare byte.
#include "ui/image/image_decoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace {

constexpr uint32_t kInputBufferSize = 32768;
// The library's working memory for one picture (progressive pictures keep all coefficients).
constexpr long kMaxJpegMemory = 256L << 20;

struct C_jpeg_error {
    // Has to stay the first member: libjpeg hands the callbacks only a pointer to this manager,
    // and JpegErrorExit casts it back to the whole structure to reach jump.
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

struct C_jpeg_source {
    // First for the same reason; the Source functions cast cinfo->src back to C_jpeg_source.
    jpeg_source_mgr mgr;
    C_file* stream;
    JOCTET* buffer;
    bool start_of_file;
};

// Errors leave through longjmp to the guard of the call that was running; warnings and messages
// are dropped.
void JpegErrorExit(j_common_ptr cinfo) {
    // libjpeg requires that error_exit does not return. The jump lands in the Guarded function
    // that filled jump last, and that function must still be running.
    longjmp(reinterpret_cast<C_jpeg_error*>(cinfo->err)->jump, 1);
}

void JpegOutputMessage(j_common_ptr) {}

void JpegEmitMessage(j_common_ptr, int) {}

void SourceInit(j_decompress_ptr cinfo) {
    reinterpret_cast<C_jpeg_source*>(cinfo->src)->start_of_file = true;
}

boolean SourceFill(j_decompress_ptr cinfo) {
    C_jpeg_source* src = reinterpret_cast<C_jpeg_source*>(cinfo->src);
    uint32_t n = src->stream->GetBytesLeft();
    if (n > kInputBufferSize)
        n = kInputBufferSize;
    // A failed read is treated like the end of the data, so a damaged stream ends in the same way
    // as a short one.
    if (n && !src->stream->Read(src->buffer, n))
        n = 0;
    if (!n) {
        // With no data at all there is no picture to finish, so this becomes a library error and
        // GuardedStart returns false.
        if (src->start_of_file)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // The end-of-image code lets the library finish a picture that was cut short.
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->mgr.next_input_byte = src->buffer;
    src->mgr.bytes_in_buffer = n;
    src->start_of_file = false;
    return TRUE;
}

void SourceSkip(j_decompress_ptr cinfo, long count) {
    if (count <= 0)
        return;
    C_jpeg_source* src = reinterpret_cast<C_jpeg_source*>(cinfo->src);
    size_t n = size_t(count);
    // Each refill supplies at least the two bytes of the end code, so the loop ends even when the
    // skip runs past the end of the stream. With 1000 bytes buffered, a skip of 40000 leaves
    // 39000, then 6232 after one full buffer of 32768, and these come off the next one.
    while (n > src->mgr.bytes_in_buffer) {
        n -= src->mgr.bytes_in_buffer;
        SourceFill(cinfo);
    }
    src->mgr.next_input_byte += n;
    src->mgr.bytes_in_buffer -= n;
}

void SourceTerm(j_decompress_ptr) {}

void InstallSource(j_decompress_ptr cinfo, C_file* stream) {
    if (!cinfo->src) {
        // The permanent pool lives until jpeg_destroy_decompress, which frees the source and its
        // buffer. A failed allocation leaves through the error exit, so there is no null to test
        // for.
        C_jpeg_source* src = static_cast<C_jpeg_source*>(
            (*cinfo->mem->alloc_small)(j_common_ptr(cinfo), JPOOL_PERMANENT, sizeof(C_jpeg_source)));
        src->buffer = static_cast<JOCTET*>(
            (*cinfo->mem->alloc_small)(j_common_ptr(cinfo), JPOOL_PERMANENT, kInputBufferSize));
        cinfo->src = &src->mgr;
    }
    C_jpeg_source* src = reinterpret_cast<C_jpeg_source*>(cinfo->src);
    src->mgr.init_source = SourceInit;
    src->mgr.fill_input_buffer = SourceFill;
    src->mgr.skip_input_data = SourceSkip;
    src->mgr.resync_to_restart = jpeg_resync_to_restart;
    src->mgr.term_source = SourceTerm;
    // An empty buffer makes the library call SourceFill before it reads its first byte.
    src->mgr.bytes_in_buffer = 0;
    src->mgr.next_input_byte = nullptr;
    src->stream = stream;
    src->start_of_file = true;
}

// Reads the header and starts decompression into blue-green-red-spare rows, or grey bytes.
bool GuardedStart(j_decompress_ptr cinfo, C_jpeg_error* err, C_file* stream) {
    // The guard comes before jpeg_create_decompress because creation itself can already report an
    // error.
    if (setjmp(err->jump))
        return false;
    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = kMaxJpegMemory;
    InstallSource(cinfo, stream);
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK)
        return false;
    // Checked before jpeg_start_decompress, which allocates the working memory for the picture and
    // reads all scans of a progressive one.
    if (!ImageSizeAllowed(cinfo->image_width, cinfo->image_height))
        return false;
    // The output format has to be chosen between reading the header and starting. Grey stays at
    // one byte per pixel and is widened in ReadRow; the four-ink formats are refused because
    // libjpeg has no conversion from them to RGB.
    if (cinfo->jpeg_color_space == JCS_GRAYSCALE)
        cinfo->out_color_space = JCS_GRAYSCALE;
    else if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK)
        return false;
    else
        cinfo->out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(cinfo);
    return cinfo->output_components == 1 || cinfo->output_components == 4;
}

bool GuardedReadRow(j_decompress_ptr cinfo, C_jpeg_error* err, JSAMPROW row) {
    if (setjmp(err->jump))
        return false;
    return jpeg_read_scanlines(cinfo, &row, 1) == 1;
}

void GuardedFinish(j_decompress_ptr cinfo, C_jpeg_error* err) {
    // The rows have been delivered by now, so an error while finishing is simply dropped.
    if (setjmp(err->jump))
        return;
    jpeg_finish_decompress(cinfo);
}

class C_image_decoder_jpg : public C_image_decoder {
public:
    explicit C_image_decoder_jpg(C_file& stream) : C_image_decoder(stream) {
        // Zeroed so that the destructor works after a refused signature: jpeg_destroy_decompress
        // does nothing while the memory manager pointer is null.
        std::memset(&cinfo_, 0, sizeof(cinfo_));
        std::memset(&err_, 0, sizeof(err_));
    }

    ~C_image_decoder_jpg() override {
        // Finishing needs every row read; otherwise the object is only destroyed.
        if (started_ && cinfo_.output_scanline == cinfo_.output_height)
            GuardedFinish(&cinfo_, &err_);
        jpeg_destroy_decompress(&cinfo_);
    }

    bool ReadHeader(uint32_t signature) override {
        if ((signature & 0xFFFFFF) != 0xFFD8FF)
            return false;
        // The handlers go in before GuardedStart, since jpeg_create_decompress clears the rest of
        // cinfo_ but keeps err.
        cinfo_.err = jpeg_std_error(&err_.mgr);
        err_.mgr.error_exit = JpegErrorExit;
        err_.mgr.output_message = JpegOutputMessage;
        err_.mgr.emit_message = JpegEmitMessage;
        if (!GuardedStart(&cinfo_, &err_, stream_))
            return false;
        started_ = true;
        width_ = int32_t(cinfo_.output_width);
        height_ = int32_t(cinfo_.output_height);
        bytes_per_pixel_ = uint32_t(cinfo_.output_components);
        return true;
    }

    bool ReadRow(uint32_t* row) override {
        if (!started_ || cinfo_.output_scanline >= cinfo_.output_height)
            return false;
        uint8_t* bytes = reinterpret_cast<uint8_t*>(row);
        if (!GuardedReadRow(&cinfo_, &err_, bytes))
            return false;
        // The grey bytes fill the first quarter of the same buffer. Going from right to left,
        // row[x] covers bytes 4x to 4x+3 and so never overwrites a grey value still to be read. A
        // grey of 0x80 becomes 0x808080.
        if (bytes_per_pixel_ == 1)
            for (int32_t x = width_; x-- > 0;)
                row[x] = uint32_t(bytes[x]) * 0x010101u;
        return true;
    }

private:
    jpeg_decompress_struct cinfo_;
    C_jpeg_error err_;
    bool started_ = false;
};

} // namespace

C_image_decoder* CreateImageDecoderJpg(C_file& stream) {
    return new C_image_decoder_jpg(stream);
}
