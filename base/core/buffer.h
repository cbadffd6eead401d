// C_buffer: a fixed-size array of T that is resized explicitly and keeps its common prefix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "base/core/memory.h"

template <typename T> class C_buffer {
public:
    C_buffer() = default;
    explicit C_buffer(int n) { Resize(n); }
    C_buffer(const C_buffer& other) { Assign(other); }
    C_buffer& operator=(const C_buffer& other) {
        Assign(other);
        return *this;
    }
    virtual ~C_buffer() { Resize(0); }

    // A new array of n elements (none for 0) that starts with the first min(n, count) old
    // elements; the further ones are default-initialised (strings null, plain values unset).
    virtual void Resize(int n) {
        if (n != count_)
            Reallocate(n, nullptr);
    }
    // As Resize, then the elements from the old count up to n are set to fill, which may be
    // one of this buffer's own elements.
    void Resize(int n, const T& fill) {
        if (n != count_)
            Reallocate(n, &fill);
    }
    // The buffer becomes a copy of the elements first..last, which may lie inside it.
    void Assign(const T* first, const T* last) {
        int n = int(last - first);
        if (n != count_) {
            T* old = data_;
            int old_count = count_;
            data_ = Allocate(n);
            count_ = n;
            for (int i = n; i-- > 0;)
                data_[i] = first[i];
            Free(old, old_count);
        } else if (first != data_) {
            for (int i = n; i-- > 0;)
                data_[i] = first[i];
        }
    }
    void Assign(const C_buffer& other) {
        if (&other != this)
            Assign(other.data_, other.data_ + other.count_);
    }

    T* Data() { return data_; }
    const T* Data() const { return data_; }
    int Count() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    T& operator[](int index) { return data_[index]; }
    const T& operator[](int index) const { return data_[index]; }
    T* Begin() { return data_; }
    const T* Begin() const { return data_; }
    T* End() { return data_ + count_; }
    const T* End() const { return data_ + count_; }
    size_t SizeInBytes() const { return size_t(count_) * sizeof(T); }

    // For range-based for loops.
    T* begin() { return data_; }
    T* end() { return data_ + count_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + count_; }

    static void* operator new(size_t size) { return MemAlloc(size); }
    static void operator delete(void* p) { MemFree(p); }

private:
    // n default-initialised elements; a size in bytes beyond 32 bits is refused as the
    // largest 32-bit request, which the allocation cannot satisfy.
    static T* Allocate(int n) {
        if (n <= 0) {
            if (n < 0)
                FatalError("Failed to alloc memory", int32_t(0xFFFFFFFFu));
            return nullptr;
        }
        uint64_t bytes = uint64_t(n) * sizeof(T);
        if (bytes > 0xFFFFFFFFu)
            FatalError("Failed to alloc memory", int32_t(0xFFFFFFFFu));
        T* p = static_cast<T*>(MemAlloc(size_t(bytes)));
        for (int i = 0; i < n; ++i)
            ::new (static_cast<void*>(p + i)) T;
        return p;
    }
    // Destroys the elements last to first and frees the array.
    static void Free(T* p, int n) {
        for (int i = n; i-- > 0;)
            p[i].~T();
        MemFree(p);
    }
    // The old array stays alive until the new one is filled, so fill may point into it.
    void Reallocate(int n, const T* fill) {
        T* old = data_;
        int old_count = count_;
        T* fresh = Allocate(n);
        int keep = n < old_count ? n : old_count;
        for (int i = keep; i-- > 0;)
            fresh[i] = old[i];
        if (fill)
            for (int i = old_count; i < n; ++i)
                fresh[i] = *fill;
        data_ = fresh;
        count_ = n;
        Free(old, old_count);
    }

    T* data_ = nullptr;
    int count_ = 0;
};
