/*
 * Checks that a TAsynWaiter, handed out as a callback, blocks its waiter until that callback is
 * emitted from another thread or a timer, and then returns the emitted arguments as v1 and v2.
 * Before any emit, the stored values read as zero or empty, and a zero-length wait times out.
 */
#include "bas/waiter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "bas/strand_ref.h"
#include "bas/timer.h"

namespace {

// A reply record as the device commands deliver them.
struct reply_t {
    int code;
    char name[16];
};

TEST(Waiter, CallbackFromAnotherThreadReleasesWaitWithTheArguments) {
    bas::TAsynWaiter<void(int, int)> waiter;
    EXPECT_EQ(waiter.v1(), 0);
    EXPECT_EQ(waiter.v2(), 0);
    EXPECT_EQ(waiter.wait(0), k_event_timed_out) << "nothing completed yet";
    bas::callback<void(int, int)> done(waiter);
    std::thread completer([done] { done.emit(7, 9); });
    EXPECT_EQ(waiter.wait(k_event_wait_forever), k_event_signalled);
    completer.join();
    EXPECT_EQ(waiter.v1(), 7);
    EXPECT_EQ(waiter.v2(), 9);
}

TEST(Waiter, RecordsArrivePerAssignmentAndPointersAreNotDuplicated) {
    bas::TAsynWaiter<void(reply_t, char*)> waiter(true);
    EXPECT_EQ(waiter.v1().code, 0);
    EXPECT_EQ(waiter.v1().name[0], '\0');
    EXPECT_EQ(waiter.v2(), nullptr);
    char text[] = "kept by the sender";
    reply_t reply{3, "camera"};
    bas::callback<void(reply_t, char*)> done(waiter);
    // The pointer emitted is the sender's own buffer. v2 must equal that address, so the waiter
    // keeps the pointer rather than copying the text.
    std::thread completer([done, reply, &text] { done.emit(reply, text); });
    EXPECT_EQ(waiter.wait(k_event_wait_forever), k_event_signalled);
    completer.join();
    EXPECT_EQ(waiter.v1().code, 3);
    EXPECT_STREQ(waiter.v1().name, "camera");
    EXPECT_EQ(waiter.v2(), text);
}

TEST(Waiter, BlocksOnATimerCompletion) {
    bas::TAsynWaiter<void()> waiter;
    bas::callback<void()> done(waiter);
    timer_r timer;
    timer.x_new_instance();
    // A zero-length timer wait completes on a worker, so the unbounded wait below returns once it
    // does.
    timer.wait(0, done);
    EXPECT_EQ(waiter.wait(k_event_wait_forever), k_event_signalled);
    timer.release();
}

}  // namespace
