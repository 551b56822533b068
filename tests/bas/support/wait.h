#pragma once
// Bounded waits for tests: a test that waits for a strand or a worker thread
// fails after this long instead of hanging the run.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace test_support {

inline constexpr std::chrono::seconds k_test_wait_limit{10};

// Waits until pred() holds, polling (pred may read atomics set elsewhere).
inline bool wait_until(const std::function<bool()>& pred,
                       std::chrono::milliseconds limit = k_test_wait_limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A latch counted down from any thread.
class latch {
public:
    explicit latch(int count) : count_(count) {}
    void count_down() {
        std::lock_guard<std::mutex> g(m_);
        if (--count_ <= 0) cv_.notify_all();
    }
    bool wait(std::chrono::milliseconds limit = k_test_wait_limit) {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, limit, [this] { return count_ <= 0; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int count_;
};

}  // namespace test_support
