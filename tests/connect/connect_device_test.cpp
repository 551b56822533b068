// The older, one-path-at-a-time connection object: the connect to the
// camera's first address under its timer, the fall-back to NAT traversal when
// that times out, the traversal first for policies 6 and 7, and its single
// report. The traversal is the stand-in registered under the traversal
// interface; the camera is a loopback listener.

#include "connect/connect_device.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "bas/net/socket.h"
#include "connect/connect_info.h"
#include "connect/connect_types.h"
#include "support/fixture.h"
#include "support/loopback.h"
#include "support/nat2_stub.h"

namespace {

using connect_test::unanswered_port;
using connect_test::watching_listener;
using test_support::wait_until;

// The object's time per attempt in these tests: only ever reached by an
// address that never answers or a traversal held open, so any length works.
constexpr int k_attempt_ms = 300;

// One report as the callback delivered it; every field is set from the callback's arguments, so
// the -1 defaults never reach the list.
struct report_t {
    int error = -1;
    socket_r socket;
    int type = -1;
};

// Collects the object's reports.
class reports_t {
public:
    // The returned callback captures this, so the collector must outlive every report the object
    // can still send. The socket is retained so the stored handle stays valid after the callback
    // returns, and clear() gives that reference back. The lock lets reports come from the object's
    // threads while the test reads, and the notify wakes wait().
    connect_device_t::report_t callback() {
        return connect_device_t::report_t([this](int error, socket_r socket, int type) {
            std::lock_guard<std::mutex> g(m_);
            if (socket) socket.retain();
            list_.push_back({error, socket, type});
            cv_.notify_all();
        });
    }
    // Returns false if fewer than n reports arrived within 10 seconds. The predicate also covers
    // reports that came before the wait began.
    bool wait(std::size_t n) {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, std::chrono::seconds(10), [&] { return list_.size() >= n; });
    }
    // A snapshot under the lock, so a report arriving meanwhile cannot change the vector being
    // read.
    std::vector<report_t> all() {
        std::lock_guard<std::mutex> g(m_);
        return list_;
    }
    // Releases the reference taken in callback() for each stored socket before dropping the
    // entries. The fixture reaches it through release_reports(), and the policy loops call it
    // between rounds.
    void clear() {
        std::lock_guard<std::mutex> g(m_);
        for (report_t& r : list_)
            if (r.socket) r.socket.release();
        list_.clear();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<report_t> list_;
};

// Only the first direct address is loopback. The NAT and relay addresses are never connected to
// here: they only appear in the traversal call, and the test at 136 checks them there. The second
// direct address is left empty.
connect_info_t record(uint16_t direct_port, int policy) {
    connect_info_t info;
    info.kind = k_device_kind_single;
    info.policy = policy;
    std::strcpy(info.sn, "QV0123456789A");
    std::strcpy(info.endpoints[k_endpoint_direct_1].host, "127.0.0.1");
    info.endpoints[k_endpoint_direct_1].port = direct_port;
    std::strcpy(info.endpoints[k_endpoint_nat_1].host, "10.0.0.3");
    info.endpoints[k_endpoint_nat_1].port = 3003;
    std::strcpy(info.endpoints[k_endpoint_nat_2].host, "10.0.0.4");
    info.endpoints[k_endpoint_nat_2].port = 3004;
    std::strcpy(info.endpoints[k_endpoint_relay].host, "10.0.0.5");
    info.endpoints[k_endpoint_relay].port = 3005;
    return info;
}

// The traversal calls seen by nat2_stub::calls() and the outcome set with nat2_stub::set come from
// the stub fixture this class derives from.
class ConnectDeviceTest : public nat2_stub::stub_fixture {
protected:
    // Only the single-path time is shortened to k_attempt_ms. A silent address or a held traversal
    // therefore ends after 300 ms instead of the default.
    void SetUp() override {
        stub_fixture::SetUp();
        connect_timeouts_t t = connect_test::k_test_timeouts;
        t.single_path_ms = k_attempt_ms;
        connect_set_timeouts(t);
    }
    // Lets the fixture release the collected sockets through the same path as clear().
    void release_reports() override { reports_.clear(); }

    // Runs one login of a new kind-0 object to its report (or until the
    // object is deleted with wait false).
    void run(const connect_info_t& info) {
        // The object is deleted only after its first report, so later reports cannot reach a
        // destroyed callback while run() waits.
        connect_manager_t* device = new_connect_device(k_device_kind_single);
        ASSERT_NE(device, nullptr);
        device->set_connect_info(info);
        EXPECT_EQ(device->should_ret_count(), 0);  // the arbiter never starts it
        device->connect(reports_.callback(), nullptr, true, true, true);
        EXPECT_TRUE(reports_.wait(1));
        delete_connect_device(device, k_device_kind_single);
    }

    reports_t reports_;
};

// Kind 0 reports type 0 for a direct connect. With policy 0 and an answering camera, the traversal
// is never called.
TEST_F(ConnectDeviceTest, ConnectsToTheFirstAddress) {
    watching_listener camera;
    run(record(camera.port(), 0));
    const auto all = reports_.all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].error, 0);
    EXPECT_EQ(all[0].type, 0);
    ASSERT_TRUE(all[0].socket);
    EXPECT_NE(socket_t::from(all[0].socket)->stream(), nullptr);
    EXPECT_TRUE(wait_until([&] { return camera.accepted() == 1; }));
    EXPECT_TRUE(nat2_stub::calls().empty());
}

// Refusal is not a timeout. Even with policy 1, which falls back on timeout at 136, a refused
// address ends the login with its error and no traversal.
TEST_F(ConnectDeviceTest, RefusedFirstAddressIsReportedWithoutTraversal) {
    connect_test::refused_port closed;
    run(record(closed.port(), 1));
    const auto all = reports_.all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_NE(all[0].error, 0);
    EXPECT_FALSE(all[0].socket);
    EXPECT_TRUE(nat2_stub::calls().empty());
}

// The silent port's accept queue is full, so the connect hangs until the 300 ms timer. With policy
// 1 the object then traverses, and the traversal connects to the camera. The call carries the
// first NAT and the relay endpoints, and the record's policy.
TEST_F(ConnectDeviceTest, TimeOutFallsBackToTraversalWhenThePolicyAllows) {
    unanswered_port silent;
    ASSERT_TRUE(silent.ready());
    watching_listener camera;
    nat2_stub::set(nat2_stub::outcome_t::connect, 0, camera.port());
    run(record(silent.port(), 1));
    const auto all = reports_.all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].error, 0);
    ASSERT_TRUE(all[0].socket);
    const auto calls = nat2_stub::calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].sn, "QV0123456789A");
    EXPECT_EQ(calls[0].host1, "10.0.0.3");
    EXPECT_EQ(calls[0].port1, 3003);
    EXPECT_EQ(calls[0].host3, "10.0.0.5");
    EXPECT_EQ(calls[0].policy, 1);
}

// The same silent address under policies 0, 512 and 1024 ends with k_err_connect_timeout and no
// traversal. The collector is cleared each round so every policy sees exactly one report.
TEST_F(ConnectDeviceTest, TimeOutEndsTheLoginWhenThePolicyRulesTraversalOut) {
    unanswered_port silent;
    ASSERT_TRUE(silent.ready());
    for (int policy : {0, 512, 1024}) {
        SCOPED_TRACE(policy);
        run(record(silent.port(), policy));
        const auto all = reports_.all();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].error, k_err_connect_timeout);
        EXPECT_FALSE(all[0].socket);
        EXPECT_TRUE(nat2_stub::calls().empty());
        reports_.clear();
    }
}

// Both listeners answer, but only the traversed one accepts. Under 6 and 7 the direct address is
// never tried, and the policy value is passed into the traversal call unchanged.
TEST_F(ConnectDeviceTest, PoliciesSixAndSevenTraverseAtOnce) {
    for (int policy : {6, 7}) {
        SCOPED_TRACE(policy);
        watching_listener direct, traversed;
        nat2_stub::set(nat2_stub::outcome_t::connect, 0, traversed.port());
        run(record(direct.port(), policy));
        const auto all = reports_.all();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].error, 0);
        ASSERT_TRUE(all[0].socket);
        EXPECT_TRUE(wait_until([&] { return traversed.accepted() == 1; }));
        EXPECT_EQ(direct.accepted(), 0);
        const auto calls = nat2_stub::calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].policy, policy);
        reports_.clear();
    }
}

// Port 1 is never connected to under policy 6. The traversal's own error, k_err_nat_failed,
// becomes the report's error.
TEST_F(ConnectDeviceTest, FailedOrSilentTraversalIsReportedOnce) {
    nat2_stub::set(nat2_stub::outcome_t::fail, k_err_nat_failed);
    run(record(1, 6));
    auto all = reports_.all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].error, k_err_nat_failed);
    reports_.clear();

    // A traversal that never ends is cut by the timer; its late end changes
    // nothing.
    nat2_stub::set(nat2_stub::outcome_t::hold);
    // The report comes from the 300 ms timer; run() has already deleted the object when finish
    // ends the held traversal.
    run(record(1, 7));
    nat2_stub::finish(k_err_nat_failed);
    all = reports_.all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].error, k_err_connect_timeout);
}

// The object is deleted right after connect, while its attempt is still hanging on the silent
// port.
TEST_F(ConnectDeviceTest, DeletedBeforeItsReportReportsNothing) {
    unanswered_port silent;
    ASSERT_TRUE(silent.ready());
    connect_manager_t* device = new_connect_device(k_device_kind_single);
    device->set_connect_info(record(silent.port(), 0));
    device->connect(reports_.callback(), nullptr, true, true, true);
    delete_connect_device(device, k_device_kind_single);
    // Past the time the timer would have ended the attempt.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * k_attempt_ms));
    EXPECT_TRUE(reports_.all().empty());
}

}  // namespace
