#include "bas/atomic.h"

#include <atomic>
#include <chrono>
#include <thread>

bool atomic_compare_swap(int64_t* word, int64_t expected, int64_t desired) {
    return std::atomic_ref<int64_t>(*word).compare_exchange_strong(expected, desired);
}

int64_t atomic_increment(int64_t* word) {
    return std::atomic_ref<int64_t>(*word).fetch_add(1) + 1;
}

int64_t atomic_decrement(int64_t* word) {
    return std::atomic_ref<int64_t>(*word).fetch_sub(1) - 1;
}

int64_t atomic_read(const int64_t* word) {
    return std::atomic_ref<int64_t>(*const_cast<int64_t*>(word)).load();
}

void sleep_ms(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
