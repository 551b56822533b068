#include "bas/strand.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "bas/active_object.h"
#include "sdk/strand_service.h"
#include "support/wait.h"

namespace {

using test_support::latch;
using test_support::wait_until;

TEST(EventLoop, ThreadsGrowToTwoAndNeverShrink) {
    asio_svc_t* svc = asio_svc_get();
    EXPECT_GE(svc->thread_count(), 1) << "the first use starts a worker";
    strand_r::set_threads_count(5);
    EXPECT_EQ(svc->thread_count(), 2);
    strand_r::set_threads_count(1);
    EXPECT_EQ(svc->thread_count(), 2);
    strand_service keep(2);
    EXPECT_EQ(svc->thread_count(), 2);
}

TEST(Strand, PostsRunInOrderNeverOverlappingAndNeverBeforeReturn) {
    strand_r::set_threads_count(2);
    strand_r s;
    s.x_new_instance();
    constexpr int k_posts = 2000;
    std::vector<int> order;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    latch done(1);
    for (int i = 0; i < k_posts; ++i) {
        bas::callback<void()> cb([&, i] {
            if (++inside > 1) overlapped = true;
            order.push_back(i);  // only the strand touches it
            --inside;
            if (i == k_posts - 1) done.count_down();
        });
        s.post(cb);
    }
    ASSERT_TRUE(done.wait());
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), static_cast<size_t>(k_posts));
    for (int i = 0; i < k_posts; ++i) ASSERT_EQ(order[i], i);
    s.release();
}

TEST(Strand, PostDoesNotRunTheTargetBeforeReturning) {
    strand_r s;
    s.x_new_instance();
    std::mutex gate;
    std::atomic<bool> ran{false};
    latch done(1);
    {
        // The target blocks on the gate, which the poster holds: if post ran
        // it inline this thread would deadlock instead of reaching unlock.
        std::lock_guard<std::mutex> hold(gate);
        // The gate is let go before the count: once counted the test may
        // end, and the gate with it.
        bas::callback<void()> cb([&] {
            {
                std::lock_guard<std::mutex> g(gate);
                ran = true;
            }
            done.count_down();
        });
        s.post(cb);
        EXPECT_FALSE(ran);
    }
    ASSERT_TRUE(done.wait());
    s.release();
}

// Queue counting on for one test, off again for the rest of the binary.
struct queue_tracking_on {
    queue_tracking_on() { strand_queue_tracking(true); }
    ~queue_tracking_on() { strand_queue_tracking(false); }
};

TEST(Strand, QueueHighWaterIsPerStrandAndFallsBackAsWorkFinishes) {
    const queue_tracking_on tracking;
    asio_strand_t* a = asio_strand_t::create();
    asio_strand_t* b = asio_strand_t::create();
    struct round {
        int on_a, on_b;
        long high_water;
    };
    // Each burst waits behind a gate, so all of it is queued at once. The
    // second round would read 45 if finished work were never taken off, and
    // the first 43 if the strands shared one count.
    // One gate for both rounds: a callback of the first may still be leaving
    // it when the second begins.
    std::mutex gate;
    for (const round& r : {round{40, 3, 40}, round{5, 0, 5}}) {
        SCOPED_TRACE(r.on_a);
        ASSERT_TRUE(wait_until([&] { return a->depth() == 0 && b->depth() == 0; }));
        strand_queue_high_water_reset();
        latch done(r.on_a + r.on_b);
        {
            std::lock_guard<std::mutex> hold(gate);
            for (auto [s, n] : {std::pair{a, r.on_a}, std::pair{b, r.on_b}})
                for (int i = 0; i < n; ++i) {
                    bas::callback<void()> cb([&] {
                        { std::lock_guard<std::mutex> g(gate); }
                        done.count_down();
                    });
                    s->post(cb);
                }
            EXPECT_EQ(a->depth(), r.on_a);
            EXPECT_EQ(strand_queue_high_water(), r.high_water);
        }
        ASSERT_TRUE(done.wait());
    }
    a->release();
    b->release();
}

TEST(Strand, ReleasedFromInsideItsOwnLastCallback) {
    const queue_tracking_on tracking;
    // The count of unfinished work must outlive the strand: under the
    // address sanitizer a count kept in the strand itself fails here.
    asio_strand_t* s = asio_strand_t::create();
    latch done(1);
    bas::callback<void()> cb([&] {
        s->release();
        done.count_down();
    });
    s->post(cb);
    ASSERT_TRUE(done.wait());
}

// An active object that records where its hooks ran.
class probe_t : public bas::active_object_tt<probe_t> {
public:
    static inline std::atomic<int> destroyed{0};
    ~probe_t() { ++destroyed; }

    void i_while_init_slots() { ++init_slots; }
    void i_while_open() { ++opened; }
    void i_while_close() { closed_with_strand = static_cast<bool>(strand_); }
    void i_while_reset_slots() {
        ++reset_slots;
        seen_at_reset = static_cast<int>(seen.size());
    }
    static inline std::atomic<int> seen_at_reset{-1};

    void note(int v) {
        seen.push_back(v);
        last_thread = std::this_thread::get_id();
    }
    void release_self_then_note(latch* l) {
        release();  // the last reference, from inside its own handler
        still_alive_after_release = destroyed == 0;
        l->count_down();
    }
    bool has_strand() const { return static_cast<bool>(strand_); }

    int init_slots = 0;
    int opened = 0;
    int reset_slots = 0;
    bool closed_with_strand = false;
    bool still_alive_after_release = false;
    std::vector<int> seen;
    std::thread::id last_thread;
};

TEST(ActiveObject, PostCallWithoutStrandRunsInlineWithStrandLater) {
    probe_t* p = probe_t::create();
    p->post_call(&probe_t::note, 1);
    ASSERT_EQ(p->seen.size(), 1u) << "no strand: runs at once";
    EXPECT_EQ(p->last_thread, std::this_thread::get_id());

    strand_r s = p->get_strand();
    EXPECT_TRUE(s);
    EXPECT_EQ(p->init_slots, 1);
    p->get_strand();
    EXPECT_EQ(p->init_slots, 1) << "created once";

    latch done(1);
    p->post_call(&probe_t::note, 2);
    bas::callback<void()> fence([&] { done.count_down(); });
    fence.set_strand(s);
    fence.emit();
    ASSERT_TRUE(done.wait());
    ASSERT_EQ(p->seen.size(), 2u);
    EXPECT_NE(p->last_thread, std::this_thread::get_id());
    probe_t::destroyed = 0;
    p->release();
    ASSERT_TRUE(wait_until([] { return probe_t::destroyed == 1; }));
}

TEST(ActiveObject, SetStrandTwiceInitialisesOnceAndCloseDropsTheStrandAfterQueuedWork) {
    strand_r shared;
    shared.x_new_instance();
    probe_t* p = probe_t::create();
    p->open(shared);
    p->set_strand(shared);
    EXPECT_EQ(p->init_slots, 1);
    EXPECT_EQ(p->opened, 1);

    p->post_call(&probe_t::note, 7);
    p->close();
    latch done(1);
    bas::callback<void()> fence([&] { done.count_down(); });
    fence.set_strand(shared);
    fence.emit();
    ASSERT_TRUE(done.wait());
    EXPECT_EQ(p->seen, std::vector<int>{7});
    EXPECT_TRUE(p->closed_with_strand) << "close runs on the strand";
    EXPECT_FALSE(p->has_strand());

    probe_t::destroyed = 0;
    p->release();
    EXPECT_EQ(probe_t::destroyed, 1) << "no strand left: deleted at once";
    shared.release();
}

TEST(ActiveObject, LastReleaseInsideOwnHandlerDefersDeletion) {
    probe_t* p = probe_t::create();
    p->get_strand();
    probe_t::destroyed = 0;
    latch done(1);
    p->post_call(&probe_t::release_self_then_note, &done);
    ASSERT_TRUE(done.wait());
    ASSERT_TRUE(wait_until([] { return probe_t::destroyed == 1; }));
}

TEST(ActiveObject, ReleaseWithWorkQueuedDeletesAfterThatWork) {
    probe_t* p = probe_t::create();
    p->get_strand();
    probe_t::destroyed = 0;
    p->post_call(&probe_t::note, 1);
    p->post_call(&probe_t::note, 2);
    probe_t::seen_at_reset = -1;
    p->release();  // the posted calls hold their own references
    ASSERT_TRUE(wait_until([] { return probe_t::destroyed == 1; }));
    EXPECT_EQ(probe_t::seen_at_reset, 2);
}

TEST(ZZStopService, StopsOnceEveryStrandIsReleased) {
    strand_r s;
    s.x_new_instance();
    EXPECT_FALSE(stop_service_within(20)) << "a live strand keeps the loop";
    s.release();
    EXPECT_TRUE(stop_service_within(5000));
    // The loop comes back on next use.
    strand_r again;
    again.x_new_instance();
    latch done(1);
    bas::callback<void()> cb([&] { done.count_down(); });
    again.post(cb);
    EXPECT_TRUE(done.wait());
    again.release();
}

}  // namespace
