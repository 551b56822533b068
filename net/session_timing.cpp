/*
 * Keeps the process-wide timing values behind a mutex and the replacement clock in an atomic
 * pointer. session_set_timing writes both, session_timing returns a copy, and session_clock_s
 * reads only the pointer.
 */
#include "net/session_timing.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace {

std::mutex g_lock;
session_timing_t g_timing = k_session_default_timing;
// Read on every received message, so it is kept apart from the lock.
std::atomic<uint32_t (*)()> g_clock{nullptr};

uint32_t steady_seconds() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

}  // namespace

session_timing_t session_timing() {
    std::lock_guard<std::mutex> g(g_lock);
    return g_timing;
}

void session_set_timing(const session_timing_t& values) {
    std::lock_guard<std::mutex> g(g_lock);
    g_timing = values;
    g_clock.store(values.clock_s);
}

uint32_t session_clock_s() {
    uint32_t (*clock)() = g_clock.load();
    // A null clock falls back to steady_clock seconds, truncated to 32 bits.
    return clock ? clock() : steady_seconds();
}
