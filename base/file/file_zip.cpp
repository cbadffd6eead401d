// C_file_zip and the package opener callback.
#include "base/file/file_zip.h"

#include "base/file/zip_member_reader.h"

// Opens a package member, or a plain file when there is no archive; the member reader is attached
// only after its own Open succeeds, so a failed member open leaves the file closed.
bool C_file_zip::Open(const Cstr_w& name, C_zip_archive* archive) {
    Close();
    if (!archive)
        return C_file::Open(name, FILE_READ);
    C_zip_member_reader* reader = new C_zip_member_reader(archive);
    if (!reader->Open(name)) {
        delete reader;
        return false;
    }
    AttachStream(reader);
    return true;
}

C_file* OpenPackageFile(const Cstr_w& name, C_zip_archive* archive) {
    C_file_zip* f = new C_file_zip;
    if (!f->Open(name, archive)) {
        delete f;
        return nullptr;
    }
    return f;
}
