// The reference-counted root class and the holder of one reference.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/core/memory.h"

namespace core {

class C_unknown {
public:
    C_unknown() = default;
    C_unknown(const C_unknown&) = delete;
    C_unknown& operator=(const C_unknown&) = delete;
    virtual ~C_unknown() = default;

    virtual int AddRef() { return ref_count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    // Destroys the object when the count goes from 1 to 0; a count already at 0 or below just
    // goes further down.
    virtual int Release() {
        int32_t before = ref_count_.fetch_sub(1, std::memory_order_acq_rel);
        if (before == 1) {
            delete this;
            return 0;
        }
        return before - 1;
    }
    int RefCount() const { return ref_count_.load(std::memory_order_relaxed); }

    static void* operator new(size_t size) { return MemAlloc(size); }
    static void operator delete(void* p) { MemFree(p); }

private:
    std::atomic<int32_t> ref_count_{1};
};

} // namespace core

template <typename T> class C_smart_ptr {
public:
    C_smart_ptr() = default;
    C_smart_ptr(T* p) : ptr_(p) {
        if (ptr_)
            ptr_->AddRef();
    }
    C_smart_ptr(const C_smart_ptr& o) : C_smart_ptr(o.ptr_) {}
    ~C_smart_ptr() {
        if (ptr_)
            ptr_->Release();
    }
    C_smart_ptr& operator=(const C_smart_ptr& o) {
        Assign(o.ptr_);
        return *this;
    }
    C_smart_ptr& operator=(T* p) {
        Assign(p);
        return *this;
    }

    // The new reference is taken before the old one is dropped, so an object reachable only
    // through the old one stays alive.
    void Assign(T* p) {
        if (p == ptr_)
            return;
        if (p)
            p->AddRef();
        if (ptr_)
            ptr_->Release();
        ptr_ = p;
    }
    void AssignTemporary(C_smart_ptr tmp) { Assign(tmp.ptr_); }
    // Takes over the reference a factory returned (count 1) without adding one.
    void Attach(T* p) {
        Assign(p);
        if (p)
            p->Release();
    }

    T* Get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    operator T*() const { return ptr_; }

private:
    T* ptr_ = nullptr;
};
