// The session's login with a scripted login in place of the arbiter: the
// answer to the caller, the connect type, reconnection after a failed
// re-login, the conflicts of start_auth, and the setters' limits.

#include <gtest/gtest.h>

#include <string>

#include "device_proxy/support/session_fixture.h"

namespace {

using namespace session_test;

// Each test gets a fresh session with fast timings. TearDown ends the session before it counts
// strands, because a login's result callback holds the session until the login is answered or
// cleared.
class SessionLogin : public ::testing::Test {
protected:
    // f.end() closes the session, waits until every start_auth call has been answered, releases
    // queued commands and drops the login's callbacks. Only after that can the strand count come
    // back, so the check must follow it.
    void TearDown() override {
        f.end();
        EXPECT_TRUE(strands_.back()) << "the session or one of its objects outlived the test";
    }

    // Members are built in this order and torn down in reverse. The fast timing is in place before
    // the session exists, and the session is gone before the strand guard and the timing scope
    // are.
    timing_scope timing_{fast_timing()};
    strand_count_guard strands_;
    session_fixture f;
};

TEST_F(SessionLogin, SuccessAnswersAfterTheBindAndPlacesWaitingCommands) {
    device_peer peer(plain_peer<qv_v2_protocol>());
    ASSERT_TRUE(peer.started()) << peer.error();
    f.configure();
    f.start_auth();
    ASSERT_TRUE(f.login.wait_starts(1));
    const scripted_login::start_t start = f.login.last();
    EXPECT_STREQ(start.auth.user, "admin");
    EXPECT_STREQ(start.auth.password, "12345");
    EXPECT_STREQ(start.auth.sn, "QV0123456789A");
    EXPECT_STREQ(start.connection.endpoints[0].host, "127.0.0.1");
    // The last three arguments configure passes, 4, 1, 1, arrive as policy, kind and path_mask, so
    // policy is 4 and path_mask 1. Before any report the connect type is 0.
    EXPECT_EQ(start.connection.policy, 4);
    EXPECT_EQ(start.connection.path_mask, 1);
    EXPECT_EQ(f.session->get_connect_type(), 0);

    // Queued while the login runs: it waits for the binding.
    recorded_command* c = f.queue(0x0401);
    // Version 2, more 0 and type 3: the auth callback gets 0, and the reported type 3 becomes the
    // connect type.
    ASSERT_TRUE(f.login.report_connection(peer.port(), 2, 0, 3));
    ASSERT_TRUE(f.auth_results.wait_size(1));
    EXPECT_EQ(f.auth_results.values()[0], 0);
    EXPECT_EQ(f.session->get_connect_type(), 3);
    ASSERT_TRUE(c->wait_replies(1));
    // The reply's command is the request code with the top bit set, so 0x0401 becomes 0x80000401.
    // A single start shows that the queued command waited for the running login instead of
    // starting its own.
    EXPECT_EQ(c->replies()[0].command, 0x80000401u);
    EXPECT_EQ(f.login.starts(), 1);
}

TEST_F(SessionLogin, AFirstFailureIsAnsweredAndNotRetried) {
    f.configure();
    f.start_auth();
    ASSERT_TRUE(f.login.wait_starts(1));
    // The report carries an error code, an empty socket, version 0, more 0 and type 1. After the
    // grace period there is still one start, since no queued command asks for a retry, and the
    // connect type stays 0.
    f.login.report(static_cast<int>(0x40900105), socket_r(), 0, 0, 1);
    ASSERT_TRUE(f.auth_results.wait_size(1));
    EXPECT_EQ(f.auth_results.values()[0], 0x40900105);
    grace();
    EXPECT_EQ(f.login.starts(), 1);
    EXPECT_EQ(f.session->get_connect_type(), 0);
}

TEST_F(SessionLogin, ALoginWithoutAnyPathIsAnsweredAtOnce) {
    // This is set before start_auth, so the scripted start records the login and emits the code
    // from inside the call, without any report from the test.
    f.login.answer_at_once(0x40900106);
    f.configure();
    f.start_auth();
    ASSERT_TRUE(f.auth_results.wait_size(1));
    EXPECT_EQ(f.auth_results.values()[0], 0x40900106);
}

TEST_F(SessionLogin, ASuccessWithoutAUsableSocketIsAFailure) {
    device_peer peer(plain_peer<qv_v2_protocol>());
    ASSERT_TRUE(peer.started()) << peer.error();
    f.configure();
    f.start_auth();
    ASSERT_TRUE(f.login.wait_starts(1));
    // A protocol version nobody speaks: the socket is closed, the caller told.
    ASSERT_TRUE(f.login.report_connection(peer.port(), 3, 1));
    ASSERT_TRUE(f.auth_results.wait_size(1));
    EXPECT_EQ(f.auth_results.values()[0], static_cast<int>(k_err_port_failed));
    ASSERT_TRUE(peer.wait_count("eof ", 1));
    // No socket at all.
    f.start_auth();
    // A success code with an empty socket. report goes to the most recent recorded start, the one
    // the second start_auth made.
    f.login.report(0, socket_r(), 2, 0, 1);
    ASSERT_TRUE(f.auth_results.wait_size(2));
    EXPECT_EQ(f.auth_results.values()[1], static_cast<int>(k_err_port_failed));
}

TEST_F(SessionLogin, AFailedReloginFailsWaitingCommandsAndRetriesWhileOneWaits) {
    device_peer peer(plain_peer<qv_v2_protocol>({"--drop", "0x0402"}));
    ASSERT_TRUE(peer.started()) << peer.error();
    // log_in uses the first start and the first auth answer, so the re-login below is start 2 and
    // auth_results keeps one entry.
    f.log_in(peer.port(), 2);
    // A placed command that ends itself at its first reply: once it has its
    // failure, the session has seen the connection go.
    auto* probe = mem_create_object<recorded_command>(0x0402, true);
    f.session->post_add_command(probe);
    ASSERT_TRUE(peer.wait_received(0x0402, 1));
    peer.act("close");
    ASSERT_TRUE(probe->wait_replies(1));
    // The probe was made here, not by f.queue, so the fixture does not release it, and the test
    // drops its own reference.
    probe->release();

    // Nothing bound any more: the command asks for a login.
    recorded_command* c = f.queue(0x0401);
    ASSERT_TRUE(f.login.wait_starts(2));
    f.login.report(static_cast<int>(0x40900105), socket_r(), 0, 0, 1);
    ASSERT_TRUE(c->wait_replies(1));
    // A failed re-login reaches the waiting command as a reply with command 0 and the error as its
    // status. The command stays queued, which is why a further login follows.
    EXPECT_EQ(c->replies()[0].command, 0u);
    EXPECT_EQ(c->replies()[0].status, 0x40900105u);

    // Still waiting and nobody waits for the login: a new one after the
    // reconnect delay, which this time succeeds.
    ASSERT_TRUE(f.login.wait_starts(3));
    // Success on the third start gives the same command its real reply. The auth callback is not
    // called again, since these re-logins answer only commands.
    ASSERT_TRUE(f.login.report_connection(peer.port(), 2));
    ASSERT_TRUE(c->wait_replies(2));
    EXPECT_EQ(c->replies()[1].command, 0x80000401u);
    EXPECT_EQ(f.auth_results.size(), 1u);
}

TEST_F(SessionLogin, AFailureAfterASuccessOfTheSameLoginFailsNothing) {
    device_peer peer(plain_peer<qv_v2_protocol>({"--drop", "0x0401"}));
    ASSERT_TRUE(peer.started()) << peer.error();
    f.configure();
    f.start_auth();
    ASSERT_TRUE(f.login.wait_starts(1));
    // more is 1 and type 3. The failure reported later goes through this same result callback,
    // because report always uses the last recorded start.
    ASSERT_TRUE(f.login.report_connection(peer.port(), 2, 1, 3));
    ASSERT_TRUE(f.auth_results.wait_size(1));
    recorded_command* c = f.queue(0x0401);
    ASSERT_TRUE(peer.wait_received(0x0401, 1));
    f.login.report(static_cast<int>(0x40900105), socket_r(), 0, 0, 1);
    grace();
    // Neither the sent command nor the auth caller hears of the failure, and no new login starts.
    EXPECT_EQ(c->reply_count(), 0u);
    EXPECT_EQ(f.auth_results.size(), 1u);
    EXPECT_EQ(f.login.starts(), 1);
}

TEST_F(SessionLogin, StartAuthWithQueuedCommandsIsRejected) {
    f.configure();
    f.queue(0x0401);  // waits, and starts a login of its own
    ASSERT_TRUE(f.login.wait_starts(1));
    // The call is rejected with k_err_auth_rejected while the command's login runs, and the
    // running login is not replaced, so there is still one start.
    f.start_auth();
    ASSERT_TRUE(f.auth_results.wait_size(1));
    EXPECT_EQ(f.auth_results.values()[0], static_cast<int>(k_err_auth_rejected));
    EXPECT_EQ(f.login.starts(), 1);
}

TEST_F(SessionLogin, ASecondStartAuthAnswersTheFirstCaller) {
    device_peer peer(plain_peer<qv_v1_protocol>());
    ASSERT_TRUE(peer.started()) << peer.error();
    f.configure();
    // There are two calls back to back and one auth log for both. The log shows a rejection first
    // and then 0 once the single login succeeds; it cannot tell which caller got which.
    f.start_auth();
    f.start_auth();
    ASSERT_TRUE(f.auth_results.wait_size(1));
    EXPECT_EQ(f.auth_results.values()[0], static_cast<int>(k_err_auth_rejected));
    ASSERT_TRUE(f.login.wait_starts(1));
    ASSERT_TRUE(f.login.report_connection(peer.port(), 1));
    ASSERT_TRUE(f.auth_results.wait_size(2));
    EXPECT_EQ(f.auth_results.values()[1], 0);
    grace();
    EXPECT_EQ(f.login.starts(), 1);
}

TEST_F(SessionLogin, CloseAnswersAWaitingLogin) {
    f.configure();
    f.start_auth();
    ASSERT_TRUE(f.login.wait_starts(1));
    // Close answers the pending start_auth with k_err_command_closed. The login's callback is kept
    // until f.end() clears it, so the late report below still reaches the session.
    f.session->close();
    ASSERT_TRUE(f.auth_results.wait_size(1));
    EXPECT_EQ(f.auth_results.values()[0], static_cast<int>(k_err_command_closed));
    // A report after the close binds nothing.
    device_peer peer(plain_peer<qv_v2_protocol>());
    ASSERT_TRUE(peer.started()) << peer.error();
    ASSERT_TRUE(f.login.report_connection(peer.port(), 2));
    // The session closes the reported socket, which the camera logs as eof.
    ASSERT_TRUE(peer.wait_count("eof ", 1));
}

// Each pair puts the longest accepted length next to one more, which is refused: user 255,
// password 49, sn 13, token 32, host 49. The token overload also refuses a 14-character sn, and
// the flow setter refuses a null first text.
TEST(SessionSetters, FieldLimits) {
    strand_count_guard strands;
    const std::string s13(13, 's'), s14(14, 's'), s32(32, 't'), s33(33, 't'), s49(49, 'h'),
        s50(50, 'h'), s255(255, 'u'), s256(256, 'u');
    struct row {
        const char* what;
        std::function<bool(pu_proxy_t*)> call;
        bool accepted;
    };
    const row rows[] = {
        {"user 255",
         [&](pu_proxy_t* p) { return p->set_auth_info(s255.c_str(), "p", "s", AUTH_TYPE_DEFAULT); },
         true},
        {"user 256",
         [&](pu_proxy_t* p) { return p->set_auth_info(s256.c_str(), "p", "s", AUTH_TYPE_DEFAULT); },
         false},
        {"password 49",
         [&](pu_proxy_t* p) { return p->set_auth_info("u", s49.c_str(), "s", AUTH_TYPE_DEFAULT); },
         true},
        {"password 50",
         [&](pu_proxy_t* p) { return p->set_auth_info("u", s50.c_str(), "s", AUTH_TYPE_DEFAULT); },
         false},
        {"sn 13",
         [&](pu_proxy_t* p) { return p->set_auth_info("u", "p", s13.c_str(), AUTH_TYPE_DEFAULT); },
         true},
        {"sn 14",
         [&](pu_proxy_t* p) { return p->set_auth_info("u", "p", s14.c_str(), AUTH_TYPE_DEFAULT); },
         false},
        {"token 32",
         [&](pu_proxy_t* p) { return p->set_auth_info(s32.c_str(), "s", AUTH_TYPE_DEFAULT); },
         true},
        {"token 33",
         [&](pu_proxy_t* p) { return p->set_auth_info(s33.c_str(), "s", AUTH_TYPE_DEFAULT); },
         false},
        {"token sn 14",
         [&](pu_proxy_t* p) { return p->set_auth_info("t", s14.c_str(), AUTH_TYPE_DEFAULT); },
         false},
        {"host 49",
         [&](pu_proxy_t* p) {
             // The ninth and tenth arguments are the fifth endpoint's host and port, as
             // endpoints[4] in the next test shows. The last three are policy, kind and path_mask.
             return p->set_connect_info(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, s49.c_str(),
                                        1, "s", 4, 1, 4);
         },
         true},
        {"host 50",
         [&](pu_proxy_t* p) {
             return p->set_connect_info(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, s50.c_str(),
                                        1, "s", 4, 1, 4);
         },
         false},
        {"connect sn 13",
         [&](pu_proxy_t* p) {
             // Here the host goes to the first endpoint, and the length under test is the sn's.
             return p->set_connect_info("h", 1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                        s13.c_str(), 4, 1, 1);
         },
         true},
        {"connect sn 14",
         [&](pu_proxy_t* p) {
             return p->set_connect_info("h", 1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                        s14.c_str(), 4, 1, 1);
         },
         false},
        {"flow null", [&](pu_proxy_t* p) { return p->set_flow_statistics_info(nullptr, "x"); },
         false},
        {"flow", [&](pu_proxy_t* p) { return p->set_flow_statistics_info("w", "x"); }, true},
    };
    // Each row gets a new scripted login and session, so an accepted value cannot affect a later
    // row. login is declared first, so it outlives the session it was given to.
    for (const row& r : rows) {
        scripted_login login;
        auto* p = mem_create_object<pu_proxy_t>(login.login());
        EXPECT_EQ(r.call(p), r.accepted) << r.what;
        p->close();
        p->release();
    }
    EXPECT_TRUE(strands.back());
}

TEST(SessionSetters, TheLoginCarriesWhatWasSet) {
    timing_scope timing(fast_timing());
    strand_count_guard strands;
    {
        // The fixture lives in its own block so that it is destroyed before the strand check
        // below.
        session_fixture f;
        const std::string url(60, 'w');
        ASSERT_TRUE(f.session->set_auth_info("first-token", "SN1", AUTH_TYPE_DEFAULT));
        // A null text leaves its field.
        ASSERT_TRUE(f.session->set_auth_info("user", "pass", nullptr, AUTH_TYPE_DEFAULT));
        ASSERT_TRUE(f.session->set_connect_info("10.0.0.1", 7001, "10.0.0.2", 7002, nullptr, 0,
                                                nullptr, 0, "127.0.0.1", 9000, "SN1", 1024, 1, 4));
        // A 60-character url is accepted and kept cut to its first 49 characters, unlike a
        // 50-character host, which the connect setter refuses.
        ASSERT_TRUE(f.session->set_flow_statistics_info(url.c_str(), "account"));
        // Refused: the record stays as it was.
        ASSERT_FALSE(f.session->set_connect_info(std::string(50, 'x').c_str(), 1, nullptr, 0,
                                                 nullptr, 0, nullptr, 0, nullptr, 0, "SN2", 3, 0,
                                                 7));
        f.start_auth();
        ASSERT_TRUE(f.login.wait_starts(1));
        const scripted_login::start_t s = f.login.last();
        EXPECT_STREQ(s.auth.token, "first-token");
        EXPECT_STREQ(s.auth.user, "user");
        EXPECT_STREQ(s.auth.password, "pass");
        EXPECT_STREQ(s.auth.sn, "SN1");
        EXPECT_EQ(std::string(s.auth.web_url), url.substr(0, 49));
        EXPECT_STREQ(s.auth.user_name, "account");
        EXPECT_STREQ(s.connection.endpoints[1].host, "10.0.0.2");
        EXPECT_EQ(s.connection.endpoints[1].port, 7002);
        EXPECT_STREQ(s.connection.endpoints[2].host, "");
        EXPECT_EQ(s.connection.endpoints[2].port, 0);
        EXPECT_STREQ(s.connection.endpoints[4].host, "127.0.0.1");
        // These are still 1024, 1 and 4, so the refused call's 3, 0 and 7 left no trace.
        EXPECT_EQ(s.connection.policy, 1024);
        EXPECT_EQ(s.connection.kind, 1);
        EXPECT_EQ(s.connection.path_mask, 4);
        // The fixture is ended inside the block. Its destructor's end() then returns at once,
        // because session is null.
        f.end();
    }
    EXPECT_TRUE(strands.back());
}

}  // namespace
