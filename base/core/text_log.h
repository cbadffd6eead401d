// C_text_log: an append-only 8-bit text file (the network layer's debug log).
#pragma once

#include "base/core/str.h"

namespace platform {
class C_host_file;
}

class C_text_log {
public:
    C_text_log() = default;
    ~C_text_log() { Close(); }
    C_text_log(const C_text_log&) = delete;
    C_text_log& operator=(const C_text_log&) = delete;

    // Creates the folders on the path, with truncate deletes the file first, then opens it for
    // appending (a new file gets mode 0600: the log holds network traffic). False when it cannot
    // be opened; the log then stays open but swallows every write.
    bool Open(const Cstr_w& path, bool truncate);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

    // The text's bytes without its 0. Write errors are not reported.
    void WriteRaw(const char* text);
    // The text, then "\r\n" when newline is set.
    C_text_log& Write(const char* text, bool newline = false);
    // Signed decimal.
    void WriteNumber(int n);
    void WriteWithNumber(const char* text, int n, bool newline = false);
    // The text, the first number, ", ", the second number.
    void WriteWithNumbers(const char* text, int first, int second, bool newline = false);

private:
    platform::C_host_file* file_ = nullptr;
};
