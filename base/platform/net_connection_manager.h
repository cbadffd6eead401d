// The platform's road to the network: the connection manager (establish, status, release, the list
// of destinations), host resolution and the creation of stream sockets.
#pragma once

#include <cstdint>
#include <string>

#include "base/core/unknown.h"
#include "base/platform/tcp_fd.h"

namespace platform {

// A connection of the connection manager; 0 is none.
using T_connection_handle = uint32_t;

// Connection statuses of C_connection_manager::QueryStatus.
constexpr uint32_t kConnectionConnected = 0x10;
constexpr uint32_t kConnectionDisconnected = 0x20;
// 0x22-0x24: the connection manager has given up.
constexpr uint32_t kConnectionFailedFirst = 0x22;
constexpr uint32_t kConnectionFailedLast = 0x24;

constexpr int kConnectionRequestSize = 64;
constexpr int kDestinationIdSize = 16;

class C_connection_manager : public core::C_unknown {
public:
    // Starts establishing a connection for a 64-byte request; the handle is valid on success.
    virtual bool Establish(const uint8_t* request, T_connection_handle& handle) = 0;
    virtual bool QueryStatus(T_connection_handle handle, uint32_t& status) = 0;
    virtual void ReleaseConnection(T_connection_handle handle, uint32_t cache) = 0;
    // The destination with this index: its 16-byte identifier and its description; false past the end.
    virtual bool EnumDestination(uint32_t index, uint8_t* id, std::u16string& description) = 0;

    // Blocking, as ResolveHostAddress.
    virtual bool ResolveHost(const char* host, int port, C_socket_address& address) = 0;
    // A new socket, not yet open; the caller deletes it.
    virtual C_stream_socket* CreateSocket() = 0;
};

// Linux: one destination described "The Internet" that is always connected, real host resolution
// and real sockets.
C_connection_manager* CreateConnectionManager();

} // namespace platform
