// The file-system side of the file browser's operations: tree deletes, folder counts, copies with
// progress and the check of typed names. Each returns its result; the screen shows the boxes.
#pragma once

#include <cstdint>
#include <functional>

#include "base/core/str.h"

class C_file;

// The most characters a typed name (the browser's name field) holds.
constexpr unsigned kMaxTypedNameLength = 255;

// A name the user typed for a rename, a new folder or a save-as file names one entry of the folder
// it is typed in: not empty or blank, not "." or "..", no '\' or '/', no character below 32, and at
// most kMaxTypedNameLength characters.
bool IsValidTypedName(const Cstr_w& name);

// Deletes a file, a link or a folder with everything below it (a full device path; a final '\' is
// allowed). Refuses an empty or relative path, the root and any "." or ".." component; never
// follows a link, so a link loses only itself. Stops at the first failure, keeping what was
// deleted before.
bool DeleteFolderTree(const Cstr_w& path);

// Adds the folders, files and bytes below the folder to the counters, hidden entries included.
// Links count as files (with the size they show) and are never entered. False when a folder cannot
// be listed or the tree is deeper than the walks go.
bool CountFolderContents(const Cstr_w& path, uint32_t& folders, uint32_t& files, uint64_t& bytes);

// Results of CopyFileWithProgress; the failures are the text ids of their error boxes.
enum E_copy_result : uint32_t {
    COPY_OK = 0,
    COPY_CANNOT_CREATE = 66, // the target cannot be created
    COPY_WRITE_ERROR = 68,   // a read or a write failed
    COPY_DISK_FULL = 69,
};

// Bytes a copy moves in one step.
constexpr uint32_t kCopyStepBytes = 16384;

// Called with the bar's position and its number of steps: once at 0 before the copy, then once
// before each step (the position stops at the step count).
using T_copy_progress = std::function<void(uint32_t position, uint32_t steps)>;

// Copies the rest of the open source to the target in kCopyStepBytes pieces, with
// size / kCopyStepBytes steps (at least 1). The target is written beside itself and replaces the
// old file only when every read and write succeeded; on any failure the old target is kept and no
// partial file remains.
E_copy_result CopyFileWithProgress(C_file& source, const Cstr_w& target, const T_copy_progress& progress);
