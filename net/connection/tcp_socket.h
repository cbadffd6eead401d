// C_tcp_socket: the polled TCP socket on a C_net_connection, and its factory.
#pragma once

#include <cstdint>

#include "base/platform/tcp_fd.h"
#include "net/connection/net_connection.h"
#include "net/connection/socket.h"

class C_tcp_socket : public C_socket {
public:
    // Reads of one receive pass; what is left waits in the system for the next poll.
    static constexpr int32_t kReceiveChunk = 1024;
    static constexpr int32_t kMaxReceivePass = 64 * 1024;

    C_tcp_socket(C_net_connection* connection, bool use_secure, bool defer_handshake, bool log);
    ~C_tcp_socket() override;

    void Connect(const char* host, int32_t port) override;
    bool BeginReceive() override;
    void Send(const void* data, int32_t length, bool hide) override;
    void EndReceive() override;
    bool ReadLine(C_buffer<char>& out) override;
    bool ReadBytes(C_buffer<char>& out, int32_t max) override;
    E_net_status Poll() override;
    bool IsSsl() const override { return use_secure_; }
    // Secure sockets are not built: the handshake never succeeds.
    bool SslHandshake() override { return false; }
    void Close() override;

private:
    // Resolves (or takes the cached address), creates the socket and starts the connect.
    void OpenSocket();
    void PollConnect();
    void PollSend();
    // Sends what is left of the data; true when all of it is sent.
    bool SendRest();
    // Reads what has arrived, at most kMaxReceivePass bytes; true when the queue holds data.
    bool Receive();
    void FailConnect(int error);

    bool use_secure_;
    bool defer_handshake_;
    C_net_connection* connection_;
    platform::C_stream_socket* socket_ = nullptr;
    Cstr_c host_;
    int32_t port_ = 0;
    uint32_t last_activity_ = 0;
    // Data of the current send that the system has not taken yet.
    C_buffer<char> unsent_;
    int32_t unsent_offset_ = 0;
};

// A socket with a reference count of 1 that holds a reference to the connection. Secure sockets
// are refused: their Connect fails.
C_socket* CreateTcpSocket(C_net_connection* connection, bool use_secure, bool defer_handshake, bool log);
