#pragma once
// Records the reports callbacks receive, from any thread, in one global
// order, and waits for them with the test wait limit.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "bas/callback.h"
#include "bas/support/wait.h"

namespace net_test {

struct report_t {
    unsigned int error;
    unsigned int bytes;
    long order;  // across every log of the process
    std::thread::id thread;
};

class report_log {
public:
    void add(unsigned int error, unsigned int bytes) {
        static std::atomic<long> counter{0};
        std::lock_guard<std::mutex> g(m_);
        items_.push_back({error, bytes, ++counter, std::this_thread::get_id()});
        cv_.notify_all();
    }
    bool wait_for(std::size_t count,
                  std::chrono::milliseconds limit = test_support::k_test_wait_limit) {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, limit, [&] { return items_.size() >= count; });
    }
    std::vector<report_t> items() {
        std::lock_guard<std::mutex> g(m_);
        return items_;
    }
    std::size_t size() {
        std::lock_guard<std::mutex> g(m_);
        return items_.size();
    }
    report_t at(std::size_t i) {
        std::lock_guard<std::mutex> g(m_);
        return i < items_.size() ? items_[i] : report_t{~0u, ~0u, -1, {}};
    }
    // (error, bytes) reports, as the socket's per-call callbacks and hooks
    // are typed on the client side.
    bas::callback<void(unsigned int, unsigned int)> two() {
        return bas::callback<void(unsigned int, unsigned int)>(
            [this](unsigned int e, unsigned int n) { add(e, n); });
    }
    // (error) reports of the error hook.
    bas::callback<void(unsigned int)> one() {
        return bas::callback<void(unsigned int)>([this](unsigned int e) { add(e, 0); });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<report_t> items_;
};

}  // namespace net_test
