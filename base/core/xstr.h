// The pending '%' format of a string: the recorded format text, its parameter list and the formatter
// that turns them into text at the string's first read.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/core/str.h"

// Format language: '%' takes the next parameter; "%%" and "##" stand for one '%' or '#';
// "#mods%" takes the next parameter with modifiers for integers ('0' or ' ' sets the fill,
// '1'-'9' are width digits). Output stops at the first placeholder without a parameter;
// parameters left at the end of the format are appended as with a plain '%'.
class C_xstr {
public:
    static constexpr uint32_t FLAGS = 0x8000;
    static constexpr uint32_t INLINE_AREA_SIZE = 48;
    static constexpr uint32_t MAX_MODIFIERS = 58;

    // Takes over the string's reference to previous_block (may be null).
    explicit C_xstr(void* previous_block) : previous_(previous_block) {}
    ~C_xstr();
    C_xstr(const C_xstr&) = delete;
    C_xstr& operator=(const C_xstr&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* p);

    // Stores a copy of the format (bytes include the terminating 0); a null format stores none.
    void SetFormat(const void* format, uint32_t bytes);
    // Appends a character or integer parameter (types 0-3); value as for Cstr::AddParam.
    void AddValue(uint32_t type, const void* value);
    // Appends an 8-bit (type 6) or 16-bit (type 7) text of length characters; a 0 ends it.
    void AddText(uint32_t type, const void* text, uint32_t length);
    // Hands back the previous text block; the object then owns none.
    void* TakePrevious();

    // True when the string pointer p (not null) refers to a pending format, not a text block.
    static bool IsPending(const void* p) {
        return (static_cast<const std::atomic<uint16_t>*>(p)->load(std::memory_order_relaxed) & FLAGS) != 0;
    }

    // Formats the string's pending format, if any, and stores the text in the string.
    template <typename T> static void Resolve(Cstr<T>& s);

private:
    struct C_entry {
        uint32_t type;
        const uint8_t* payload;
    };
    class C_reader;

    void AddEntry(uint32_t type, const void* payload, uint32_t copy_size, uint32_t payload_size);

    // Bit 15 set marks a pending format; a text block holds its count of at most 0x7FFF here.
    std::atomic<uint16_t> flags_{uint16_t(FLAGS)};
    uint16_t flags_high_ = 0;
    alignas(4) uint8_t inline_area_[INLINE_AREA_SIZE];
    uint32_t heap_capacity_ = 0;
    uint32_t used_ = 0;
    uint8_t* area_ = inline_area_;
    void* previous_ = nullptr;
    void* format_ = nullptr;
};
