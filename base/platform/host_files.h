// Files and folders on Linux, reached by device paths: open, read, write, list, delete, atomic writes.
// Every path here is an absolute device path ("\home\me\a.mp3"); relative names are resolved earlier.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The result of every write: the codes of C_file::Write.
enum E_write_result : uint32_t {
    WRITE_OK = 0,
    WRITE_ERROR = 1,
    WRITE_DISK_FULL = 2,
};

// One open Linux file. Descriptors are close-on-exec.
class C_host_file {
public:
    // OpenWrite flags.
    enum : uint32_t {
        WRITE_OPEN_EXISTING = 1,   // the file must exist and is not truncated
        WRITE_CLEAR_READ_ONLY = 2, // when access is denied, make the file writable and try once more
    };

    C_host_file() = default;
    ~C_host_file() { Close(); }
    C_host_file(const C_host_file&) = delete;
    C_host_file& operator=(const C_host_file&) = delete;

    // Only a regular file opens (a folder, FIFO or device does not, and nothing blocks); files of
    // 4 GiB or more do not open (stream positions are 32-bit). When the exact path is missing, a
    // match that ignores the case of A-Z is opened.
    bool OpenRead(std::u16string_view path);
    // Creates or truncates the exact path (or opens it as it is with WRITE_OPEN_EXISTING).
    bool OpenWrite(std::u16string_view path, uint32_t flags = 0);
    // Opens the exact path for appending, creating it with mode 0600 when missing.
    bool OpenAppend(std::u16string_view path);
    bool IsOpen() const { return fd_ >= 0; }
    void Close();

    // Reads up to size bytes; fewer only at the end of the file. -1 on an error before any byte.
    int32_t Read(void* buffer, uint32_t size);
    // Writes all bytes (short writes are continued); a full disk gives WRITE_DISK_FULL.
    E_write_result Write(const void* data, uint32_t size);
    // Flushes the data to the disk (a full disk can show only here).
    E_write_result Sync();
    bool Seek(uint64_t position);
    // Current position, -1 on error.
    int64_t Tell() const;
    // Size now, -1 on error.
    int64_t Size() const;
    // Last-write time in seconds since 1970-01-01 UTC.
    bool GetModifiedTime(int64_t& seconds) const;
    bool SetModifiedTime(int64_t seconds);

private:
    friend class C_atomic_file;
    bool OpenHost(const std::string& host_path, int flags, unsigned mode);

    int fd_ = -1;
    std::string path_; // the Linux path that reads and writes are reported under (C_fault_scope)
};

// What a path is. Symbolic links are followed, except for is_link.
struct C_path_info {
    bool is_folder = false;
    bool is_file = false; // a regular file
    bool is_link = false; // the path itself is a symbolic link
    bool read_only = false;
    uint64_t size = 0;
    int64_t modified = 0; // seconds since 1970-01-01 UTC
};

// Existence check: follows links; when the exact path is missing, a match that ignores case counts.
bool GetPathInfo(std::u16string_view path, C_path_info& info);

// One entry of a folder listing.
struct C_folder_entry {
    std::u16string name;    // as HostTextToDevice gives it, without a path
    bool is_folder = false; // a folder, or a link to one
    bool is_file = false;   // a regular file, or a link to one
    bool is_link = false;
    bool read_only = false;
    uint64_t size = 0;
    int64_t modified = 0; // seconds since 1970-01-01 UTC
};

// The entries of a folder other than "." and "..", in the order of the file system. False when the
// folder cannot be read.
bool ListFolder(std::u16string_view path, std::vector<C_folder_entry>& entries);

// Removes a file or a symbolic link (never what it points to); folders are not removed.
bool UnlinkFile(std::u16string_view path);
// Creates one folder. False when it is not created; *already_exists tells whether it was there.
bool MakeFolder(std::u16string_view path, bool* already_exists = nullptr);
// Removes an empty folder.
bool RemoveFolder(std::u16string_view path);
// Moves a file or folder; fails when the new path exists.
bool MovePath(std::u16string_view old_path, std::u16string_view new_path);
// Free bytes for the caller and total bytes of the file system holding the path.
bool GetFreeSpace(std::u16string_view path, uint64_t& free_bytes, uint64_t& total_bytes);

// Opens a file with the desktop's program for it: spawns "xdg-open" (found on PATH) with the
// arguments {"xdg-open", host path}, never through a shell, and waits at most 2 s for its status.
// True when it exited with 0 or is still running (it is reaped later); false when it is missing,
// cannot be spawned or failed.
bool LaunchDesktopOpen(std::u16string_view path);

// Deepest folder level that the recursive walks (deletes, counts) descend to.
constexpr int kMaxTreeDepth = 64;

// Deletes a folder and everything below it without following any symbolic link (a link is removed,
// not entered). Refuses an empty path, the root, the program folder itself and anything outside it.
// Stops at the first failure; what was deleted before stays deleted.
bool RemoveTree(std::u16string_view path);
// The same walk for any file, link or folder below the device root ("\"): refuses an empty or
// relative path, the root itself and any "." or ".." component. No link on the way down or inside
// is followed, so a chosen link loses only itself. Stops at the first failure; deeper than
// kMaxTreeDepth the delete fails.
bool RemoveUserTree(std::u16string_view path);

// Failure hooks for tests. While a scope lives, every operation of its kind on a path at or below its
// path (a device path) fails with its errno, after the first `pass` of them have gone through. The
// walkers, the single-entry calls, C_host_file and C_atomic_file (reported under its target) all
// honour it; a rename is matched by either of its paths. Scopes may be nested; any thread may see
// them.
class C_fault_scope {
public:
    enum E_operation : uint32_t {
        FAULT_UNLINK,
        FAULT_RMDIR,
        FAULT_RENAME,
        FAULT_MKDIR,
        FAULT_READ,
        FAULT_WRITE,
    };

    C_fault_scope(E_operation operation, std::u16string_view path, int error, uint32_t pass = 0);
    ~C_fault_scope();
    C_fault_scope(const C_fault_scope&) = delete;
    C_fault_scope& operator=(const C_fault_scope&) = delete;

    // How many operations this scope has failed so far.
    uint32_t Hits() const;

    // 0, or the errno that the scopes give for the operation on a Linux path (counting it as a hit).
    static int Check(E_operation operation, const std::string& host_path);

private:
    E_operation operation_;
    std::string path_;
    int error_;
    uint32_t pass_, hits_ = 0;
};

// Writes a state file so that a crash or a full disk never leaves half a file: the bytes go to a
// temporary file beside the target, are checked and flushed, and the temporary file is renamed
// over the target by Commit. Without Commit (or when it fails) the target stays as it was.
class C_atomic_file {
public:
    C_atomic_file() = default;
    ~C_atomic_file() { Abandon(); }
    C_atomic_file(const C_atomic_file&) = delete;
    C_atomic_file& operator=(const C_atomic_file&) = delete;

    bool Open(std::u16string_view target);
    bool IsOpen() const { return file_.IsOpen(); }
    // A failed write is remembered: Commit then gives that result and keeps the old target.
    E_write_result Write(const void* data, uint32_t size);
    // Position and size of the new file, as for C_host_file.
    bool Seek(uint64_t position) { return file_.Seek(position); }
    int64_t Tell() const { return file_.Tell(); }
    int64_t Size() const { return file_.Size(); }
    E_write_result Commit();
    // Drops the temporary file.
    void Abandon();

private:
    C_host_file file_;
    std::string target_, temp_;
    E_write_result error_ = WRITE_OK;
};

// Open, one Write and Commit of a C_atomic_file.
E_write_result WriteFileAtomic(std::u16string_view target, const void* data, uint32_t size);

} // namespace platform
