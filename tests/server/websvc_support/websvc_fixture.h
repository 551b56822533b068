#pragma once
// A web-service object reached through its registered table, talking to a
// fresh simulated platform.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <utility>

#include "bas/strand.h"
#include "bas/support/wait.h"
#include "bas/waiter.h"
#include "device/device_manager_ref.h"
#include "platform.h"
#include "server/service_impl.h"
#include "server/websvc.h"
#include "server/websvc_ref.h"

namespace websvc_test {

inline constexpr int k_answer_wait_ms = 15000;
// The sign-in answer for a status other than 200.
inline constexpr int k_signin_fallback = -1001;

struct answer_t {
    bool arrived = false;
    int code = 0;
    bool value = false;
    friend bool operator==(const answer_t& a, const answer_t& b) {
        return a.arrived == b.arrived && a.code == b.code && a.value == b.value;
    }
};
inline std::ostream& operator<<(std::ostream& os, const answer_t& a) {
    return os << (a.arrived ? "" : "(no answer) ") << "(0x" << std::hex << a.code << std::dec
              << ", " << (a.value ? "true" : "false") << ")";
}
inline answer_t answer(int code, bool value) {
    return {true, code, value};
}

class WebsvcTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer_.started()) << peer_.error();
        strand_r::set_threads_count(2);
        ws_.x_new_instance();
        ASSERT_TRUE(ws_);
        ws_.set_addr("127.0.0.1", peer_.port());
        ws_.set_plat_info("ios", "iPhone", "1.0");
        ws_.set_keep_time(60);
    }
    void TearDown() override {
        if (!ws_) return;
        // A completion that has just answered the test may still be returning
        // on a worker thread, holding the service. The last release, and with
        // it the freeing of a large tree, happens here rather than on that
        // thread while the process is already exiting.
        ServiceImpl* service = impl();
        service->retain();
        ws_.release();
        EXPECT_TRUE(test_support::wait_until([&] { return service->ref_count() == 1; }))
            << "the service is still held after the test";
        service->release();
    }

    ServiceImpl* impl() const { return static_cast<websvc_t*>(ws_.x_self())->impl(); }

    // Runs a slot with a (int, bool) completion and waits for its answer.
    answer_t run(const std::function<void(callback_m*)>& slot, int wait_ms = k_answer_wait_ms) {
        bas::TAsynWaiter<void(int, bool)> waiter;
        bas::callback<void(int, bool)> done(waiter);
        slot(done);
        answer_t a;
        a.arrived = waiter.wait(wait_ms) == k_event_signalled;
        a.code = waiter.v1();
        a.value = waiter.v2();
        return a;
    }
    // Runs a slot with a completion of any signature and waits for it; the
    // values of its one call (zero when it never came, which fails the test).
    template <class... A>
    std::tuple<A...> run_as(const std::function<void(callback_m*)>& slot) {
        bas::TAsynWaiter<void(A...)> waiter;
        bas::callback<void(A...)> done(waiter);
        slot(done);
        std::tuple<A...> values{};
        if (waiter.wait(k_answer_wait_ms) != k_event_signalled) {
            ADD_FAILURE() << "no answer";
            return values;
        }
        i_take(waiter, values, std::index_sequence_for<A...>());
        return values;
    }
    // The same for an (int, int) completion.
    std::tuple<int, int> run_int(const std::function<void(callback_m*)>& slot) {
        return run_as<int, int>(slot);
    }
    answer_t sign_in(const char* name = "demo", const char* pass = "secret") {
        return run([&](callback_m* done) { ws_.authenticate(name, pass, done); });
    }
    void load(const std::string& fixture) { ASSERT_EQ(peer_.control("fixture " + fixture), "ok"); }
    void script(const std::string& command) {
        ASSERT_EQ(peer_.control("script " + command), "ok") << command;
    }

    platform peer_;
    websvc_r ws_;

private:
    template <class W, class T, std::size_t... I>
    static void i_take(W& waiter, T& values, std::index_sequence<I...>) {
        ((std::get<I>(values) = i_value<I>(waiter)), ...);
    }
    template <std::size_t I, class W>
    static auto& i_value(W& waiter) {
        if constexpr (I == 0)
            return waiter.v1();
        else if constexpr (I == 1)
            return waiter.v2();
        else
            return waiter.v3();
    }
};

// The same, holding the service's cached device tree for the test's length.
class WebsvcTreeTest : public WebsvcTest {
protected:
    void SetUp() override {
        WebsvcTest::SetUp();
        tree_ = ws_.get_tree();
    }
    void TearDown() override {
        tree_.release();
        WebsvcTest::TearDown();
    }

    device_manager_r tree_;
};

}  // namespace websvc_test
