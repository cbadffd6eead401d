// C_image_decoder_gif: GIF pictures on a canvas of palette indices, with transparency, interlaced
// frames and animation.
#include "ui/image/image_decoder.h"

#include <cstring>

namespace {

constexpr uint32_t kMaxCodes = 4096;
// One above the largest byte, so no pixel index can ever equal it.
constexpr uint32_t kNoTransparency = 256;

// ReadHeader prepares the canvas and walks the blocks to the first image descriptor. ReadRow
// decodes one frame row, lays it over the canvas and converts the canvas row to colours; NextFrame
// moves to the next descriptor once the delay has passed. The canvas outlives the frames, so a
// small or partly transparent frame changes just its own pixels.
class C_image_decoder_gif : public C_image_decoder {
public:
    using C_image_decoder::C_image_decoder;

    // The stream is deleted here only if KeepForAnimation handed it over; otherwise it remains the
    // caller's.
    ~C_image_decoder_gif() override {
        ImageFree(canvas_);
        ImageFree(frame_);
        ImageFree(line_);
        if (owns_stream_)
            delete stream_;
    }

    bool HasMask() const override { return has_mask_; }
    bool IsAnimated() const override { return animated_; }
    void KeepForAnimation() override { owns_stream_ = true; }

    bool ReadHeader(uint32_t signature) override {
        NoteBase();
        if (signature != 0x38464947) // "GIF8"
            return false;
        uint8_t h[7];
        if (!ReadAt(6, h, 7))
            return false;
        width_ = h[0] | (h[1] << 8);
        height_ = h[2] | (h[3] << 8);
        background_ = h[5];
        if (!ImageSizeAllowed(width_, height_))
            return false;
        // The low three bits give the table size: 0 means 2 entries, 7 means 256. Without a table
        // a grey ramp stands in, where index 128 becomes 0xFF808080.
        if (h[4] & 0x80) {
            if (!ReadPalette(2u << (h[4] & 7), 3, true))
                return false;
        } else {
            for (uint32_t i = 0; i < 256; ++i)
                palette_[i] = 0xFF000000u | i * 0x010101u;
        }
        active_ = palette_;
        const size_t size = size_t(width_) * size_t(height_);
        canvas_ = static_cast<uint8_t*>(ImageAlloc(size));
        if (size && !canvas_)
            return false;
        if (size)
            std::memset(canvas_, background_, size);
        // ReadToFrame seeks back to this point, behind the header and global palette, when an
        // animation starts over.
        loop_start_ = stream_->GetCurrPos();
        // Data that ends without a frame (0) is accepted and shows the plain background; a read
        // error in a block (-1) is not.
        return ReadToFrame() >= 0;
    }

    // Rows come strictly top to bottom, because the compressed data can't be entered in the
    // middle. row_ counts them and starts again at 0 with each descriptor.
    bool ReadRow(uint32_t* row) override {
        const int32_t k = row_;
        if (k >= height_)
            return false;
        if (in_frame_ && k >= top_ && k < top_ + frame_height_) {
            const uint8_t* line = nullptr;
            // row_ is not advanced on failure, so further calls fail too until another descriptor
            // is read.
            if (broken_)
                return false;
            if (interlaced_) {
                line = frame_ + size_t(k - top_) * size_t(frame_width_);
            } else {
                // The full frame width is decoded even where the canvas cuts it off; otherwise the
                // next row would begin with the leftover pixels.
                for (int32_t x = 0; x < frame_width_; ++x)
                    if (!NextPixel(line_[x])) {
                        broken_ = true;
                        return false;
                    }
                line = line_;
            }
            uint8_t* out = canvas_ + size_t(k) * size_t(width_);
            // A transparent index normally leaves the older canvas pixel showing. With disposal 2
            // it is stored as well, and its palette entry with alpha 0 makes the pixel
            // see-through.
            for (int32_t x = 0; x < frame_width_ && left_ + x < width_; ++x)
                if (disposal_ == 2 || line[x] != transparent_)
                    out[left_ + x] = line[x];
        }
        const uint8_t* in = canvas_ + size_t(k) * size_t(width_);
        for (int32_t x = 0; x < width_; ++x)
            row[x] = active_[in[x]];
        row_ = k + 1;
        if (row_ == height_) {
            // Frame rows below the canvas are never asked for: their data is passed over here so
            // that it is not read as blocks.
            SkipFrameData();
            if (!animated_)
                LookAhead();
        }
        return true;
    }

    bool NextFrame(uint32_t elapsed_ms) override {
        // With a delay of 100 ms, a call with 30 leaves 70 and returns false, and a following call
        // with 70 moves on. The signed 64-bit difference keeps a large elapsed time from wrapping.
        if (int64_t(delay_) - int64_t(elapsed_ms) > 0) {
            delay_ -= elapsed_ms;
            return false;
        }
        delay_ = 0;
        // Does nothing if ReadRow already reached the last row; it matters when the caller stopped
        // early.
        SkipFrameData();
        return ReadToFrame() > 0;
    }

private:
    // Blocks up to the next image descriptor: 1 when one was read, 0 at the end of the data, -1
    // on a read error in a block.
    int ReadToFrame() {
        bool looped = false;
        // Bytes other than the three block markers are passed over, so stray zeros between blocks
        // do no harm.
        for (;;) {
            uint8_t b;
            if (!stream_->ReadByte(b))
                return 0;
            if (b == 0x21) {
                uint8_t label;
                if (!stream_->ReadByte(label))
                    return 0;
                if (label == 0xF9) {
                    uint8_t g[6];
                    if (!stream_->Read(g, 6))
                        return -1;
                    // Undoes the alpha clearing ReadDescriptor did for the previous frame. It must
                    // come before transparent_ changes, while active_ still points to that frame's
                    // palette.
                    if (transparent_ != kNoTransparency)
                        active_[transparent_] |= 0xFF000000u;
                    const bool on = g[1] & 1;
                    // The file counts hundredths of a second: 5 becomes 50 ms.
                    delay_ = uint32_t(g[2] | (g[3] << 8)) * 10;
                    transparent_ = on ? g[4] : kNoTransparency;
                    // A flag byte of 0x09 has bit 0 set for transparency and gives disposal 2.
                    disposal_ = g[1] >> 2;
                    // g[5] is normally the 0 terminator; any other value is the size of a further
                    // sub-block.
                    if (g[5] != 0)
                        SkipSubBlocks(g[5]);
                } else {
                    // Other extensions are skipped whole, so a repeat count stored in one has no
                    // effect.
                    SkipSubBlocks(0);
                }
            } else if (b == 0x2C) {
                return ReadDescriptor() ? 1 : -1;
            } else if (b == 0x3B) {
                // Once round without a frame is enough: the picture has none to show again.
                if (!animated_ || looped)
                    return 0;
                looped = true;
                stream_->Seek(loop_start_);
                frame_number_ = -1;
            }
        }
    }

    // Sets up all the state of one frame. False means the stream failed; a frame that merely can't
    // be decoded returns true with broken_ set, so that the walk over the blocks can continue
    // behind it.
    bool ReadDescriptor() {
        uint8_t d[9];
        if (!stream_->Read(d, 9))
            return false;
        left_ = d[0] | (d[1] << 8);
        top_ = d[2] | (d[3] << 8);
        frame_width_ = d[4] | (d[5] << 8);
        frame_height_ = d[6] | (d[7] << 8);
        active_ = palette_;
        if (d[8] & 0x80) {
            // ReadPalette fills palette_, so the global colours are set aside and put back around
            // the call. Clearing first leaves the entries beyond a short local table at 0.
            uint32_t saved[256];
            std::memcpy(saved, palette_, sizeof(saved));
            std::memset(palette_, 0, sizeof(palette_));
            if (!ReadPalette(2u << (d[8] & 7), 3, true))
                return false;
            std::memcpy(local_, palette_, sizeof(local_));
            std::memcpy(palette_, saved, sizeof(saved));
            active_ = local_;
        }
        if (transparent_ != kNoTransparency)
            active_[transparent_] &= 0x00FFFFFFu;
        interlaced_ = d[8] & 0x40;
        row_ = 0;
        in_frame_ = true;
        broken_ = false;
        // The mask flag is settled by the first frame ever read; seen_frame_ keeps it from
        // changing when the animation starts over.
        if (++frame_number_ == 0 && !seen_frame_) {
            seen_frame_ = true;
            has_mask_ = transparent_ != kNoTransparency;
        }
        // Codes, spare bits and stacked pixels of one frame mean nothing in the next.
        data_ended_ = false;
        block_left_ = 0;
        bits_ = 0;
        bit_count_ = 0;
        stack_size_ = 0;
        uint8_t m;
        if (!stream_->ReadByte(m))
            return false;
        // Code sizes of 12 or more would put the first entries beyond the tables.
        if (m < 1 || m > 11 || !ImageSizeAllowed(frame_width_, frame_height_)) {
            broken_ = true;
            return true;
        }
        min_size_ = m;
        // For m = 8 the pixel values are 0-255, clear is 256, end is 257, the first free entry is
        // 258 and codes start at 9 bits.
        clear_ = 1u << m;
        end_ = clear_ + 1;
        ResetCodes();
        ImageFree(line_);
        // The extra byte keeps the request above zero for a frame of width 0, so null can be taken
        // as failure.
        line_ = static_cast<uint8_t*>(ImageAlloc(size_t(frame_width_) + 1));
        if (!line_) {
            broken_ = true;
            return true;
        }
        if (interlaced_)
            DecodeInterlaced();
        return true;
    }

    // Interlaced rows arrive out of order, so the whole frame is decoded before the first ReadRow.
    // For 10 rows the passes give 0, 8; then 4; then 2, 6; then 1, 3, 5, 7, 9.
    void DecodeInterlaced() {
        ImageFree(frame_);
        const size_t size = size_t(frame_width_) * size_t(frame_height_);
        frame_ = static_cast<uint8_t*>(ImageAlloc(size + 1));
        if (!frame_) {
            broken_ = true;
            return;
        }
        std::memset(frame_, background_, size);
        static const int32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int32_t r = kStart[pass]; r < frame_height_; r += kStep[pass]) {
                uint8_t* line = frame_ + size_t(r) * size_t(frame_width_);
                for (int32_t x = 0; x < frame_width_; ++x)
                    if (!NextPixel(line[x])) {
                        broken_ = true;
                        return;
                    }
            }
    }

    void ResetCodes() {
        next_ = clear_ + 2;
        code_size_ = min_size_ + 1;
        // The clear code doubles as the mark for "no previous string"; DecodeCode handles it
        // before prev_ is set, so it can't be mistaken for a real one.
        prev_ = clear_;
    }

    // Size bytes and data up to the 0 terminator; first_size is a size byte already read.
    void SkipSubBlocks(uint8_t first_size) {
        uint8_t size = first_size;
        for (;;) {
            if (size)
                stream_->Seek(stream_->GetCurrPos() + size);
            if (!stream_->ReadByte(size) || size == 0)
                return;
        }
    }

    // The rest of the current frame's sub-blocks.
    void SkipFrameData() {
        // A second call must not run on: the stream then stands at the next block, whose bytes
        // would be taken for sub-block sizes.
        if (!in_frame_)
            return;
        in_frame_ = false;
        // NextBits has already consumed the terminator in this case, so there is nothing left to
        // skip.
        if (data_ended_)
            return;
        data_ended_ = true;
        if (block_left_)
            stream_->Seek(stream_->GetCurrPos() + block_left_);
        block_left_ = 0;
        SkipSubBlocks(0);
    }

    // Sets the animated flag when another extension follows, past any zero bytes.
    void LookAhead() {
        const uint32_t at = stream_->GetCurrPos();
        uint8_t b = 0;
        while (stream_->ReadByte(b) && b == 0) {
        }
        if (b == 0x21)
            animated_ = true;
        // The position is restored so that ReadToFrame meets the extension again and takes its
        // delay and transparency.
        stream_->Seek(at);
    }

    // Codes are packed low bits first and may cross bytes and sub-blocks. The buffer is refilled
    // to at most 32 bits. Bytes 00 03 with 9-bit codes give 0x300: the code is 256, and 1 remains
    // in the buffer.
    bool NextBits(uint32_t& code) {
        while (bit_count_ <= 24 && !data_ended_) {
            if (!block_left_) {
                uint8_t size;
                if (!stream_->ReadByte(size) || size == 0) {
                    data_ended_ = true;
                    break;
                }
                block_left_ = size;
            }
            uint8_t b;
            if (!stream_->ReadByte(b)) {
                data_ended_ = true;
                break;
            }
            --block_left_;
            bits_ |= uint64_t(b) << bit_count_;
            bit_count_ += 8;
        }
        // After the end of the data the buffered bits still yield codes until too few remain for a
        // whole one.
        if (bit_count_ < code_size_)
            return false;
        code = uint32_t(bits_ & ((1u << code_size_) - 1));
        bits_ >>= code_size_;
        bit_count_ -= code_size_;
        return true;
    }

    // One code can stand for many pixels; those not yet used stay on the stack across row ends.
    bool NextPixel(uint8_t& pixel) {
        if (!stack_size_ && !DecodeCode())
            return false;
        pixel = stack_[--stack_size_];
        return true;
    }

    // Pushes the string of the next code onto the stack (its first character on top).
    bool DecodeCode() {
        for (;;) {
            uint32_t c;
            if (!NextBits(c) || c == end_)
                return false;
            if (c == clear_) {
                ResetCodes();
                continue;
            }
            // A code not yet in the table, other than the one being made, is broken data; so is
            // that one right after a clear, when there is no previous string.
            if (c > next_ || (c == next_ && prev_ == clear_))
                return false;
            uint32_t code = c;
            // The code being made right now is the previous string plus its own first character.
            // That character is pushed first and so comes out last: after the string 65, 66 this
            // gives 65, 66, 65.
            if (c == next_) {
                stack_[stack_size_++] = first_;
                code = prev_;
            }
            // Codes above end_ are table strings, unwound from the last character to the first. An
            // entry's prefix is always a lower code, so the walk ends at a plain pixel value.
            while (code > end_) {
                if (stack_size_ >= kMaxCodes)
                    return false;
                stack_[stack_size_++] = suffix_[code];
                code = prefix_[code];
            }
            if (stack_size_ >= kMaxCodes)
                return false;
            first_ = uint8_t(code);
            stack_[stack_size_++] = first_;
            // A full table takes no more entries: encoders may send the clear code late.
            if (prev_ != clear_ && next_ < kMaxCodes) {
                // The new entry is the previous string plus the first character of this one: 65
                // followed by 66 makes entry 258 with prefix 65 and suffix 66.
                prefix_[next_] = uint16_t(prev_);
                suffix_[next_] = first_;
                ++next_;
                // When the next free entry is 512, 9 bits no longer reach it and codes grow to 10
                // bits; 12 is the limit, matching the 4096 entries.
                if (next_ == (1u << code_size_) && code_size_ < 12)
                    ++code_size_;
            }
            prev_ = c;
            return true;
        }
    }

    // Holds palette indices, not colours; they become colours when ReadRow looks them up.
    uint8_t* canvas_ = nullptr;
    uint8_t* frame_ = nullptr;
    uint8_t* line_ = nullptr;
    uint32_t local_[256] = {};
    // Points to palette_ or local_, both members, so it is never freed.
    uint32_t* active_ = palette_;
    uint8_t background_ = 0;
    uint32_t loop_start_ = 0;
    // Set by KeepForAnimation; the destructor then deletes the stream.
    bool owns_stream_ = false;
    bool animated_ = false;
    bool has_mask_ = false;
    bool seen_frame_ = false;
    int32_t frame_number_ = -1;
    uint32_t transparent_ = kNoTransparency;
    uint32_t delay_ = 0;
    uint32_t disposal_ = 0;
    int32_t left_ = 0, top_ = 0, frame_width_ = 0, frame_height_ = 0;
    bool interlaced_ = false;
    bool in_frame_ = false;
    bool broken_ = false;
    int32_t row_ = 0;
    // LZW state.
    uint32_t min_size_ = 0, clear_ = 0, end_ = 0, next_ = 0, code_size_ = 0, prev_ = 0;
    uint8_t first_ = 0;
    uint64_t bits_ = 0;
    uint32_t bit_count_ = 0;
    uint32_t block_left_ = 0;
    bool data_ended_ = false;
    uint16_t prefix_[kMaxCodes] = {};
    uint8_t suffix_[kMaxCodes] = {};
    uint8_t stack_[kMaxCodes + 1] = {};
    uint32_t stack_size_ = 0;
};

} // namespace

C_image_decoder* CreateImageDecoderGif(C_file& stream) {
    return new C_image_decoder_gif(stream);
}
