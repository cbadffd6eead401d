// The text log over an appending host file.
#include "base/core/text_log.h"

#include <charconv>
#include <string_view>

#include "base/file/file.h"
#include "base/platform/host_files.h"

// Keeps one host file object from Open to Close and sends all text through WriteRaw, which drops
// it when no file is open or the text is null. Open closes the earlier file first, so one log
// object can be reopened.
bool C_text_log::Open(const Cstr_w& path, bool truncate) {
    Close();
    file_ = new platform::C_host_file;
    MakeParentDirs(path);
    Cstr_w full;
    MakeFullPath(path, full);
    std::u16string_view p(full.Text(), full.Length());
    if (p.empty())
        return false;
    if (truncate)
        platform::UnlinkFile(p);
    return file_->OpenAppend(p);
}

void C_text_log::Close() {
    delete file_;
    file_ = nullptr;
}

void C_text_log::WriteRaw(const char* text) {
    if (file_ && file_->IsOpen() && text)
        file_->Write(text, uint32_t(StrLen(text)));
}

C_text_log& C_text_log::Write(const char* text, bool newline) {
    WriteRaw(text);
    if (newline)
        WriteRaw("\r\n");
    return *this;
}

void C_text_log::WriteNumber(int n) {
    char buf[16];
    // The longest value, -2147483648, takes 11 characters, so it fits in the 15 offered, and the
    // last byte stays free for the 0 that to_chars does not write.
    auto r = std::to_chars(buf, buf + sizeof(buf) - 1, n);
    *r.ptr = 0;
    WriteRaw(buf);
}

void C_text_log::WriteWithNumber(const char* text, int n, bool newline) {
    WriteRaw(text);
    WriteNumber(n);
    Write("", newline);
}

void C_text_log::WriteWithNumbers(const char* text, int first, int second, bool newline) {
    WriteRaw(text);
    WriteNumber(first);
    WriteRaw(", ");
    WriteNumber(second);
    Write("", newline);
}
