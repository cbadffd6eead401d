// The growable arrays: the untyped C_vector_any and the typed C_vector over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "base/core/memory.h"

// An array of elements of one size in one heap block that grows by a fixed step. Elements are
// moved between blocks as raw bytes, so every element type must be relocatable that way (plain
// values, Cstr, C_smart_ptr and records of them are; std::string is not). The element
// operations are virtual so that one untyped implementation serves every element type.
// Indices and counts are not checked: callers keep them within the elements.
class C_vector_any {
public:
    // A step of 0 means 1024 / element size, so the block grows by about 1 KB at a time.
    C_vector_any(int element_size, int step);
    C_vector_any(const C_vector_any&) = delete;
    C_vector_any& operator=(const C_vector_any&) = delete;
    // Frees the block; the typed destructor has already destroyed the elements.
    virtual ~C_vector_any();

    virtual void Construct(void* element) = 0;
    virtual void Destroy(void* element) = 0;
    virtual void Copy(void* dst, const void* src) = 0;

    // The source element may be one of this vector's own.
    void PushBack(const void* element);
    // The vector must not be empty.
    void PopBack();
    void* At(int index) { return data_ + size_t(index) * size_t(element_size_); }
    const void* At(int index) const { return data_ + size_t(index) * size_t(element_size_); }
    void* End() { return At(count_); }
    const void* End() const { return At(count_); }
    // Destroys n elements from index on, in increasing order, and moves the rest down.
    void Erase(int index, int n);
    void EraseAt(const void* element) { Erase(IndexOf(element), 1); }
    // Inserts copies of n elements at index; the source may lie inside this vector.
    void Insert(int index, const void* elements, int n);
    // The capacity grows to at least n (and the count); it never shrinks.
    void Reserve(int n);
    // Destroys from the end down to n, or appends copies of fill (which may be one of this
    // vector's elements) up to n.
    void Resize(int n, const void* fill);
    // Destroys every element, last first; the block and the capacity stay.
    void Clear();
    // Replaces the elements with copies of other's (a vector of the same element type).
    void Assign(const C_vector_any& other);

    int Count() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    int Capacity() const { return capacity_; }
    int ElementSize() const { return element_size_; }
    int Step() const { return step_; }
    void* Data() { return data_; }
    const void* Data() const { return data_; }
    int IndexOf(const void* element) const {
        return int((static_cast<const uint8_t*>(element) - data_) / element_size_);
    }

    static void* operator new(size_t size) { return MemAlloc(size); }
    static void operator delete(void* p) { MemFree(p); }

private:
    uint8_t* Element(int index) { return data_ + size_t(index) * size_t(element_size_); }
    // Where a source element that may lie in this vector's block is found.
    bool Owns(const void* p) const;
    // Moves the elements into a new block of the given capacity, leaving a gap of gap_n
    // elements at gap_index; returns the old block, which the caller frees.
    uint8_t* Relocate(int new_capacity, int gap_index, int gap_n);
    // Constructs and copies n elements into the places from index on.
    void CopyIn(int index, const uint8_t* src, int n);

    int element_size_;
    int capacity_ = 0;
    int count_ = 0;
    int step_;
    uint8_t* data_ = nullptr;
};

// The typed vector. Element construction is default initialisation (a Cstr or a pointer
// becomes null, plain values are left unset); copying assigns.
template <typename T> class C_vector : public C_vector_any {
public:
    explicit C_vector(int step = 0) : C_vector_any(int(sizeof(T)), step) {}
    C_vector(const C_vector& other) : C_vector_any(int(sizeof(T)), other.Step()) { Assign(other); }
    C_vector& operator=(const C_vector& other) {
        Assign(other);
        return *this;
    }
    ~C_vector() override { Clear(); }

    void Construct(void* element) override { ::new (element) T; }
    void Destroy(void* element) override { static_cast<T*>(element)->~T(); }
    void Copy(void* dst, const void* src) override { *static_cast<T*>(dst) = *static_cast<const T*>(src); }

    void PushBack(const T& value) { C_vector_any::PushBack(&value); }
    void Insert(int index, const T& value) { C_vector_any::Insert(index, &value, 1); }
    void Insert(int index, const T* values, int n) { C_vector_any::Insert(index, values, n); }
    void Erase(int index, int n = 1) { C_vector_any::Erase(index, n); }
    void Erase(const T* element) { C_vector_any::EraseAt(element); }
    void Resize(int n, const T& fill) { C_vector_any::Resize(n, &fill); }
    void Resize(int n) {
        T fill{};
        C_vector_any::Resize(n, &fill);
    }
    void Assign(const C_vector& other) { C_vector_any::Assign(other); }

    T& operator[](int index) { return Begin()[index]; }
    const T& operator[](int index) const { return Begin()[index]; }
    T* Begin() { return static_cast<T*>(Data()); }
    const T* Begin() const { return static_cast<const T*>(Data()); }
    T* End() { return Begin() + Count(); }
    const T* End() const { return Begin() + Count(); }
    T& Front() { return Begin()[0]; }
    const T& Front() const { return Begin()[0]; }
    T& Back() { return End()[-1]; }
    const T& Back() const { return End()[-1]; }
    int IndexOf(const T* element) const { return int(element - Begin()); }

    // For range-based for loops.
    T* begin() { return Begin(); }
    T* end() { return End(); }
    const T* begin() const { return Begin(); }
    const T* end() const { return End(); }
};
