// Text blocks, sharing, assignment, slicing, search, case change and comparison of Cstr_c and Cstr_w.
#include "base/core/str.h"

#include <atomic>
#include <new>

#include "base/core/memory.h"
#include "base/core/xstr.h"

namespace {

// Counts are atomic: decode threads copy and release strings that the main thread shares.
struct C_text_block {
    // Stays first in the block: bit 15 of this word tells a pending format from a text block, so a
    // count may only use the lower 15 bits.
    std::atomic<uint16_t> count;
    // In characters, without the terminator. Its 16 bits are the reason for MAX_LENGTH.
    uint16_t length;
};
// BlockText finds the characters directly behind the header, so its size is part of the block
// layout.
static_assert(sizeof(C_text_block) == 4);

// Index 0 counts 8-bit blocks and index 1 counts 16-bit ones, from sizeof(T) - 1.
std::atomic<int> g_live_blocks[2];

template <typename T> std::atomic<int>& LiveBlocks() {
    return g_live_blocks[sizeof(T) - 1];
}

inline C_text_block* Block(void* p) {
    return static_cast<C_text_block*>(p);
}

// Length of a C text, counted no further than the longest string.
template <typename T> unsigned BoundedLength(const T* text, unsigned limit) {
    unsigned n = 0;
    while (n < limit && text[n])
        ++n;
    return n;
}

inline int StrLenOf(const char* s) {
    return StrLen(s);
}
inline int StrLenOf(const char16_t* s) {
    return StrLenW(s);
}

inline int CompareText(const char* a, const char* b) {
    return StrCompare(a, b);
}
inline int CompareText(const char16_t* a, const char16_t* b) {
    return StrCompareW(a, b);
}

// The value Find compares: 8-bit characters as signed bytes, 16-bit ones as unsigned units.
inline int SearchValue(char c) {
    return static_cast<signed char>(c);
}
inline int SearchValue(char16_t c) {
    return c;
}

// A pending format on the previous text block, with a copy of the format (none for null).
template <typename T> C_xstr* NewXstr(void* previous, const T* format) {
    C_xstr* x = new C_xstr(previous);
    // The size is in bytes and includes the terminator: "%d" takes 3 bytes in 8-bit form and 6 in
    // 16-bit form.
    if (format)
        x->SetFormat(format, (unsigned(StrLenOf(format)) + 1) * sizeof(T));
    return x;
}

// Fills s with a text of the other width converted unit by unit; null gives the empty string.
template <typename T, typename U, typename F> void AssignConverted(Cstr<T>& s, const U* text, F convert) {
    if (!text) {
        s.Clear();
        return;
    }
    unsigned length = BoundedLength(text, Cstr<T>::MAX_LENGTH);
    s.AssignBuffer(nullptr, length);
    // For an empty text AssignBuffer has cleared s and this is null, but the loop then runs zero
    // times.
    T* out = s.CharAtWritable(0);
    for (unsigned i = 0; i < length; ++i)
        out[i] = convert(text[i]);
}

} // namespace

// Returns a block with count 1 that belongs to the caller; only the terminator is written, not the
// characters before it. A text of 3 characters takes 4 + 4 + 1 = 9 bytes in 8-bit form and 4 + 8 =
// 12 in 16-bit form.
template <typename T> void* Cstr<T>::NewBlock(unsigned length) {
    // 8-bit blocks keep one spare byte after the terminator.
    size_t size = sizeof(C_text_block) + (length + 1) * sizeof(T) + (sizeof(T) == 1 ? 1 : 0);
    void* p = MemAlloc(size);
    C_text_block* b = new (p) C_text_block;
    b->count.store(1, std::memory_order_relaxed);
    b->length = uint16_t(length);
    BlockText(p)[length] = 0;
    LiveBlocks<T>().fetch_add(1, std::memory_order_relaxed);
    return p;
}

template <typename T> T* Cstr<T>::BlockText(void* block) {
    return reinterpret_cast<T*>(Block(block) + 1);
}

template <typename T> unsigned Cstr<T>::BlockLength(const void* block) {
    return static_cast<const C_text_block*>(block)->length;
}

template <typename T> void* Cstr<T>::ShareBlock(void* block) {
    std::atomic<uint16_t>& count = Block(block)->count;
    uint16_t n = count.load(std::memory_order_relaxed);
    // Bit 15 would make the block read as a pending format: past the limit a copy is made.
    while (n < MAX_SHARERS)
        if (count.compare_exchange_weak(n, uint16_t(n + 1), std::memory_order_relaxed))
            return block;
    unsigned length = BlockLength(block);
    void* own = NewBlock(length);
    MemCopy(BlockText(own), BlockText(block), length * sizeof(T));
    return own;
}

template <typename T> void Cstr<T>::ReleaseBlock(void* block) {
    C_text_block* b = Block(block);
    // The thread that takes the count from 1 to 0 frees the block. The acquire-release order makes
    // the other sharers' earlier accesses complete before the memory goes.
    if (b->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        b->~C_text_block();
        MemFree(b);
        LiveBlocks<T>().fetch_sub(1, std::memory_order_relaxed);
    }
}

template <typename T> int Cstr<T>::LiveBlockCount() {
    return LiveBlocks<T>().load(std::memory_order_relaxed);
}

// Runs even for const reads and may replace ptr_. Reading a string that still has a pending format
// is therefore a write to that string object, and two threads must not do it at once.
template <typename T> void Cstr<T>::ResolvePending() const {
    if (ptr_ && C_xstr::IsPending(ptr_))
        C_xstr::Resolve(const_cast<Cstr&>(*this));
}

template <typename T> void Cstr<T>::DropXstr() {
    if (ptr_ && C_xstr::IsPending(ptr_)) {
        C_xstr* x = static_cast<C_xstr*>(ptr_);
        // The earlier text is taken back before the C_xstr is deleted, which leaves ptr_ as null
        // or a text block, the only states ReleaseBlock can follow.
        ptr_ = x->TakePrevious();
        delete x;
    }
}

// The first parameter given to a plain string wraps its text in a C_xstr; later ones find that
// same object, so a chain of << gathers in one place.
template <typename T> C_xstr* Cstr<T>::PendingXstr() {
    if (!ptr_ || !C_xstr::IsPending(ptr_))
        ptr_ = new C_xstr(ptr_);
    return static_cast<C_xstr*>(ptr_);
}

template <typename T> Cstr<T>::Cstr(const T_other* text) {
    if constexpr (std::is_same_v<T, char>)
        AssignOtherWidth(text, '?');
    else
        AssignOtherWidth(text);
}

template <typename T> Cstr<T>::Cstr(const Cstr& other) {
    // Only text blocks carry a share count, so a pending format has to become text before it can
    // be shared.
    other.ResolvePending();
    ptr_ = other.ptr_ ? ShareBlock(other.ptr_) : nullptr;
}

// The pointer moves as it is, so a pending format stays unformatted and no share count changes.
// The self test keeps Clear from destroying the value being moved.
template <typename T> Cstr<T>& Cstr<T>::operator=(Cstr&& other) noexcept {
    if (&other != this) {
        Clear();
        ptr_ = other.ptr_;
        other.ptr_ = nullptr;
    }
    return *this;
}

template <typename T> void Cstr<T>::Clear() {
    DropXstr();
    if (ptr_)
        ReleaseBlock(ptr_);
    ptr_ = nullptr;
}

template <typename T> Cstr<T>& Cstr<T>::AssignText(const T* text) {
    if (!text) {
        Clear();
        return *this;
    }
    DropXstr();
    unsigned length = BoundedLength(text, MAX_LENGTH);
    // The new block is built before the old one goes, so a string may be given its own text.
    void* block = NewBlock(length);
    MemCopy(BlockText(block), text, length * sizeof(T));
    if (ptr_)
        ReleaseBlock(ptr_);
    ptr_ = block;
    return *this;
}

template <typename T> Cstr<T>& Cstr<T>::AssignBuffer(const T* chars, unsigned length) {
    // An empty result is a null pointer here, with no block allocated.
    if (length == 0) {
        Clear();
        return *this;
    }
    DropXstr();
    if (length > MAX_LENGTH)
        length = MAX_LENGTH;
    void* block = NewBlock(length);
    // With null chars the characters stay uninitialised until the caller fills them, as
    // AssignConverted does.
    if (chars)
        MemCopy(BlockText(block), chars, length * sizeof(T));
    if (ptr_)
        ReleaseBlock(ptr_);
    ptr_ = block;
    return *this;
}

template <typename T> Cstr<T>& Cstr<T>::Assign(const Cstr& other) {
    if (&other == this) {
        // Without this early exit, DropXstr below would discard the string's own pending format on
        // self-assignment.
        ResolvePending();
        return *this;
    }
    DropXstr();
    other.ResolvePending();
    void* block = other.ptr_ ? ShareBlock(other.ptr_) : nullptr;
    if (ptr_)
        ReleaseBlock(ptr_);
    ptr_ = block;
    return *this;
}

template <typename T>
Cstr<T>& Cstr<T>::AssignOtherWidth(const char16_t* text, char replacement) requires std::is_same_v<T, char> {
    AssignConverted(*this, text, [replacement](char16_t c) { return c < 256 ? char(c) : replacement; });
    return *this;
}

// The cast through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9 where
// char is signed.
template <typename T>
Cstr<T>& Cstr<T>::AssignOtherWidth(const char* text) requires std::is_same_v<T, char16_t> {
    AssignConverted(*this, text, [](char c) { return char16_t(static_cast<unsigned char>(c)); });
    return *this;
}

template <typename T> unsigned Cstr<T>::Length() const {
    ResolvePending();
    return ptr_ ? BlockLength(ptr_) : 0;
}

template <typename T> const T* Cstr<T>::Text() const {
    ResolvePending();
    // An empty string has no block, so a shared static terminator stands in and callers can read
    // without a null test.
    return ptr_ ? BlockText(ptr_) : EMPTY_TEXT;
}

template <typename T> const T* Cstr<T>::CharAt(unsigned index) const {
    return Text() + index;
}

// Takes sole ownership first, so the write cannot show up in other strings. Returns null when the
// string has no block.
template <typename T> T* Cstr<T>::CharAtWritable(unsigned index) {
    MakeUnique();
    return ptr_ ? BlockText(ptr_) + index : nullptr;
}

template <typename T> void Cstr<T>::MakeUnique() {
    ResolvePending();
    // The acquire pairs with the release in ReleaseBlock: a count of 1 means former sharers have
    // finished with the characters, so they may be written in place.
    if (!ptr_ || Block(ptr_)->count.load(std::memory_order_acquire) == 1)
        return;
    unsigned length = BlockLength(ptr_);
    void* block = NewBlock(length);
    MemCopy(BlockText(block), BlockText(ptr_), length * sizeof(T));
    // Others may have let go since the count was read, so this release can be the last one and
    // free the old block.
    ReleaseBlock(ptr_);
    ptr_ = block;
}

// Copies the characters into a new block and checks nothing; Left, Right and Mid test the range
// before calling it.
template <typename T> Cstr<T> Cstr<T>::Slice(unsigned position, unsigned n) const {
    Cstr r;
    r.AssignBuffer(Text() + position, n);
    return r;
}

template <typename T> Cstr<T> Cstr<T>::Left(unsigned n) const {
    if (n > Length())
        FatalError("Cstr::Left bad len", int32_t(n));
    return Slice(0, n);
}

template <typename T> Cstr<T> Cstr<T>::Right(unsigned n) const {
    unsigned length = Length();
    if (n > length)
        FatalError("Cstr::Right bad len", int32_t(n));
    // For "hello" and n = 2 this is Slice(3, 2), giving "lo".
    return Slice(length - n, n);
}

template <typename T> Cstr<T> Cstr<T>::Mid(unsigned position) const {
    unsigned length = Length();
    // A position equal to the length is allowed and gives the empty string.
    if (position > length)
        FatalError("Cstr::Mid bad pos", int32_t(position));
    return Slice(position, length - position);
}

template <typename T> Cstr<T> Cstr<T>::Mid(unsigned position, unsigned n) const {
    unsigned length = Length();
    // Written so that a huge n cannot wrap past the test.
    if (position > length || n > length - position)
        FatalError("Cstr::Mid bad pos", int32_t(position));
    return Slice(position, n);
}

// Goes by the stored length, so a 0 character inside the text does not end the search. In a Cstr_c
// the byte 0xE9 matches c = -23, not 233.
template <typename T> int Cstr<T>::Find(int c) const {
    unsigned length = Length();
    const T* text = Text();
    for (unsigned i = 0; i < length; ++i)
        if (SearchValue(text[i]) == c)
            return int(i);
    return -1;
}

template <typename T> int Cstr<T>::FindReverse(int c) const {
    const T* text = Text();
    // The test comes before the decrement, so the unsigned index visits 0 and then stops; an empty
    // string is never entered.
    for (unsigned i = Length(); i-- > 0;)
        if (SearchValue(text[i]) == c)
            return int(i);
    return -1;
}

template <typename T> void Cstr<T>::ToLower() {
    // One call before the loop gives the string its own block, so the direct writes below are not
    // seen by sharers. An empty string has length 0 and its null pointer is never used.
    MakeUnique();
    for (unsigned i = 0, n = Length(); i < n; ++i)
        BlockText(ptr_)[i] = ::ToLower(BlockText(ptr_)[i]);
}

template <typename T> void Cstr<T>::ToUpper() {
    MakeUnique();
    for (unsigned i = 0, n = Length(); i < n; ++i)
        BlockText(ptr_)[i] = ::ToUpper(BlockText(ptr_)[i]);
}

template <typename T> bool Cstr<T>::operator==(const Cstr& other) const {
    ResolvePending();
    other.ResolvePending();
    // Settles strings that share a block, and two null ones, without reading characters. A null
    // string also equals one with a zero-length block, through the comparisons below.
    if (ptr_ == other.ptr_)
        return true;
    if (Length() != other.Length())
        return false;
    return CompareText(Text(), other.Text()) == 0;
}

template <typename T> bool Cstr<T>::EqualsText(const T* text) const {
    if (!text)
        return Length() == 0;
    return CompareText(Text(), text) == 0;
}

template <typename T> Cstr<T>& Cstr<T>::Format(const T* format) {
    // The format is copied before the old text goes, so it may be the string's own text.
    C_xstr* x = NewXstr(nullptr, format);
    Clear();
    ptr_ = x;
    return *this;
}

template <typename T> Cstr<T>& Cstr<T>::AppendFormat(const T* format) {
    // Resolved first, so that the new C_xstr is laid over finished text and not over another
    // pending format.
    ResolvePending();
    ptr_ = NewXstr(ptr_, format);
    return *this;
}

template <typename T> Cstr<T>& Cstr<T>::AddParam(uint32_t type, const void* value) {
    PendingXstr()->AddValue(type, value);
    return *this;
}

template <typename T> Cstr<T>& Cstr<T>::AddTextParam(const char* text) {
    // The length is cut at MAX_LENGTH, and null counts as a text of length 0.
    unsigned length = text ? BoundedLength(text, MAX_LENGTH) : 0;
    PendingXstr()->AddText(XSTR_PARAM_TEXT, text, length);
    return *this;
}

template <typename T> Cstr<T>& Cstr<T>::AddWideTextParam(const char16_t* text) {
    unsigned length = text ? BoundedLength(text, MAX_LENGTH) : 0;
    PendingXstr()->AddText(XSTR_PARAM_WIDE_TEXT, text, length);
    return *this;
}

template <typename T> void* Cstr<T>::operator new(size_t size) {
    return MemAlloc(size);
}
template <typename T> void Cstr<T>::operator delete(void* p) {
    MemFree(p);
}
template <typename T> void* Cstr<T>::operator new[](size_t size) {
    // MemAlloc returns null for 0 bytes, but new[] has to return a real pointer, so at least one
    // byte is requested.
    return MemAlloc(size ? size : 1);
}
template <typename T> void Cstr<T>::operator delete[](void* p) {
    MemFree(p);
}

// The member templates are defined only in this file and the header declares both widths extern,
// so other files link against these two instantiations.
template class Cstr<char>;
template class Cstr<char16_t>;
