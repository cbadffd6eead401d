// The stream classes behind C_file: the buffered read base shared with the package reader, and the
// file read and write streams.
#pragma once

#include <string_view>

#include "base/file/file.h"
#include "base/platform/host_files.h"

// A path string as the host layer takes it.
inline std::u16string_view PathView(const Cstr_w& s) {
    return std::u16string_view(s.Text(), s.Length());
}

// Reading from a buffer that Refill fills from the start; the bytes from the cursor to the buffer
// end are read but not yet consumed.
class C_file_read_base : public C_file::C_file_base {
public:
    uint32_t GetMode() const override { return C_file::FILE_READ; }
    bool Read(void* buffer, uint32_t size) override;
    bool ReadByte(uint8_t& byte) override;
    // The end of the data, or a refill that gave nothing (an error, a file that shrank, damaged
    // compressed data), which stays until the next Seek.
    bool IsEof() const override { return ended_ || (cursor_ == end_ && end_pos_ == GetSize()); }
    uint32_t GetCurrPos() const override { return end_pos_ - uint32_t(end_ - cursor_); }

    // Fills the buffer from its start; returns the bytes now in it (0 at the end or on an error).
    virtual uint32_t Refill() = 0;
    // The next byte; the end of the data is fatal.
    uint8_t GetByte();
    virtual bool Open(const Cstr_w& name) = 0;

protected:
    // Refill with the bookkeeping: cursor to the start, buffer end and its position moved on.
    bool NextBlock();
    // Empties the buffer, with its end at the given position.
    void ResetBuffer(uint32_t end_position);
    uint32_t BlockStartPos() const { return end_pos_ - uint32_t(end_ - buffer_); }

    uint8_t* buffer_ = nullptr;
    const uint8_t* end_ = nullptr;
    const uint8_t* cursor_ = nullptr;
    uint32_t end_pos_ = 0; // position in the stream of the buffer end
    bool ended_ = false;
};

// A file read in 8192-byte blocks; its size is taken once at open.
class C_file_read : public C_file_read_base {
public:
    static constexpr uint32_t BUFFER_SIZE = 8192;

    ~C_file_read() override;
    bool Open(const Cstr_w& name) override;
    uint32_t GetSize() const override { return size_; }
    void Seek(uint32_t position) override;
    uint32_t Refill() override;

private:
    platform::C_host_file file_;
    uint32_t size_ = 0;
};

class C_file_write_base : public C_file::C_file_base {
public:
    uint32_t GetMode() const override { return C_file::FILE_WRITE; }
    bool IsEof() const override { return true; }
    uint32_t Flush() override { return C_file::WRITE_OK; }
    virtual bool Open(const Cstr_w& name, uint32_t mode) = 0;
};

// A file written straight through (no buffer), or to a temporary file for FILE_WRITE_ATOMIC.
class C_file_write : public C_file_write_base {
public:
    bool Open(const Cstr_w& name, uint32_t mode) override;
    uint32_t Write(const void* data, uint32_t size) override;
    uint32_t GetSize() const override;
    uint32_t GetCurrPos() const override;
    void Seek(uint32_t position) override;
    uint32_t Commit() override;

private:
    bool atomic_ = false;
    platform::C_host_file file_;
    platform::C_atomic_file atomic_file_;
};
