// Tree deletes, folder counts, copies with progress and typed-name checks for the file browser.
#include "app/file_operations.h"

#include <string>
#include <string_view>
#include <vector>

#include "base/file/file.h"
#include "base/platform/host_files.h"

namespace {

// The counters grow during the walk, so a false return leaves a partial sum in them.
bool Count(const std::u16string& path, int depth, uint32_t& folders, uint32_t& files, uint64_t& bytes) {
    if (depth > platform::kMaxTreeDepth)
        return false;
    std::vector<platform::C_folder_entry> entries;
    if (!platform::ListFolder(path, entries))
        return false;
    for (size_t i = entries.size(); i-- > 0;) {
        const platform::C_folder_entry& e = entries[i];
        // The link test comes first: a link to a folder lands here and is never descended into,
        // which also keeps link cycles out of the walk. A link without is_file adds no bytes.
        if (e.is_link || e.is_file) {
            files++;
            bytes += e.is_file ? e.size : 0;
        } else if (e.is_folder) {
            folders++;
            if (!Count(path + u'\\' + e.name, depth + 1, folders, files, bytes))
                return false;
        }
        // FIFOs, sockets and devices are not shown and not counted.
    }
    return true;
}

} // namespace

bool IsValidTypedName(const Cstr_w& name) {
    std::u16string_view n(name.Text(), name.Length());
    if (n.empty() || n.size() > kMaxTypedNameLength || n == u"." || n == u"..")
        return false;
    bool blank = true;
    for (char16_t c : n) {
        if (c < 32 || c == u'\\' || c == u'/')
            return false;
        // Stays true only while each character so far is a space: "   " is refused, " a" passes.
        blank = blank && c == u' ';
    }
    return !blank;
}

bool DeleteFolderTree(const Cstr_w& path) {
    return platform::RemoveUserTree(std::u16string_view(path.Text(), path.Length()));
}

bool CountFolderContents(const Cstr_w& path, uint32_t& folders, uint32_t& files, uint64_t& bytes) {
    Cstr_w full;
    MakeFullPath(path, full);
    std::u16string p(full.Text(), full.Length());
    // Count joins names with its own '\', so final ones are cut off here; a lone "\" stays as it
    // is.
    while (p.size() > 1 && p.back() == u'\\')
        p.pop_back();
    return !p.empty() && Count(p, 0, folders, files, bytes);
}

E_copy_result CopyFileWithProgress(C_file& source, const Cstr_w& target, const T_copy_progress& progress) {
    C_file out;
    if (!out.Open(target, C_file::FILE_WRITE | C_file::FILE_WRITE_ATOMIC))
        return COPY_CANNOT_CREATE;
    const uint32_t size = source.GetBytesLeft();
    // Whole pieces only: 40000 bytes give 2 steps although the loop runs three times, and anything
    // below 16384 bytes gives 1.
    const uint32_t steps = size / kCopyStepBytes ? size / kCopyStepBytes : 1;
    uint32_t position = 0;
    if (progress)
        progress(position, steps);
    std::vector<uint8_t> buffer(kCopyStepBytes);
    uint32_t result = C_file::WRITE_OK;
    // An empty source skips the loop and still commits an empty target.
    for (uint32_t copied = 0; copied < size && result == C_file::WRITE_OK;) {
        // Holds the bar at its end during a last partial piece: with 40000 bytes the third pass,
        // of 7232 bytes, stays at 2.
        if (position < steps)
            position++;
        if (progress)
            progress(position, steps);
        uint32_t n = size - copied < kCopyStepBytes ? size - copied : kCopyStepBytes;
        // A short or failed read would leave stale bytes in the copy.
        if (!source.Read(buffer.data(), n))
            result = C_file::WRITE_ERROR;
        else
            result = out.Write(buffer.data(), n);
        copied += n;
    }
    // Without Commit (a failure) closing drops the new file and keeps the old target.
    if (result == C_file::WRITE_OK)
        result = out.Commit();
    out.Close();
    if (result == C_file::WRITE_OK)
        return COPY_OK;
    // Read failures arrive here as WRITE_ERROR, so they share the write error's box; just a full
    // disk is told apart.
    return result == C_file::WRITE_DISK_FULL ? COPY_DISK_FULL : COPY_WRITE_ERROR;
}
