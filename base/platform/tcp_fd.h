// TCP stream sockets over POSIX: non-blocking from creation (the connect too), readiness asked with a
// zero time-out, sends that never raise SIGPIPE, and blocking resolution of a host to an IPv4 address.
#pragma once

#include <cstdint>

#include "base/core/memory.h"

namespace platform {

// An IPv4 socket address as the system lays it out: family, port in network order, address, zero padding.
struct C_socket_address {
    uint8_t bytes[16] = {};
};

// A dotted IPv4 address, else a host name looked up (this blocks); false when the host has no IPv4
// address. The port is stored in network order.
bool ResolveHostAddress(const char* host, int port, C_socket_address& address);

// Readiness bits of C_stream_socket::Poll.
enum E_socket_ready : uint32_t {
    SOCKET_READY_READ = 1,
    SOCKET_READY_WRITE = 2,
    // An error or hang-up is pending; the next receive or the connect result reports it.
    SOCKET_READY_HANGUP = 4,
};

// Results of C_stream_socket::Receive besides a count.
constexpr int kSocketClosed = 0;
constexpr int kSocketFailed = -1;
constexpr int kSocketWouldBlock = -2;

// One TCP connection. No call waits: a connect in progress is finished by polling for writability
// and then asking TakeConnectError. Interrupted calls count as "nothing now", never as failures.
class C_stream_socket {
public:
    virtual ~C_stream_socket() = default;

    // Creates the socket; false on failure (LastError tells why).
    virtual bool Open() = 0;
    // 1 connected, 0 in progress, -1 failed.
    virtual int StartConnect(const C_socket_address& address) = 0;
    // After a connect in progress: 0 when it succeeded, else the error number.
    virtual int TakeConnectError() = 0;
    // The E_socket_ready bits that hold now among the wanted ones (hang-up always counts); -1 when
    // the readiness query itself fails.
    virtual int Poll(uint32_t wanted) = 0;
    // The count of bytes taken (0 when the socket takes none now), -1 on failure.
    virtual int Send(const void* data, int length) = 0;
    // A count of bytes, kSocketClosed when the peer has closed, kSocketFailed or kSocketWouldBlock.
    virtual int Receive(void* buffer, int size) = 0;
    // Shuts the sending side down and closes; later calls fail.
    virtual void Close() = 0;

    // The error number of the last failing call, taken at that call (0 when none failed).
    int LastError() const { return error_; }

    static void* operator new(size_t size) { return MemAlloc(size); }
    static void operator delete(void* p) { MemFree(p); }

protected:
    int error_ = 0;
};

// A real TCP socket (IPv4).
C_stream_socket* CreateStreamSocket();

} // namespace platform
