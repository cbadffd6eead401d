// The TCP socket's operations: connect through the connection manager, send, receive, poll.
#include "net/connection/tcp_socket.h"

#include <system_error>

#include "base/platform/clock.h"

namespace {

// Runs a TCP connection as a state machine advanced by Poll and by the readers. Connect reuses the
// shared connection's handle or asks the manager for one, and OpenSocket then resolves the host
// and starts connecting. Send and BeginReceive first end a running receive and refuse while
// another operation is pending; state_ tells Poll which step to advance. Progress renews
// last_activity_, from which Poll measures the time-out. The shared connection supplies the
// manager, cached address and traffic counters, and a counted reference keeps it alive.
void PutDword(uint8_t* p, uint32_t value) {
    // Lowest byte first: 0x8000 is stored as 00 80 00 00.
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(value >> (8 * i));
}

// The connection manager's request: size, priority "user interactive" and, when the destination
// name matches a destination exactly, its identifier.
void BuildConnectionRequest(platform::C_connection_manager* manager, const Cstr_w& destination,
                            uint8_t (&request)[platform::kConnectionRequestSize]) {
    // Zeroing first makes an empty and an unmatched destination name yield the same request, with
    // offset 4 and the identifier at 24 left at zero.
    MemSet(request, 0, sizeof(request));
    PutDword(request + 0, platform::kConnectionRequestSize);
    PutDword(request + 12, 0x8000);
    if (!destination.Length())
        return;
    uint8_t id[platform::kDestinationIdSize];
    std::u16string description;
    for (uint32_t i = 0; manager->EnumDestination(i, id, description); ++i) {
        if (StrCompareW(description.c_str(), destination.Text()) == 0) {
            MemCopy(request + 24, id, sizeof(id));
            PutDword(request + 4, 1);
            return;
        }
    }
}

bool IsGivenUp(uint32_t status) {
    return status == platform::kConnectionDisconnected ||
           (status >= platform::kConnectionFailedFirst && status <= platform::kConnectionFailedLast);
}

} // namespace

C_tcp_socket::C_tcp_socket(C_net_connection* connection, bool use_secure, bool defer_handshake, bool log)
    : C_socket(log), use_secure_(use_secure), defer_handshake_(defer_handshake), connection_(connection) {
    connection_->AddRef();
}

C_tcp_socket::~C_tcp_socket() {
    Close();
    connection_->Release();
}

void C_tcp_socket::Connect(const char* host, int32_t port) {
    port_ = port;
    host_ = host;
    Log("connecting to host: ");
    Log(host_.Text());
    Log("\n");
    connection_->idle_ms = 0;
    if (use_secure_) {
        status_ = NET_ERROR;
        return;
    }
    platform::C_connection_manager* manager = connection_->GetManager();
    if (platform::T_connection_handle handle = connection_->GetHandle()) {
        uint32_t status = 0;
        bool ok = manager->QueryStatus(handle, status);
        if (ok) {
            Cstr_c line;
            line.Format("Con st: %\n") << unsigned(status);
            Log(line.Text());
        }
        // A handle whose status cannot be read or is not connected is given back, so the code
        // below asks for a new one.
        if (!ok || status != platform::kConnectionConnected)
            connection_->ReleaseHandle();
    }
    if (connection_->GetHandle()) {
        OpenSocket();
        return;
    }
    uint8_t request[platform::kConnectionRequestSize];
    BuildConnectionRequest(manager, connection_->GetDestinationName(), request);
    state_ = SOCKET_WAITING_CONNECTION;
    platform::T_connection_handle handle = 0;
    if (!manager->Establish(request, handle)) {
        status_ = NET_ERROR;
        return;
    }
    // The handle goes to the shared connection, so later sockets can skip this wait; Poll watches
    // its status and calls OpenSocket once it is connected.
    connection_->SetHandle(handle);
    status_ = NET_PENDING;
    last_activity_ = GetTickMs();
}

void C_tcp_socket::OpenSocket() {
    connection_->idle_ms = 0;
    // Drops a previous socket together with its queued and unsent bytes, so nothing of the old
    // connection mixes with the new one.
    Close();
    platform::C_socket_address address;
    if (!connection_->FindCachedAddress(host_, port_, address)) {
        state_ = SOCKET_RESOLVING;
        if (!connection_->GetManager()->ResolveHost(host_.Text(), port_, address)) {
            status_ = NET_ERROR;
            return;
        }
        connection_->SetCachedAddress(host_, port_, address);
    }
    state_ = SOCKET_CONNECTED;
    socket_ = connection_->GetManager()->CreateSocket();
    if (!socket_->Open()) {
        delete socket_;
        socket_ = nullptr;
        status_ = NET_ERROR;
        return;
    }
    // The connect does not wait: Poll finishes it, so an unreachable host never stops the frame loop.
    int r = socket_->StartConnect(address);
    if (r > 0) {
        status_ = NET_DONE;
    } else if (r == 0) {
        status_ = NET_PENDING;
        last_activity_ = GetTickMs();
    } else {
        FailConnect(socket_->LastError());
    }
}

void C_tcp_socket::FailConnect(int error) {
    Cstr_c line;
    line.Format("connect error: %\n") << int(error);
    Log(line.Text());
    // Close leaves state_ and status_ alone, so the error set here remains.
    status_ = NET_ERROR;
    // The address may be what failed (the host moved): the next connect resolves again.
    connection_->ForgetCachedAddress();
    Close();
}

void C_tcp_socket::PollConnect() {
    int ready = socket_ ? socket_->Poll(platform::SOCKET_READY_WRITE) : -1;
    if (ready < 0) {
        FailConnect(socket_ ? socket_->LastError() : 0);
        return;
    }
    // A hangup also ends the wait, since a failed connect may show up that way; TakeConnectError
    // then tells success (0) from failure.
    if (!(ready & (platform::SOCKET_READY_WRITE | platform::SOCKET_READY_HANGUP)))
        return;
    if (int error = socket_->TakeConnectError())
        FailConnect(error);
    else
        status_ = NET_DONE;
}

E_net_status C_tcp_socket::Poll() {
    if (status_ != NET_PENDING)
        return status_;
    switch (state_) {
    case SOCKET_WAITING_CONNECTION: {
        uint32_t status = 0;
        if (!connection_->GetManager()->QueryStatus(connection_->GetHandle(), status) || IsGivenUp(status)) {
            status_ = NET_ERROR;
            connection_->ReleaseHandle();
        } else if (status == platform::kConnectionConnected) {
            OpenSocket();
        }
        break;
    }
    case SOCKET_CONNECTED:
        PollConnect();
        break;
    case SOCKET_SENDING:
        PollSend();
        break;
    case SOCKET_RECEIVING:
        Receive();
        break;
    default:
        break;
    }
    // Checked after the step, so progress made in this very call counts. With a time-out of 60000
    // and the last activity at tick 1000, a pending operation times out at tick 61000.
    if (status_ == NET_PENDING && GetTickMs() - last_activity_ >= uint32_t(connection_->GetTimeout())) {
        status_ = NET_TIMEOUT;
        if (state_ == SOCKET_CONNECTED)
            connection_->ForgetCachedAddress();
    }
    return status_;
}

void C_tcp_socket::Send(const void* data, int32_t length, bool hide) {
    connection_->idle_ms = 0;
    // Turns a pending receive into done and discards its queue; a status still pending after this
    // belongs to an unfinished connect or send.
    EndReceive();
    // An operation that has not finished, or a peer that has closed, refuses the send.
    if (status_ == NET_PENDING || status_ == NET_CLOSED) {
        status_ = NET_ERROR;
        return;
    }
    state_ = SOCKET_SENDING;
    int ready = socket_ ? socket_->Poll(platform::SOCKET_READY_WRITE) : -1;
    if (ready < 0 || !(ready & platform::SOCKET_READY_WRITE)) {
        status_ = NET_ERROR;
        return;
    }
    const char* bytes = static_cast<const char*>(data);
    if (log_) {
        Log("> ");
        if (hide) {
            Log("<login command sent>\n");
        } else {
            C_buffer<char> text(length + 1);
            MemCopy(text.Data(), bytes, size_t(length));
            text[length] = 0;
            Log(text.Data());
        }
    }
    // A copy is kept, since the rest may go out in later polls, when the caller's buffer may be
    // gone.
    unsent_.Assign(bytes, bytes + length);
    unsent_offset_ = 0;
    status_ = NET_PENDING;
    last_activity_ = GetTickMs();
    // The result is not needed: even if everything goes out now, the status stays pending until a
    // later poll finds the socket writable and SendRest has nothing left.
    SendRest();
}

bool C_tcp_socket::SendRest() {
    // A partial send is continued from here on later polls until all the data is gone.
    while (unsent_offset_ < unsent_.Count()) {
        int n = socket_->Send(unsent_.Data() + unsent_offset_, unsent_.Count() - unsent_offset_);
        if (n < 0) {
            status_ = NET_ERROR;
            return false;
        }
        // Nothing was accepted for now, so the offset stays and the status remains pending. If 4
        // of 10 bytes went out, the next attempt starts at offset 4 with 6 left.
        if (n == 0)
            return false;
        unsent_offset_ += n;
        connection_->AddBytesSent(uint32_t(n));
        last_activity_ = GetTickMs();
    }
    unsent_.Resize(0);
    unsent_offset_ = 0;
    return true;
}

void C_tcp_socket::PollSend() {
    int ready = socket_ ? socket_->Poll(platform::SOCKET_READY_WRITE) : -1;
    if (ready < 0) {
        status_ = NET_ERROR;
        return;
    }
    if (!(ready & platform::SOCKET_READY_WRITE)) {
        if (ready & platform::SOCKET_READY_HANGUP)
            status_ = NET_ERROR;
        return;
    }
    if (SendRest())
        status_ = NET_DONE;
}

bool C_tcp_socket::BeginReceive() {
    connection_->idle_ms = 0;
    EndReceive();
    // Polling here can complete a send whose bytes have all gone; a connect or send still in
    // progress makes the call return false.
    if (Poll() != NET_DONE)
        return false;
    state_ = SOCKET_RECEIVING;
    status_ = NET_PENDING;
    new_data_ = false;
    last_activity_ = GetTickMs();
    return true;
}

void C_tcp_socket::EndReceive() {
    // Only a running receive is ended; one that found the peer closed keeps that status, so Send
    // can see it and refuse.
    if (state_ == SOCKET_RECEIVING && status_ == NET_PENDING) {
        FreeQueue();
        status_ = NET_DONE;
    }
}

bool C_tcp_socket::Receive() {
    if (!socket_ || status_ != NET_PENDING)
        return !queue_.IsEmpty();
    char scratch[kReceiveChunk + 1];
    // The cap bounds the work of one pass when the peer sends fast. It is tested before each read,
    // so the total can exceed it by less than one chunk.
    for (int32_t total = 0; total < kMaxReceivePass;) {
        int ready = socket_->Poll(platform::SOCKET_READY_READ);
        int n = platform::kSocketFailed;
        if (ready >= 0) {
            if (!(ready & (platform::SOCKET_READY_READ | platform::SOCKET_READY_HANGUP)))
                break;
            n = socket_->Receive(scratch, kReceiveChunk);
        }
        if (n == platform::kSocketWouldBlock)
            break;
        if (n == platform::kSocketClosed) {
            // Closed is reported only once everything queued has been read.
            peer_closed_ = true;
            // With bytes still queued the status stays pending and the readers go on; a later pass
            // that finds the queue empty reports closed. Setting new_data_ lets ReadLine scan the
            // remainder.
            if (queue_.IsEmpty())
                status_ = NET_CLOSED;
            else
                new_data_ = true;
            return true;
        }
        if (n < 0) {
            status_ = socket_->LastError() == int(std::errc::timed_out) ? NET_TIMEOUT : NET_ERROR;
            break;
        }
        connection_->AddBytesReceived(uint32_t(n));
        connection_->idle_ms = 0;
        QueueChunk(scratch, n);
        if (log_) {
            scratch[n] = 0;
            Log("< ");
            Log(scratch);
        }
        last_activity_ = GetTickMs();
        total += n;
    }
    return !queue_.IsEmpty();
}

bool C_tcp_socket::ReadLine(C_buffer<char>& out) {
    if (state_ != SOCKET_RECEIVING)
        return false;
    // Queued lines are served first without touching the socket; otherwise one receive pass is
    // made and the queue is tried once more.
    if (C_socket::ReadLine(out))
        return true;
    Receive();
    if (status_ == NET_ERROR || status_ == NET_TIMEOUT || status_ == NET_CLOSED)
        return false;
    return C_socket::ReadLine(out);
}

bool C_tcp_socket::ReadBytes(C_buffer<char>& out, int32_t max) {
    if (state_ != SOCKET_RECEIVING)
        return false;
    // Queued bytes are returned at once even if fewer than max, which is a limit and not an amount
    // to wait for.
    if (C_socket::ReadBytes(out, max))
        return true;
    Receive();
    if (status_ == NET_ERROR || status_ == NET_TIMEOUT || status_ == NET_CLOSED)
        return false;
    return C_socket::ReadBytes(out, max);
}

void C_tcp_socket::Close() {
    // Without a socket only the buffers and flags are reset, so closing twice is allowed.
    if (socket_) {
        socket_->Close();
        delete socket_;
        socket_ = nullptr;
    }
    FreeQueue();
    new_data_ = false;
    peer_closed_ = false;
    unsent_.Resize(0);
    unsent_offset_ = 0;
}

C_socket* CreateTcpSocket(C_net_connection* connection, bool use_secure, bool defer_handshake, bool log) {
    return new C_tcp_socket(connection, use_secure, defer_handshake, log);
}
