/*
 * Checks the IPC event and mutex. One test checks that each type records its interface and object
 * tables under its id; the event tests show it keeps at most one signal, that one wait consumes
 * it, that reset drops it, and that each set releases one blocked waiter. The mutex test shows it
 * is recursive: the holder may lock it again, and another thread gets it only after as many
 * unlocks as locks. Cross-thread cases run through std::thread and std::async, with every wait
 * bounded.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "bas/ipc/event.h"
#include "bas/ipc/mutex.h"
#include "support/record_chain.h"
#include "support/wait.h"

namespace {

// Short enough for the suite, long enough to be a real wait.
constexpr int k_short_limit_ms = 20;
// Only orders threads (lets the waiter block first); nothing is measured.
constexpr auto k_ordering_delay = std::chrono::milliseconds(50);
// Bounds a wait that a set from another thread must end.
constexpr int k_bounded_limit_ms =
    static_cast<int>(std::chrono::milliseconds(test_support::k_test_wait_limit).count());

TEST(Ipc, RecordsChainInterfaceThenObjectTable) {
    test_support::expect_interface_then_object_table<mutex_r>("uid.impl.bas.ipc.mutex");
    test_support::expect_interface_then_object_table<event2_r>("uid.impl.bas.ipc.event2");
}

class EventTest : public ::testing::Test {
protected:
    // Each test gets a new event, released again in TearDown.
    void SetUp() override { event_.x_new_instance(); }
    void TearDown() override { event_.release(); }
    event2_r event_;
};

TEST_F(EventTest, OneSignalIsKeptAndConsumedByOneWait) {
    EXPECT_EQ(event_.wait(0), k_event_timed_out) << "no signal yet";
    event_.set();
    event_.set();  // a second set adds no second signal
    EXPECT_EQ(event_.wait(0), k_event_signalled);
    // The one signal was consumed by the wait above, so even a short real wait times out.
    EXPECT_EQ(event_.wait(k_short_limit_ms), k_event_timed_out);
}

TEST_F(EventTest, ResetDropsAnUnconsumedSignal) {
    event_.set();
    event_.reset();
    EXPECT_EQ(event_.wait(0), k_event_timed_out);
}

TEST_F(EventTest, NegativeLimitOtherThanForeverDoesNotBlock) {
    // -5 is not k_event_wait_forever, so the wait returns at once instead of blocking.
    EXPECT_EQ(event_.wait(-5), k_event_timed_out);
}

TEST_F(EventTest, BlockedWaitIsReleasedBySetFromAnotherThread) {
    // Runs the same case with an unlimited wait and a bounded one.
    for (const int limit : {k_event_wait_forever, k_bounded_limit_ms}) {
        SCOPED_TRACE(limit);
        std::thread setter([this] {
            std::this_thread::sleep_for(k_ordering_delay);
            event_.set();
        });
        auto waited = std::async(std::launch::async, [this, limit] { return event_.wait(limit); });
        // ASSERT bounds the test if the set never releases the waiter, instead of hanging on get.
        ASSERT_EQ(waited.wait_for(test_support::k_test_wait_limit), std::future_status::ready);
        EXPECT_EQ(waited.get(), k_event_signalled);
        setter.join();
        EXPECT_EQ(event_.wait(0), k_event_timed_out) << "the signal was consumed";
    }
}

TEST_F(EventTest, EachSignalReleasesExactlyOneOfTwoWaiters) {
    auto first = std::async(std::launch::async, [this] { return event_.wait(k_bounded_limit_ms); });
    auto second =
        std::async(std::launch::async, [this] { return event_.wait(k_bounded_limit_ms); });
    event_.set();
    // The second set waits for one waiter to finish; two sets in a row while both still waited
    // could merge into one signal and leave a waiter to time out.
    ASSERT_TRUE(test_support::wait_until([&] {
        return first.wait_for(std::chrono::seconds(0)) == std::future_status::ready ||
               second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    event_.set();
    EXPECT_EQ(first.get(), k_event_signalled);
    EXPECT_EQ(second.get(), k_event_signalled);
    EXPECT_EQ(event_.wait(0), k_event_timed_out) << "two sets, two waits, nothing left";
}

TEST(Mutex, RecursiveLockNeedsAsManyUnlocksBeforeAnotherThreadGetsIt) {
    mutex_r m;
    m.x_new_instance();
    // get blocks until the other thread's attempt is done, which unlocks whatever it took.
    auto other_thread_gets_it = [&m] {
        return std::async(std::launch::async,
                          [&m] {
                              const bool got = m.try_lock();
                              if (got) m.unlock();
                              return got;
                          })
            .get();
    };
    m.lock();
    m.lock();
    // The lock is now held three levels deep.
    EXPECT_TRUE(m.try_lock()) << "the holder may take it again";
    m.unlock();
    EXPECT_FALSE(other_thread_gets_it());
    m.unlock();
    // Two of three levels are undone; the third still keeps the other thread out.
    EXPECT_FALSE(other_thread_gets_it()) << "one level is still held";
    m.unlock();
    // The third unlock matches the last lock, so the other thread can take the mutex.
    EXPECT_TRUE(other_thread_gets_it());
    m.release();
}

}  // namespace
