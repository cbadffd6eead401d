// Allocation, the fatal stop, message boxes, and the plain memory and C-text primitives.
#pragma once

#include <cstddef>
#include <cstdint>

// Returns null for 0 bytes; otherwise never null: an exhausted heap ends the program with
// "Failed to alloc memory" and the size.
void* MemAlloc(size_t size);
// Releases memory from MemAlloc (null is allowed).
void MemFree(void* p);

// Tests only: requests larger than the limit fail as if the heap had refused them.
// 0 removes the limit.
void SetMemAllocLimitForTest(size_t limit);

void MemSet(void* dst, int byte, size_t count);
void MemCopy(void* dst, const void* src, size_t count);
int MemCompare(const void* a, const void* b, size_t count);

int StrLen(const char* s);
int StrLenW(const char16_t* s);
int StrCopy(char* dst, const char* src);
int StrCopyW(char16_t* dst, const char16_t* src);
int StrCompare(const char* a, const char* b);
int StrCompareW(const char16_t* a, const char16_t* b);

enum E_message_icon : uint32_t {
    MESSAGE_ICON_ERROR = 0x10,
    MESSAGE_ICON_INFORMATION = 0x40,
};

// Shows a box; the text is the message alone when number is 0, else "message (number)" with
// the number as an unsigned decimal. Returns when the box is closed.
void SystemMessageBox(const char16_t* caption, const char* message, int32_t number, uint32_t icon_flags);
// Writes "Fatal error: " and the text to stderr, shows the box and ends the process with code 1.
[[noreturn]] void FatalError(const char* message, int32_t number = 0);
void SystemInfoBox(const char* message, int32_t number = 0);

// The shell installs the one routine that can show a box on screen; it is called only on the
// thread that installed it. Without a hook, boxes go to stderr only.
using T_message_box_hook = void (*)(const char16_t* caption, const char16_t* text, uint32_t icon_flags);
void SetMessageBoxHook(T_message_box_hook hook);
