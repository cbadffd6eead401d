// File names: the extension of a path, the kind of a file by its extension, and a free name.
#pragma once

#include <cstdint>

#include "base/core/str.h"

enum E_file_kind : uint32_t {
    FILE_KIND_ARCHIVE = 0,
    FILE_KIND_DOCUMENT = 1,
    FILE_KIND_TEXT = 2,
    FILE_KIND_OTHER = 3,
    FILE_KIND_PICTURE = 4,
    FILE_KIND_VIDEO = 5,
    FILE_KIND_AUDIO = 6,
    FILE_KIND_PROGRAM = 7,
};

// The text after the last '.', or null when there is none or one of " * / : < > ? \ | comes after it.
const char16_t* GetPathExtension(const char16_t* path);
// By the extension, ignoring case; null or an unknown extension is FILE_KIND_OTHER.
E_file_kind GetFileKind(const char16_t* extension);

// Makes name one that can be created in the folder (which ends in '\' and is created with its
// parents), with the extension appended: the name itself, then name[0] to name[9], then eight
// random letters; after 21 candidates that could not be created the extension becomes "bin".
// The candidate is created and deleted again to prove it. After 100 candidates the last one is
// returned as it stands, and the caller's open fails.
void MakeUniqueFileName(const char16_t* folder, Cstr_w& name, const char16_t* extension);
