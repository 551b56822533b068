/*
 * Forwards lock, try_lock and unlock to a std::recursive_mutex member.
 */
#include "bas/ipc/mutex.h"

void mutex_t::lock() {
    m_.lock();
}

bool mutex_t::try_lock() {
    return m_.try_lock();
}

void mutex_t::unlock() {
    m_.unlock();
}
