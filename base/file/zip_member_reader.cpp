// The member reader: finds a member, reads its local header, and delivers stored or inflated bytes.
#include "base/file/zip_member_reader.h"

#include "base/core/byte_order.h"
#include "base/file/zip_format.h"

using namespace zip_format;

namespace {

constexpr uint32_t kMaxLookupName = 256;

} // namespace

C_zip_member_reader::C_zip_member_reader(C_zip_archive* archive) : archive_(archive) {
    MemSet(&zs_, 0, sizeof(zs_));
    buffer_ = window_;
    ResetBuffer(0);
}

C_zip_member_reader::~C_zip_member_reader() {
    if (inflating_)
        inflateEnd(&zs_);
}

bool C_zip_member_reader::StartInflate() {
    if (inflating_)
        inflateEnd(&zs_);
    MemSet(&zs_, 0, sizeof(zs_));
    // The macro passes the library's own version and structure size, which it checks.
    inflating_ = inflateInit2(&zs_, -15) == Z_OK;
    input_read_ = 0;
    failed_ = false;
    return inflating_;
}

bool C_zip_member_reader::Open(const Cstr_w& name) {
    uint32_t len = name.Length();
    if (len >= kMaxLookupName)
        return false;
    char key[kMaxLookupName];
    for (uint32_t i = 0; i < len; i++)
        key[i] = char(ToLower(*name.CharAt(i)) & 0xFF);
    const C_zip_entry* e = archive_->GetEntries();
    uint32_t n = archive_->GetNumEntries();
    for (; n; n--, e = e->GetNext())
        if (uint32_t(e->GetNameLength()) == len && MemCompare(e->GetName(), key, len) == 0)
            break;
    if (!n)
        return false;
    uint8_t h[LOCAL_HEADER_SIZE];
    if (!file_.Open(archive_->GetPath(), C_file::FILE_READ))
        return false;
    file_.Seek(e->local_header_offset);
    if (!file_.Read(h, LOCAL_HEADER_SIZE) || GetLe32(h) != LOCAL_SIGNATURE)
        return false;
    if (!StartInflate())
        return false;
    // Sizes come from the directory (the local ones are 0 with a data descriptor).
    size_ = e->size;
    compressed_size_ = e->compressed_size;
    deflated_ = GetLe16(h + 8) != 0;
    uint64_t data = uint64_t(e->local_header_offset) + LOCAL_HEADER_SIZE + GetLe16(h + 26) + GetLe16(h + 28);
    if (data > 0xFFFFFFFFu)
        return false;
    data_offset_ = uint32_t(data);
    file_.Seek(data_offset_);
    ResetBuffer(0);
    return true;
}

uint32_t C_zip_member_reader::ReadArchive(void* buffer, uint32_t size) {
    // A package cut short delivers what it has; the stream position shows how much that was.
    uint32_t before = file_.GetCurrPos();
    file_.Read(buffer, size);
    return file_.GetCurrPos() - before;
}

uint32_t C_zip_member_reader::RefillStored() {
    uint32_t n = size_ - end_pos_;
    if (n > WINDOW_SIZE)
        n = WINDOW_SIZE;
    return n ? ReadArchive(window_, n) : 0;
}

uint32_t C_zip_member_reader::RefillDeflated() {
    uint32_t space = size_ - uint32_t(zs_.total_out);
    if (space > WINDOW_SIZE)
        space = WINDOW_SIZE;
    zs_.next_out = window_;
    zs_.avail_out = space;
    while (zs_.avail_out > 0) {
        int flush = Z_NO_FLUSH;
        if (zs_.avail_in == 0) {
            uint32_t want = compressed_size_ - input_read_;
            if (want > INPUT_SIZE)
                want = INPUT_SIZE;
            uint32_t got = want ? ReadArchive(input_, want) : 0;
            input_read_ += got;
            zs_.next_in = input_;
            zs_.avail_in = got;
            if (got == 0)
                flush = Z_SYNC_FLUSH;
        }
        int r = inflate(&zs_, flush);
        if (r == Z_STREAM_END)
            break;
        if (r != Z_OK) {
            failed_ = true;
            return 0;
        }
    }
    return space - zs_.avail_out;
}

uint32_t C_zip_member_reader::Refill() {
    if (failed_)
        return 0;
    return deflated_ ? RefillDeflated() : RefillStored();
}

void C_zip_member_reader::Restart() {
    file_.Seek(data_offset_);
    if (!StartInflate())
        failed_ = true;
    ResetBuffer(0);
}

void C_zip_member_reader::Seek(uint32_t position) {
    ended_ = false;
    if (position < GetCurrPos()) {
        if (position >= BlockStartPos()) {
            cursor_ = end_ - (end_pos_ - position);
            return;
        }
        Restart();
    }
    while (end_pos_ < position) {
        if (!NextBlock())
            return; // the data ended first: the stream stays at its end
    }
    // Counted back from the window end, which also holds when the target is the window's end.
    cursor_ = end_ - (end_pos_ - position);
}
