// The string type in two widths: Cstr_c (8-bit) and Cstr_w (16-bit, char16_t). One pointer wide,
// shared by reference counting, copied before a write; formats are recorded and run at the first read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

class C_xstr;

// Parameter kinds of a pending format (C_xstr), as given to Cstr::AddParam.
enum E_xstr_param : uint32_t {
    XSTR_PARAM_CHAR = 0,      // 8-bit character
    XSTR_PARAM_WIDE_CHAR = 1, // 16-bit character
    XSTR_PARAM_INT = 2,       // signed 32-bit
    XSTR_PARAM_UNSIGNED = 3,  // unsigned 32-bit
    XSTR_PARAM_RESERVED_4 = 4,
    XSTR_PARAM_RESERVED_5 = 5,
    XSTR_PARAM_TEXT = 6,      // 8-bit text, copied
    XSTR_PARAM_WIDE_TEXT = 7, // 16-bit text, copied
    XSTR_PARAM_END = 8,
    XSTR_PARAM_CONTINUE = 9,
};

template <typename T> class Cstr {
    static_assert(std::is_same_v<T, char> || std::is_same_v<T, char16_t>, "Cstr is 8-bit or 16-bit");

public:
    using T_char = T;
    using T_other = std::conditional_t<std::is_same_v<T, char>, char16_t, char>;

    static constexpr unsigned MAX_LENGTH = 0xFFFF;
    static constexpr unsigned MAX_SHARERS = 0x7FFF;

    Cstr() = default;
    Cstr(const T* text) { AssignText(text); }
    // From the other width: narrowing replaces code units of 256 or more with '?'.
    explicit Cstr(const T_other* text);
    Cstr(const Cstr& other);
    Cstr(Cstr&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
    ~Cstr() { Clear(); }

    Cstr& operator=(const Cstr& other) { return Assign(other); }
    Cstr& operator=(Cstr&& other) noexcept;
    Cstr& operator=(const T* text) { return AssignText(text); }

    // Drops a pending format, releases the text and becomes empty (null).
    void Clear();
    // Null gives the empty string; any other text (the empty one too) a new block.
    Cstr& AssignText(const T* text);
    // Length 0 gives the empty string; a null pointer leaves the characters for the caller to write.
    // Lengths are cut at 0xFFFF.
    Cstr& AssignBuffer(const T* chars, unsigned length);
    Cstr& Assign(const Cstr& other);
    // 8-bit from 16-bit: code units below 256 become that byte, all others the replacement byte.
    Cstr& AssignOtherWidth(const char16_t* text, char replacement = '?') requires std::is_same_v<T, char>;
    // 16-bit from 8-bit: each byte becomes the code unit of the same value.
    Cstr& AssignOtherWidth(const char* text) requires std::is_same_v<T, char16_t>;

    unsigned Length() const;
    // Never null; valid until the string is next changed or destroyed.
    const T* Text() const;
    // No bounds checks.
    const T* CharAt(unsigned index) const;
    T* CharAtWritable(unsigned index);
    // Gives the string a block of its own (count 1) when it shares one.
    void MakeUnique();

    // Slices are new strings; a bad length or position is fatal.
    Cstr Left(unsigned n) const;
    Cstr Right(unsigned n) const;
    Cstr Mid(unsigned position) const;
    Cstr Mid(unsigned position, unsigned n) const;

    // -1 when absent. Cstr_c compares the byte taken as signed; Cstr_w the unsigned code unit.
    int Find(int c) const;
    int FindReverse(int c) const;
    // Change 'A'-'Z' only.
    void ToLower();
    void ToUpper();

    bool operator==(const Cstr& other) const;
    // A null text equals the empty string.
    bool EqualsText(const T* text) const;

    // Formatting: see C_xstr. Format replaces the text, AppendFormat adds to it; parameters given
    // to a string without a format are appended to its text.
    Cstr& Format(const T* format);
    Cstr& AppendFormat(const T* format);
    // type is XSTR_PARAM_CHAR .. XSTR_PARAM_UNSIGNED; value points to a char, char16_t, int32_t
    // or uint32_t accordingly.
    Cstr& AddParam(uint32_t type, const void* value);
    Cstr& AddTextParam(const char* text);
    Cstr& AddWideTextParam(const char16_t* text);
    Cstr& operator<<(char c) { return AddParam(XSTR_PARAM_CHAR, &c); }
    Cstr& operator<<(char16_t c) { return AddParam(XSTR_PARAM_WIDE_CHAR, &c); }
    Cstr& operator<<(int n) { return AddParam(XSTR_PARAM_INT, &n); }
    Cstr& operator<<(unsigned n) { return AddParam(XSTR_PARAM_UNSIGNED, &n); }
    Cstr& operator<<(const char* text) { return AddTextParam(text); }
    Cstr& operator<<(const char16_t* text) { return AddWideTextParam(text); }
    Cstr& operator<<(const Cstr<char>& s) { return AddTextParam(s.Text()); }
    Cstr& operator<<(const Cstr<char16_t>& s) { return AddWideTextParam(s.Text()); }
    // Discards a pending format unformatted: the string gets back the text it had before.
    void DropXstr();

    static void* operator new(size_t size);
    static void operator delete(void* p);
    static void* operator new[](size_t size);
    static void operator delete[](void* p);
    // Destroys an array made with new[] last to first and frees it.
    static void DeleteArray(Cstr* array) { delete[] array; }

    // Text blocks of this width currently allocated (for tests and leak checks).
    static int LiveBlockCount();

private:
    friend class C_xstr;
    template <typename U> friend class Cstr;

    static constexpr T EMPTY_TEXT[1] = {};

    void ResolvePending() const;
    C_xstr* PendingXstr();
    Cstr Slice(unsigned position, unsigned n) const;

    // Text blocks: {16-bit count, 16-bit length, characters, 0}.
    static void* NewBlock(unsigned length);
    static T* BlockText(void* block);
    static unsigned BlockLength(const void* block);
    // Another sharer of the block, or a copy of its own once MAX_SHARERS share it.
    static void* ShareBlock(void* block);
    static void ReleaseBlock(void* block);

    // Null (empty), a text block or a pending C_xstr, told apart by bit 15 of the first word.
    mutable void* ptr_ = nullptr;
};

extern template class Cstr<char>;
extern template class Cstr<char16_t>;

using Cstr_c = Cstr<char>;
using Cstr_w = Cstr<char16_t>;

// The case rules of Cstr::ToLower and Cstr::ToUpper for one character.
template <typename C> constexpr C ToLower(C c) {
    return (c >= 'A' && c <= 'Z') ? C(c + ('a' - 'A')) : c;
}
template <typename C> constexpr C ToUpper(C c) {
    return (c >= 'a' && c <= 'z') ? C(c - ('a' - 'A')) : c;
}
