// One member of the data package as a read stream: stored bytes or raw inflate, in 8192-byte windows.
#pragma once

#include <zlib.h>

#include "base/file/file_streams.h"
#include "base/file/zip_archive.h"

class C_zip_member_reader : public C_file_read_base {
public:
    static constexpr uint32_t WINDOW_SIZE = 8192;
    static constexpr uint32_t INPUT_SIZE = 1024;

    explicit C_zip_member_reader(C_zip_archive* archive);
    ~C_zip_member_reader() override;

    // The member by its name, compared with 'A'-'Z' lowered; members are named with '\'.
    bool Open(const Cstr_w& name) override;
    uint32_t GetSize() const override { return size_; }
    // Backward out of the window restarts from the member's start; forward refills up to the
    // target; a target past the data stops at its end.
    void Seek(uint32_t position) override;
    uint32_t Refill() override;

private:
    bool StartInflate();
    void Restart();
    uint32_t RefillStored();
    uint32_t RefillDeflated();
    // Reads from the archive file; returns the bytes actually read.
    uint32_t ReadArchive(void* buffer, uint32_t size);

    C_smart_ptr<C_zip_archive> archive_;
    C_file file_;
    uint32_t data_offset_ = 0;
    uint32_t size_ = 0;
    uint32_t compressed_size_ = 0;
    uint32_t input_read_ = 0; // compressed bytes read so far
    bool deflated_ = false;
    bool inflating_ = false;
    bool failed_ = false; // damaged data: the member has ended
    z_stream zs_;
    uint8_t window_[WINDOW_SIZE];
    uint8_t input_[INPUT_SIZE];
};
