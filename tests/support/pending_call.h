#pragma once
// A blocking call on a thread of its own, so that the test can act while it
// waits and a call that hangs fails the test instead of stopping it. A call
// still waiting when the object goes is a failure; it is left to finish by
// itself rather than hang the test.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "bas/support/wait.h"

namespace test_support {

class pending_call {
public:
    explicit pending_call(std::function<int()> call) : state_(std::make_shared<state_t>()) {
        thread_ = std::thread([state = state_, call = std::move(call)] {
            const int r = call();
            std::lock_guard<std::mutex> g(state->m);
            state->result = r;
            state->cv.notify_all();
        });
    }
    ~pending_call() {
        if (result().has_value()) {
            thread_.join();
            return;
        }
        ADD_FAILURE() << "a blocking call was never answered";
        thread_.detach();
    }
    pending_call(const pending_call&) = delete;
    pending_call& operator=(const pending_call&) = delete;

    bool answered() const {
        std::lock_guard<std::mutex> g(state_->m);
        return state_->result.has_value();
    }
    // The call's result, or nothing when it is still waiting after limit.
    std::optional<int> result(std::chrono::milliseconds limit = k_test_wait_limit) const {
        std::unique_lock<std::mutex> g(state_->m);
        state_->cv.wait_for(g, limit, [this] { return state_->result.has_value(); });
        return state_->result;
    }

private:
    struct state_t {
        std::mutex m;
        std::condition_variable cv;
        std::optional<int> result;
    };
    std::shared_ptr<state_t> state_;
    std::thread thread_;
};

}  // namespace test_support
