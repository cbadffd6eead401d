// A read-only C_file over bytes in memory, for readers of outside bytes.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "base/file/file.h"

namespace test {

// Both Read and Seek keep pos_ at or below GetSize(), so the unsigned subtraction in Read can't
// wrap.
class C_memory_stream : public C_file::C_file_base {
public:
    explicit C_memory_stream(std::string bytes) : bytes_(std::move(bytes)) {}
    uint32_t GetMode() const override { return C_file::FILE_READ; }
    // A short read still delivers what is left and moves the position: with 10 bytes, pos_ at 8
    // and size 4, it copies 2, stops at 10 and returns false. A zero-size read succeeds even at
    // the end.
    bool Read(void* buffer, uint32_t size) override {
        uint32_t n = std::min(size, GetSize() - pos_);
        if (n)
            std::memcpy(buffer, bytes_.data() + pos_, n);
        pos_ += n;
        return n == size;
    }
    bool ReadByte(uint8_t& byte) override { return Read(&byte, 1); }
    bool IsEof() const override { return pos_ >= GetSize(); }
    uint32_t GetSize() const override { return uint32_t(bytes_.size()); }
    uint32_t GetCurrPos() const override { return pos_; }
    void Seek(uint32_t position) override { pos_ = std::min(position, GetSize()); }

private:
    std::string bytes_;
    uint32_t pos_ = 0;
};

class C_memory_file : public C_file {
public:
    explicit C_memory_file(std::string bytes) { AttachStream(new C_memory_stream(std::move(bytes))); }
};

} // namespace test
