#pragma once
// Lifetime of every SDK implementation class: a reference count that starts
// at 1 and destroys the object when it reaches exactly 0.

#include <cstdint>
#include <new>
#include <type_traits>

#include "bas/atomic.h"
#include "bas/mem.h"

// Zeroed memory, then the constructor in place: every byte a constructor does
// not set starts at 0.
template <class T, class... A>
T* mem_create_object(A&&... a) {
    void* p = mem_zalloc(static_cast<uint32_t>(sizeof(T)));
    return new (p) T(static_cast<A&&>(a)...);
}

// Runs the destructor (virtual when the class has one) and frees the memory.
template <class T>
void mem_delete_object(T* p) {
    if (!p) return;
    p->~T();
    mem_free(static_cast<void*>(p));
}

// n zeroed, unconstructed elements of T.
template <class T>
T* mem_typed_zalloc(uint32_t n) {
    return static_cast<T*>(mem_zalloc(static_cast<uint32_t>(sizeof(T) * n)));
}

template <class T>
class bio_base_t {
public:
    bio_base_t() = default;
    bio_base_t(const bio_base_t&) = delete;
    bio_base_t& operator=(const bio_base_t&) = delete;

    static T* create() { return mem_create_object<T>(); }

    int retain() { return static_cast<int>(atomic_increment(&ref_count_)); }

    // At exactly 0 the most derived class's x_destroy_self runs; a count
    // pushed below 0 by an extra release destroys nothing (a caller error).
    int release() {
        const int64_t left = atomic_decrement(&ref_count_);
        if (left == 0) static_cast<T*>(this)->x_destroy_self();
        return static_cast<int>(left);
    }

    int64_t ref_count() const { return atomic_read(&ref_count_); }

    void x_destroy_self() { mem_delete_object<T>(static_cast<T*>(this)); }

protected:
    ~bio_base_t() = default;

private:
    int64_t ref_count_ = 1;
};
