#include "bas/ipc/event.h"

#include <chrono>

int event_t::wait(int ms) {
    std::unique_lock<std::mutex> guard(m_);
    auto signalled = [this] { return signalled_; };
    if (ms == k_event_wait_forever) {
        cv_.wait(guard, signalled);
    } else {
        // The deadline is fixed once, so wake-ups that find no signal do not
        // lengthen the wait.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
        if (!cv_.wait_until(guard, deadline, signalled)) return k_event_timed_out;
    }
    signalled_ = false;
    return k_event_signalled;
}

void event_t::set() {
    // Notified under the lock: a waiter on another thread may return and
    // destroy the event (a stack waiter does) as soon as it sees the signal.
    std::lock_guard<std::mutex> guard(m_);
    signalled_ = true;
    cv_.notify_one();
}

void event_t::reset() {
    std::lock_guard<std::mutex> guard(m_);
    signalled_ = false;
}
