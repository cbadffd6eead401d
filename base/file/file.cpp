// C_file over its streams, line reading, the path rules and the file helpers.
#include "base/file/file.h"

#include <string>
#include <string_view>

#include "base/file/file_streams.h"
#include "base/file/registry_store.h"
#include "base/platform/host_files.h"
#include "base/platform/host_path.h"

namespace {

// Puts one file interface over disk files and registry values: Open picks a stream class by the
// mode and by a leading colon in the name, and C_file owns that stream until Close. Reads and
// writes are passed on to the stream after a check that ends the program when none is open. Words,
// double words and text lines are put together from single bytes, low byte first. The free helpers
// resolve relative names against the program folder before they touch the disk.
bool IsRegistryName(const Cstr_w& name) {
    return name.Length() && *name.Text() == u':';
}

// Seconds between 1970-01-01 and 1980-01-01.
constexpr int64_t kUnixTo1980 = 315532800;

} // namespace

// These defaults are fatal, so a stream overrides the direction it supports, and using the other
// one ends the program.
bool C_file::C_file_base::Read(void*, uint32_t) {
    FatalError("C_file: cannot read from file");
}

uint32_t C_file::C_file_base::Write(const void*, uint32_t) {
    FatalError("C_file: cannot write to file");
}

uint32_t C_file::C_file_base::Flush() {
    FatalError("C_file: cannot write to file");
}

bool C_file::C_file_base::ReadByte(uint8_t&) {
    FatalError("C_file: cannot read from file");
}

C_file::~C_file() {
    Close();
}

bool C_file::Open(const Cstr_w& name, uint32_t mode) {
    // The previous stream goes first, so a failed Open leaves the object closed and not on the old
    // file.
    Close();
    // The low byte is the direction; higher bits are options that only the write streams receive.
    uint32_t kind = mode & 0xFF;
    if (kind != FILE_READ && kind != FILE_WRITE)
        FatalError("C_file: inv mode");
    bool registry = IsRegistryName(name);
    if (kind == FILE_READ) {
        C_file_read_base* s = registry ? static_cast<C_file_read_base*>(new C_file_read_registry)
                                       : static_cast<C_file_read_base*>(new C_file_read);
        if (!s->Open(name)) {
            delete s;
            return false;
        }
        stream_ = s;
    } else {
        C_file_write_base* s = registry ? static_cast<C_file_write_base*>(new C_file_write_registry)
                                        : static_cast<C_file_write_base*>(new C_file_write);
        if (!s->Open(name, mode)) {
            delete s;
            return false;
        }
        stream_ = s;
    }
    return true;
}

void C_file::Close() {
    delete stream_;
    stream_ = nullptr;
}

// Takes ownership: Close deletes the stream. It must not be the one already attached, which Close
// has just deleted.
void C_file::AttachStream(C_file_base* stream) {
    Close();
    stream_ = stream;
}

static C_file::C_file_base& Stream(C_file::C_file_base* s) {
    if (!s)
        FatalError("C_file: no init");
    return *s;
}

bool C_file::Read(void* buffer, uint32_t size) {
    return Stream(stream_).Read(buffer, size);
}

uint32_t C_file::Write(const void* data, uint32_t size) {
    return Stream(stream_).Write(data, size);
}

uint32_t C_file::WriteDword(uint32_t value) {
    // Low byte first on any host: 0x12345678 is written as 78 56 34 12.
    uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return Write(b, 4);
}

uint32_t C_file::Commit() {
    uint32_t r = Stream(stream_).Commit();
    // The result is fetched first because Close deletes the stream. After Commit the object must
    // be opened again before use.
    Close();
    return r;
}

bool C_file::ReadByte(uint8_t& byte) {
    return Stream(stream_).ReadByte(byte);
}

bool C_file::ReadWord(uint16_t& word) {
    uint8_t lo, hi;
    // The first call checks stream_, so the second can use it directly. On failure word is
    // unchanged, though the low byte may have been consumed.
    if (!Stream(stream_).ReadByte(lo) || !stream_->ReadByte(hi))
        return false;
    word = uint16_t(lo | (hi << 8));
    return true;
}

bool C_file::ReadDword(uint32_t& dword) {
    uint16_t lo, hi;
    if (!ReadWord(lo) || !ReadWord(hi))
        return false;
    dword = lo | (uint32_t(hi) << 16);
    return true;
}

uint32_t C_file::Flush() {
    return Stream(stream_).Flush();
}

uint32_t C_file::GetSize() const {
    return Stream(stream_).GetSize();
}

uint32_t C_file::GetCurrPos() const {
    return Stream(stream_).GetCurrPos();
}

bool C_file::Seek(uint32_t position) {
    Stream(stream_).Seek(position);
    return true;
}

bool C_file::IsEof() const {
    return Stream(stream_).IsEof();
}

// Reads at most size - 1 units, counted in characters, and always ends the text with 0. A line
// that fills the buffer stays partly unread, its line end included, and the next call goes on from
// there. An empty line and the end of the file both give an empty string; IsEof tells them apart.
template <typename T_char> void C_file::ReadLineOf(T_char* buffer, uint32_t size) {
    if (!stream_)
        FatalError("C_file: no init");
    // There is no room even for the final 0.
    if (size == 0)
        return;
    // 64-bit, so that a file of 2 GiB or more still reads.
    int64_t n = int64_t(size) - 1;
    int64_t left = int64_t(GetBytesLeft()) / int64_t(sizeof(T_char));
    if (left < n)
        n = left;
    auto read_unit = [this](T_char& c) {
        if constexpr (sizeof(T_char) == 1) {
            uint8_t b;
            bool ok = stream_->ReadByte(b);
            c = T_char(b);
            return ok;
        } else {
            uint16_t w;
            bool ok = ReadWord(w);
            c = T_char(w);
            return ok;
        }
    };
    uint32_t stored = 0;
    for (int64_t i = 0; i < n; i++) {
        T_char c;
        if (!read_unit(c) || c == 0 || c == 10)
            break;
        if (c == 13) {
            // CR LF is one line end; a lone CR ends the line and the next unit stays unread
            // (CR-only files of old systems would otherwise lose a character per line).
            T_char next;
            // The unit after the CR belongs to the next line, so the position goes back by one
            // unit.
            if (read_unit(next) && next != 10)
                Seek(GetCurrPos() - uint32_t(sizeof(T_char)));
            break;
        }
        buffer[stored++] = c;
    }
    buffer[stored] = 0;
}

void C_file::ReadLine(char* buffer, uint32_t size) {
    ReadLineOf(buffer, size);
}

void C_file::ReadLineW(char16_t* buffer, uint32_t size) {
    ReadLineOf(buffer, size);
}

void MakeFullPath(const Cstr_w& name, Cstr_w& full_path) {
    std::u16string_view n = PathView(name);
    // A leading backslash marks a name that is already complete.
    if (!n.empty() && n[0] == u'\\') {
        full_path = name;
        return;
    }
    std::u16string folder = platform::GetProgramFolder();
    // An empty result is the sign of failure that callers test with Length. The sum is taken
    // before any "..\" shortens the path.
    if (folder.size() + n.size() >= 255) {
        full_path.Clear();
        return;
    }
    while (n.starts_with(u"..\\")) {
        n.remove_prefix(3);
        // Drop the last folder with the '\' before it; at the root nothing more goes.
        if (folder.size() > 1) {
            size_t prev = folder.rfind(u'\\', folder.size() - 2);
            if (prev != std::u16string::npos)
                folder.resize(prev + 1);
        }
    }
    folder += n;
    full_path = folder.c_str();
}

bool DeleteFileOrValue(const Cstr_w& name) {
    Cstr_w path;
    if (IsRegistryName(name)) {
        // A registry value is deleted as the file that stores it.
        if (!GetRegistryValuePath(name, path))
            return false;
    } else {
        MakeFullPath(name, path);
    }
    return path.Length() && platform::UnlinkFile(PathView(path));
}

bool MakeParentDirs(const Cstr_w& name) {
    if (!name.Length())
        return false;
    Cstr_w full;
    MakeFullPath(name, full);
    std::u16string_view p = PathView(full);
    // Creates the folders from the top down and leaves out the last part: \A\B\f.txt makes \A,
    // then \A\B. Starting at 1 skips the leading backslash. The results of MakeFolder are not
    // checked, so true means only that the name was not empty.
    for (size_t i = p.find(u'\\', 1); i != std::u16string_view::npos; i = p.find(u'\\', i + 1))
        platform::MakeFolder(p.substr(0, i));
    return true;
}

bool GetFileDate(const Cstr_w& name, C_date_time& date) {
    if (IsRegistryName(name))
        return false;
    Cstr_w full;
    MakeFullPath(name, full);
    platform::C_host_file f;
    int64_t t;
    if (!full.Length() || !f.OpenRead(PathView(full)) || !f.GetModifiedTime(t))
        return false;
    LocalDateFromUnixSeconds(t, date);
    return true;
}

void LocalDateFromUnixSeconds(int64_t t, C_date_time& date) {
    t -= kUnixTo1980;
    // Times before 1980 become the start of 1980, since the seconds are held unsigned.
    if (t < 0)
        t = 0;
    date.FromSeconds(uint32_t(t));
    // Shifts UTC to local time, by 7200 seconds for zone 2; the second FromSeconds then brings the
    // other fields in line.
    date.seconds = date.ToSeconds() + uint32_t(GetTimeZoneHours() * 3600);
    date.FromSeconds(date.seconds);
}

bool SetFileDate(const Cstr_w& name, const C_date_time& date) {
    if (IsRegistryName(name))
        return false;
    Cstr_w full;
    MakeFullPath(name, full);
    platform::C_host_file f;
    if (!full.Length() || !f.OpenWrite(PathView(full), platform::C_host_file::WRITE_OPEN_EXISTING))
        return false;
    // Undoes the zone shift of LocalDateFromUnixSeconds. Only date.seconds is read, so it must
    // agree with the other fields.
    uint32_t utc = date.seconds - uint32_t(GetTimeZoneHours() * 3600);
    return f.SetModifiedTime(int64_t(utc) + kUnixTo1980);
}

uint32_t WriteFileAtomic(const Cstr_w& name, const void* data, uint32_t size) {
    C_file f;
    if (!f.Open(name, C_file::FILE_WRITE | C_file::FILE_WRITE_ATOMIC))
        return C_file::WRITE_ERROR;
    uint32_t r = f.Write(data, size);
    // After a failed write Commit is skipped and the destructor closes the stream uncommitted.
    return r != C_file::WRITE_OK ? r : f.Commit();
}

bool ReadWholeFile(const Cstr_w& name, C_buffer<char>& out, uint32_t max_size) {
    // Emptied first, so that a failure leaves no old contents behind.
    out.Resize(0);
    C_file f;
    if (!f.Open(name))
        return false;
    uint32_t size = f.GetSize();
    // The second test keeps size + 1 within int.
    if (size > max_size || size >= 0x7FFFFFFFu)
        return false;
    // One byte more than the file for a closing 0, so an empty file gives a buffer of length 1,
    // unlike a failure.
    out.Resize(int(size + 1));
    out[int(size)] = 0;
    if (size && !f.Read(out.Data(), size)) {
        out.Resize(0);
        return false;
    }
    return true;
}
