// Connection objects: which paths a record allows and counts, by kind.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "bas/net/name_lookup.h"
#include "connect/connect2_device.h"
#include "connect/connect_manager.h"
#include "connect/connect_types.h"
#include "connect/record_text.h"
#include "support/fixture.h"
#include "support/loopback.h"
#include "support/nat2_stub.h"
#include "support/peers.h"

namespace {

using test_support::wait_until;

// Tests here use the shared connect fixture unchanged.
class ConnectionObjectTest : public connect_test::connect_fixture {};

// Each value in pairs indexes endpoints and gets a host; ports stay at their defaults, since
// counting looks only at hosts and mask.
connect_info_t record_with(int mask, std::initializer_list<int> pairs, const char* host = "h") {
    connect_info_t info;
    info.kind = k_device_kind_race;
    info.path_mask = mask;
    for (int pair : pairs) record_text_set(info.endpoints[pair].host, host);
    return info;
}

// The count is the number of low three mask bits whose path has a host. For example, mask 6 with
// hosts 0, 2 and 4 gives 2. Host 3 alone counts nothing, and neither does bit 2 without host 2.
// Bits above the three count nothing either.
TEST_F(ConnectionObjectTest, CountFollowsMaskAndHosts) {
    struct row {
        const char* name;
        connect_info_t info;
        int count;
    };
    const row rows[] = {
        {"hosts 1, 3, 5, mask 7", record_with(7, {0, 2, 4}), 3},
        {"all five hosts, mask 7", record_with(7, {0, 1, 2, 3, 4}), 3},
        {"only host 2", record_with(7, {1}), 1},
        {"only host 4 (second NAT server)", record_with(7, {3}), 0},
        {"no hosts", record_with(7, {}), 0},
        {"mask 0", record_with(0, {0, 1, 2, 3, 4}), 0},
        {"mask 2, host 3 empty", record_with(2, {0, 4}), 0},
        {"mask 1", record_with(1, {0, 2, 4}), 1},
        {"mask 4", record_with(4, {0, 2, 4}), 1},
        {"mask 6", record_with(6, {0, 2, 4}), 2},
        {"mask beyond the three bits", record_with(0x7F8, {0, 2, 4}), 0},
    };
    // Each row gets a fresh object, so one row's record cannot affect the next count.
    for (const row& r : rows) {
        connect_manager_t* device = new_connect_device(k_device_kind_race);
        ASSERT_NE(device, nullptr);
        device->set_connect_info(r.info);
        EXPECT_EQ(device->should_ret_count(), r.count) << r.name;
        delete_connect_device(device, k_device_kind_race);
    }
}

// Kind single is created but counts no path even with hosts. Kinds 2, 7 and -1 are not created at
// all, and deleting a null object does nothing.
TEST_F(ConnectionObjectTest, KindsBeyondTheRaceCountNoPath) {
    const connect_info_t info = record_with(7, {0, 2, 4});
    connect_manager_t* older = new_connect_device(k_device_kind_single);
    ASSERT_NE(older, nullptr);
    older->set_connect_info(info);
    EXPECT_EQ(older->should_ret_count(), 0);
    delete_connect_device(older, k_device_kind_single);

    for (int kind : {2, 7, -1}) EXPECT_EQ(new_connect_device(kind), nullptr) << kind;
    delete_connect_device(nullptr, k_device_kind_race);  // ignored
}

// Host names looked up, each with the number of traversals started before
// it: the direct and relay attempts look their names up as they start.
std::mutex g_lookups_lock;
// Entries are "host/N", where N is the number of traversal calls made before that lookup. A 0
// shows the lookup ran before any traversal started.
std::vector<std::string> g_lookups;

// Failing every lookup makes the direct and relay attempts end at once without touching the
// network. The output buffer is never written.
bool record_lookup(const char* host, char*, std::size_t) {
    std::lock_guard<std::mutex> g(g_lookups_lock);
    g_lookups.push_back(std::string(host) + "/" + std::to_string(nat2_stub::calls().size()));
    return false;
}

// The stub fails its traversal, and every name fails to resolve, so each of the three paths ends
// with a result. The device is deleted right after connect; the paths still report.
TEST_F(ConnectionObjectTest, PathsStartDirectThenRelayThenNat) {
    nat2_stub::install();
    nat2_stub::set(nat2_stub::outcome_t::fail);
    const net_lookup_fn previous = net_set_lookup(&record_lookup);
    connect_info_t info = record_with(7, {});
    record_text_set(info.endpoints[k_endpoint_direct_1].host, "direct.invalid");
    record_text_set(info.endpoints[k_endpoint_nat_1].host, "nat.invalid");
    record_text_set(info.endpoints[k_endpoint_relay].host, "relay.invalid");
    std::atomic<int> results{0};
    // Each path result is handed over as a raw pointer. Wrapping it in sock_info_ptr frees it when
    // the callback returns.
    const path_result_callback_t on_path([&](authenticate::qv_sock_info_t* p) {
        authenticate::sock_info_ptr owned(p);
        ++results;
    });
    connect_manager_t* device = new_connect_device(k_device_kind_race);
    device->set_connect_info(info);
    // One path each from direct_1, nat_1 and relay under mask 7.
    ASSERT_EQ(device->should_ret_count(), 3);
    auth_info_t login;
    device->connect(on_path, &login, true, true, true);
    delete_connect_device(device, k_device_kind_race);
    EXPECT_TRUE(wait_until([&] { return results.load() == 3; }));
    nat2_stub::finish();
    net_set_lookup(previous);
    {
        std::lock_guard<std::mutex> g(g_lookups_lock);
        // Both lookups saw zero traversal calls, so direct and relay both started before the NAT
        // path; the NAT host is never looked up by name.
        EXPECT_EQ(g_lookups, (std::vector<std::string>{"direct.invalid/0", "relay.invalid/0"}));
    }
    ASSERT_EQ(nat2_stub::calls().size(), 1u);
    EXPECT_EQ(nat2_stub::calls()[0].host1, "nat.invalid");
    EXPECT_EQ(results.load(), 3);
}

// connect_relay runs a whole relay login on its own. Once against a relay that answers, and once
// against a refused port.
TEST_F(ConnectionObjectTest, SingleRelayLogin) {
    connect_test::peer_t relay = connect_test::relay({"--mode", "final"});
    ASSERT_TRUE(relay.started()) << relay.process.error();
    connect_test::refused_port refused;
    struct outcome_t {
        std::atomic<int> calls{0};
        int err = -1, type = -1, need_login = -1;
        bool socket = false;
    };
    for (const bool reachable : {true, false}) {
        outcome_t out;
        connect_manager_t* device = new_connect_device(k_device_kind_race);
        const bas::callback<void(int, socket_r, int, int)> result(
            [&out](int err, socket_r s, int type, int need_login) {
                out.err = err;
                out.type = type;
                out.need_login = need_login;
                out.socket = static_cast<bool>(s);
                ++out.calls;
            });
        // The device is deleted at once; the result must still arrive exactly once.
        device->connect_relay("127.0.0.1", reachable ? relay.port() : refused.port(), result);
        delete_connect_device(device, k_device_kind_race);
        ASSERT_TRUE(wait_until([&] { return out.calls.load() == 1; })) << reachable;
        // Strands back to the fixture's baseline means every object of the relay login has gone,
        // so no second call can follow.
        EXPECT_TRUE(wait_until([&] { return asio_svc_get()->strand_count() == strands_before_; }));
        EXPECT_EQ(out.calls.load(), 1);
        EXPECT_EQ(out.err == 0, reachable);
        EXPECT_EQ(out.socket, reachable);
        // A failed relay reports type 0, not connect_type_relay, and need_login is 0 either way.
        EXPECT_EQ(out.type, reachable ? connect_type_relay : 0);
        EXPECT_EQ(out.need_login, 0);
    }
}

}  // namespace
