#pragma once
// Common ground of the connection tests: short durations for the waits a test
// provokes (long enough that nothing else runs into them under the
// sanitizers), and a check that every object a test started has gone when it
// ends: paths, connectors, sockets and the arbiter each own a strand, so the
// loop's strand count returns to where it was.

#include <gtest/gtest.h>

#include "bas/asio_svc.h"
#include "bas/strand_ref.h"
#include "bas/support/wait.h"
#include "connect/connect_timeouts.h"

namespace connect_test {

// Durations a test does not mean to reach: they only bound a faulty run.
inline constexpr connect_timeouts_t k_test_timeouts{5000, 5000, 5000, 20000};

class connect_fixture : public ::testing::Test {
protected:
    void SetUp() override {
        strand_r::set_threads_count(2);
        connect_set_timeouts(k_test_timeouts);
        strands_before_ = asio_svc_get()->strand_count();
    }
    void TearDown() override {
        release_reports();
        EXPECT_TRUE(test_support::wait_until([&] {
            return asio_svc_get()->strand_count() == strands_before_;
        })) << "an object of the login outlived the test: "
            << asio_svc_get()->strand_count() << " strands, " << strands_before_ << " before";
        connect_set_timeouts(k_connect_default_timeouts);
    }
    // Drops what the test still holds of the reports.
    virtual void release_reports() {}

    static void set_timeouts(int connect_ms, int login_ms, int relay_reply_ms, int deadline_ms) {
        connect_set_timeouts({connect_ms, login_ms, relay_reply_ms, deadline_ms});
    }

    int64_t strands_before_ = 0;
};

}  // namespace connect_test
