// The buffered read base, the file read stream and the file write stream.
#include "base/file/file_streams.h"

#include <string_view>

// Serves reads from a block buffer that the derived class refills, and passes writes straight to a
// host file or to an atomic temporary file. end_pos_ is the stream position of end_, so the
// current position is end_pos_ minus the unread bytes, and refills and seeks must change the two
// together. A refill that gives nothing sets ended_, which a Seek clears. The read stream needs a
// successful Open first, since that allocates the buffer and takes the size that bounds Refill and
// Seek.
bool C_file_read_base::NextBlock() {
    uint32_t n = Refill();
    cursor_ = buffer_;
    end_ = buffer_ + n;
    end_pos_ += n;
    if (n == 0)
        ended_ = true;
    return n != 0;
}

void C_file_read_base::ResetBuffer(uint32_t end_position) {
    cursor_ = end_ = buffer_;
    end_pos_ = end_position;
    ended_ = false;
}

bool C_file_read_base::Read(void* buffer, uint32_t size) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // Drains the buffer and refills until the rest fits: with 100 bytes left, a request for 9000
    // copies 100, then a block of 8192, then 708. If a refill fails, the bytes copied so far stay
    // in the caller's buffer and are consumed.
    while (size > uint32_t(end_ - cursor_)) {
        uint32_t rest = uint32_t(end_ - cursor_);
        if (rest)
            MemCopy(out, cursor_, rest);
        out += rest;
        size -= rest;
        cursor_ = end_;
        if (!NextBlock())
            return false;
    }
    if (size) {
        MemCopy(out, cursor_, size);
        cursor_ += size;
    }
    return true;
}

bool C_file_read_base::ReadByte(uint8_t& byte) {
    if (cursor_ == end_ && !NextBlock())
        return false;
    byte = *cursor_++;
    return true;
}

uint8_t C_file_read_base::GetByte() {
    uint8_t b;
    if (!ReadByte(b))
        FatalError("File", 1);
    return b;
}

C_file_read::~C_file_read() {
    MemFree(buffer_);
}

bool C_file_read::Open(const Cstr_w& name) {
    Cstr_w full;
    MakeFullPath(name, full);
    if (!full.Length() || !file_.OpenRead(PathView(full)))
        return false;
    buffer_ = static_cast<uint8_t*>(MemAlloc(BUFFER_SIZE));
    ResetBuffer(0);
    size_ = uint32_t(file_.Size());
    return true;
}

uint32_t C_file_read::Refill() {
    // Never past the size taken at open, so the position cannot run beyond the size (a file that
    // grew would otherwise never reach its end).
    uint32_t n = end_pos_ < size_ ? size_ - end_pos_ : 0;
    if (n > BUFFER_SIZE)
        n = BUFFER_SIZE;
    if (n == 0)
        return 0;
    // The result is signed: an error counts as 0 bytes, so NextBlock ends the stream as it does at
    // the end of the data.
    int32_t got = file_.Read(buffer_, n);
    return got > 0 ? uint32_t(got) : 0;
}

void C_file_read::Seek(uint32_t position) {
    uint32_t target = position < size_ ? position : size_;
    ended_ = false;
    // A target inside the buffer only moves the cursor: with the block 8192 to 16384, position
    // 10000 is 6384 bytes before end_.
    if (target >= BlockStartPos() && target <= end_pos_) {
        cursor_ = end_ - (end_pos_ - target);
        return;
    }
    ResetBuffer(target);
    if (!file_.Seek(target))
        ended_ = true;
}

bool C_file_write::Open(const Cstr_w& name, uint32_t mode) {
    Cstr_w full;
    MakeFullPath(name, full);
    if (!full.Length())
        return false;
    atomic_ = (mode & C_file::FILE_WRITE_ATOMIC) != 0;
    // The atomic branch returns before the flags are built, so the other write flags have no
    // effect with it.
    if (atomic_)
        return atomic_file_.Open(PathView(full));
    uint32_t flags = 0;
    if (mode & C_file::FILE_WRITE_OPEN_EXISTING)
        flags |= platform::C_host_file::WRITE_OPEN_EXISTING;
    if (mode & C_file::FILE_WRITE_CLEAR_READ_ONLY)
        flags |= platform::C_host_file::WRITE_CLEAR_READ_ONLY;
    return file_.OpenWrite(PathView(full), flags);
}

uint32_t C_file_write::Write(const void* data, uint32_t size) {
    if (size == 0)
        return C_file::WRITE_OK;
    return atomic_ ? atomic_file_.Write(data, size) : file_.Write(data, size);
}

uint32_t C_file_write::GetSize() const {
    int64_t n = atomic_ ? atomic_file_.Size() : file_.Size();
    return n > 0 ? uint32_t(n) : 0;
}

uint32_t C_file_write::GetCurrPos() const {
    int64_t n = atomic_ ? atomic_file_.Tell() : file_.Tell();
    return n > 0 ? uint32_t(n) : 0;
}

void C_file_write::Seek(uint32_t position) {
    if (atomic_)
        atomic_file_.Seek(position);
    else
        file_.Seek(position);
}

uint32_t C_file_write::Commit() {
    return atomic_ ? uint32_t(atomic_file_.Commit()) : uint32_t(C_file::WRITE_OK);
}
