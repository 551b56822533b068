/*
 * Sleeps the calling thread; zero or negative milliseconds return at once.
 */
#include "bas/atomic.h"

#include <chrono>
#include <thread>

void sleep_ms(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
