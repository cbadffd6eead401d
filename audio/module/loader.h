// The loader interface, the loader table with LoadModule, and the byte helpers of the loaders.
#pragma once

#include <cstdint>

#include "audio/module/module.h"
#include "base/core/byte_order.h"
#include "base/file/file.h"

// A module file format. Detect and Load each start at file position 0.
class C_module_loader {
public:
    virtual ~C_module_loader() = default;
    virtual bool Detect(C_file& file) = 0;
    virtual bool Load(C_module& module, C_file& file) = 0;

    static void* operator new(size_t size) { return MemAlloc(size); }
    static void operator delete(void* p) { MemFree(p); }
};

struct C_module_loader_entry {
    C_module_loader* (*create)();
    const char16_t* extension;
    // The format has a signature that detection checks, so the loader may be offered files of
    // other extensions.
    bool signature;
};
// In the order they are tried; ends with a null entry.
extern const C_module_loader_entry MODULE_LOADERS[];

// Picks the loader by extension (an entry's extension is a prefix of the file's, A-Z folded) and
// detection, and fills the module. When every signature loader of the extension refuses the file,
// the other signature loaders are asked in table order, and only then the loaders without a
// signature (the 15-sample MOD) of the extension. The module player sets up playback and the song timing
// after a true answer. Every loaded module has 1..64 channels and orders that name existing patterns; initial
// speed 0 becomes 6 and tempo 0 becomes 125 (both later divide), the global volume is at most 128, sample
// volumes at most 64, note maps 0..119, envelopes and loops within their points.
bool LoadModule(C_module& module, C_file& file, const char16_t* extension);

// Helpers of the loaders.
// Reads size bytes; what the file does not hold reads as zeros. True when all were there.
bool ReadBytes(C_file& file, void* buffer, uint32_t size);
// Moves the file on by n bytes, at most to its end.
void SkipBytes(C_file& file, uint64_t n);
// The text of a fixed-size name field up to its first zero byte, Latin-1, with trailing blanks
// removed when trim is set, keeping at most max_chars characters.
Cstr_w ModuleName(const uint8_t* bytes, int size, bool trim, int max_chars = 0x7FFF);
