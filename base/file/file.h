// C_file: one stream opened by name over a file, a registry value or a member of the data package;
// the path rules, the opener callback of the loaders and the file helpers.
#pragma once

#include <cstdint>

#include "base/core/buffer.h"
#include "base/core/date_time.h"
#include "base/core/memory.h"
#include "base/core/str.h"

class C_zip_archive;

class C_file {
public:
    // Open modes: the low byte picks read or write; the flags apply to file writes.
    enum : uint32_t {
        FILE_READ = 1,
        FILE_WRITE = 2,
        FILE_WRITE_CLEAR_READ_ONLY = 0x100, // on access denied, clear read-only and try once more
        FILE_WRITE_HIDDEN = 0x200,          // no meaning on Linux; accepted
        FILE_WRITE_OPEN_EXISTING = 0x400,   // the file must exist and is not truncated
        // State files: the bytes go to a temporary file beside the target that C_file::Commit
        // flushes and renames over it. Closing without Commit keeps the old file.
        FILE_WRITE_ATOMIC = 0x800,
    };
    // Results of C_file::Write.
    enum : uint32_t {
        WRITE_OK = 0,
        WRITE_ERROR = 1,
        WRITE_DISK_FULL = 2,
    };

    // The stream interface. Reading a write stream or writing a read stream is fatal.
    class C_file_base {
    public:
        virtual ~C_file_base() = default;
        // 1 read, 2 write.
        virtual uint32_t GetMode() const = 0;
        virtual bool Read(void* buffer, uint32_t size);
        virtual uint32_t Write(const void* data, uint32_t size);
        virtual uint32_t Flush();
        virtual bool ReadByte(uint8_t& byte);
        virtual bool IsEof() const = 0;
        virtual uint32_t GetSize() const = 0;
        virtual uint32_t GetCurrPos() const = 0;
        virtual void Seek(uint32_t position) = 0;
        // Atomic write streams: flush and rename (see FILE_WRITE_ATOMIC); other streams give 0.
        virtual uint32_t Commit() { return WRITE_OK; }

        static void* operator new(size_t size) { return MemAlloc(size); }
        static void operator delete(void* p) { MemFree(p); }
    };

    C_file() = default;
    virtual ~C_file();
    C_file(const C_file&) = delete;
    C_file& operator=(const C_file&) = delete;

    // Closes any open stream first. A name starting with ':' is a registry value, any other a file
    // path (relative names against the program folder). The mode's low byte must be 1 or 2.
    bool Open(const Cstr_w& name, uint32_t mode = FILE_READ);
    void Close();
    bool IsOpen() const { return stream_ != nullptr; }

    // True when all size bytes were read.
    bool Read(void* buffer, uint32_t size);
    // 0 ok, 1 error, 2 disk full.
    uint32_t Write(const void* data, uint32_t size);
    uint32_t WriteByte(uint8_t byte) { return Write(&byte, 1); }
    // Little-endian.
    uint32_t WriteDword(uint32_t value);
    // Only for streams opened with FILE_WRITE_ATOMIC: 0 when the new file replaced the old one,
    // else 1 or 2 and the old file is kept. The stream is closed either way.
    uint32_t Commit();

    virtual bool ReadByte(uint8_t& byte);
    // Little-endian, low part first; each stops at the first failed byte.
    virtual bool ReadWord(uint16_t& word);
    virtual bool ReadDword(uint32_t& dword);
    virtual uint32_t Flush();

    uint32_t GetSize() const;
    uint32_t GetCurrPos() const;
    // Beyond the end positions the stream at its end. Always true.
    bool Seek(uint32_t position);
    uint32_t GetBytesLeft() const { return GetSize() - GetCurrPos(); }
    // True at the end of the data, and after a read error, a file that shrank or damaged
    // compressed data, so that a line-reading loop always ends. A Seek clears the error end.
    bool IsEof() const;

    // One line of at most size - 1 characters, always terminated; the line end (LF, CR LF, a lone
    // CR or a 0) is not stored. A longer line comes in pieces. Fatal on a closed file.
    void ReadLine(char* buffer, uint32_t size);
    // The same over 16-bit little-endian units; size in characters.
    void ReadLineW(char16_t* buffer, uint32_t size);

    // The open stream (null when closed).
    C_file_base* GetStream() const { return stream_; }

    static void* operator new(size_t size) { return MemAlloc(size); }
    static void operator delete(void* p) { MemFree(p); }

protected:
    // Takes over an opened stream (closing the one before).
    void AttachStream(C_file_base* stream);

private:
    template <typename T_char> void ReadLineOf(T_char* buffer, uint32_t size);

    C_file_base* stream_ = nullptr;
};

// An opener of resource files: a new, opened C_file owned by the caller, or null. Loaders take one
// with its archive so that they read from the file system or from the data package alike.
using FileOpenCallback = C_file* (*)(const Cstr_w& name, C_zip_archive* archive);

// A name starting with '\' is used as it is; any other is appended to the program folder, each
// leading "..\" removing one folder of it. When the program folder and the name together have 255
// characters or more, the result is empty (and a later open fails).
void MakeFullPath(const Cstr_w& name, Cstr_w& full_path);

enum E_registry_root : uint32_t {
    REGISTRY_NONE = 0,
    REGISTRY_LOCAL_MACHINE = 1, // "HKLM\"
    REGISTRY_CURRENT_USER = 2,  // "HKCU\"
    REGISTRY_CLASSES_ROOT = 3,  // "HKCR\"
};
// ':' + root + key + '\' + value name: fills root, key and value; false when the root is unknown
// or no '\' follows it.
bool ParseRegistryPath(const Cstr_w& name, E_registry_root& root, Cstr_w& key, Cstr_w& value);

// A registry value or a file; true when it was deleted.
bool DeleteFileOrValue(const Cstr_w& name);
// Creates every folder on the full path of the file name, shortest first, but not the last
// component; failures (a folder that exists) are ignored. False only for an empty name.
bool MakeParentDirs(const Cstr_w& name);
// The file's last-write time as local time; false for registry names and missing files.
bool GetFileDate(const Cstr_w& name, C_date_time& date);
bool SetFileDate(const Cstr_w& name, const C_date_time& date);
// Seconds since 1970-01-01 UTC as local time, in the form GetFileDate gives.
void LocalDateFromUnixSeconds(int64_t seconds, C_date_time& date);
// Writes data to a state file through FILE_WRITE_ATOMIC: 0 ok, 1 error, 2 disk full; on failure
// the previous file is kept.
uint32_t WriteFileAtomic(const Cstr_w& name, const void* data, uint32_t size);
// Reads a whole file into out followed by one 0 byte (so Count() is the size + 1); false, with out
// empty, when it cannot be opened or read or holds more than max_size bytes.
bool ReadWholeFile(const Cstr_w& name, C_buffer<char>& out, uint32_t max_size);
