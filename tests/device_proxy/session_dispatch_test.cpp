// The session's command list: the silence time-out of placed commands,
// waiting commands that never time out, connection errors, the second
// version-1 connection for a second long-lived command, and close.

#include <gtest/gtest.h>

#include <set>

#include "device_proxy/support/session_fixture.h"

namespace {

using namespace session_test;

constexpr int k_check_ms = 10;

class SessionDispatch : public ::testing::Test {
protected:
    void TearDown() override {
        f.end();
        EXPECT_TRUE(strands_.back()) << "the session or one of its objects outlived the test";
    }

    // Several checks have had their turn.
    static void a_few_checks() {
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * k_check_ms));
    }

    timing_scope timing_{fast_timing(k_check_ms)};
    strand_count_guard strands_;
    session_fixture f;
};

TEST(SessionErrors, PortErrorCodes) {
    struct row {
        uint32_t n;
        uint32_t code;
    };
    const row rows[] = {
        {0, 0x40900105},          {1, 0x40900106},  // bad header
        {2, 0x40900107},                            // the camera closed
        {89, 0x4090015E},                           // closed by the heartbeat
        {0xFFFFFEFB, 0x40900105},                   // would wrap to 0: still a failure
    };
    for (const row& r : rows) EXPECT_EQ(session_port_error_code(r.n), r.code) << r.n;
}

TEST_F(SessionDispatch, APlacedCommandFailsAfterFifteenSilentSeconds) {
    device_peer peer(plain_peer<qv_v2_protocol>({"--drop", "0x0401"}));
    ASSERT_TRUE(peer.started()) << peer.error();
    f.log_in(peer.port(), 2);
    recorded_command* c = f.queue(0x0401);
    ASSERT_TRUE(peer.wait_received(0x0401, 1));
    EXPECT_EQ(c->active_time(), 1000u);

    g_now.store(1014);
    a_few_checks();
    EXPECT_EQ(c->reply_count(), 0u);

    g_now.store(1015);
    ASSERT_TRUE(c->wait_replies(1));
    EXPECT_EQ(c->replies()[0].status, k_err_command_timeout);
    EXPECT_EQ(c->replies()[0].command, 0u);
    // It stays listed (and placed) until it closes itself.
    EXPECT_TRUE(c->placed());
}

TEST_F(SessionDispatch, TrafficKeepsACommandAlive) {
    device_peer peer(plain_peer<qv_v2_protocol>({"--hold", "0x0401"}));
    ASSERT_TRUE(peer.started()) << peer.error();
    f.log_in(peer.port(), 2);
    recorded_command* c = f.queue(0x0401);
    ASSERT_TRUE(peer.wait_count("held ", 1));
    g_now.store(1010);
    peer.send_line("release");
    ASSERT_TRUE(c->wait_replies(1));
    EXPECT_EQ(c->active_time(), 1010u);
    g_now.store(1024);
    a_few_checks();
    EXPECT_EQ(c->reply_count(), 1u);
    g_now.store(1025);
    ASSERT_TRUE(c->wait_replies(2));
    EXPECT_EQ(c->replies()[1].status, k_err_command_timeout);
}

TEST_F(SessionDispatch, AWaitingCommandNeverTimesOut) {
    f.configure();
    recorded_command* c = f.queue(0x0401);
    ASSERT_TRUE(f.login.wait_starts(1));  // a login that never reports
    g_now.store(1000 + 3600);
    a_few_checks();
    EXPECT_EQ(c->reply_count(), 0u);
    EXPECT_FALSE(c->placed());
}

TEST_F(SessionDispatch, AConnectionErrorFailsEveryCommandAndLogsInAgain) {
    struct row {
        const char* action;
        uint32_t code;
    };
    for (const row r : {row{"close", 0x40900107u}, row{"badbit24", 0x40900106u}}) {
        SCOPED_TRACE(r.action);
        session_fixture s;
        device_peer peer(plain_peer<qv_v2_protocol>({"--drop", "0x0401"}));
        ASSERT_TRUE(peer.started()) << peer.error();
        s.log_in(peer.port(), 2);
        recorded_command* placed = s.queue(0x0401);
        ASSERT_TRUE(peer.wait_received(0x0401, 1));
        peer.act(r.action);
        ASSERT_TRUE(placed->wait_replies(1));
        EXPECT_EQ(placed->replies()[0].status, r.code);
        // Still alive and now waiting: a new login for it.
        ASSERT_TRUE(s.login.wait_starts(2));
        ASSERT_TRUE(s.login.report_connection(peer.port(), 2));
        ASSERT_TRUE(peer.wait_received(0x0401, 2));
        s.end();
    }
}

TEST_F(SessionDispatch, AConnectionErrorDuringALoginFailsNothing) {
    device_peer peer(plain_peer<qv_v2_protocol>({"--drop", "0x0401"}));
    ASSERT_TRUE(peer.started()) << peer.error();
    f.configure();
    f.start_auth();
    ASSERT_TRUE(f.login.wait_starts(1));
    // More reports may follow: the login is still running.
    ASSERT_TRUE(f.login.report_connection(peer.port(), 2, 1));
    ASSERT_TRUE(f.auth_results.wait_size(1));
    recorded_command* c = f.queue(0x0401);
    ASSERT_TRUE(peer.wait_received(0x0401, 1));
    peer.act("close");
    ASSERT_TRUE(peer.wait_count("eof ", 1));
    a_few_checks();
    EXPECT_EQ(c->reply_count(), 0u);
    EXPECT_EQ(f.login.starts(), 1);
    // The running login's next report places it again.
    ASSERT_TRUE(f.login.report_connection(peer.port(), 2, 0));
    ASSERT_TRUE(peer.wait_received(0x0401, 2));
}

TEST_F(SessionDispatch, Version1PutsASecondLongLivedCommandOnASecondConnection) {
    device_peer peer(plain_peer<qv_v1_protocol>());
    ASSERT_TRUE(peer.started()) << peer.error();
    f.log_in(peer.port(), 1);
    recorded_command* first = f.queue(0x0301);
    ASSERT_TRUE(first->wait_replies(1));
    recorded_command* second = f.queue(0x0301);
    // No connection can take it: a login for a further connection.
    ASSERT_TRUE(f.login.wait_starts(2));
    EXPECT_EQ(second->reply_count(), 0u);
    ASSERT_TRUE(f.login.report_connection(peer.port(), 1));
    ASSERT_TRUE(second->wait_replies(1));
    // A short command shares the first connection.
    recorded_command* other = f.queue(0x0401);
    ASSERT_TRUE(other->wait_replies(1));

    std::set<int> conns;
    for (const peer_message& m : peer.received(0x0301)) conns.insert(m.conn);
    EXPECT_EQ(conns, (std::set<int>{1, 2}));
    EXPECT_EQ(peer.received(0x0401).at(0).conn, 1);
    EXPECT_EQ(f.auth_results.size(), 1u);  // the caller was answered once
}

TEST_F(SessionDispatch, CloseTellsEveryAliveCommandOnce) {
    device_peer peer(plain_peer<qv_v2_protocol>({"--drop", "0x0401"}));
    ASSERT_TRUE(peer.started()) << peer.error();
    f.log_in(peer.port(), 2);
    recorded_command* placed = f.queue(0x0401);
    ASSERT_TRUE(peer.wait_received(0x0401, 1));
    f.session->close();
    ASSERT_TRUE(placed->wait_replies(1));
    EXPECT_EQ(placed->replies()[0].status, k_err_command_closed);
    ASSERT_TRUE(peer.wait_count("eof ", 1));
    // Queued after the close: told at once.
    recorded_command* late = f.queue(0x0402);
    ASSERT_TRUE(late->wait_replies(1));
    EXPECT_EQ(late->replies()[0].status, k_err_command_closed);
    grace();
    EXPECT_EQ(placed->reply_count(), 1u);
    EXPECT_TRUE(peer.received(0x0402).empty());
}

}  // namespace
