#pragma once
// Sequentially consistent read-modify-write helpers on 64-bit words; every
// reference count and the strand counter go through them. They are inline:
// every retain and release of a message's completion passes here, and a
// call into the library for one locked instruction costs as much again.

#include <atomic>
#include <cstdint>

inline bool atomic_compare_swap(int64_t* word, int64_t expected, int64_t desired) {
    return std::atomic_ref<int64_t>(*word).compare_exchange_strong(expected, desired);
}

// Returns the new value.
inline int64_t atomic_increment(int64_t* word) {
    return std::atomic_ref<int64_t>(*word).fetch_add(1) + 1;
}

// Returns the new value.
inline int64_t atomic_decrement(int64_t* word) {
    return std::atomic_ref<int64_t>(*word).fetch_sub(1) - 1;
}

inline int64_t atomic_read(const int64_t* word) {
    return std::atomic_ref<int64_t>(*const_cast<int64_t*>(word)).load();
}

void sleep_ms(int ms);
