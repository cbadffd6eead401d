// C_file_zip: a file that reads a member of the data package, and the package opener callback.
#pragma once

#include "base/file/file.h"
#include "base/file/zip_archive.h"

class C_file_zip : public C_file {
public:
    // With a null archive, the name is opened as a file for reading.
    bool Open(const Cstr_w& name, C_zip_archive* archive);
};

// A FileOpenCallback over the package: a new C_file_zip opened on the member, or null.
C_file* OpenPackageFile(const Cstr_w& name, C_zip_archive* archive);
