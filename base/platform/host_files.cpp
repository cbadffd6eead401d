// Linux files and folders behind device paths: streams, listings, deletes and atomic state writes.
#include "base/platform/host_files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "base/platform/host_path.h"

namespace platform {

namespace {

bool IsMissError(int e) {
    return e == ENOENT || e == ENOTDIR;
}

E_write_result WriteErrorFromErrno(int e) {
    return (e == ENOSPC || e == EDQUOT) ? WRITE_DISK_FULL : WRITE_ERROR;
}

bool ClearNonBlocking(int fd) {
    int fl = fcntl(fd, F_GETFL);
    return fl >= 0 && fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == 0;
}

bool IsReadOnly(const struct stat& st) {
    return (st.st_mode & 0222) == 0;
}

// Every name in a folder other than "." and "..".
bool ReadNames(int dir_fd, std::vector<std::string>& names) {
    int fd = dup(dir_fd);
    if (fd < 0)
        return false;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return false;
    }
    rewinddir(dir);
    while (dirent* e = readdir(dir)) {
        std::string_view n = e->d_name;
        if (n != "." && n != "..")
            names.emplace_back(n);
    }
    closedir(dir);
    return true;
}

// Deepest folder level that RemoveTree descends to; deeper trees are left and the delete fails.
constexpr int kMaxTreeDepth = 64;

bool RemoveContents(int dir_fd, int depth) {
    if (depth > kMaxTreeDepth)
        return false;
    std::vector<std::string> names;
    if (!ReadNames(dir_fd, names))
        return false;
    bool ok = true;
    for (const std::string& name : names) {
        struct stat st;
        if (fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = ok && errno == ENOENT;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            int sub = openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                ok = false;
                continue;
            }
            bool sub_ok = RemoveContents(sub, depth + 1);
            close(sub);
            ok = sub_ok && unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) == 0 && ok;
        } else {
            ok = unlinkat(dir_fd, name.c_str(), 0) == 0 && ok;
        }
    }
    return ok;
}

// The components of a Linux path, without empty ones.
std::vector<std::string> SplitHostPath(const std::string& p) {
    std::vector<std::string> parts;
    size_t pos = 0;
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

bool C_host_file::OpenHost(const std::string& host_path, int flags, unsigned mode) {
    Close();
    do {
        fd_ = open(host_path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
    } while (fd_ < 0 && errno == EINTR);
    return fd_ >= 0;
}

bool C_host_file::OpenRead(std::u16string_view path) {
    std::string host = DevicePathToHost(path);
    // O_NONBLOCK: a FIFO must not block the open; it is refused below anyway.
    const int flags = O_RDONLY | O_NONBLOCK;
    if (!OpenHost(host, flags, 0)) {
        std::string found;
        if (!IsMissError(errno) || !FindPathIgnoringCase(host, found) || !OpenHost(found, flags, 0))
            return false;
    }
    struct stat st;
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

int32_t C_host_file::Read(void* buffer, uint32_t size) {
    if (size > 0x7FFFFFFFu)
        size = 0x7FFFFFFFu;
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

E_write_result C_host_file::Write(const void* data, uint32_t size) {
    const char* p = static_cast<const char*>(data);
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
        if (!IsMissError(errno) || !FindPathIgnoringCase(host, found) || stat(found.c_str(), &st) != 0)
            return false;
        host = found;
    }
    struct stat lst;
    info = C_path_info();
    info.is_link = lstat(host.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
    info.is_folder = S_ISDIR(st.st_mode);
    info.is_file = S_ISREG(st.st_mode);
    info.read_only = IsReadOnly(st);
    FillEntryTimes(st, info.size, info.modified);
    return true;
}

bool ListFolder(std::u16string_view path, std::vector<C_folder_entry>& entries) {
    int fd = open(DevicePathToHost(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::vector<std::string> names;
    bool ok = ReadNames(fd, names);
    for (const std::string& name : names) {
        struct stat st;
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
    return unlink(DevicePathToHost(path).c_str()) == 0;
}

bool MakeFolder(std::u16string_view path, bool* already_exists) {
    bool made = mkdir(DevicePathToHost(path).c_str(), 0777) == 0;
    if (already_exists)
        *already_exists = !made && errno == EEXIST;
    return made;
}

bool RemoveFolder(std::u16string_view path) {
    return rmdir(DevicePathToHost(path).c_str()) == 0;
}

bool MovePath(std::u16string_view old_path, std::u16string_view new_path) {
    std::string from = DevicePathToHost(old_path), to = DevicePathToHost(new_path);
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL)
        return false;
    // A file system without the no-replace flag: test first.
    struct stat st;
    if (lstat(to.c_str(), &st) == 0 || errno != ENOENT)
        return false;
    return rename(from.c_str(), to.c_str()) == 0;
}

bool GetFreeSpace(std::u16string_view path, uint64_t& free_bytes, uint64_t& total_bytes) {
    struct statvfs vfs;
    if (statvfs(DevicePathToHost(path).c_str(), &vfs) != 0)
        return false;
    free_bytes = uint64_t(vfs.f_bavail) * vfs.f_frsize;
    total_bytes = uint64_t(vfs.f_blocks) * vfs.f_frsize;
    return true;
}

bool RemoveTree(std::u16string_view path) {
    std::string target = DevicePathToHost(path);
    std::string base = DevicePathToHost(GetProgramFolder());
    if (target.empty() || base.empty() || target.compare(0, base.size(), base) != 0)
        return false;
    std::vector<std::string> parts = SplitHostPath(target.substr(base.size()));
    if (parts.empty())
        return false;
    for (const std::string& p : parts)
        if (p == "." || p == "..")
            return false;
    // Walk down from the program folder without following a link at any step.
    int dir = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (size_t i = 0; dir >= 0 && i + 1 < parts.size(); i++) {
        int sub = openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(dir);
        dir = sub;
    }
    if (dir < 0)
        return false;
    const char* last = parts.back().c_str();
    bool ok;
    struct stat st;
    if (fstatat(dir, last, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        ok = false;
    } else if (!S_ISDIR(st.st_mode)) {
        ok = unlinkat(dir, last, 0) == 0; // a file or a link: only the entry itself goes
    } else {
        int sub = openat(dir, last, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ok = sub >= 0 && RemoveContents(sub, 0);
        if (sub >= 0)
            close(sub);
        ok = ok && unlinkat(dir, last, AT_REMOVEDIR) == 0;
    }
    close(dir);
    return ok;
}

bool C_atomic_file::Open(std::u16string_view target) {
    Abandon();
    static std::atomic<uint32_t> counter{0};
    target_ = DevicePathToHost(target);
    if (target_.empty() || target_.back() == '/')
        return false;
    // The temporary name sits in the same folder, so the rename cannot cross file systems.
    temp_ = target_ + ".~" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
    if (!file_.OpenHost(temp_, O_WRONLY | O_CREAT | O_EXCL, 0666)) {
        temp_.clear();
        return false;
    }
    struct stat st;
    if (stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        fchmod(file_.fd_, st.st_mode & 07777);
    error_ = WRITE_OK;
    return true;
}

E_write_result C_atomic_file::Write(const void* data, uint32_t size) {
    if (!IsOpen())
        return WRITE_ERROR;
    if (error_ == WRITE_OK)
        error_ = file_.Write(data, size);
    return error_;
}

E_write_result C_atomic_file::Commit() {
    if (!IsOpen())
        return WRITE_ERROR;
    E_write_result r = error_;
    if (r == WRITE_OK)
        r = file_.Sync();
    if (r == WRITE_OK) {
        int fd = file_.fd_;
        file_.fd_ = -1;
        if (close(fd) != 0)
            r = WriteErrorFromErrno(errno);
    }
    if (r == WRITE_OK && rename(temp_.c_str(), target_.c_str()) != 0)
        r = WRITE_ERROR;
    if (r != WRITE_OK) {
        Abandon();
        return r;
    }
    // Make the rename itself durable.
    std::string folder = target_.substr(0, target_.rfind('/') + 1);
    int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    temp_.clear();
    target_.clear();
    return WRITE_OK;
}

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
    if (!f.Open(target))
        return WRITE_ERROR;
    E_write_result r = f.Write(data, size);
    return r != WRITE_OK ? r : f.Commit();
}

} // namespace platform
