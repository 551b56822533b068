#pragma once
// Process-wide count of the live objects of T: raised by construction,
// lowered by destruction, both atomically. Reads take no lock, so a reader
// may miss creations under way on other threads.

#include <cstdint>

#include "bas/atomic.h"

template <class T>
class counter_t {
public:
    counter_t() { atomic_increment(&count_); }
    counter_t(const counter_t&) { atomic_increment(&count_); }
    counter_t& operator=(const counter_t&) = default;
    ~counter_t() { atomic_decrement(&count_); }

    static int get_count() { return static_cast<int>(atomic_read(&count_)); }

private:
    static inline int64_t count_ = 0;
};
