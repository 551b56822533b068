/*
 * Holds the process-wide durations behind one mutex; readers get a copy, so a later set leaves
 * running waits unchanged.
 */
#include "nat2/nat_timeouts.h"

#include <mutex>

namespace {
std::mutex g_lock;
nat_timeouts_t g_timeouts;
}  // namespace

nat_timeouts_t nat_timeouts() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_timeouts;
}

void nat_timeouts_set(const nat_timeouts_t& t) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_timeouts = t;
}
