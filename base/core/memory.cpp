// Allocation, the fatal stop and the C-text primitives.
#include "base/core/memory.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

namespace {

// Gives the rest of the program its heap, its raw memory and text helpers, and its way to report a
// message or stop. A failed allocation goes from MemAlloc to FatalError, which composes the text
// in a stack buffer, writes it to stderr, offers it to the box hook and exits. Composing without
// the heap matters because the heap may be what just failed. The atomics hold the test limit, the
// installed hook and the mark that a fatal stop is under way.
std::atomic<size_t> g_alloc_limit{0};
std::atomic<T_message_box_hook> g_box_hook{nullptr};
std::thread::id g_box_thread;
std::atomic<bool> g_in_fatal{false};

// Writes the decimal digits of v into out (at least 11 bytes); returns the count.
int FormatUnsigned(uint32_t v, char* out) {
    char tmp[12];
    int n = 0;
    // Testing after the first digit makes 0 come out as "0" instead of nothing. Digits arrive
    // lowest first, so 305 is held as "503" until the loop below reverses it.
    do {
        tmp[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    for (int i = 0; i < n; ++i)
        out[i] = tmp[n - 1 - i];
    return n;
}

// Builds "message" or "message (number)" into buf without allocating; returns the length.
size_t ComposeBoxText(const char* message, int32_t number, char* buf, size_t cap) {
    size_t len = 0;
    for (const char* p = message; p && *p && len + 1 < cap; ++p)
        buf[len++] = *p;
    // The space, two brackets, up to ten digits and the final 0 take 14 bytes. When room is short
    // the number is left out whole, never cut. A negative number prints as its unsigned value, so
    // -1 gives 4294967295.
    if (number != 0 && len + 15 < cap) {
        buf[len++] = ' ';
        buf[len++] = '(';
        len += FormatUnsigned(uint32_t(number), buf + len);
        buf[len++] = ')';
    }
    buf[len] = 0;
    return len;
}

} // namespace

void* MemAlloc(size_t size) {
    if (size == 0)
        return nullptr;
    size_t limit = g_alloc_limit.load(std::memory_order_relaxed);
    // The nothrow form returns null instead of throwing, so a real refusal and one forced by the
    // test limit both reach the check below.
    void* p = (limit && size > limit) ? nullptr : ::operator new(size, std::nothrow);
    if (!p)
        FatalError("Failed to alloc memory", int32_t(size));
    return p;
}

void MemFree(void* p) {
    ::operator delete(p);
}

void SetMemAllocLimitForTest(size_t limit) {
    g_alloc_limit = limit;
}

void MemSet(void* dst, int byte, size_t count) {
    // The C library wants valid pointers even for 0 bytes, so an empty request, which may carry
    // null, never reaches it.
    if (count)
        std::memset(dst, byte, count);
}
void MemCopy(void* dst, const void* src, size_t count) {
    if (count)
        std::memcpy(dst, src, count);
}
int MemCompare(const void* a, const void* b, size_t count) {
    return count ? std::memcmp(a, b, count) : 0;
}

int StrLen(const char* s) {
    int n = 0;
    while (s[n])
        ++n;
    return n;
}
int StrLenW(const char16_t* s) {
    int n = 0;
    while (s[n])
        ++n;
    return n;
}

template <typename T> static int CopyText(T* dst, const T* src) {
    int n = 0;
    // Assigning before testing copies the terminator too; the returned count leaves it out.
    while ((dst[n] = src[n]) != 0)
        ++n;
    return n;
}
int StrCopy(char* dst, const char* src) {
    return CopyText(dst, src);
}
int StrCopyW(char16_t* dst, const char16_t* src) {
    return CopyText(dst, src);
}

template <typename U, typename T> static int CompareText(const T* a, const T* b) {
    for (;; ++a, ++b) {
        // Going through U makes the order independent of whether char is signed: byte 0xE9 sorts
        // after 'z' everywhere.
        U ca = U(*a), cb = U(*b);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (!ca)
            return 0;
    }
}
int StrCompare(const char* a, const char* b) {
    return CompareText<unsigned char>(a, b);
}
int StrCompareW(const char16_t* a, const char16_t* b) {
    return CompareText<char16_t>(a, b);
}

void SetMessageBoxHook(T_message_box_hook hook) {
    // The thread id is stored before the hook, and SystemMessageBox loads the hook before reading
    // the id. A thread that sees the new hook therefore sees the id that belongs to it.
    g_box_thread = std::this_thread::get_id();
    g_box_hook = hook;
}

void SystemMessageBox(const char16_t* caption, const char* message, int32_t number, uint32_t icon_flags) {
    char text[512];
    size_t len = ComposeBoxText(message, number, text, sizeof(text));
    T_message_box_hook hook = g_box_hook.load();
    if (!hook || std::this_thread::get_id() != g_box_thread)
        return;
    // Each byte widens to the code unit of the same value.
    char16_t wide[512];
    // Running up to and including len carries the terminator over.
    for (size_t i = 0; i <= len; ++i)
        wide[i] = char16_t(static_cast<unsigned char>(text[i]));
    hook(caption, wide, icon_flags);
}

void FatalError(const char* message, int32_t number) {
    // A second fatal error raised while the first is reported (say from the box) ends at once.
    if (g_in_fatal.exchange(true))
        std::_Exit(1);
    char text[512];
    size_t len = ComposeBoxText(message, number, text, sizeof(text));
    std::fputs("Fatal error: ", stderr);
    std::fwrite(text, 1, len, stderr);
    std::fputc('\n', stderr);
    // Flushed before the box, which may wait for the user, and because _Exit does not promise to
    // flush streams.
    std::fflush(stderr);
    SystemMessageBox(u"Fatal error", message, number, MESSAGE_ICON_ERROR);
    std::_Exit(1);
}

void SystemInfoBox(const char* message, int32_t number) {
    SystemMessageBox(u"Info", message, number, MESSAGE_ICON_INFORMATION);
}
