// Reading a ZIP file's end record and central directory into the entry table.
#include "base/file/zip_archive.h"

#include "base/core/byte_order.h"
#include "base/file/file.h"
#include "base/file/zip_format.h"

namespace {

using namespace zip_format;

class C_zip_archive_imp : public C_zip_archive {
public:
    ~C_zip_archive_imp() override { MemFree(table_); }
    uint32_t GetNumEntries() const override { return count_; }
    const C_zip_entry* GetEntries() const override {
        return count_ ? reinterpret_cast<C_zip_entry*>(table_) : nullptr;
    }
    const Cstr_w& GetPath() const override { return path_; }

    bool ReadDirectory(const Cstr_w& path);

private:
    // Parses the central headers in dir; false when one does not fit in it.
    bool ParseEntries(const uint8_t* dir, uint32_t dir_size, uint32_t total, uint8_t* table,
                      uint32_t capacity, uint32_t& used);

    uint8_t* table_ = nullptr;
    uint32_t count_ = 0;
    Cstr_w path_;
};

bool C_zip_archive_imp::ParseEntries(const uint8_t* dir, uint32_t dir_size, uint32_t total, uint8_t* table,
                                     uint32_t capacity, uint32_t& used) {
    uint32_t pos = 0;
    for (uint32_t i = 0; i < total; i++) {
        if (dir_size - pos < CENTRAL_HEADER_SIZE)
            return false;
        const uint8_t* h = dir + pos;
        if (GetLe32(h) != CENTRAL_SIGNATURE)
            return false;
        uint16_t method = GetLe16(h + 10);
        uint32_t compressed = GetLe32(h + 20), size = GetLe32(h + 24);
        uint32_t name_len = GetLe16(h + 28), extra_len = GetLe16(h + 30), comment_len = GetLe16(h + 32);
        uint32_t offset = GetLe32(h + 42);
        uint32_t record = CENTRAL_HEADER_SIZE + name_len + extra_len + comment_len;
        if (dir_size - pos < record)
            return false;
        // Longer names do not fit the entry's signed 8-bit length: such members stay invisible.
        if ((method == 0 || method == 8) && name_len <= uint32_t(C_zip_entry::MAX_NAME_LENGTH)) {
            uint32_t stride = C_zip_entry::StrideFor(name_len);
            if (capacity - used < stride)
                return false;
            C_zip_entry* e = reinterpret_cast<C_zip_entry*>(table + used);
            e->local_header_offset = offset;
            e->size = size;
            e->compressed_size = compressed;
            e->name_length = int8_t(name_len);
            char* name = reinterpret_cast<char*>(e) + C_zip_entry::FIXED_SIZE + 1;
            for (uint32_t k = 0; k < name_len; k++) {
                char c = char(h[CENTRAL_HEADER_SIZE + k]);
                name[k] = c == '/' ? '\\' : ToLower(c);
            }
            name[name_len] = 0;
            used += stride;
            count_++;
        }
        pos += record;
    }
    return true;
}

bool C_zip_archive_imp::ReadDirectory(const Cstr_w& path) {
    C_file f;
    if (!f.Open(path, C_file::FILE_READ))
        return false;
    uint32_t size = f.GetSize();
    if (size < END_RECORD_SIZE)
        return false;
    // The end record is only looked for at the very end: a package has no archive comment.
    uint8_t end[END_RECORD_SIZE];
    f.Seek(size - END_RECORD_SIZE);
    if (!f.Read(end, END_RECORD_SIZE) || GetLe32(end) != END_SIGNATURE)
        return false;
    uint16_t disk = GetLe16(end + 4), dir_disk = GetLe16(end + 6);
    uint16_t disk_entries = GetLe16(end + 8), total = GetLe16(end + 10);
    uint32_t dir_size = GetLe32(end + 12), dir_offset = GetLe32(end + 16);
    if (disk != 0 || dir_disk != 0 || disk_entries != total)
        return false;
    // A directory that lies about its size or count fails here rather than overrunning the table.
    if (uint64_t(dir_offset) + dir_size > size - END_RECORD_SIZE ||
        dir_size < uint64_t(total) * CENTRAL_HEADER_SIZE)
        return false;
    uint8_t* dir = static_cast<uint8_t*>(MemAlloc(dir_size));
    f.Seek(dir_offset);
    bool ok = dir_size == 0 || f.Read(dir, dir_size);
    // Each central header has 46 fixed bytes and a kept entry needs at most 17 plus its name.
    uint32_t capacity = dir_size - 29 * uint32_t(total);
    uint8_t* table = static_cast<uint8_t*>(MemAlloc(capacity));
    uint32_t used = 0;
    ok = ok && ParseEntries(dir, dir_size, total, table, capacity, used);
    MemFree(dir);
    if (!ok) {
        MemFree(table);
        count_ = 0;
        return false;
    }
    // Keep a block of exactly the used size.
    table_ = static_cast<uint8_t*>(MemAlloc(used));
    if (used)
        MemCopy(table_, table, used);
    MemFree(table);
    MakeFullPath(path, path_);
    return true;
}

} // namespace

C_zip_archive* OpenZipArchive(const Cstr_w& path) {
    C_zip_archive_imp* a = new C_zip_archive_imp;
    if (!a->ReadDirectory(path)) {
        a->Release();
        return nullptr;
    }
    return a;
}
