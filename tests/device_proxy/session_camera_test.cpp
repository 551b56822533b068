// The session with the real login arbiter against the simulated camera: the
// direct path and the LAN login, both protocol versions, a refusal, and the
// device information over the logged-in connection.

#include <gtest/gtest.h>

#include "bas/waiter.h"
#include "connect/connect_timeouts.h"
#include "device_proxy/support/session_fixture.h"

namespace {

using namespace session_test;

const char* const k_user = "admin";
const char* const k_password = "12345";
const char* const k_sn = "QV0123456789A";

class SessionWithCamera : public ::testing::Test {
protected:
    void SetUp() override { strand_r::set_threads_count(2); }

    // Logs in through the arbiter; the login callback's code.
    int log_in(pu_proxy_t* session, uint16_t port, bool lan) {
        EXPECT_TRUE(session->set_auth_info(k_user, k_password, k_sn, AUTH_TYPE_DEFAULT));
        if (lan)
            EXPECT_TRUE(session->set_connect_info(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                                  "127.0.0.1", port, k_sn, 1024, 1, 4));
        else
            EXPECT_TRUE(session->set_connect_info("127.0.0.1", port, nullptr, 0, nullptr, 0,
                                                  nullptr, 0, nullptr, 0, k_sn, 4, 1, 1));
        bas::TAsynWaiter<void(int)> waiter;
        bas::callback<void(int)> done(waiter);
        session->start_auth(done);
        // A bound for a hang only: every login here is answered or given up
        // well within it.
        EXPECT_EQ(waiter.wait(60000), 0) << "the login was never answered";
        return waiter.v1();
    }

    timing_scope timing_{fast_timing()};
    strand_count_guard strands_;
};

TEST_F(SessionWithCamera, LogsInAndAsksForDeviceInformation) {
    struct row {
        const char* proto;
        bool lan;
        int connect_type;
    };
    for (const row r : {row{"1", false, 1}, row{"2", false, 1}, row{"2", true, 3}}) {
        SCOPED_TRACE(std::string("proto ") + r.proto + (r.lan ? " lan" : " direct"));
        device_peer peer({"--proto", r.proto, "--user", k_user, "--password", k_password});
        ASSERT_TRUE(peer.started()) << peer.error();
        auto* session = mem_create_object<pu_proxy_t>();
        ASSERT_EQ(log_in(session, peer.port(), r.lan), 0);
        EXPECT_EQ(session->get_connect_type(), r.connect_type);
        const auto logins = peer.lines("login ");
        ASSERT_EQ(logins.size(), 1u);
        EXPECT_EQ(device_peer::field(logins[0], "digest"), "ok");
        EXPECT_EQ(device_peer::field(logins[0], "sn"), k_sn);

        bas::TAsynWaiter<void(PROTO_DEV_INFO_RESP_, int)> info;
        session->get_device_info(bas::callback<void(PROTO_DEV_INFO_RESP_, int)>(info));
        ASSERT_EQ(info.wait(10000), 0);
        EXPECT_EQ(info.v2(), 0);
        EXPECT_STREQ(info.v1().dev_name, "Sim Camera");
        EXPECT_EQ(+info.v1().channel_count, 2);
        session->close();
        session->release();
        EXPECT_TRUE(peer.wait_count("eof ", 1));
    }
    EXPECT_TRUE(strands_.back());
}

TEST_F(SessionWithCamera, ARefusalReachesTheCaller) {
    // A refusal is an answer: the login waits for it with seconds to spare,
    // however busy the machine. Only the camera that never answers is given
    // up on the login's own limit, which no answer can race.
    constexpr connect_timeouts_t k_answered{10000, 10000, 10000, 30000};
    constexpr connect_timeouts_t k_unanswered{10000, 500, 500, 30000};
    struct row {
        std::vector<std::string> args;
        connect_timeouts_t timeouts;
        int code;
    };
    const row rows[] = {
        {{"--login", "refuse", "--user", k_user, "--password", k_password}, k_answered, 0x40900103},
        // The digest does not match.
        {{"--user", k_user, "--password", "other"}, k_answered, 0x40900103},
        {{"--login", "silent"}, k_unanswered, 0x40900105},
    };
    for (const row& r : rows) {
        connect_set_timeouts(r.timeouts);
        device_peer peer(r.args);
        ASSERT_TRUE(peer.started()) << peer.error();
        auto* session = mem_create_object<pu_proxy_t>();
        EXPECT_EQ(log_in(session, peer.port(), false), r.code) << r.args[1];
        EXPECT_EQ(session->get_connect_type(), 0);
        session->close();
        session->release();
    }
    connect_set_timeouts(k_connect_default_timeouts);
    EXPECT_TRUE(strands_.back());
}

}  // namespace
