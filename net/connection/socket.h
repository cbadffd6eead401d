// C_socket: the polled socket with its queue of received chunks and the line and byte readers over it.
#pragma once

#include <cstdint>

#include "base/core/buffer.h"
#include "base/core/str.h"
#include "base/core/unknown.h"
#include "base/core/vector.h"

// The result of every socket operation. 3 is never produced.
enum E_net_status : uint32_t {
    NET_PENDING = 0,
    NET_DONE = 1,
    NET_ERROR = 2,
    NET_TIMEOUT = 4,
    NET_CLOSED = 5,
};

// What the socket is doing.
enum E_socket_state : uint32_t {
    SOCKET_NEW = 0,
    SOCKET_WAITING_CONNECTION = 1,
    SOCKET_RESOLVING = 2,
    SOCKET_CONNECTED = 3, // connecting (pending) or connected (done)
    SOCKET_SECURE_HANDSHAKE = 5,
    SOCKET_SENDING = 6,
    SOCKET_RECEIVING = 7,
};

class C_socket : public core::C_unknown {
public:
    // A line request that finds more than this queued without a CR LF sets the status to error,
    // so a peer cannot grow the queue without bound.
    static constexpr int kMaxQueuedLine = 16 * 1024;

    explicit C_socket(bool log) : log_(log) {}
    // Frees the queue; logs "~finished\n" when logging.
    ~C_socket() override;

    // Starts connecting to a host name or dotted IPv4 address; poll until done or a failure.
    virtual void Connect(const char* host, int32_t port) = 0;
    // Switches to receiving; true only when the previous operation is done.
    virtual bool BeginReceive() = 0;
    // Starts sending; poll until done. hide writes a placeholder to the log in place of the data.
    virtual void Send(const void* data, int32_t length, bool hide) = 0;
    // Stops receiving: empties the queue and sets the status to done.
    virtual void EndReceive() = 0;
    // One line ended by CR LF, without them, terminated in out (size = length + 1). A bare LF stays
    // in the line. False when no whole line is queued.
    virtual bool ReadLine(C_buffer<char>& out);
    // Up to max queued bytes (max 0: all of them); false when none is queued or max < 0.
    virtual bool ReadBytes(C_buffer<char>& out, int32_t max);
    // Advances the current operation.
    virtual E_net_status Poll() { return status_; }
    virtual bool IsSsl() const = 0;
    virtual bool SslHandshake() = 0;
    // Shuts the connection down and empties the queue.
    virtual void Close() {}

    // Sends the text's characters without a terminator.
    void SendString(const Cstr_c& text, bool hide) { Send(text.Text(), int32_t(text.Length()), hide); }

    E_socket_state GetState() const { return state_; }
    E_net_status GetStatus() const { return status_; }
    // The peer has closed: what is queued is all that will come. A reader that cannot complete
    // a line from it would otherwise wait for the time-out.
    bool HasPeerClosed() const { return peer_closed_; }
    int32_t GetQueuedBytes() const;

protected:
    // Appends a chunk holding a copy of the bytes and sets the new-data flag.
    void QueueChunk(const char* data, int32_t length);
    void FreeQueue();
    // Writes a log piece when logging is on.
    void Log(const char* text) const;

    E_socket_state state_ = SOCKET_NEW;
    E_net_status status_ = NET_DONE;
    bool log_;
    C_vector<C_buffer<char>*> queue_;
    bool new_data_ = false;
    bool peer_closed_ = false;

private:
    // Moves n queued bytes to dst (or drops them when dst is null), freeing the chunks used up.
    void TakeFromQueue(char* dst, int32_t n);
};
