#pragma once
// Sequentially consistent read-modify-write helpers on 64-bit words; every
// reference count and the strand counter go through them.

#include <cstdint>

bool atomic_compare_swap(int64_t* word, int64_t expected, int64_t desired);
int64_t atomic_increment(int64_t* word);  // returns the new value
int64_t atomic_decrement(int64_t* word);  // returns the new value
int64_t atomic_read(const int64_t* word);

void sleep_ms(int ms);
