// The POSIX TCP socket and host resolution behind C_stream_socket.
#include "base/platform/tcp_fd.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

// Turns a host and port into a 16-byte IPv4 address record and runs one non-blocking TCP
// connection over a descriptor. The record is passed as raw bytes, copied in by the resolver and
// out again by StartConnect. A connection goes through Open, StartConnect and, when that returns
// 0, Poll for writability and TakeConnectError, before Send and Receive. Failing calls leave their
// error number in error_.
static_assert(sizeof(sockaddr_in) == sizeof(C_socket_address), "an IPv4 address record is 16 bytes");

bool ResolveHostAddress(const char* host, int port, C_socket_address& address) {
    if (!host || !*host)
        return false;
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(uint16_t(port));
    // inet_pton, unlike inet_addr, refuses text after the address.
    if (inet_pton(AF_INET, host, &in.sin_addr) != 1) {
        // The hints admit only IPv4 results, which makes the sockaddr_in cast below valid. The
        // first result is used, and the port stays the one set above, as no service is passed.
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found)
            return false;
        in.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    // Reached only on success, so a failed lookup leaves the caller's address unchanged.
    std::memcpy(address.bytes, &in, sizeof(in));
    return true;
}

namespace {

bool IsTransient(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

class C_posix_stream_socket : public C_stream_socket {
public:
    ~C_posix_stream_socket() override { Close(); }

    bool Open() override {
        // Reopening drops the previous descriptor first, which would otherwise leak.
        Close();
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
        if (fd_ < 0) {
            error_ = errno;
            return false;
        }
        return true;
    }

    int StartConnect(const C_socket_address& address) override {
        sockaddr_in in;
        std::memcpy(&in, address.bytes, sizeof(in));
        if (connect(fd_, reinterpret_cast<const sockaddr*>(&in), sizeof(in)) == 0)
            return 1;
        int e = errno;
        // An interrupted non-blocking connect goes on in the background like one in progress.
        if (e == EINPROGRESS || e == EINTR)
            return 0;
        error_ = e;
        return -1;
    }

    int TakeConnectError() override {
        int value = 0;
        socklen_t size = sizeof(value);
        // Reading SO_ERROR also clears it in the system, so a second call may return 0; error_
        // keeps the value.
        if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &value, &size) != 0)
            value = errno;
        if (value)
            error_ = value;
        return value;
    }

    int Poll(uint32_t wanted) override {
        pollfd p{};
        p.fd = fd_;
        p.events = short(((wanted & SOCKET_READY_READ) ? POLLIN : 0) |
                         ((wanted & SOCKET_READY_WRITE) ? POLLOUT : 0));
        int n = poll(&p, 1, 0);
        if (n < 0) {
            if (errno == EINTR)
                return 0;
            error_ = errno;
            return -1;
        }
        if (n == 0)
            return 0;
        int ready = 0;
        if (p.revents & POLLIN)
            ready |= SOCKET_READY_READ;
        if (p.revents & POLLOUT)
            ready |= SOCKET_READY_WRITE;
        // The system reports these even when not asked for, so a hang-up shows with wanted at 0
        // too.
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL))
            ready |= SOCKET_READY_HANGUP;
        return ready;
    }

    int Send(const void* data, int length) override {
        // May take fewer than length bytes; the caller sends the rest later. With MSG_NOSIGNAL a
        // closed peer gives EPIPE here instead of a signal that would end the process.
        ssize_t n = send(fd_, data, size_t(length), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0)
            return int(n);
        if (IsTransient(errno))
            return 0;
        error_ = errno;
        return -1;
    }

    int Receive(void* buffer, int size) override {
        ssize_t n = recv(fd_, buffer, size_t(size), MSG_DONTWAIT);
        // A count of 0 equals kSocketClosed, hence the separate kSocketWouldBlock for "nothing
        // now".
        if (n >= 0)
            return int(n);
        if (IsTransient(errno))
            return kSocketWouldBlock;
        error_ = errno;
        return kSocketFailed;
    }

    void Close() override {
        if (fd_ < 0)
            return;
        shutdown(fd_, SHUT_WR);
        close(fd_);
        // Makes a repeated Close, as from the destructor, do nothing rather than close a reused
        // descriptor number.
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

} // namespace

C_stream_socket* CreateStreamSocket() {
    return new C_posix_stream_socket;
}

} // namespace platform
