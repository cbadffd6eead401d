// A connection manager for tests: scripted connection statuses and destinations, a host table in
// place of resolution, and sockets whose far ends (C_fake_peer) the test scripts chunk by chunk.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/platform/net_connection_manager.h"

// The far end of one fake socket, shared by the socket and the test.
struct C_fake_peer {
    // Open and connect.
    bool open_fails = false;
    int open_error = 0;
    // 1 connects at once, 0 stays in progress until writable, -1 fails with connect_error.
    int connect_result = 1;
    // The immediate failure's error number, or what TakeConnectError gives for a connect in progress.
    int connect_error = 0;
    bool writable = true;
    // When set, the readiness query fails with this error number.
    int poll_error = 0;

    // Sending: the system takes send_capacity more bytes (-1 no limit), then nothing until the test
    // gives it more; a send_error fails every call. Everything taken is appended to sent.
    int send_capacity = -1;
    int send_error = 0;
    std::string sent;

    // What the socket will receive, in order. Each Deliver is one chunk that the socket reads by
    // itself (split only when a read is smaller); a Pause ends one receive pass.
    void Deliver(const std::string& data) { incoming.push_back({EVENT_DATA, data, 0}); }
    void Pause() { incoming.push_back({EVENT_PAUSE, {}, 0}); }
    // The peer closes after what is queued; every later read sees the close.
    void CloseFromPeer() { incoming.push_back({EVENT_CLOSE, {}, 0}); }
    // The next read after what is queued fails with the error number.
    void Fail(int error) { incoming.push_back({EVENT_ERROR, {}, error}); }

    // What the socket did.
    bool connected = false;
    platform::C_socket_address connected_to;
    bool closed = false;
    int receive_calls = 0;

    enum E_event { EVENT_DATA, EVENT_PAUSE, EVENT_CLOSE, EVENT_ERROR };
    struct S_event {
        E_event kind;
        std::string data;
        int error;
    };
    std::deque<S_event> incoming;
};

class C_fake_connection_manager : public platform::C_connection_manager {
public:
    // Connection statuses given by successive queries; the last one repeats. Starts as {0x10}.
    std::vector<uint32_t> statuses{platform::kConnectionConnected};
    bool establish_fails = false;
    bool query_fails = false;
    struct S_destination {
        std::array<uint8_t, platform::kDestinationIdSize> id;
        std::u16string description;
    };
    std::vector<S_destination> destinations;

    // Hosts whose resolution fails; every other host resolves to 127.0.0.1 with the port.
    std::vector<std::string> unknown_hosts;

    // Each created socket takes the next peer; without one, Open fails.
    std::shared_ptr<C_fake_peer> AddPeer();
    // Forgets the peers that no socket has taken yet.
    void DropPeers() { peers_.clear(); }

    // Recorded calls.
    std::vector<std::array<uint8_t, platform::kConnectionRequestSize>> requests;
    std::vector<platform::T_connection_handle> released;
    int queries = 0;
    std::vector<std::string> resolved;
    int sockets_created = 0;

    bool Establish(const uint8_t* request, platform::T_connection_handle& handle) override;
    bool QueryStatus(platform::T_connection_handle handle, uint32_t& status) override;
    void ReleaseConnection(platform::T_connection_handle handle, uint32_t cache) override;
    bool EnumDestination(uint32_t index, uint8_t* id, std::u16string& description) override;
    bool ResolveHost(const char* host, int port, platform::C_socket_address& address) override;
    platform::C_stream_socket* CreateSocket() override;

private:
    std::deque<std::shared_ptr<C_fake_peer>> peers_;
    platform::T_connection_handle last_handle_ = 0;
};
