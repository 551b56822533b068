// The NAT-traversal path bridge, with a stand-in traversal object registered
// under the traversal interface's identifier.

#include <gtest/gtest.h>

#include <vector>

#include "bas/net/socket.h"
#include "connect/adopt.h"
#include "connect/connect2_device.h"
#include "connect/connect_limits.h"
#include "connect/connect_types.h"
#include "connect/nat_connect.h"
#include "connect/record_text.h"
#include "support/fixture.h"
#include "support/loopback.h"
#include "support/nat2_stub.h"
#include "support/reports.h"

namespace {

using connect_test::path_reports;
using test_support::wait_until;

// Fixture whose stub traversal object is configured per test through nat2_stub; each test starts
// NAT paths and collects their reports in reports_.
class NatPathTest : public nat2_stub::stub_fixture {
protected:
    // Runs after the base teardown: no nat_connect_t may still be alive, so a path that keeps a
    // reference to itself fails the test.
    void TearDown() override {
        stub_fixture::TearDown();
        EXPECT_EQ(counter_t<nat_connect_t>::get_count(), 0);
    }
    // Clearing the collected reports also drops the socket references those reports hold.
    void release_reports() override { reports_.clear(); }

    // The retained handle is released when start returns, so any later life of the path rests only
    // on references the path took for itself during connect. The three host/port pairs, the policy
    // value 6 and the serial are checked against the stub's recorded call in the first test.
    void start(NAT_TYPE type = NAT_TYPE_NAT2) {
        const retained<nat_connect_t*> path =
            connect_detail::adopt(mem_create_object<nat_connect_t>(type));
        path->connect("10.0.0.3", 3003, "10.0.0.4", 3004, "10.0.0.5", 3005,
                      static_cast<QVConnectPolicy>(6), "QV0123456789A", reports_.callback());
    }

    path_reports reports_;
};

// With the stub set to connect to the listener's port, the path reports once: error 0, NAT type,
// need_login 1, no text, and a socket that already has a stream.
TEST_F(NatPathTest, TraversedSocketReachesTheReceiverWithItsOwnReference) {
    connect_test::watching_listener camera;
    nat2_stub::set(nat2_stub::outcome_t::connect, 0, camera.port());
    start();
    ASSERT_TRUE(reports_.wait(1));
    const connect_test::path_report_t r = reports_.at(0);
    EXPECT_EQ(r.err, 0);
    EXPECT_EQ(r.type, connect_type_nat);
    EXPECT_EQ(r.need_login, 1);
    EXPECT_FALSE(r.has_text);
    ASSERT_TRUE(r.socket.get());
    EXPECT_NE(socket_t::from(r.socket.get())->stream(), nullptr);
    // The path has let go: the collector's and this copy's references are
    // all that remain.
    nat2_stub::finish();
    // Polled rather than checked once, because the count reaches 2 only after the path drops its
    // own reference.
    EXPECT_TRUE(wait_until([&] { return socket_t::from(r.socket.get())->ref_count() == 2; }));

    const std::vector<nat2_stub::call_t> calls = nat2_stub::calls();
    // One connect gives exactly one traversal call, with the values passed through unchanged.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].sn, "QV0123456789A");
    EXPECT_EQ(calls[0].host1, "10.0.0.3");
    EXPECT_EQ(calls[0].port1, 3003);
    EXPECT_EQ(calls[0].host2, "10.0.0.4");
    EXPECT_EQ(calls[0].port2, 3004);
    EXPECT_EQ(calls[0].host3, "10.0.0.5");
    EXPECT_EQ(calls[0].port3, 3005);
    // The policy arrives as the raw integer given to connect in start.
    EXPECT_EQ(calls[0].policy, 6);
}

// The stub's failure code is reported as the path's error. After finish the count is still 1, so a
// failed traversal reports once.
TEST_F(NatPathTest, FailedTraversalReportsItsCodeAndTheUnconnectedSocket) {
    nat2_stub::set(nat2_stub::outcome_t::fail, k_err_nat_failed);
    start();
    ASSERT_TRUE(reports_.wait(1));
    EXPECT_EQ(reports_.at(0).err, k_err_nat_failed);
    EXPECT_EQ(reports_.at(0).type, connect_type_nat);
    nat2_stub::finish();
    EXPECT_EQ(reports_.count(), 1);
}

// For NAT_TYPE_OLD the report already exists when start returns and the stub saw no call, so this
// type fails synchronously.
TEST_F(NatPathTest, OlderInterfaceFailsAtOnceWithoutLookingItUp) {
    start(NAT_TYPE_OLD);
    ASSERT_EQ(reports_.count(), 1);  // before connect returned
    EXPECT_EQ(reports_.at(0).err, k_err_nat_failed);
    EXPECT_TRUE(nat2_stub::calls().empty());
}

// counter_t<nat_connect_t> tracks live objects: each adopt adds one and each handle leaving scope
// removes one. Counting relative to before keeps other live paths from affecting the result.
TEST_F(NatPathTest, LiveCountFollowsThePathObjects) {
    const int before = counter_t<nat_connect_t>::get_count();
    {
        const retained<nat_connect_t*> a =
            connect_detail::adopt(mem_create_object<nat_connect_t>(NAT_TYPE_NAT2));
        EXPECT_EQ(counter_t<nat_connect_t>::get_count(), before + 1);
        {
            const retained<nat_connect_t*> b =
                connect_detail::adopt(mem_create_object<nat_connect_t>(NAT_TYPE_NAT2));
            EXPECT_EQ(counter_t<nat_connect_t>::get_count(), before + 2);
        }
        EXPECT_EQ(counter_t<nat_connect_t>::get_count(), before + 1);
    }
    EXPECT_EQ(counter_t<nat_connect_t>::get_count(), before);
}

// Below the limit a device configured with direct, NAT and relay hosts expects 3 results; with
// k_max_nat_paths live paths it expects 2, and makes no NAT path at all.
TEST_F(NatPathTest, NoNatPathBeyondTheLiveLimit) {
    connect_info_t info;
    record_text_set(info.endpoints[k_endpoint_direct_1].host, "127.0.0.1");
    record_text_set(info.endpoints[k_endpoint_nat_1].host, "10.0.0.3");
    record_text_set(info.endpoints[k_endpoint_relay].host, "127.0.0.1");
    info.kind = k_device_kind_race;

    std::vector<retained<nat_connect_t*>> live;
    // The loop tests get_count, so paths that are already alive also count toward the limit.
    while (counter_t<nat_connect_t>::get_count() < k_max_nat_paths - 1)
        live.push_back(connect_detail::adopt(mem_create_object<nat_connect_t>(NAT_TYPE_NAT2)));
    {
        // One more may still be made: it is the limit's last.
        connect2_device_t* device = mem_create_object<connect2_device_t>();
        device->set_connect_info(info);
        EXPECT_EQ(device->should_ret_count(), 3);
        device->release();
    }
    live.push_back(connect_detail::adopt(mem_create_object<nat_connect_t>(NAT_TYPE_NAT2)));
    ASSERT_EQ(counter_t<nat_connect_t>::get_count(), k_max_nat_paths);

    // At the limit the NAT path is neither counted nor made; the others run.
    nat2_stub::set(nat2_stub::outcome_t::fail);
    // Direct and relay both point at a refused port, so each ends quickly with a result and
    // exactly two results arrive.
    connect_test::refused_port refused;
    info.endpoints[k_endpoint_direct_1].port = refused.port();
    info.endpoints[k_endpoint_relay].port = refused.port();
    connect2_device_t* device = mem_create_object<connect2_device_t>();
    device->set_connect_info(info);
    EXPECT_EQ(device->should_ret_count(), 2);
    // Atomic because wait_until reads these while the callback may be writing them.
    std::atomic<int> results{0};
    std::atomic<int> nat_results{0};
    const path_result_callback_t on_path([&](authenticate::qv_sock_info_t* p) {
        // Each reported info is taken into a sock_info_ptr, so every report is freed whatever its
        // type.
        authenticate::sock_info_ptr owned(p);
        ++results;
        if (p->path_type == connect_type_nat) ++nat_results;
    });
    auth_info_t login;
    device->connect(on_path, &login, true, true, true);
    device->release();
    EXPECT_TRUE(wait_until([&] { return results.load() == 2; }));
    // The live count is unchanged by the device's connect, which confirms that no NAT path was
    // created.
    EXPECT_EQ(counter_t<nat_connect_t>::get_count(), k_max_nat_paths);
    // Releasing the held paths and waiting for the strand count to return to its starting value
    // ensures all work has ended before the final checks.
    live.clear();
    EXPECT_TRUE(wait_until([&] { return asio_svc_get()->strand_count() == strands_before_; }));
    EXPECT_EQ(results.load(), 2);
    EXPECT_EQ(nat_results.load(), 0);
    EXPECT_TRUE(nat2_stub::calls().empty());
}

}  // namespace
