// Memory for generated machine code through mmap and mprotect.
#include "base/platform/exec_memory.h"

#include <sys/mman.h>

namespace platform {

// Gives out private anonymous pages that start writable and are later made executable in place, so
// all code must be written before ExecMemoryProtect, and the caller keeps the size for protecting
// and freeing.
void* ExecMemoryAlloc(size_t size) {
    if (size == 0)
        return nullptr;
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

bool ExecMemoryProtect(void* block, size_t size) {
    if (!block || mprotect(block, size, PROT_READ | PROT_EXEC) != 0)
        return false;
    char* start = static_cast<char*>(block);
    // Without the flush a processor with separate caches could run stale instructions.
    __builtin___clear_cache(start, start + size);
    return true;
}

void ExecMemoryFree(void* block, size_t size) {
    if (block)
        munmap(block, size);
}

} // namespace platform
