// The socket's chunk queue and its line and byte readers.
#include "net/connection/socket.h"

#include "net/connection/net_log.h"

// Holds received bytes as a queue of heap chunks and cuts lines or runs of bytes from its front.
// QueueChunk appends and raises new_data_; ReadLine scans only while that flag is set, and both
// readers remove bytes through TakeFromQueue, which deletes emptied chunks. The queue owns its
// chunks, so FreeQueue deletes them before clearing.
C_socket::~C_socket() {
    FreeQueue();
    Log("~finished\n");
}

void C_socket::Log(const char* text) const {
    if (log_)
        NetLog(text);
}

int32_t C_socket::GetQueuedBytes() const {
    int32_t total = 0;
    for (const C_buffer<char>* chunk : queue_)
        total += chunk->Count();
    return total;
}

void C_socket::QueueChunk(const char* data, int32_t length) {
    C_buffer<char>* chunk = new C_buffer<char>;
    chunk->Assign(data, data + length);
    queue_.PushBack(chunk);
    new_data_ = true;
}

void C_socket::FreeQueue() {
    for (C_buffer<char>* chunk : queue_)
        delete chunk;
    queue_.Clear();
}

void C_socket::TakeFromQueue(char* dst, int32_t n) {
    // Callers keep n within the queued bytes, as the index is not checked. With chunks of 5 and 4
    // bytes and n = 7, the first is used up and the second keeps its last 2.
    int used_up = 0;
    while (n > 0) {
        C_buffer<char>& chunk = *queue_[used_up];
        int32_t take = n < chunk.Count() ? n : chunk.Count();
        if (dst) {
            MemCopy(dst, chunk.Data(), size_t(take));
            dst += take;
        }
        n -= take;
        if (take == chunk.Count()) {
            ++used_up;
        } else {
            // The rest of a chunk used in part moves to its start.
            chunk.Assign(chunk.Data() + take, chunk.End());
        }
    }
    for (int i = 0; i < used_up; ++i)
        delete queue_[i];
    if (used_up)
        queue_.Erase(0, used_up);
}

bool C_socket::ReadLine(C_buffer<char>& out) {
    if (!new_data_)
        return false;
    // The CR may end one chunk and the LF start the next.
    int32_t position = 0;
    bool after_cr = false;
    for (const C_buffer<char>* chunk : queue_) {
        for (char c : *chunk) {
            if (c == '\n' && after_cr) {
                // position counts the bytes before the LF, the CR included.
                out.Resize(position);
                // For AB CR LF position is 3: three bytes are copied, the LF is dropped and the CR
                // becomes the terminator.
                TakeFromQueue(out.Data(), position);
                TakeFromQueue(nullptr, 1);
                out[position - 1] = 0;
                return true;
            }
            after_cr = c == '\r';
            ++position;
        }
    }
    // No line was found, so scanning again is pointless until new bytes arrive.
    new_data_ = false;
    if (position > kMaxQueuedLine)
        status_ = NET_ERROR;
    return false;
}

bool C_socket::ReadBytes(C_buffer<char>& out, int32_t max) {
    if (max < 0)
        return false;
    int32_t n = GetQueuedBytes();
    if (max && max < n)
        n = max;
    if (!n)
        return false;
    out.Resize(n);
    TakeFromQueue(out.Data(), n);
    new_data_ = true;
    return true;
}
