// The scripted connection manager and its fake sockets.
#include "base/platform/net_connection_manager_fake.h"

#include <algorithm>
#include <cstring>

namespace {

// Replaces the network with a script: each socket plays back one C_fake_peer and records in it
// what the program did. The peer is shared, so whoever got it from AddPeer can change the script
// during a run and read the results after the socket is gone. CreateSocket hands out peers in the
// order they were added. A socket without a peer fails in Open, and since only Open and Close
// check for that, the other calls need a successful Open first. The manager likewise logs its
// calls and answers from its lists.
class C_fake_stream_socket : public platform::C_stream_socket {
public:
    explicit C_fake_stream_socket(std::shared_ptr<C_fake_peer> peer) : peer_(std::move(peer)) {}

    bool Open() override {
        if (!peer_ || peer_->open_fails) {
            error_ = peer_ ? peer_->open_error : 0;
            return false;
        }
        return true;
    }

    int StartConnect(const platform::C_socket_address& address) override {
        peer_->connected_to = address;
        if (peer_->connect_result < 0) {
            error_ = peer_->connect_error;
            return -1;
        }
        // A result of 0 means the connect is still pending; TakeConnectError then settles it.
        peer_->connected = peer_->connect_result > 0;
        return peer_->connect_result;
    }

    // Uses the same connect_error as StartConnect, so a connect_result of 0 with an error set
    // gives a connect that starts well and fails later.
    int TakeConnectError() override {
        if (peer_->connect_error)
            error_ = peer_->connect_error;
        else
            peer_->connected = true;
        return peer_->connect_error;
    }

    int Poll(uint32_t wanted) override {
        if (peer_->poll_error) {
            error_ = peer_->poll_error;
            return -1;
        }
        int ready = 0;
        if ((wanted & platform::SOCKET_READY_WRITE) && peer_->writable)
            ready |= platform::SOCKET_READY_WRITE;
        auto& in = peer_->incoming;
        if ((wanted & platform::SOCKET_READY_READ) && !in.empty()) {
            // A pause is used up by reporting "not readable" once; the next Poll sees the event
            // behind it. Other events stay queued for Receive, and a close shows as readable.
            if (in.front().kind == C_fake_peer::EVENT_PAUSE)
                in.pop_front();
            else if (in.front().kind == C_fake_peer::EVENT_ERROR)
                ready |= platform::SOCKET_READY_READ | platform::SOCKET_READY_HANGUP;
            else
                ready |= platform::SOCKET_READY_READ;
        }
        return ready;
    }

    int Send(const void* data, int length) override {
        if (peer_->send_error) {
            error_ = peer_->send_error;
            return -1;
        }
        // A negative capacity takes everything. Otherwise it is a budget for all sends together:
        // with 5, two sends of 3 bytes return 3 and 2, and later ones 0.
        int n = peer_->send_capacity < 0 ? length : std::min(length, peer_->send_capacity);
        if (peer_->send_capacity > 0)
            peer_->send_capacity -= n;
        peer_->sent.append(static_cast<const char*>(data), size_t(n));
        return n;
    }

    int Receive(void* buffer, int size) override {
        ++peer_->receive_calls;
        auto& in = peer_->incoming;
        // An empty script means a silent peer, not a closed one.
        if (in.empty())
            return platform::kSocketWouldBlock;
        C_fake_peer::S_event& e = in.front();
        switch (e.kind) {
        case C_fake_peer::EVENT_PAUSE:
            in.pop_front();
            return platform::kSocketWouldBlock;
        case C_fake_peer::EVENT_CLOSE:
            // The close event stays in the queue, so further reads report it again.
            return platform::kSocketClosed;
        case C_fake_peer::EVENT_ERROR:
            // The code is copied before the pop, which destroys the event that e refers to.
            error_ = e.error;
            in.pop_front();
            return platform::kSocketFailed;
        case C_fake_peer::EVENT_DATA:
            break;
        }
        int n = std::min(size, int(e.data.size()));
        std::memcpy(buffer, e.data.data(), size_t(n));
        // The unread rest stays at the front: 10 bytes read with size 4 arrive as 4, 4 and 2.
        e.data.erase(0, size_t(n));
        if (e.data.empty())
            in.pop_front();
        return n;
    }

    void Close() override {
        if (peer_)
            peer_->closed = true;
    }

private:
    std::shared_ptr<C_fake_peer> peer_;
};

} // namespace

std::shared_ptr<C_fake_peer> C_fake_connection_manager::AddPeer() {
    peers_.push_back(std::make_shared<C_fake_peer>());
    return peers_.back();
}

bool C_fake_connection_manager::Establish(const uint8_t* request, platform::T_connection_handle& handle) {
    std::array<uint8_t, platform::kConnectionRequestSize> copy;
    std::memcpy(copy.data(), request, copy.size());
    // Logged before the failure check, so refused requests are recorded too. The request must be
    // readable for its full fixed size.
    requests.push_back(copy);
    if (establish_fails)
        return false;
    handle = ++last_handle_;
    return true;
}

bool C_fake_connection_manager::QueryStatus(platform::T_connection_handle, uint32_t& status) {
    // Steps through the statuses and then repeats the last: with three, the fourth query gives the
    // third again. The list must hold at least one entry.
    size_t i = std::min(size_t(queries), statuses.size() - 1);
    // Failed queries count as well and move the script forward.
    ++queries;
    if (query_fails)
        return false;
    status = statuses[i];
    return true;
}

void C_fake_connection_manager::ReleaseConnection(platform::T_connection_handle handle, uint32_t) {
    released.push_back(handle);
}

bool C_fake_connection_manager::EnumDestination(uint32_t index, uint8_t* id, std::u16string& description) {
    if (index >= destinations.size())
        return false;
    std::memcpy(id, destinations[index].id.data(), platform::kDestinationIdSize);
    description = destinations[index].description;
    return true;
}

bool C_fake_connection_manager::ResolveHost(const char* host, int port, platform::C_socket_address& address) {
    resolved.push_back(host);
    // Listed names fail; any other resolves to the loopback address with the given port, without
    // looking up the name itself.
    if (std::find(unknown_hosts.begin(), unknown_hosts.end(), host) != unknown_hosts.end())
        return false;
    return platform::ResolveHostAddress("127.0.0.1", port, address);
}

platform::C_stream_socket* C_fake_connection_manager::CreateSocket() {
    ++sockets_created;
    std::shared_ptr<C_fake_peer> peer;
    // With no peer left the socket is still created and counted, and its Open fails with error 0.
    if (!peers_.empty()) {
        peer = peers_.front();
        peers_.pop_front();
    }
    return new C_fake_stream_socket(peer);
}
