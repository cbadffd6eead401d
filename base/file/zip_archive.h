// The data package's central directory: a compact table of its stored and deflated members.
#pragma once

#include <cstdint>

#include "base/core/str.h"
#include "base/core/unknown.h"

// One member in the table. Entries lie back to back, each aligned to 4 bytes: three 32-bit fields,
// a signed 8-bit name length (names are at most 127 bytes), then the name with 'A'-'Z' lowered and
// every '/' made '\', and a 0 byte.
struct C_zip_entry {
    uint32_t local_header_offset;
    uint32_t size; // uncompressed
    uint32_t compressed_size;
    int8_t name_length;

    static constexpr uint32_t FIXED_SIZE = 12;
    static constexpr int MAX_NAME_LENGTH = 127;
    // Bytes an entry with a name of that length takes in the table.
    static constexpr uint32_t StrideFor(uint32_t len) { return FIXED_SIZE + ((len + 5) & ~3u); }

    const char* GetName() const { return reinterpret_cast<const char*>(this) + FIXED_SIZE + 1; }
    int GetNameLength() const { return name_length; }
    uint32_t GetSize() const { return size; }
    const C_zip_entry* GetNext() const {
        return reinterpret_cast<const C_zip_entry*>(reinterpret_cast<const uint8_t*>(this) +
                                                    StrideFor(uint32_t(name_length)));
    }
};

class C_zip_archive : public core::C_unknown {
public:
    virtual uint32_t GetNumEntries() const = 0;
    // The first entry (walk with C_zip_entry::GetNext); null when there are none.
    virtual const C_zip_entry* GetEntries() const = 0;
    // The full path the archive was opened by; every member reader opens the file again by it.
    virtual const Cstr_w& GetPath() const = 0;
};

// Reads the directory of a ZIP file without archive comment (count 1), or null: too small, no end
// record at the end, more than one disk, counts that differ, or a directory that does not fit.
// Entries other than stored and deflated ones, and names of 128 bytes or more, are left out.
C_zip_archive* OpenZipArchive(const Cstr_w& path);
