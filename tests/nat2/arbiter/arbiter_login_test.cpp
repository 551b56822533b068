// A device login whose only path is NAT traversal, through the real login
// arbiter and traversal object: the simulated NAT server hands over the
// simulated camera's address, the race connects to it and the arbiter logs
// in on the traversed socket.

#include <gtest/gtest.h>

#include <string>

#include "bas/asio_svc.h"
#include "bas/retained.h"
#include "connect/authenticate.h"
#include "connect/connect_types.h"
#include "connect/record_text.h"
#include "connect/support/reports.h"
#include "nat2/pj2/trav_log.h"
#include "nat2/pj2/upnp.h"
#include "nat2/support/nat_test.h"
#include "support/peer_process.h"

namespace {

using connect_test::login_report_t;
using connect_test::login_reports;
using test_support::peer_process;
using test_support::peer_program;

// Before any traversal object exists: no UPnP discovery on the real network.
const bool g_setup = [] {
    upnp_set_enabled(false);
    trav_log_set_level(0);
    return true;
}();

connect_info_t nat_only(uint16_t server_port) {
    connect_info_t info;
    info.kind = k_device_kind_race;
    info.path_mask = k_path_nat;
    info.policy = QV_CONNECT_POLICY_TREE;
    record_text_set(info.sn, "ABC123");
    record_text_set(info.endpoints[k_endpoint_nat_1].host, "127.0.0.1");
    info.endpoints[k_endpoint_nat_1].port = server_port;
    return info;
}

auth_info_t credentials() {
    auth_info_t a;
    record_text_set(a.user, "admin");
    record_text_set(a.password, "secret");
    record_text_set(a.sn, "ABC123");
    return a;
}

void login(connect_info_t info, login_reports& reports) {
    auth_info_t auth = credentials();
    authenticate_t* arbiter = mem_create_object<authenticate_t>();
    arbiter->authenticate(auth, info, reports.callback());
    arbiter->release();
}

TEST(arbiter_login, a_traversed_socket_is_logged_in_on_connect_path_2) {
    nat_test::scoped_timeouts t(nat_test::short_timeouts());
    strand_r::set_threads_count(2);
    nat_test::log_file camera_log, server_log;
    peer_process camera(peer_program("traversal_peer"), {"--login", "--log", camera_log.path()});
    ASSERT_TRUE(camera.started());
    peer_process server(peer_program("nat_server_peer"),
                        {"--peer-port", std::to_string(camera.port()), "--log", server_log.path()});
    ASSERT_TRUE(server.started());

    login_reports reports;
    login(nat_only(server.port()), reports);
    ASSERT_TRUE(reports.wait(1));
    ASSERT_EQ(1, reports.count());
    login_report_t r = reports.at(0);
    EXPECT_EQ(0, r.err);
    EXPECT_TRUE(r.socket.get());
    EXPECT_EQ(2, r.version);
    EXPECT_EQ(connect_type_nat, r.type);
    // The login went over the traversed connection.
    EXPECT_EQ(1u, camera_log.wait_for("login conn=1 cmd=1549").size());
    EXPECT_EQ(1u, server_log.wait_for("type=0x8008").size());
    if (r.socket.get()) r.socket->close_socket();
}

TEST(arbiter_login, a_silent_server_fails_the_path) {
    nat_timeouts_t t = nat_test::short_timeouts();
    t.ctrling_timeout = std::chrono::milliseconds(300);
    nat_test::scoped_timeouts scoped(t);
    peer_process server(peer_program("nat_server_peer"), {"--mode", "silent"});
    ASSERT_TRUE(server.started());
    login_reports reports;
    login(nat_only(server.port()), reports);
    ASSERT_TRUE(reports.wait(1));
    ASSERT_GE(reports.count(), 1);
    const login_report_t r = reports.at(0);
    EXPECT_EQ(k_err_connect_failed, r.err);
    EXPECT_FALSE(r.socket.get());
}

}  // namespace
