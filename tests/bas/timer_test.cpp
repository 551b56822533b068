#include "bas/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "bas/strand_ref.h"
#include "support/record_chain.h"
#include "support/wait.h"

namespace {

using test_support::latch;
using test_support::wait_until;

// Far beyond any test: a wait this long is only ever ended by cancel or a
// newer wait.
constexpr int k_never_ms = 60 * 60 * 1000;
// Only orders threads (lets a zero-length expiry complete behind a blocked
// strand); nothing is measured against it.
constexpr auto k_ordering_delay = std::chrono::milliseconds(50);

// A void() callback that counts its calls and whose block can be watched for
// release through a token it captures.
struct probe_t {
    std::atomic<int> calls{0};
    latch called{1};
    std::weak_ptr<int> token_watch;

    bas::callback<void()> make(strand_r s = strand_r()) {
        auto token = std::make_shared<int>(0);
        token_watch = token;
        bas::callback<void()> cb([this, token] {
            ++calls;
            called.count_down();
        });
        cb.set_strand(s);
        return cb;
    }
    bool released() {
        return wait_until([this] { return token_watch.expired(); });
    }
};

// Holds a strand busy until opened, so that work queued on it waits.
class strand_gate_t {
public:
    explicit strand_gate_t(strand_r s) {
        bas::callback<void()> block([this] {
            started_.count_down();
            opened_.wait();
            left_ = true;  // the last touch of the gate
        });
        s.post(block);
        started_.wait();
    }
    ~strand_gate_t() {
        open();
        wait_until([this] { return left_.load(); });
    }
    void open() { opened_.count_down(); }

private:
    latch started_{1};
    latch opened_{1};
    std::atomic<bool> left_{false};
};

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // As the SDK runs: a strand held busy must not stall timer completions.
        strand_r::set_threads_count(2);
        timer_.x_new_instance();
    }
    void TearDown() override { timer_.release(); }
    timer_r timer_;
};

TEST_F(TimerTest, RecordChainsInterfaceThenObjectTable) {
    EXPECT_EQ(timer_r::timer_vtbl(), timer_r::vtbl());
    test_support::expect_interface_then_object_table<timer_r>("uid.impl.bas.timer");
}

TEST_F(TimerTest, ZeroWaitCallsOnceOnAWorkerAndANullCallbackIsHarmless) {
    EXPECT_EQ(timer_.wait(0, nullptr), 0);
    probe_t p;
    std::atomic<std::thread::id> ran_on{};
    {
        bas::callback<void()> inner = p.make();
        bas::callback<void()> cb([&ran_on, inner] {
            ran_on = std::this_thread::get_id();
            inner.call();
        });
        EXPECT_EQ(timer_.wait(0, cb), 0);
    }
    ASSERT_TRUE(p.called.wait());
    ASSERT_TRUE(p.released());
    EXPECT_EQ(p.calls, 1);
    EXPECT_NE(ran_on.load(), std::this_thread::get_id());
}

TEST_F(TimerTest, SecondWaitDropsTheFirstCallbackUncalled) {
    probe_t first, second;
    timer_.wait(k_never_ms, first.make());
    timer_.wait(0, second.make());
    ASSERT_TRUE(second.called.wait());
    ASSERT_TRUE(first.released()) << "the replaced wait gives its callback back";
    EXPECT_EQ(first.calls, 0);
    ASSERT_TRUE(second.released());
    EXPECT_EQ(second.calls, 1);
}

TEST_F(TimerTest, CancelReleasesThePendingCallbackUncalledAndALaterWaitWorks) {
    timer_.cancel();  // nothing pending: no effect
    probe_t cancelled, later;
    timer_.wait(k_never_ms, cancelled.make());
    timer_.cancel();
    ASSERT_TRUE(cancelled.released());
    EXPECT_EQ(cancelled.calls, 0);
    timer_.wait(0, later.make());
    ASSERT_TRUE(later.called.wait());
}

// A wait that already expired, but whose call still sits behind other work of
// the owner's strand, is ended all the same by a cancel or a newer wait made
// on that strand meanwhile.
TEST_F(TimerTest, ExpiryQueuedBehindTheOwnersStrandIsDroppedByCancelOrNewerWait) {
    for (const bool rearm : {false, true}) {
        SCOPED_TRACE(rearm ? "newer wait" : "cancel");
        strand_r owner;
        owner.x_new_instance();
        probe_t stale, fresh;
        {
            strand_gate_t gate(owner);
            timer_.wait(0, stale.make(owner));
            std::this_thread::sleep_for(k_ordering_delay);
            if (rearm)
                timer_.wait(0, fresh.make(owner));
            else
                timer_.cancel();
            gate.open();
        }
        ASSERT_TRUE(stale.released());
        EXPECT_EQ(stale.calls, 0);
        if (rearm) {
            ASSERT_TRUE(fresh.called.wait());
            EXPECT_EQ(fresh.calls, 1);
        }
        owner.release();
    }
}

TEST_F(TimerTest, CallbackOnAStrandRunsThereAndCanRearmForAPeriodicTimer) {
    strand_r owner;
    owner.x_new_instance();
    constexpr int k_periods = 3;
    std::atomic<int> fired{0};
    latch done(1);
    callback_m* self = nullptr;
    bas::callback<void()> tick([&] {
        if (++fired < k_periods)
            timer_.wait(1, self);
        else
            done.count_down();
    });
    tick.set_strand(owner);
    self = tick;
    timer_.wait(1, tick);
    ASSERT_TRUE(done.wait());
    EXPECT_EQ(fired, k_periods);
    owner.release();
}

TEST(Timer, LastClientReleaseWhileWaitingKeepsTheTimerUntilItsCallbackRan) {
    strand_r::set_threads_count(2);
    strand_r owner;
    owner.x_new_instance();
    probe_t p;
    {
        strand_gate_t gate(owner);
        timer_r timer;
        timer.x_new_instance();
        timer.wait(0, p.make(owner));
        EXPECT_EQ(timer.release(), 1) << "the pending wait still holds the timer";
        EXPECT_TRUE(timer.x_valid());
        gate.open();
    }
    // The callback runs on a timer no client holds any more; the leak check
    // at exit confirms the timer was freed afterwards.
    ASSERT_TRUE(p.called.wait());
    ASSERT_TRUE(p.released());
    EXPECT_EQ(p.calls, 1);
    owner.release();
}

}  // namespace
