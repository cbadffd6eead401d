// C_download_file: the output file of a download, deleted when discarded unless the owner took it.
#pragma once

#include "base/core/str.h"
#include "base/file/file.h"

class C_download_file {
public:
    C_download_file() = default;
    ~C_download_file() { Discard(); }
    C_download_file(const C_download_file&) = delete;
    C_download_file& operator=(const C_download_file&) = delete;

    // Discards the previous file, creates the folders on the path and opens the file for writing.
    bool Open(const Cstr_w& file_name);
    // Closes the file; it stays, with its name.
    void Close() { file.Close(); }
    // Closes the file and deletes it while the name is set; the name is cleared.
    void Discard();
    // Hands the finished file to the owner: the name, which is cleared here so the file is kept.
    Cstr_w TakeName();

    C_file file;
    Cstr_w name;
};
