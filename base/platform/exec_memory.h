// Memory for generated machine code: written while read-write, then switched to read-execute,
// never both at once.
#pragma once

#include <cstddef>

namespace platform {

// Maps size bytes read-write (zero-filled, page aligned); null when the system refuses.
void* ExecMemoryAlloc(size_t size);
// Makes the block read-execute, no longer writable, and flushes the instruction cache over it.
bool ExecMemoryProtect(void* block, size_t size);
// Unmaps a block from ExecMemoryAlloc (null is allowed).
void ExecMemoryFree(void* block, size_t size);

} // namespace platform
