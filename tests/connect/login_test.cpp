// The login arbiter from authenticate to its reports, against simulated
// cameras and relay servers and a stand-in traversal object: the login
// exchange and its failures, logins without a path, several reports for one
// login under both policies, and the login deadline.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bas/net/socket.h"
#include "connect/authenticate.h"
#include "connect/connect_limits.h"
#include "connect/connect_types.h"
#include "connect/record_text.h"
#include "support/fixture.h"
#include "support/loopback.h"
#include "support/nat2_stub.h"
#include "support/peers.h"
#include "support/reports.h"

namespace {

using connect_test::login_report_t;
using connect_test::login_reports;
using connect_test::peer_log;
using connect_test::peer_t;
using test_support::wait_until;

// Runs against the traversal stub, whose outcome each test sets and whose held traversals some
// tests release or finish.
class LoginTest : public nat2_stub::stub_fixture {
protected:
    void release_reports() override { reports_.clear(); }

    static auth_info_t credentials() {
        auth_info_t a;
        record_text_set(a.user, connect_test::k_user);
        record_text_set(a.password, connect_test::k_password);
        record_text_set(a.sn, connect_test::k_sn);
        return a;
    }
    // Defaults give a race-kind record allowing all paths under the tree policy, with no hosts.
    // Each test then adds only the endpoints it wants tried.
    static connect_info_t record(int mask = k_path_all, int policy = QV_CONNECT_POLICY_TREE) {
        connect_info_t info;
        info.kind = k_device_kind_race;
        info.path_mask = mask;
        info.policy = policy;
        record_text_set(info.sn, connect_test::k_sn);
        return info;
    }
    static void set_host(connect_info_t& info, int pair, uint16_t port,
                         const char* host = "127.0.0.1") {
        record_text_set(info.endpoints[pair].host, host);
        info.endpoints[pair].port = port;
    }

    // As the device session does: create, start, drop its own reference.
    void login(connect_info_t info, auth_info_t auth = credentials()) {
        authenticate_t* arbiter = mem_create_object<authenticate_t>();
        arbiter->authenticate(auth, info, reports_.callback());
        arbiter->release();
    }
    // Waits until the login has ended: every object of it gone but the
    // reported sockets, which share the arbiter's strand. Then no report can
    // follow.
    void settle() {
        EXPECT_TRUE(wait_until([&] {
            bool sockets = false;
            for (int i = 0; i < reports_.count(); ++i)
                if (reports_.at(i).socket.get()) sockets = true;
            return asio_svc_get()->strand_count() == strands_before_ + (sockets ? 1 : 0);
        })) << "the login did not end";
    }
    // A socket must be present exactly when err is 0. more is set while other paths may still
    // report.
    static void expect_report(const login_report_t& r, int err, int version, int more, int type,
                              const std::string& what) {
        EXPECT_EQ(r.err, err) << what;
        EXPECT_EQ(static_cast<bool>(r.socket.get()), err == 0) << what;
        EXPECT_EQ(r.version, version) << what;
        EXPECT_EQ(r.more, more) << what;
        EXPECT_EQ(r.type, type) << what;
    }

    login_reports reports_;
};

TEST_F(LoginTest, DirectLoginOutcomes) {
    struct row {
        const char* name;
        std::vector<std::string> camera_args;
        const char* password;
        int err;
        int version;
    };
    // The version follows the reply's Ver by the reply rule, and an empty body reads as 1. A
    // refused login or a wrong password gives k_err_login_refused. An oversized reply gives
    // k_err_connect_failed instead.
    const row rows[] = {
        {"version 2", {"--ver", "2.0"}, connect_test::k_password, 0, 2},
        {"version 1.2", {"--ver", "1.2"}, connect_test::k_password, 0, 1},
        {"no Ver", {"--no-ver"}, connect_test::k_password, 0, 1},
        {"empty body", {"--mode", "empty"}, connect_test::k_password, 0, 1},
        {"refused",
         {"--mode", "refuse", "--status", "1"},
         connect_test::k_password,
         k_err_login_refused,
         0},
        {"wrong password", {}, "wrong", k_err_login_refused, 0},
        {"oversized reply",
         {"--mode", "oversize"},
         connect_test::k_password,
         k_err_connect_failed,
         0},
    };
    for (const row& r : rows) {
        reports_.clear();
        peer_t camera = connect_test::camera(r.camera_args);
        ASSERT_TRUE(camera.started()) << camera.process.error();
        connect_info_t info = record();
        set_host(info, k_endpoint_direct_1, camera.port());
        auth_info_t auth = credentials();
        record_text_set(auth.password, r.password);
        login(info, auth);
        ASSERT_TRUE(reports_.wait(1)) << r.name;
        settle();
        ASSERT_EQ(reports_.count(), 1) << r.name;
        expect_report(reports_.at(0), r.err, r.version, 0, connect_type_direct, r.name);

        // Every row sends a login, even a wrong password. The camera's log records the command
        // 1549 and whether the digest matched.
        ASSERT_TRUE(camera.log.wait_count("login ", 1)) << r.name;
        const std::string login_line = camera.log.lines_with("login ")[0];
        EXPECT_EQ(peer_log::field(login_line, "cmd"), "1549") << r.name;
        EXPECT_EQ(peer_log::field(login_line, "status"), "0") << r.name;
        EXPECT_EQ(peer_log::field(login_line, "digest"),
                  std::string(r.password) == connect_test::k_password ? "ok" : "bad")
            << r.name;
        if (r.err == 0) {
            // The session's reference becomes the socket's only one (here
            // the collector's and this copy's).
            const login_report_t ok = reports_.at(0);
            // Two references means the collector's and this copy's; nothing else holds the socket.
            EXPECT_TRUE(wait_until([&] {
                return socket_t::from(ok.socket.get())->ref_count() == 2;
            })) << r.name;
        } else {
            // A failed login leaves no connection behind.
            EXPECT_TRUE(camera.log.wait_count("eof ", 1)) << r.name;
        }
    }
}

TEST_F(LoginTest, SilentCameraTimesOut) {
    // Only the second time, 150 ms, is short. The camera accepts but never answers the login, so
    // the exchange times out, the failure is k_err_connect_failed, and the arbiter prints its
    // message.
    set_timeouts(5000, 150, 5000, 20000);
    peer_t camera = connect_test::camera({"--mode", "silent"});
    ASSERT_TRUE(camera.started()) << camera.process.error();
    connect_info_t info = record();
    set_host(info, k_endpoint_direct_1, camera.port());
    testing::internal::CaptureStdout();
    login(info);
    const bool reported = reports_.wait(1);
    settle();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(reported);
    ASSERT_EQ(reports_.count(), 1);
    expect_report(reports_.at(0), k_err_connect_failed, 0, 0, connect_type_direct, "silent");
    EXPECT_NE(out.find("Authenticate Timout!\n"), std::string::npos);
    EXPECT_TRUE(camera.log.wait_count("eof ", 1));
}

TEST_F(LoginTest, LoginWithoutAPathReportsBeforeAuthenticateReturns) {
    struct row {
        const char* name;
        int kind;
        int mask;
        bool hosts;
    };
    // Each row leaves the arbiter no path to start: no hosts, mask 0, NAT without its first
    // server, or a kind that counts no path.
    const row rows[] = {
        {"no hosts", k_device_kind_race, k_path_all, false},
        {"mask 0", k_device_kind_race, 0, true},
        {"NAT only without its server", k_device_kind_race, k_path_nat, false},
        {"older kind", k_device_kind_single, k_path_all, true},
        {"unknown kind", 7, k_path_all, true},
        {"negative kind", -1, k_path_all, true},
    };
    for (const row& r : rows) {
        reports_.clear();
        connect_info_t info = record(r.mask);
        info.kind = r.kind;
        if (r.hosts) {
            set_host(info, k_endpoint_direct_1, 1);
            set_host(info, k_endpoint_relay, 1);
        }
        login(info);
        // The report is already there when login() returns, with no wait.
        ASSERT_EQ(reports_.count(), 1) << r.name;
        expect_report(reports_.at(0), k_err_connect_timeout, 0, 0, 0, r.name);
        settle();
        EXPECT_EQ(reports_.count(), 1) << r.name;
    }
}

TEST_F(LoginTest, RelayLoginFirstThenDirectLogin) {
    // The camera's one-place accept queue is taken, so the direct connect
    // hangs in its handshake until the camera starts accepting: the relay's
    // login arrives first.
    peer_t relay = connect_test::relay({"--mode", "final", "--ver", "1.0"});
    // A backlog of 0 plus the filler connection leaves no accept place, so the direct handshake
    // waits until send_line tells the camera to accept.
    peer_t camera = connect_test::camera({"--ver", "2.0", "--backlog", "0", "--accept-on-stdin"});
    ASSERT_TRUE(relay.started()) << relay.process.error();
    ASSERT_TRUE(camera.started()) << camera.process.error();
    connect_test::fd_t filler(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a = connect_test::loopback_addr(camera.port());
    ASSERT_EQ(::connect(filler.get(), reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    connect_info_t info = record();
    set_host(info, k_endpoint_direct_1, camera.port());
    set_host(info, k_endpoint_relay, relay.port());
    login(info);

    ASSERT_TRUE(reports_.wait(1));
    // The relay's Ver 1.0 gives version 1, and more is 1 because the direct path is still pending.
    expect_report(reports_.at(0), 0, 1, 1, connect_type_relay, "relay first");
    EXPECT_EQ(camera.log.count("login "), 0);
    camera.process.send_line();
    ASSERT_TRUE(reports_.wait(2));
    // Once the camera accepts, the direct login reports version 2 with more 0 as the last report.
    expect_report(reports_.at(1), 0, 2, 0, connect_type_direct, "direct later");
    settle();
    EXPECT_EQ(reports_.count(), 2);
}

TEST_F(LoginTest, RelayFailureReachesTheSessionAsAFailedPath) {
    struct row {
        const char* name;
        std::vector<std::string> args;
    };
    // A relay that refuses with a status, or answers too long, gives k_err_connect_failed with
    // type relay.
    for (const row& r : {row{"refused", {"--mode", "refuse", "--status", "2"}},
                         row{"oversized reply", {"--mode", "oversize"}}}) {
        reports_.clear();
        peer_t relay = connect_test::relay(r.args);
        ASSERT_TRUE(relay.started()) << relay.process.error();
        connect_info_t info = record();
        set_host(info, k_endpoint_relay, relay.port());
        login(info);
        ASSERT_TRUE(reports_.wait(1)) << r.name;
        settle();
        ASSERT_EQ(reports_.count(), 1) << r.name;
        expect_report(reports_.at(0), k_err_connect_failed, 0, 0, connect_type_relay, r.name);
    }
}

// All three paths fail, yet one report comes out, with k_err_connect_failed and more 0. Its type
// is some path's, not 0.
TEST_F(LoginTest, ThreeFailedPathsGiveOneReport) {
    connect_test::refused_port direct, relay;
    nat2_stub::set(nat2_stub::outcome_t::fail, k_err_nat_failed);
    connect_info_t info = record();
    set_host(info, k_endpoint_direct_1, direct.port());
    set_host(info, k_endpoint_nat_1, 3478, "10.0.0.3");
    set_host(info, k_endpoint_relay, relay.port());
    login(info);
    ASSERT_TRUE(reports_.wait(1));
    nat2_stub::finish();
    settle();
    ASSERT_EQ(reports_.count(), 1);
    const login_report_t r = reports_.at(0);
    EXPECT_EQ(r.err, k_err_connect_failed);
    EXPECT_FALSE(r.socket.get());
    EXPECT_EQ(r.more, 0);
    EXPECT_NE(r.type, 0);
}

TEST_F(LoginTest, NatTraversedSocketLogsIn) {
    peer_t camera = connect_test::camera({"--ver", "2.0"});
    ASSERT_TRUE(camera.started()) << camera.process.error();
    nat2_stub::set(nat2_stub::outcome_t::connect, 0, camera.port());
    // Only the NAT path is allowed. The stub's traversal connects to the camera, which gets
    // exactly one login.
    connect_info_t info = record(k_path_nat);
    set_host(info, k_endpoint_nat_1, 3478, "10.0.0.3");
    login(info);
    ASSERT_TRUE(reports_.wait(1));
    nat2_stub::finish();
    settle();
    ASSERT_EQ(reports_.count(), 1);
    expect_report(reports_.at(0), 0, 2, 0, connect_type_nat, "nat");
    EXPECT_EQ(camera.log.count("login "), 1);
}

TEST_F(LoginTest, QueuedResultWaitsForTheRunningExchange) {
    // The direct exchange is held at the camera while the NAT socket
    // arrives; the direct refusal then completes "all in" and is reported,
    // and the NAT login that waited in the queue follows.
    peer_t refusing = connect_test::camera({"--mode", "refuse", "--wait-stdin"});
    peer_t accepting = connect_test::camera({"--ver", "1.0"});
    ASSERT_TRUE(refusing.started()) << refusing.process.error();
    ASSERT_TRUE(accepting.started()) << accepting.process.error();
    nat2_stub::set(nat2_stub::outcome_t::hold, 0, accepting.port());
    connect_info_t info = record(k_path_direct | k_path_nat);
    set_host(info, k_endpoint_direct_1, refusing.port());
    set_host(info, k_endpoint_nat_1, 3478, "10.0.0.3");
    login(info);
    ASSERT_TRUE(refusing.log.wait_count("login ", 1));
    nat2_stub::release_held(0);
    ASSERT_TRUE(wait_until([] { return nat2_stub::delivered() == 1; }));
    // The delivered NAT socket waits in the queue without starting a login until the running
    // exchange ends.
    EXPECT_EQ(accepting.log.count("login "), 0);  // queued, not started
    refusing.process.send_line();

    ASSERT_TRUE(reports_.wait(2));
    expect_report(reports_.at(0), k_err_login_refused, 0, 0, connect_type_direct, "direct");
    expect_report(reports_.at(1), 0, 1, 0, connect_type_nat, "nat");
    nat2_stub::finish();
    settle();
    EXPECT_EQ(reports_.count(), 2);
}

TEST_F(LoginTest, RelayFirstPolicyReportsDirectThenRelay) {
    // The relay holds its answer until send_line. Under relay-first, the direct login is reported
    // first with more 1 because the relay is still pending.
    peer_t relay = connect_test::relay({"--mode", "final", "--wait-stdin"});
    peer_t camera = connect_test::camera({"--ver", "2.0"});
    ASSERT_TRUE(relay.started()) << relay.process.error();
    ASSERT_TRUE(camera.started()) << camera.process.error();
    connect_info_t info = record(k_path_all, QV_CONNECT_POLICY_RELAY_FIRST);
    set_host(info, k_endpoint_direct_1, camera.port());
    set_host(info, k_endpoint_relay, relay.port());
    login(info);

    ASSERT_TRUE(reports_.wait(1));
    expect_report(reports_.at(0), 0, 2, 1, connect_type_direct, "direct while relay pending");
    relay.process.send_line();
    ASSERT_TRUE(reports_.wait(2));
    expect_report(reports_.at(1), 0, 2, 0, connect_type_relay, "relay");
    settle();
    EXPECT_EQ(reports_.count(), 2);
}

TEST_F(LoginTest, DeadlineEndsALoginThatNoPathAnswers) {
    // Only the fourth time, 200 ms, is short. The held traversal never ends within it, so the
    // login ends with k_err_connect_timeout and type 0.
    set_timeouts(5000, 5000, 5000, 200);
    peer_t camera = connect_test::camera({"--ver", "2.0"});
    ASSERT_TRUE(camera.started()) << camera.process.error();
    nat2_stub::set(nat2_stub::outcome_t::hold, 0, camera.port());
    connect_info_t info = record(k_path_nat);
    set_host(info, k_endpoint_nat_1, 3478, "10.0.0.3");
    login(info);
    ASSERT_TRUE(reports_.wait(1));
    expect_report(reports_.at(0), k_err_connect_timeout, 0, 0, 0, "deadline");

    // The traversal that ends late is dropped: no login, no report.
    nat2_stub::finish(0);
    settle();
    EXPECT_EQ(reports_.count(), 1);
    EXPECT_TRUE(camera.log.wait_count("eof ", 1));
    EXPECT_EQ(camera.log.count("login "), 0);
}

}  // namespace
