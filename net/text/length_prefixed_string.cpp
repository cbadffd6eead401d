// Reading and writing length-prefixed strings.
#include "net/text/length_prefixed_string.h"

// Reads and writes strings as a 32-bit length followed by the bytes. The reader checks each length
// against the bytes left before it reads or seeks, and fills a local string first, so a failed
// call leaves the caller's string alone.
bool ReadStreamString(C_file& file, Cstr_c& out, bool* flag) {
    if (file.GetBytesLeft() < 4)
        return false;
    uint32_t length;
    if (!file.ReadDword(length))
        return false;
    if (length != 0xFFFFFFFF) {
        uint64_t left = file.GetBytesLeft();
        if (length & 0x80000000) {
            // A damaged file must not send the reader anywhere: the skip is checked like a read.
            uint64_t skip = uint64_t(length & 0x7FFFFFFF) * 2;
            if (skip > left)
                return false;
            file.Seek(file.GetCurrPos() + uint32_t(skip));
            return true;
        }
        if (length > left)
            return false;
        unsigned kept = length > Cstr_c::MAX_LENGTH ? Cstr_c::MAX_LENGTH : length;
        Cstr_c s;
        if (kept) {
            s.AssignBuffer(nullptr, kept);
            if (!file.Read(s.CharAtWritable(0), kept))
                return false;
        }
        // Skips the cut-off rest so that the next read starts behind the string: 70000 bytes keep
        // 65535 and skip 4465.
        if (length > kept)
            file.Seek(file.GetCurrPos() + (length - kept));
        out = static_cast<Cstr_c&&>(s);
    }
    if (flag)
        *flag = false;
    return true;
}

uint32_t WriteStreamString(C_file& file, const Cstr_c& s) {
    uint32_t length = s.Length();
    // A nonzero result is an error, and the characters are then not written.
    if (uint32_t r = file.WriteDword(length))
        return r;
    return file.Write(s.Text(), length);
}
