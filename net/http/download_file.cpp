// The download's output file.
#include "net/http/download_file.h"

// Ties an output file to its name: while a name is set, Discard deletes the file. A failed open
// therefore sets none, and TakeName clears it to keep the file.
bool C_download_file::Open(const Cstr_w& file_name) {
    Discard();
    MakeParentDirs(file_name);
    if (!file.Open(file_name, C_file::FILE_WRITE))
        return false;
    name = file_name;
    return true;
}

void C_download_file::Discard() {
    file.Close();
    if (name.Length())
        DeleteFileOrValue(name);
    name.Clear();
}

Cstr_w C_download_file::TakeName() {
    Cstr_w taken = name;
    name.Clear();
    return taken;
}
