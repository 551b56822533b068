#pragma once
// The ways a teardown-race test closes a handle while its callbacks keep
// coming: from the test's thread, from inside the handle's own callback,
// against a second close on another thread, and while another thread is in
// a call on the handle (its stop, or what stands in for it). After each, the
// handle answers SDK_ERR_NO_OBJECT.
//
// A user U behind the handle has: close and stop (functions of the handle),
// handle (atomic), probe (close_probe), inside_result (what a close from
// inside the callback answered, 1 until it has returned), and a static
// stop_answer_ok(int) saying what the racing call may answer.

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstddef>
#include <iterator>

#include "reliability/support/teardown_probe.h"
#include "sdk/sdk_types.h"

namespace teardown_test {

enum class close_way { caller, inside, two_closers, during_stop };
inline constexpr close_way k_close_ways[] = {close_way::caller, close_way::inside,
                                             close_way::two_closers, close_way::during_stop};

inline const char* name_of(close_way w) {
    switch (w) {
        case close_way::caller:
            return "close from the test's thread";
        case close_way::inside:
            return "close from inside the callback";
        case close_way::two_closers:
            return "two closes on two threads";
        case close_way::during_stop:
            return "close while another thread is in a call on the handle";
    }
    return "?";
}

// The close way of cycle i: every way in turn.
inline close_way way_of_cycle(int i) {
    return k_close_ways[static_cast<std::size_t>(i) % std::size(k_close_ways)];
}

// Closes u's handle the given way while its callbacks keep coming (the test
// has waited for the first ones; for the inside way the callback was armed
// to close), marking the probe closing before any close begins and closed
// once the close that emptied the handle has returned.
template <class U>
void close_handle(U& u, close_way way) {
    switch (way) {
        case close_way::caller:
            u.probe.closing();
            EXPECT_EQ(u.close(u.handle), SDK_OK);
            u.probe.closed();
            break;
        case close_way::inside:
            EXPECT_TRUE(test_support::wait_until([&] { return u.probe.is_closed(); }));
            EXPECT_EQ(u.inside_result.load(), SDK_OK);
            break;
        case close_way::two_closers: {
            std::atomic<int> ok{0}, empty{0};
            auto closer = [&] {
                const int r = u.close(u.handle);
                if (r == SDK_OK) {
                    u.probe.closed();
                    ok.fetch_add(1);
                } else if (r == SDK_ERR_NO_OBJECT) {
                    empty.fetch_add(1);
                }
            };
            u.probe.closing();
            { side_call a(closer), b(closer); }
            EXPECT_EQ(ok.load(), 1) << "exactly one close empties the handle";
            EXPECT_EQ(empty.load(), 1);
            break;
        }
        case close_way::during_stop: {
            std::atomic<int> stop_result{INT_MIN};
            side_call stopper([&] { stop_result.store(u.stop(u.handle)); });
            u.probe.closing();
            EXPECT_EQ(u.close(u.handle), SDK_OK);
            u.probe.closed();
            stopper.finish();
            EXPECT_TRUE(U::stop_answer_ok(stop_result.load())) << stop_result.load();
            break;
        }
    }
    EXPECT_EQ(u.close(u.handle), SDK_ERR_NO_OBJECT);
}

}  // namespace teardown_test
