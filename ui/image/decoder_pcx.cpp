// C_image_decoder_pcx: 8-bit PCX pictures with a palette at the end, or 24-bit ones in three planes.
#include "ui/image/image_decoder.h"

namespace {

class C_image_decoder_pcx : public C_image_decoder {
public:
    using C_image_decoder::C_image_decoder;

    bool ReadHeader(uint32_t signature) override {
        NoteBase();
        if (signature != 0x0801050A || BytesFromBase() <= 63)
            return false;
        uint8_t h[128];
        if (!ReadAt(0, h, 68))
            return false;
        height_ = int32_t(h[10] | (h[11] << 8)) + 1;
        planes_ = h[65];
        width_ = int32_t(h[66] | (h[67] << 8));
        if (!ImageSizeAllowed(width_, height_))
            return false;
        if (planes_ == 1) {
            const uint32_t size = BytesFromBase();
            uint8_t marker;
            if (size <= 768 || !ReadAt(size - 769, &marker, 1) || marker != 12 || !ReadPalette(256, 3, true))
                return false;
        }
        return SeekFromBase(128);
    }

    bool ReadRow(uint32_t* row) override {
        uint8_t* bytes = reinterpret_cast<uint8_t*>(row);
        if (planes_ == 1) {
            // Runs stop at the row's end here; the indices are turned into colours in place.
            for (int32_t x = 0; x < width_;) {
                uint8_t value, count = 1;
                if (!stream_->ReadByte(value))
                    return false;
                if (value >= 192) {
                    count = uint8_t(value - 192);
                    if (!stream_->ReadByte(value))
                        return false;
                }
                for (; count && x < width_; --count)
                    bytes[x++] = value;
            }
            for (int32_t x = width_; x-- > 0;)
                row[x] = palette_[bytes[x]];
            return true;
        }
        // Red, green and blue plane lines; a run that goes past the last plane of a row is kept
        // for the next row, never written beyond this one.
        for (int plane = 0; plane < 3; ++plane) {
            uint8_t* channel = bytes + (2 - plane);
            for (int32_t x = 0; x < width_;) {
                if (!pending_) {
                    uint8_t value;
                    if (!stream_->ReadByte(value))
                        return false;
                    pending_ = 1;
                    if (value >= 192) {
                        pending_ = value - 192;
                        if (!stream_->ReadByte(value))
                            return false;
                    }
                    pending_value_ = value;
                    if (!pending_)
                        continue;
                }
                for (; pending_ && x < width_; --pending_)
                    channel[4 * x++] = pending_value_;
            }
        }
        return true;
    }

private:
    uint32_t planes_ = 0;
    uint32_t pending_ = 0;
    uint8_t pending_value_ = 0;
};

} // namespace

C_image_decoder* CreateImageDecoderPcx(C_file& stream) {
    return new C_image_decoder_pcx(stream);
}
