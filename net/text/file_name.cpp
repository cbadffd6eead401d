// Extensions, file kinds and MakeUniqueFileName.
#include "net/text/file_name.h"

#include "base/core/char_case.h"
#include "base/core/random.h"
#include "base/file/file.h"
#include "base/platform/host_files.h"
#include "net/text/string_edit.h"

namespace {

// Reads the extension at the end of a path, maps an extension to a kind through a fixed table, and
// searches for a file name that can be created in a folder. The first two chain: the extension,
// null included, can go straight into the kind lookup. The search builds one candidate at a time,
// tests it on the disk by opening, creating and deleting it, and hands back the first that passes.
struct S_kind_row {
    // Five characters and the terminator that the comparison needs; a longer extension needs a
    // larger array.
    char16_t extension[6];
    E_file_kind kind;
};

const S_kind_row kKinds[] = {
    {u"zip", FILE_KIND_ARCHIVE}, {u"jar", FILE_KIND_ARCHIVE},  {u"txt", FILE_KIND_TEXT},
    {u"htm", FILE_KIND_TEXT},    {u"html", FILE_KIND_TEXT},    {u"doc", FILE_KIND_DOCUMENT},
    {u"jpg", FILE_KIND_PICTURE}, {u"jpe", FILE_KIND_PICTURE},  {u"jpeg", FILE_KIND_PICTURE},
    {u"png", FILE_KIND_PICTURE}, {u"bmp", FILE_KIND_PICTURE},  {u"ico", FILE_KIND_PICTURE},
    {u"pcx", FILE_KIND_PICTURE}, {u"gif", FILE_KIND_PICTURE},  {u"tga", FILE_KIND_PICTURE},
    {u"tif", FILE_KIND_PICTURE}, {u"tiff", FILE_KIND_PICTURE}, {u"avi", FILE_KIND_VIDEO},
    {u"rm", FILE_KIND_VIDEO},    {u"mp3", FILE_KIND_AUDIO},    {u"ogg", FILE_KIND_AUDIO},
    {u"mid", FILE_KIND_AUDIO},   {u"wav", FILE_KIND_AUDIO},    {u"exe", FILE_KIND_PROGRAM},
};

bool IsNameStop(char16_t c) {
    switch (c) {
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
        return true;
    default:
        return false;
    }
}

void Append(Cstr_w& s, const char16_t* text) {
    if (text)
        AppendText(s, text, unsigned(StrLenW(text)));
}

constexpr int kMaxAttempts = 100;
constexpr int kAttemptsBeforeBin = 21;

} // namespace

// Scans back from the end, so "a.tar.gz" gives "gz". The result points into path and is empty, not
// null, for "name.".
const char16_t* GetPathExtension(const char16_t* path) {
    if (!path)
        return nullptr;
    for (const char16_t* p = path + StrLenW(path); p > path;) {
        --p;
        if (*p == '.')
            return p + 1;
        // A dot before this character belongs to a folder name: "a.b\c" has no extension.
        if (IsNameStop(*p))
            return nullptr;
    }
    return nullptr;
}

E_file_kind GetFileKind(const char16_t* extension) {
    if (!extension)
        return FILE_KIND_OTHER;
    for (const S_kind_row& row : kKinds)
        if (CompareNoCaseW(row.extension, extension) == 0)
            return row.kind;
    return FILE_KIND_OTHER;
}

void MakeUniqueFileName(const char16_t* folder, Cstr_w& name, const char16_t* extension) {
    C_random random;
    Cstr_w folder_text(folder ? folder : u"");
    MakeParentDirs(folder_text);
    const Cstr_w stem = name;
    Cstr_w ext(extension ? extension : u"");
    Cstr_w attempt_name = name;
    Cstr_w candidate;
    // Counts only candidates that were free but could not be created, not the ones already taken.
    int uncreatable = 0;
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        candidate.Clear();
        if (attempt_name.Length() == 0) {
            char16_t letters[8];
            for (char16_t& c : letters)
                c = char16_t('a' + random.Get(26));
            AppendText(candidate, letters, 8);
            Append(candidate, u".");
            Append(candidate, ext.Text());
        } else {
            candidate = attempt_name;
            if (ext.Length()) {
                Append(candidate, u".");
                Append(candidate, ext.Text());
            }
        }
        Cstr_w path = folder_text;
        Append(path, candidate.Text());
        Cstr_w full;
        MakeFullPath(path, full);

        C_file file;
        // Anything already at the path counts as existing, so the probe never writes over, or
        // blocks on, a folder or a pipe.
        platform::C_path_info info;
        bool exists =
            file.Open(path, C_file::FILE_READ) || (full.Length() && platform::GetPathInfo(full.Text(), info));
        file.Close();
        if (!exists) {
            if (file.Open(path, C_file::FILE_WRITE)) {
                file.Close();
                DeleteFileOrValue(path);
                name = candidate;
                return;
            }
            // Equality makes the switch happen once. If nothing can be created it comes at attempt
            // 21, and attempt 22 is the first to end in "bin".
            if (++uncreatable == kAttemptsBeforeBin)
                ext = u"bin";
        }
        attempt_name.Clear();
        // Attempts 1 to 10 prepare "[0]" to "[9]" for the next round, so "report" with "txt" goes
        // from "report.txt" to "report[0].txt". Later rounds, or an empty name, leave attempt_name
        // empty, which selects random letters.
        if (attempt < 11 && stem.Length()) {
            attempt_name = stem;
            const char16_t digit[] = {u'[', char16_t(u'0' + attempt - 1), u']', 0};
            Append(attempt_name, digit);
        }
    }
    name = candidate;
}
