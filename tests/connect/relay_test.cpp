// The relay path against simulated relay servers: final replies, refusals,
// redirect chains and loops, oversized and missing replies. The path reports
// exactly once in every case.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bas/net/socket.h"
#include "connect/adopt.h"
#include "connect/connect_limits.h"
#include "connect/connect_types.h"
#include "connect/record_text.h"
#include "connect/relay_connect.h"
#include "support/fixture.h"
#include "support/loopback.h"
#include "support/peer_log.h"
#include "support/peers.h"
#include "support/reports.h"

namespace {

using connect_test::path_reports;
using connect_test::peer_log;
using test_support::wait_until;

using relay_t = connect_test::peer_t;

// Fixture for one relay path at a time; start logs in as admin with a fixed password and serial,
// and reports_ collects the path's reports.
class RelayPathTest : public connect_test::connect_fixture {
protected:
    void release_reports() override { reports_.clear(); }

    void start(uint16_t port, const char* host = "127.0.0.1") {
        auth_info_t login;
        record_text_set(login.user, "admin");
        record_text_set(login.password, "12345");
        record_text_set(login.sn, "QV0123456789A");
        const retained<relay_connect_t*> path =
            connect_detail::adopt(mem_create_object<relay_connect_t>());
        path->connect(host, port, reports_.callback(), &login, 0);
    }
    // Waits for the path to end; then no further report can come.
    connect_test::path_report_t only_report() {
        EXPECT_TRUE(reports_.wait(1));
        // A reported socket keeps one strand alive, so the path has ended once the strand count
        // equals the starting count plus one per held socket (0 or 1).
        const int sockets = reports_.count() > 0 && reports_.at(0).socket.get() ? 1 : 0;
        EXPECT_TRUE(wait_until([&] {
            return asio_svc_get()->strand_count() == strands_before_ + sockets;
        })) << "the path did not end";
        EXPECT_EQ(reports_.count(), 1);
        // With no report, an empty report is returned so the caller's checks fail instead of
        // calling at(0) on nothing.
        return reports_.count() ? reports_.at(0) : connect_test::path_report_t{};
    }

    path_reports reports_;
};

// A final reply logs in without a further device login, need_login 0, and the reply text is passed
// through in the report.
TEST_F(RelayPathTest, FinalReplyLogsInWithTheReplyText) {
    relay_t relay = connect_test::relay({"--mode", "final", "--ver", "1.5"});
    ASSERT_TRUE(relay.started()) << relay.process.error();
    start(relay.port());
    const connect_test::path_report_t r = only_report();
    EXPECT_EQ(r.err, 0);
    EXPECT_TRUE(r.socket.get());
    EXPECT_EQ(r.type, connect_type_relay);
    EXPECT_EQ(r.need_login, 0);
    EXPECT_NE(r.text.find("<Ver>1.5</Ver>"), std::string::npos) << r.text;
    ASSERT_TRUE(relay.log.wait_count("login ", 1));
    // The relay gets the device login message itself.
    const std::string hex = peer_log::field(relay.log.lines_with("login ")[0], "hex");
    // Two fixed 4-byte words of the logged message's hex dump are pinned, at hex offsets 0 and 16.
    EXPECT_EQ(hex.substr(0, 8), "0000060d");
    EXPECT_EQ(hex.substr(16, 8), "00000000");
}

TEST_F(RelayPathTest, EmptyReplyStandsForTheDefaultReply) {
    relay_t relay = connect_test::relay({"--mode", "empty"});
    ASSERT_TRUE(relay.started()) << relay.process.error();
    start(relay.port());
    const connect_test::path_report_t r = only_report();
    EXPECT_EQ(r.err, 0);
    // An empty reply is reported with k_default_relay_reply as its text and error 0.
    EXPECT_EQ(r.text, k_default_relay_reply);
}

// A redirect reply carrying only a port has nowhere to go, so it is taken as the final reply with
// its text.
TEST_F(RelayPathTest, RedirectWithoutAnAddressIsAFinalReply) {
    relay_t relay = connect_test::relay({"--mode", "redirect", "--rport", "7000"});
    ASSERT_TRUE(relay.started()) << relay.process.error();
    start(relay.port());
    const connect_test::path_report_t r = only_report();
    EXPECT_EQ(r.err, 0);
    EXPECT_NE(r.text.find("<redirect>"), std::string::npos);
}

// Each row ends the path with its own error, no socket, the relay type and no text.
TEST_F(RelayPathTest, FailuresWithoutARedirectEndThePath) {
    struct row {
        const char* name;
        std::vector<std::string> args;
        int err;
    };
    const row rows[] = {
        {"refused", {"--mode", "refuse", "--status", "2"}, k_err_login_refused},
        {"oversized reply", {"--mode", "oversize"}, k_err_connect_failed},
    };
    for (const row& r : rows) {
        // Cleared at the start of each row so only_report sees only this row's report.
        reports_.clear();
        relay_t relay = connect_test::relay(r.args);
        ASSERT_TRUE(relay.started()) << relay.process.error();
        start(relay.port());
        const connect_test::path_report_t rep = only_report();
        EXPECT_EQ(rep.err, r.err) << r.name;
        EXPECT_FALSE(rep.socket.get()) << r.name;
        EXPECT_EQ(rep.type, connect_type_relay) << r.name;
        EXPECT_FALSE(rep.has_text) << r.name;
        // Every socket of the path is gone, so the server sees its end.
        EXPECT_TRUE(relay.log.wait_count("eof ", 1)) << r.name;
    }
}

// A refused TCP connect reports the system error ECONNREFUSED as the path's error.
TEST_F(RelayPathTest, ConnectFailureReportsTheConnectError) {
    connect_test::refused_port refused;
    start(refused.port());
    const connect_test::path_report_t r = only_report();
    EXPECT_EQ(r.err, ECONNREFUSED);
    EXPECT_EQ(r.type, connect_type_relay);
}

TEST_F(RelayPathTest, SilentServerEndsAtTheReplyLimit) {
    // Shortened timeouts let a server that never replies end the path quickly with a nonzero
    // error, no socket and its connection closed.
    set_timeouts(5000, 5000, 150, 20000);
    relay_t relay = connect_test::relay({"--mode", "silent"});
    ASSERT_TRUE(relay.started()) << relay.process.error();
    start(relay.port());
    const connect_test::path_report_t r = only_report();
    EXPECT_NE(r.err, 0);
    EXPECT_FALSE(r.socket.get());
    EXPECT_TRUE(relay.log.wait_count("eof ", 1));
}

// The first server redirects to a dead port and then, through addr-local, to a working server. The
// first attempt fails and the second logs in, and each live server sees exactly one login.
TEST_F(RelayPathTest, RedirectTriesAddrThenAddrLocal) {
    connect_test::refused_port dead;
    relay_t last = connect_test::relay({"--mode", "final"});
    ASSERT_TRUE(last.started()) << last.process.error();
    relay_t first = connect_test::relay({"--mode", "redirect", "--addr", "127.0.0.1", "--rport",
                                         std::to_string(dead.port()), "--addr-local", "127.0.0.1",
                                         "--rport-local", last.port_text()});
    ASSERT_TRUE(first.started()) << first.process.error();
    start(first.port());
    const connect_test::path_report_t r = only_report();
    EXPECT_EQ(r.err, 0);
    EXPECT_TRUE(r.socket.get());
    EXPECT_EQ(first.log.count("login "), 1);
    EXPECT_EQ(last.log.count("login "), 1);
    // The redirecting server's socket is not kept.
    EXPECT_TRUE(first.log.wait_count("eof ", 1));
}

// When addr and addr-local name the same server, it is tried only once: it sees one login, and its
// refusal ends the path.
TEST_F(RelayPathTest, EqualPairsGiveOneAttempt) {
    relay_t refusing = connect_test::relay({"--mode", "refuse", "--status", "5"});
    ASSERT_TRUE(refusing.started()) << refusing.process.error();
    relay_t first = connect_test::relay({"--mode", "redirect", "--addr", "127.0.0.1", "--rport",
                                         refusing.port_text(), "--addr-local", "127.0.0.1",
                                         "--rport-local", refusing.port_text()});
    ASSERT_TRUE(first.started()) << first.process.error();
    start(first.port());
    const connect_test::path_report_t r = only_report();
    EXPECT_EQ(r.err, k_err_login_refused);
    EXPECT_EQ(refusing.log.count("login "), 1);
}

// An empty addr is skipped and addr-local is followed instead, so the path logs in at the last
// server.
TEST_F(RelayPathTest, EmptyRedirectAddressIsSkipped) {
    relay_t last = connect_test::relay({"--mode", "final"});
    ASSERT_TRUE(last.started()) << last.process.error();
    relay_t first =
        connect_test::relay({"--mode", "redirect", "--addr", "", "--rport", "7000", "--addr-local",
                             "127.0.0.1", "--rport-local", last.port_text()});
    ASSERT_TRUE(first.started()) << first.process.error();
    start(first.port());
    EXPECT_EQ(only_report().err, 0);

    // Nothing but an empty address: no server to follow, the path fails.
    reports_.clear();
    relay_t nowhere = connect_test::relay({"--mode", "redirect", "--addr", "", "--rport", "7000"});
    ASSERT_TRUE(nowhere.started()) << nowhere.process.error();
    start(nowhere.port());
    EXPECT_EQ(only_report().err, k_err_connect_failed);
}

// The server redirects to itself. It sees the first login plus one login per redirect followed, up
// to k_max_redirect_hops; then the path fails with k_err_connect_failed and no socket.
TEST_F(RelayPathTest, RedirectLoopIsCut) {
    relay_t loop = connect_test::relay({"--mode", "redirect", "--redirect-self"});
    ASSERT_TRUE(loop.started()) << loop.process.error();
    start(loop.port());
    const connect_test::path_report_t r = only_report();
    EXPECT_EQ(r.err, k_err_connect_failed);
    EXPECT_FALSE(r.socket.get());
    // The first server and one per redirect followed.
    EXPECT_EQ(loop.log.count("login "), 1 + k_max_redirect_hops);
}

}  // namespace
