// C_vector_any: the untyped growable array with linear growth and raw byte moves.
#include "base/core/vector.h"

#include <cstring>

C_vector_any::C_vector_any(int element_size, int step)
    : element_size_(element_size), step_(step ? step : 1024 / element_size) {}

C_vector_any::~C_vector_any() {
    MemFree(data_);
}

bool C_vector_any::Owns(const void* p) const {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return data_ && b >= data_ && b < data_ + size_t(count_) * size_t(element_size_);
}

uint8_t* C_vector_any::Relocate(int new_capacity, int gap_index, int gap_n) {
    uint8_t* old = data_;
    size_t es = size_t(element_size_);
    uint8_t* fresh = static_cast<uint8_t*>(MemAlloc(size_t(new_capacity) * es));
    if (old) {
        MemCopy(fresh, old, size_t(gap_index) * es);
        MemCopy(fresh + size_t(gap_index + gap_n) * es, old + size_t(gap_index) * es,
                size_t(count_ - gap_index) * es);
    }
    data_ = fresh;
    capacity_ = new_capacity;
    return old;
}

void C_vector_any::CopyIn(int index, const uint8_t* src, int n) {
    for (int i = 0; i < n; ++i) {
        uint8_t* dst = Element(index + i);
        Construct(dst);
        Copy(dst, src + size_t(i) * size_t(element_size_));
    }
}

void C_vector_any::PushBack(const void* element) {
    if (count_ == capacity_) {
        int grow = step_ > 0 ? step_ : 1;
        // The old block is kept until the copy is made: the element may be one of ours.
        uint8_t* old = Relocate(capacity_ + grow, count_, 0);
        CopyIn(count_, static_cast<const uint8_t*>(element), 1);
        MemFree(old);
    } else {
        CopyIn(count_, static_cast<const uint8_t*>(element), 1);
    }
    ++count_;
}

void C_vector_any::PopBack() {
    --count_;
    Destroy(Element(count_));
}

void C_vector_any::Erase(int index, int n) {
    if (n == 0)
        return;
    for (int i = 0; i < n; ++i)
        Destroy(Element(index + i));
    size_t es = size_t(element_size_);
    std::memmove(Element(index), Element(index + n), size_t(count_ - index - n) * es);
    count_ -= n;
}

void C_vector_any::Insert(int index, const void* elements, int n) {
    if (n <= 0)
        return;
    const uint8_t* src = static_cast<const uint8_t*>(elements);
    int needed = count_ + n;
    if (needed > capacity_) {
        // The gap is made in the new block; the source, wherever it lies, is still intact.
        uint8_t* old = Relocate(needed, index, n);
        CopyIn(index, src, n);
        MemFree(old);
    } else {
        // A source in our own block moves with the elements: each source element that was at
        // or behind index is found n places further on.
        size_t es = size_t(element_size_);
        int first = Owns(src) ? IndexOf(src) : -1;
        std::memmove(Element(index + n), Element(index), size_t(count_ - index) * es);
        for (int i = 0; i < n; ++i) {
            const uint8_t* from = src + size_t(i) * es;
            if (first >= 0)
                from = Element(first + i < index ? first + i : first + i + n);
            uint8_t* dst = Element(index + i);
            Construct(dst);
            Copy(dst, from);
        }
    }
    count_ = needed;
}

void C_vector_any::Reserve(int n) {
    int want = capacity_;
    if (count_ > want)
        want = count_;
    if (n > want)
        want = n;
    if (want != capacity_)
        MemFree(Relocate(want, count_, 0));
}

void C_vector_any::Resize(int n, const void* fill) {
    if (n < count_) {
        while (count_ > n)
            PopBack();
        return;
    }
    // A fill element of our own keeps its index while the vector only grows at the end.
    int fill_index = Owns(fill) ? IndexOf(fill) : -1;
    Reserve(n);
    while (count_ < n)
        PushBack(fill_index >= 0 ? Element(fill_index) : fill);
}

void C_vector_any::Clear() {
    while (count_ > 0)
        PopBack();
}

void C_vector_any::Assign(const C_vector_any& other) {
    if (&other == this)
        return;
    Clear();
    Reserve(other.count_);
    count_ = other.count_;
    for (int i = count_; i-- > 0;) {
        uint8_t* dst = Element(i);
        Construct(dst);
        Copy(dst, other.At(i));
    }
}
