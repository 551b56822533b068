#pragma once
// What the teardown-race tests share: a probe behind an application function
// that counts its calls and every call that returned after the close of its
// handle had returned, a call run on a thread of its own that the test
// waits for with a bound, so that a close that leaves a caller blocked fails
// the test rather than hanging it, and the answers of racing calls that
// were none of those expected.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "bas/support/wait.h"

namespace teardown_test {

// Cycles of every race: enough for the interleavings to vary, few enough
// for a sanitizer run to stay short.
inline constexpr int k_cycles = 50;
// A call that has not returned this long after a close ran under it has
// hung: a busy machine delays an answer by seconds, never by a minute.
inline constexpr std::chrono::seconds k_call_return_limit{60};

// The application's side of one handle. The test marks the probe closing
// right before the close begins and closed right after the close returns
// (for a close from inside the function, the function itself does both
// around its own close). Every call of the function is counted from its
// entry to its return: one that returns after the close has returned ran
// past it, whether it began before the close, during it or after it, and is
// late; the call that made the close itself is the one exception, since no
// close can wait for its own caller. Calls that began while the close ran
// are counted too.
class close_probe {
public:
    // One call of the application's function, from its first statement to
    // its return:  const auto call = probe.enter();
    class call_t {
    public:
        explicit call_t(close_probe& p) : p_(p) {
            p_.calls_.fetch_add(1);
            if (p_.closing_.load()) p_.during_.fetch_add(1);
        }
        ~call_t() {
            if (!closes_here_ && p_.closed_.load()) p_.late_.fetch_add(1);
        }
        call_t(const call_t&) = delete;
        call_t& operator=(const call_t&) = delete;
        // This call closes the handle itself.
        void closes_here() { closes_here_ = true; }

    private:
        close_probe& p_;
        bool closes_here_ = false;
    };

    [[nodiscard]] call_t enter() { return call_t(*this); }
    void closing() { closing_.store(true); }
    void closed() {
        closing_.store(true);
        closed_.store(true);
    }
    bool is_closed() const { return closed_.load(); }
    // A call that is not the function's (a send) and went through after the
    // close had returned.
    void count_late() { late_.fetch_add(1); }

    int calls() const { return calls_.load(); }
    int late() const { return late_.load(); }
    int during() const { return during_.load(); }
    bool wait_calls(int n) const {
        return test_support::wait_until([&] { return calls() >= n; });
    }

private:
    std::atomic<bool> closing_{false};
    std::atomic<bool> closed_{false};
    std::atomic<int> calls_{0};
    std::atomic<int> late_{0};
    std::atomic<int> during_{0};
};

// Reads every byte of a frame the function is handed, so that a frame whose
// memory is already gone shows in the sanitizer; the sum keeps the reads.
inline unsigned touch_bytes(const void* data, std::size_t length) {
    const auto* p = static_cast<const unsigned char*>(data);
    unsigned sum = 0;
    for (std::size_t i = 0; i < length; ++i) sum += p[i];
    return sum;
}

// What a failure in cycle i of a race is traced with: the way the cycle
// tears down (any kind with a name_of), and its number.
template <class Way>
std::string cycle_trace(Way way, int i) {
    return std::string(name_of(way)) + ", cycle " + std::to_string(i);
}

// A call running on a thread of its own.
class side_call {
public:
    explicit side_call(std::function<void()> fn)
        : done_(std::async(std::launch::async, std::move(fn))) {}
    ~side_call() { finish(); }
    side_call(const side_call&) = delete;
    side_call& operator=(const side_call&) = delete;

    // Waits for the call; one that does not return within the limit has hung on a handle that was
    // closed under it, and nothing can end its thread, so the run ends here with the reason.
    void finish() {
        if (!done_.valid()) return;
        if (done_.wait_for(k_call_return_limit) != std::future_status::ready) {
            std::fprintf(stderr, "a call did not return after a close ran under it\n");
            std::abort();
        }
        done_.get();
    }

private:
    std::future<void> done_;
};

// Runs a blocking call with the bound of side_call, on the caller's behalf.
template <class F>
auto bounded(F fn) -> decltype(fn()) {
    decltype(fn()) result{};
    side_call call([&] { result = fn(); });
    call.finish();
    return result;
}

// The answers of the calls racing a teardown that were none of those
// expected(call, answer) allows, each named once.
class odd_answers {
public:
    explicit odd_answers(bool (*expected)(const char* call, int r)) : expected_(expected) {}

    void note(const char* call, int r) {
        if (expected_(call, r)) return;
        std::lock_guard<std::mutex> g(m_);
        seen_.insert(std::string(call) + " answered " + std::to_string(r));
    }
    // Empty when every answer was expected.
    std::string text() const {
        std::lock_guard<std::mutex> g(m_);
        std::string out;
        for (const std::string& s : seen_) out += s + "; ";
        return out;
    }

private:
    bool (*const expected_)(const char*, int);
    mutable std::mutex m_;
    std::set<std::string> seen_;
};

}  // namespace teardown_test
