// Linux files and folders behind device paths: streams, listings, deletes and atomic state writes.
#include "base/platform/host_files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "base/platform/host_path.h"

namespace platform {

namespace {

// Carries out file and folder operations for callers that name things by UTF-16 device paths,
// converting each to a Linux path before the system call. Opening for reading and querying a path
// retry a missed name ignoring case. Tree deletion steps through open folder descriptors, so a
// link below the starting folder is not followed. C_atomic_file writes a temporary file beside its
// target and renames it over the target on commit. Reads, writes, deletes, folder creation and
// renames first ask the live fault scopes for an errno to fail with.
bool IsMissError(int e) {
    return e == ENOENT || e == ENOTDIR;
}

// A used-up quota counts as a full disk, so callers handle both alike.
E_write_result WriteErrorFromErrno(int e) {
    return (e == ENOSPC || e == EDQUOT) ? WRITE_DISK_FULL : WRITE_ERROR;
}

// The opens use O_NONBLOCK only so that open itself cannot hang; this restores ordinary blocking
// reads and writes.
bool ClearNonBlocking(int fd) {
    int fl = fcntl(fd, F_GETFL);
    return fl >= 0 && fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == 0;
}

// True only when owner, group and others all lack the write bit: 0444 is read-only, 0464 is not.
// It does not tell whether this process may write.
bool IsReadOnly(const struct stat& st) {
    return (st.st_mode & 0222) == 0;
}

// Every name in a folder other than "." and "..".
bool ReadNames(int dir_fd, std::vector<std::string>& names) {
    // closedir also closes the descriptor given to fdopendir, so a duplicate is used and the
    // caller's stays open.
    int fd = dup(dir_fd);
    if (fd < 0)
        return false;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return false;
    }
    // The duplicate shares its read position with dir_fd, so an earlier listing could have left it
    // at the end.
    rewinddir(dir);
    while (dirent* e = readdir(dir)) {
        std::string_view n = e->d_name;
        if (n != "." && n != "..")
            names.emplace_back(n);
    }
    closedir(dir);
    return true;
}

// The live fault scopes; the counter keeps the normal path free of the lock.
std::mutex g_fault_lock;
// Holds the addresses of scopes owned elsewhere; read and changed only under g_fault_lock.
std::vector<C_fault_scope*> g_faults;
std::atomic<int> g_fault_count{0};

// The character after the prefix must be a slash, so "/a/b" covers "/a/b/c" but not "/a/bc". The
// root needs its own case because its slash is already part of the prefix.
bool IsAtOrBelow(const std::string& path, const std::string& top) {
    return path.compare(0, top.size(), top) == 0 &&
           (path.size() == top.size() || path[top.size()] == '/' || top == "/");
}

// The system calls below with their fault hooks; each sets errno on failure.
bool Injected(C_fault_scope::E_operation op, const std::string& host) {
    int e = C_fault_scope::Check(op, host);
    if (e)
        errno = e;
    return e != 0;
}

bool UnlinkAt(int dir, const char* name, const std::string& host, bool folder) {
    if (Injected(folder ? C_fault_scope::FAULT_RMDIR : C_fault_scope::FAULT_UNLINK, host))
        return false;
    return unlinkat(dir, name, folder ? AT_REMOVEDIR : 0) == 0;
}

// O_NOFOLLOW makes the open fail on a link, even one put in place after the caller's fstatat saw a
// folder.
int OpenFolderAt(int dir, const char* name) {
    return openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Removes the entry `name` of the open folder (host is its Linux path): a file or link goes itself,
// a folder after its contents. Never follows a link; stops at the first failure. An entry inside
// the tree that vanished meanwhile counts as deleted.
bool RemoveEntryAt(int dir_fd, const std::string& name, const std::string& host, int depth) {
    struct stat st;
    // At depth 0 a missing entry is a failure, since the caller named it.
    if (fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return depth > 0 && errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return UnlinkAt(dir_fd, name.c_str(), host, false);
    // Each level holds an open descriptor and a stack frame, so the depth is bounded; a deeper
    // folder fails the whole removal.
    if (depth > kMaxTreeDepth)
        return false;
    int sub = OpenFolderAt(dir_fd, name.c_str());
    if (sub < 0)
        return false;
    std::vector<std::string> names;
    // The names are collected before anything is deleted, so the deletions cannot disturb the
    // listing.
    bool ok = ReadNames(sub, names);
    for (size_t i = 0; ok && i < names.size(); i++)
        ok = RemoveEntryAt(sub, names[i], host + "/" + names[i], depth + 1);
    close(sub);
    return ok && UnlinkAt(dir_fd, name.c_str(), host, true);
}

// Walks down from the folder base (a Linux path) through the components without following a link
// at any step, and removes the last one with everything below it.
bool RemoveBelow(const std::string& base, const std::vector<std::string>& parts) {
    // No components would mean the base folder itself, which is never removed here.
    if (parts.empty())
        return false;
    // A ".." would climb out of the base, and a slash would let one openat pass several levels
    // while O_NOFOLLOW guards only the last.
    for (const std::string& p : parts)
        if (p.empty() || p == "." || p == ".." || p.find('/') != std::string::npos)
            return false;
    std::string host = base;
    if (host.empty() || host.back() != '/')
        host += '/';
    // The base is opened without O_NOFOLLOW, so it may itself be reached through a link; the steps
    // below it may not.
    int dir = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // For the parts a, b, c this opens a, then b, and leaves c to RemoveEntryAt. The parent is
    // closed once the child has been tried, and a failed open ends the loop with dir at -1.
    for (size_t i = 0; dir >= 0 && i + 1 < parts.size(); i++) {
        int sub = OpenFolderAt(dir, parts[i].c_str());
        close(dir);
        dir = sub;
        host += parts[i] + "/";
    }
    if (dir < 0)
        return false;
    bool ok = RemoveEntryAt(dir, parts.back(), host + parts.back(), 0);
    close(dir);
    return ok;
}

// The components of a Linux path, without empty ones.
std::vector<std::string> SplitHostPath(const std::string& p) {
    std::vector<std::string> parts;
    size_t pos = 0;
    // Empty stretches are skipped, so "/a//b/" gives a and b.
    while (pos <= p.size()) {
        size_t end = p.find('/', pos);
        if (end == std::string::npos)
            end = p.size();
        if (end > pos)
            parts.emplace_back(p, pos, end - pos);
        pos = end + 1;
    }
    return parts;
}

void FillEntryTimes(const struct stat& st, uint64_t& size, int64_t& modified) {
    size = uint64_t(st.st_size);
    modified = int64_t(st.st_mtim.tv_sec);
}

} // namespace

// Drops any file already open and retries when a signal interrupts the open. The path is kept for
// matching fault scopes in Read and Write.
bool C_host_file::OpenHost(const std::string& host_path, int flags, unsigned mode) {
    Close();
    do {
        fd_ = open(host_path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
    } while (fd_ < 0 && errno == EINTR);
    path_ = host_path;
    return fd_ >= 0;
}

bool C_host_file::OpenRead(std::u16string_view path) {
    std::string host = DevicePathToHost(path);
    // O_NONBLOCK: a FIFO must not block the open; it is refused below anyway.
    const int flags = O_RDONLY | O_NONBLOCK;
    if (!OpenHost(host, flags, 0)) {
        std::string found;
        // Only a missing name is looked up again ignoring case; a refusal such as EACCES is final.
        if (!IsMissError(errno) || !FindPathIgnoringCase(host, found) || !OpenHost(found, flags, 0))
            return false;
    }
    struct stat st;
    // Folders, devices and FIFOs are refused, as are files whose size does not fit in 32 bits:
    // 0xFFFFFFFF bytes still pass, one more does not.
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > 0xFFFFFFFFu ||
        !ClearNonBlocking(fd_)) {
        Close();
        return false;
    }
    return true;
}

bool C_host_file::OpenWrite(std::u16string_view path, uint32_t flags) {
    std::string host = DevicePathToHost(path);
    // O_NONBLOCK: a FIFO without a reader fails at once instead of blocking.
    int oflags = O_WRONLY | O_NONBLOCK | ((flags & WRITE_OPEN_EXISTING) ? 0 : O_CREAT | O_TRUNC);
    bool ok = OpenHost(host, oflags, 0666);
    // One retry after adding the owner's write bit, for example 0444 to 0644. The added bit stays
    // set afterwards.
    if (!ok && errno == EACCES && (flags & WRITE_CLEAR_READ_ONLY)) {
        struct stat st;
        if (stat(host.c_str(), &st) == 0 && chmod(host.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0)
            ok = OpenHost(host, oflags, 0666);
    }
    if (ok && !ClearNonBlocking(fd_)) {
        Close();
        ok = false;
    }
    return ok;
}

bool C_host_file::OpenAppend(std::u16string_view path) {
    // With O_APPEND each write goes to the current end whatever Seek did before. A new file is
    // accessible to its owner only.
    if (!OpenHost(DevicePathToHost(path), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK, 0600))
        return false;
    if (!ClearNonBlocking(fd_)) {
        Close();
        return false;
    }
    return true;
}

void C_host_file::Close() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

// The size is capped so that the count fits the signed result. Short reads are continued, so fewer
// bytes than asked for mean the end of the file or an error. An error after some bytes returns
// those bytes; -1 comes only when nothing was read.
int32_t C_host_file::Read(void* buffer, uint32_t size) {
    if (size > 0x7FFFFFFFu)
        size = 0x7FFFFFFFu;
    if (Injected(C_fault_scope::FAULT_READ, path_))
        return -1;
    uint32_t done = 0;
    while (done < size) {
        ssize_t n = read(fd_, static_cast<char*>(buffer) + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return done ? int32_t(done) : -1;
        }
        if (n == 0)
            break;
        done += uint32_t(n);
    }
    return int32_t(done);
}

// Continues after partial writes until all bytes are out. On failure some of them may already be
// in the file. A size of 0 succeeds without consulting the fault scopes.
E_write_result C_host_file::Write(const void* data, uint32_t size) {
    const char* p = static_cast<const char*>(data);
    if (size > 0 && Injected(C_fault_scope::FAULT_WRITE, path_))
        return WriteErrorFromErrno(errno);
    while (size > 0) {
        ssize_t n = write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return WriteErrorFromErrno(errno);
        }
        if (n == 0)
            return WRITE_ERROR;
        p += n;
        size -= uint32_t(n);
    }
    return WRITE_OK;
}

E_write_result C_host_file::Sync() {
    // EINVAL and EROFS mean the descriptor cannot be synced at all, which is not counted as a
    // failed write.
    if (fsync(fd_) == 0 || errno == EINVAL || errno == EROFS)
        return WRITE_OK;
    return WriteErrorFromErrno(errno);
}

bool C_host_file::Seek(uint64_t position) {
    return lseek(fd_, off_t(position), SEEK_SET) >= 0;
}

int64_t C_host_file::Tell() const {
    return lseek(fd_, 0, SEEK_CUR);
}

int64_t C_host_file::Size() const {
    struct stat st;
    return fstat(fd_, &st) == 0 ? int64_t(st.st_size) : -1;
}

bool C_host_file::GetModifiedTime(int64_t& seconds) const {
    struct stat st;
    if (fstat(fd_, &st) != 0)
        return false;
    seconds = st.st_mtim.tv_sec;
    return true;
}

bool C_host_file::SetModifiedTime(int64_t seconds) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(seconds);
    times[1].tv_nsec = 0;
    return futimens(fd_, times) == 0;
}

bool GetPathInfo(std::u16string_view path, C_path_info& info) {
    std::string host = DevicePathToHost(path);
    struct stat st;
    if (stat(host.c_str(), &st) != 0) {
        std::string found;
        // stat follows links, so a link whose target is gone also counts as a miss here.
        if (!IsMissError(errno) || !FindPathIgnoringCase(host, found) || stat(found.c_str(), &st) != 0)
            return false;
        host = found;
    }
    struct stat lst;
    info = C_path_info();
    // The other fields describe what a link points to; only this one looks at the path itself.
    info.is_link = lstat(host.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
    info.is_folder = S_ISDIR(st.st_mode);
    info.is_file = S_ISREG(st.st_mode);
    info.read_only = IsReadOnly(st);
    FillEntryTimes(st, info.size, info.modified);
    return true;
}

// Adds to entries without clearing them, and entries read before a failure stay in the list.
bool ListFolder(std::u16string_view path, std::vector<C_folder_entry>& entries) {
    int fd = open(DevicePathToHost(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::vector<std::string> names;
    bool ok = ReadNames(fd, names);
    for (const std::string& name : names) {
        struct stat st;
        // An entry deleted since the names were read is left out.
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        C_folder_entry e;
        e.name = HostTextToDevice(name);
        e.is_link = S_ISLNK(st.st_mode);
        // A link shows what it points to, when that exists.
        if (e.is_link)
            fstatat(fd, name.c_str(), &st, 0);
        e.is_folder = S_ISDIR(st.st_mode);
        e.is_file = S_ISREG(st.st_mode);
        e.read_only = IsReadOnly(st);
        FillEntryTimes(st, e.size, e.modified);
        if (e.is_folder)
            e.size = 0;
        entries.push_back(std::move(e));
    }
    close(fd);
    return ok;
}

bool UnlinkFile(std::u16string_view path) {
    std::string host = DevicePathToHost(path);
    return !Injected(C_fault_scope::FAULT_UNLINK, host) && unlink(host.c_str()) == 0;
}

bool MakeFolder(std::u16string_view path, bool* already_exists) {
    std::string host = DevicePathToHost(path);
    bool made = !Injected(C_fault_scope::FAULT_MKDIR, host) && mkdir(host.c_str(), 0777) == 0;
    // errno is consulted only after a failure. EEXIST also arises when the existing name is a
    // file.
    if (already_exists)
        *already_exists = !made && errno == EEXIST;
    return made;
}

bool RemoveFolder(std::u16string_view path) {
    std::string host = DevicePathToHost(path);
    return !Injected(C_fault_scope::FAULT_RMDIR, host) && rmdir(host.c_str()) == 0;
}

bool MovePath(std::u16string_view old_path, std::u16string_view new_path) {
    std::string from = DevicePathToHost(old_path), to = DevicePathToHost(new_path);
    // A scope on either end fails the move.
    if (Injected(C_fault_scope::FAULT_RENAME, from) || Injected(C_fault_scope::FAULT_RENAME, to))
        return false;
    // Plain rename would silently replace an existing file; this flag makes the kernel refuse
    // instead.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL)
        return false;
    // A file system without the no-replace flag: test first.
    struct stat st;
    // Only ENOENT shows that the name is free; any other lstat error stops the move.
    if (lstat(to.c_str(), &st) == 0 || errno != ENOENT)
        return false;
    return rename(from.c_str(), to.c_str()) == 0;
}

bool GetFreeSpace(std::u16string_view path, uint64_t& free_bytes, uint64_t& total_bytes) {
    struct statvfs vfs;
    if (statvfs(DevicePathToHost(path).c_str(), &vfs) != 0)
        return false;
    // f_bavail leaves out blocks reserved for privileged users. Both counts are in units of
    // f_frsize: 1000 blocks of 4096 give 4096000 bytes.
    free_bytes = uint64_t(vfs.f_bavail) * vfs.f_frsize;
    total_bytes = uint64_t(vfs.f_blocks) * vfs.f_frsize;
    return true;
}

bool RemoveTree(std::u16string_view path) {
    std::string target = DevicePathToHost(path);
    std::string base = DevicePathToHost(GetProgramFolder());
    if (target.empty() || base.empty() || target.compare(0, base.size(), base) != 0)
        return false;
    // Only what follows the program folder is passed on, so naming that folder itself gives no
    // parts and is refused by RemoveBelow.
    return RemoveBelow(base, SplitHostPath(target.substr(base.size())));
}

bool RemoveUserTree(std::u16string_view path) {
    if (path.empty() || path[0] != u'\\')
        return false;
    // The components are checked in device form, before any conversion could join or split them.
    std::vector<std::string> parts;
    size_t pos = 1;
    while (pos <= path.size()) {
        // After the last separator find gives npos, which min turns into the end of the path.
        // Doubled separators give empty parts, which are skipped.
        size_t end = std::min(path.find(u'\\', pos), path.size());
        if (end > pos) {
            std::u16string_view part = path.substr(pos, end - pos);
            if (part.find(u'/') != std::u16string_view::npos || part.find(u'\0') != std::u16string_view::npos)
                return false;
            parts.push_back(DeviceTextToHost(part));
        }
        pos = end + 1;
    }
    return RemoveBelow(DevicePathToHost(u"\\"), parts);
}

C_fault_scope::C_fault_scope(E_operation operation, std::u16string_view path, int error, uint32_t pass)
    : operation_(operation), path_(DevicePathToHost(path)), error_(error), pass_(pass) {
    // IsAtOrBelow expects the slash after the prefix, so "/a/" would not match "/a/b". A lone "/"
    // is kept.
    while (path_.size() > 1 && path_.back() == '/')
        path_.pop_back();
    std::lock_guard<std::mutex> lock(g_fault_lock);
    g_faults.push_back(this);
    g_fault_count++;
}

C_fault_scope::~C_fault_scope() {
    // Removal waits for the lock, so a Check that is walking the list has finished with this
    // scope.
    std::lock_guard<std::mutex> lock(g_fault_lock);
    g_faults.erase(std::find(g_faults.begin(), g_faults.end(), this));
    g_fault_count--;
}

uint32_t C_fault_scope::Hits() const {
    std::lock_guard<std::mutex> lock(g_fault_lock);
    return hits_;
}

int C_fault_scope::Check(E_operation operation, const std::string& host_path) {
    if (g_fault_count.load() == 0 || host_path.empty())
        return 0;
    std::lock_guard<std::mutex> lock(g_fault_lock);
    for (C_fault_scope* f : g_faults) {
        if (f->operation_ != operation || !IsAtOrBelow(host_path, f->path_))
            continue;
        // With pass_ at 2, the first two matching calls go by and the third and later ones fail. A
        // call let by here is still tested against the remaining scopes.
        if (f->pass_) {
            f->pass_--;
            continue;
        }
        f->hits_++;
        return f->error_;
    }
    return 0;
}

bool C_atomic_file::Open(std::u16string_view target) {
    Abandon();
    // Shared by all instances: the process id separates processes, and the counter separates files
    // within one.
    static std::atomic<uint32_t> counter{0};
    target_ = DevicePathToHost(target);
    if (target_.empty() || target_.back() == '/')
        return false;
    // The temporary name sits in the same folder, so the rename cannot cross file systems.
    temp_ = target_ + ".~" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
    // O_EXCL makes the open fail when the temporary name exists, so no other file is overwritten.
    if (!file_.OpenHost(temp_, O_WRONLY | O_CREAT | O_EXCL, 0666)) {
        temp_.clear();
        return false;
    }
    // Write faults are matched against path_, so a scope set on the target also hits writes to the
    // temporary file.
    file_.path_ = target_;
    struct stat st;
    // The rename puts a new file in place of the old one, so the old permission bits are copied
    // over first.
    if (stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        fchmod(file_.fd_, st.st_mode & 07777);
    error_ = WRITE_OK;
    return true;
}

E_write_result C_atomic_file::Write(const void* data, uint32_t size) {
    if (!IsOpen())
        return WRITE_ERROR;
    // The first error sticks: later writes are skipped and Commit reports it, so a file with a gap
    // cannot replace the target.
    if (error_ == WRITE_OK)
        error_ = file_.Write(data, size);
    return error_;
}

E_write_result C_atomic_file::Commit() {
    if (!IsOpen())
        return WRITE_ERROR;
    E_write_result r = error_;
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete contents.
    if (r == WRITE_OK)
        r = file_.Sync();
    if (r == WRITE_OK) {
        int fd = file_.fd_;
        // Cleared before the close because Linux frees the descriptor even when close reports an
        // error; Abandon must not close it again.
        file_.fd_ = -1;
        if (close(fd) != 0)
            r = WriteErrorFromErrno(errno);
    }
    if (r == WRITE_OK &&
        (Injected(C_fault_scope::FAULT_RENAME, target_) || rename(temp_.c_str(), target_.c_str()) != 0))
        r = WRITE_ERROR;
    if (r != WRITE_OK) {
        // Deletes the temporary file; the target still has its old contents.
        Abandon();
        return r;
    }
    // Make the rename itself durable.
    std::string folder = target_.substr(0, target_.rfind('/') + 1);
    int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        // The result is ignored because the new file is already in place.
        fsync(dir);
        close(dir);
    }
    // The temporary name no longer exists, and clearing it keeps a later Abandon from unlinking
    // it.
    temp_.clear();
    target_.clear();
    return WRITE_OK;
}

// Works at any stage, since a closed file and an empty temporary name are skipped. Open relies on
// this to drop an unfinished write.
void C_atomic_file::Abandon() {
    file_.Close();
    if (!temp_.empty())
        unlink(temp_.c_str());
    temp_.clear();
    target_.clear();
    error_ = WRITE_OK;
}

E_write_result WriteFileAtomic(std::u16string_view target, const void* data, uint32_t size) {
    C_atomic_file f;
    // A failed open gives WRITE_ERROR whatever its cause, even a full disk.
    if (!f.Open(target))
        return WRITE_ERROR;
    E_write_result r = f.Write(data, size);
    return r != WRITE_OK ? r : f.Commit();
}

} // namespace platform
