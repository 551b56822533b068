// The direct path: one attempt per camera address, one report for the path.

#include <gtest/gtest.h>

#include <cerrno>

#include "bas/net/name_lookup.h"
#include "bas/net/net_error.h"
#include "bas/net/socket.h"
#include "connect/adopt.h"
#include "connect/connect_types.h"
#include "connect/direct_connect.h"
#include "support/fixture.h"
#include "support/loopback.h"
#include "support/reports.h"

namespace {

using connect_test::path_reports;
using test_support::wait_until;

class DirectPathTest : public connect_test::connect_fixture {
protected:
    void release_reports() override { reports_.clear(); }

    // Starts a path and drops the test's own reference at once: the path
    // lives on through its attempts.
    void start(const char* host1, uint16_t port1, const char* host2, uint16_t port2) {
        const retained<direct_connect_t*> path =
            connect_detail::adopt(mem_create_object<direct_connect_t>());
        path->connect(host1, port1, host2, port2, reports_.callback());
    }
    // No further report can come once every object of the path has gone:
    // only the strands of the sockets the reports hold are left.
    void expect_single_report(int sockets_held) {
        ASSERT_TRUE(wait_until([&] {
            return asio_svc_get()->strand_count() == strands_before_ + sockets_held;
        })) << "the path's attempts did not end";
        EXPECT_EQ(reports_.count(), 1);
    }

    path_reports reports_;
};

TEST_F(DirectPathTest, FirstConnectedAddressIsThePathsResult) {
    connect_test::watching_listener camera;
    connect_test::refused_port refused;
    struct row {
        const char* name;
        const char* host1;
        uint16_t port1;
        const char* host2;
        uint16_t port2;
    };
    const row rows[] = {
        {"first refuses, second connects", "127.0.0.1", refused.port(), "127.0.0.1", camera.port()},
        {"only the second address", "", 0, "127.0.0.1", camera.port()},
        {"only the first address", "127.0.0.1", camera.port(), "", 0},
    };
    for (const row& r : rows) {
        reports_.clear();
        start(r.host1, r.port1, r.host2, r.port2);
        ASSERT_TRUE(reports_.wait(1)) << r.name;
        const connect_test::path_report_t report = reports_.at(0);
        EXPECT_EQ(report.err, 0) << r.name;
        EXPECT_TRUE(report.socket.get()) << r.name;
        EXPECT_EQ(report.type, connect_type_direct);
        EXPECT_EQ(report.need_login, 1);
        EXPECT_FALSE(report.has_text);
        expect_single_report(1);
        // The receiver's reference is the socket's only one.
        EXPECT_TRUE(wait_until([&] {
            return socket_t::from(report.socket.get())->ref_count() == 2;
        })) << r.name;  // the collector's and this copy's
    }
}

TEST_F(DirectPathTest, SecondConnectedSocketIsClosed) {
    connect_test::watching_listener camera;
    start("127.0.0.1", camera.port(), "127.0.0.1", camera.port());
    ASSERT_TRUE(reports_.wait(1));
    EXPECT_EQ(reports_.at(0).err, 0);
    ASSERT_TRUE(wait_until([&] { return camera.accepted() == 2; }));
    // The loser is closed; the reported socket stays open.
    EXPECT_TRUE(wait_until([&] { return camera.closed() == 1; }));
    expect_single_report(1);
    EXPECT_EQ(camera.closed(), 1);
}

TEST_F(DirectPathTest, BothFailingGiveOneReportWithTheLastError) {
    connect_test::refused_port a, b;
    start("127.0.0.1", a.port(), "127.0.0.1", b.port());
    ASSERT_TRUE(reports_.wait(1));
    EXPECT_EQ(reports_.at(0).err, ECONNREFUSED);
    EXPECT_FALSE(reports_.at(0).socket.get());
    EXPECT_EQ(reports_.at(0).type, connect_type_direct);
    expect_single_report(0);
}

// A host name that does not resolve fails its attempt before connect returns;
// the path still waits for the other address.
bool no_name(const char*, char*, std::size_t) {
    return false;
}

TEST_F(DirectPathTest, UnresolvableNameCountsAsOneFailedAttempt) {
    const net_lookup_fn previous = net_set_lookup(&no_name);
    connect_test::watching_listener camera;
    start("camera.invalid", 80, "127.0.0.1", camera.port());
    ASSERT_TRUE(reports_.wait(1));
    EXPECT_EQ(reports_.at(0).err, 0);
    expect_single_report(1);

    reports_.clear();
    start("camera.invalid", 80, "", 0);
    ASSERT_TRUE(reports_.wait(1));
    EXPECT_EQ(reports_.at(0).err, k_err_host_unresolved);
    expect_single_report(0);

    // The name fails at once, the refusal comes later: the later error is
    // the path's.
    reports_.clear();
    connect_test::refused_port refused;
    start("camera.invalid", 80, "127.0.0.1", refused.port());
    ASSERT_TRUE(reports_.wait(1));
    EXPECT_EQ(reports_.at(0).err, ECONNREFUSED);
    expect_single_report(0);
    net_set_lookup(previous);
}

TEST_F(DirectPathTest, UnansweredAddressTimesOut) {
    connect_test::unanswered_port silent;
    ASSERT_TRUE(silent.ready()) << "could not fill the listener's accept queue";
    set_timeouts(150, 5000, 5000, 20000);
    start("127.0.0.1", silent.port(), "", 0);
    ASSERT_TRUE(reports_.wait(1));
    EXPECT_EQ(reports_.at(0).err, k_err_connect_timeout);
    EXPECT_FALSE(reports_.at(0).socket.get());
    expect_single_report(0);
}

}  // namespace
