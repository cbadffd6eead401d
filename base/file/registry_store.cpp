// The registry store: value names to files under "Melodeck\registry\", and the value streams.
#include "base/file/registry_store.h"

#include <string>
#include <string_view>

namespace {

// Maps registry names to lower-case file paths and gives streams over those files. Both streams
// get their path from GetRegistryValuePath, which splits the name with ParseRegistryPath and
// checks each component here before joining it. Reading loads the whole value at open; writing
// collects it in memory, and the file is replaced only when the stream is destroyed.
bool IsValidComponent(std::u16string_view c) {
    return !c.empty() && c != u"." && c != u".." && c.find(u'/') == std::u16string_view::npos;
}

void AppendLowered(std::u16string& out, std::u16string_view s) {
    for (char16_t c : s)
        out += ToLower(c);
}

} // namespace

bool ParseRegistryPath(const Cstr_w& name, E_registry_root& root, Cstr_w& key, Cstr_w& value) {
    static const struct {
        const char16_t* prefix;
        E_registry_root root;
    } kRoots[] = {
        {u":HKLM\\", REGISTRY_LOCAL_MACHINE},
        {u":HKCU\\", REGISTRY_CURRENT_USER},
        {u":HKCR\\", REGISTRY_CLASSES_ROOT},
    };
    std::u16string_view text = PathView(name);
    root = REGISTRY_NONE;
    for (const auto& r : kRoots) {
        if (!text.starts_with(r.prefix))
            continue;
        // Each prefix in the table has 6 characters; one of another length would need its own
        // offset here.
        std::u16string_view rest = text.substr(6);
        // The last backslash splits key from value: ":HKCU\Soft\App\Volume" gives key "Soft\App"
        // and value "Volume", while ":HKCU\Volume" has none left and fails.
        size_t slash = rest.rfind(u'\\');
        if (slash == std::u16string_view::npos)
            return false;
        root = r.root;
        key.AssignBuffer(rest.data(), unsigned(slash));
        value.AssignBuffer(rest.data() + slash + 1, unsigned(rest.size() - slash - 1));
        return true;
    }
    return false;
}

bool GetRegistryValuePath(const Cstr_w& name, Cstr_w& path) {
    path.Clear();
    E_registry_root root;
    Cstr_w key, value;
    if (!ParseRegistryPath(name, root, key, value) || !key.Length() || !IsValidComponent(PathView(value)))
        return false;
    // Indexed by E_registry_root, so the order must follow the enum's values.
    static const char16_t* const kRootFolders[] = {u"", u"hklm", u"hkcu", u"hkcr"};
    std::u16string rel = u"Melodeck\\registry\\";
    rel += kRootFolders[root];
    std::u16string_view k = PathView(key);
    while (!k.empty()) {
        size_t slash = k.find(u'\\');
        std::u16string_view part = k.substr(0, slash);
        if (!IsValidComponent(part))
            return false;
        rel += u'\\';
        AppendLowered(rel, part);
        k = slash == std::u16string_view::npos ? std::u16string_view() : k.substr(slash + 1);
        // A key ending in a backslash leaves nothing to loop over, so its empty last component is
        // rejected here; empty ones elsewhere fail IsValidComponent.
        if (slash != std::u16string_view::npos && k.empty())
            return false;
    }
    rel += u'\\';
    AppendLowered(rel, PathView(value));
    MakeFullPath(Cstr_w(rel.c_str()), path);
    return path.Length() != 0;
}

C_file_read_registry::~C_file_read_registry() {
    MemFree(buffer_);
}

bool C_file_read_registry::Open(const Cstr_w& name) {
    Cstr_w path;
    platform::C_host_file file;
    if (!GetRegistryValuePath(name, path) || !file.OpenRead(PathView(path)))
        return false;
    int64_t size = file.Size();
    if (size < 0 || size > MAX_VALUE_SIZE)
        return false;
    size_ = uint32_t(size);
    if (size_ > 0) {
        buffer_ = static_cast<uint8_t*>(MemAlloc(size_));
        if (file.Read(buffer_, size_) != int32_t(size_))
            return false;
    }
    // Sets the cursor and end once size_ is known; an empty value has no buffer and is at its end
    // at once.
    Seek(0);
    return true;
}

void C_file_read_registry::Seek(uint32_t position) {
    // The whole value is the one block; a read past the end has emptied it, so it is set again.
    end_ = buffer_ + size_;
    end_pos_ = size_;
    cursor_ = buffer_ + (position < size_ ? position : size_);
    ended_ = false;
}

C_file_write_registry::~C_file_write_registry() {
    // buffer_ is set only when Open succeeds, so a failed open stores nothing, but an opened
    // stream without writes stores an empty value.
    if (buffer_) {
        platform::WriteFileAtomic(PathView(path_), buffer_, used_);
        MemFree(buffer_);
    }
}

bool C_file_write_registry::Open(const Cstr_w& name, uint32_t) {
    // The key's folders must exist (or be made) for the open to succeed, like creating the key.
    platform::C_path_info info;
    if (!GetRegistryValuePath(name, path_) || !MakeParentDirs(path_))
        return false;
    // MakeParentDirs ignores folders it could not create, so the value's own folder is checked
    // here.
    std::u16string_view p = PathView(path_);
    if (!platform::GetPathInfo(p.substr(0, p.rfind(u'\\')), info) || !info.is_folder)
        return false;
    buffer_ = static_cast<uint8_t*>(MemAlloc(BUFFER_SIZE));
    // A Seek forward can take in bytes that were never written; zeroing makes them store as 0.
    MemSet(buffer_, 0, BUFFER_SIZE);
    return true;
}

uint32_t C_file_write_registry::Write(const void* data, uint32_t size) {
    if (size == 0)
        return C_file::WRITE_OK;
    // Write and Seek keep used_ within BUFFER_SIZE, so the subtraction cannot wrap: with 8000
    // used, 192 bytes fit and 193 are fatal.
    if (size > BUFFER_SIZE - used_)
        FatalError("C_file: regwrite overflow");
    MemCopy(buffer_ + used_, data, size);
    used_ += size;
    return C_file::WRITE_OK;
}

void C_file_write_registry::Seek(uint32_t position) {
    if (position > BUFFER_SIZE)
        FatalError("C_file: regwrite overflow");
    // The position is also the length, so seeking back to 0 drops what was written.
    used_ = position;
}
