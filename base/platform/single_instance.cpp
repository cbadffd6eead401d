// The single-instance lock and the raise channel on a Unix socket.
#include "base/platform/single_instance.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

std::string KeyHash(const std::string& key) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : key) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// A folder that only this user can enter: ours, not a link, no access for others.
bool IsPrivateFolder(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

bool FitsSocketPath(const std::string& path) {
    return path.size() < sizeof(sockaddr_un{}.sun_path);
}

bool MakeAddress(const std::string& path, sockaddr_un& addr) {
    if (!FitsSocketPath(path))
        return false;
    addr = {};
    addr.sun_family = AF_UNIX;
    path.copy(addr.sun_path, path.size());
    return true;
}

void SleepMs(long ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Tells the running instance to raise its window. It may still be starting (the lock taken, the
// socket not yet listening), so a refused connection is tried again for about a second.
void AskToRaise(const std::string& socket_path) {
    sockaddr_un addr;
    if (!MakeAddress(socket_path, addr))
        return;
    for (int attempt = 0; attempt < 40; ++attempt) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
            const char request = 'R';
            ssize_t sent = send(fd, &request, 1, MSG_NOSIGNAL);
            (void)sent;
            close(fd);
            return;
        }
        int err = errno;
        close(fd);
        if (err != ENOENT && err != ECONNREFUSED && err != EAGAIN)
            return;
        SleepMs(25);
    }
}

} // namespace

bool GetInstancePaths(const std::string& key, std::string& lock_path, std::string& socket_path) {
    const std::string name = "tuneloft-" + KeyHash(key);
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        std::string dir = runtime;
        if (!dir.empty() && dir[0] == '/' && IsPrivateFolder(dir) &&
            FitsSocketPath(dir + "/" + name + ".sock")) {
            lock_path = dir + "/" + name + ".lock";
            socket_path = dir + "/" + name + ".sock";
            return true;
        }
    }
    std::string dir = "/tmp/tuneloft-" + std::to_string(geteuid()) + "-" + KeyHash(key);
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    // Someone else's folder (or a link planted in /tmp) is never used.
    if (!IsPrivateFolder(dir))
        return false;
    lock_path = dir + "/lock";
    socket_path = dir + "/sock";
    return true;
}

C_single_instance::~C_single_instance() {
    if (listen_fd_ >= 0) {
        close(listen_fd_);
        unlink(socket_path_.c_str());
    }
    // The lock file stays: removing it could let two later starts lock two different files.
    if (lock_fd_ >= 0)
        close(lock_fd_);
}

C_single_instance::E_result C_single_instance::Acquire(const std::string& key) {
    std::string lock_path;
    if (!GetInstancePaths(key, lock_path, socket_path_))
        return INSTANCE_UNCHECKED;
    lock_fd_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd_ < 0)
        return INSTANCE_UNCHECKED;
    if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
        bool held = errno == EWOULDBLOCK;
        close(lock_fd_);
        lock_fd_ = -1;
        if (!held)
            return INSTANCE_UNCHECKED;
        AskToRaise(socket_path_);
        return INSTANCE_OTHER;
    }

    // We hold the lock, so a socket file left here belongs to a crashed run.
    unlink(socket_path_.c_str());
    sockaddr_un addr;
    if (!MakeAddress(socket_path_, addr))
        return INSTANCE_FIRST;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return INSTANCE_FIRST;
    mode_t old_mask = umask(077);
    bool bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    umask(old_mask);
    if (!bound || listen(fd, 8) != 0) {
        close(fd);
        return INSTANCE_FIRST;
    }
    listen_fd_ = fd;
    return INSTANCE_FIRST;
}

bool C_single_instance::TakeRaiseRequest() {
    if (listen_fd_ < 0)
        return false;
    bool raise = false;
    for (;;) {
        int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return raise;
        }
        // Only a process of the same user may ask; what it sent does not matter.
        ucred cred{};
        socklen_t len = sizeof(cred);
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == geteuid())
            raise = true;
        close(fd);
    }
}

} // namespace platform
