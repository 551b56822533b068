/*
 * Tests the control and report connecters against a nat_server_peer child process, whose log file
 * holds one line per message it received. The fixture starts the server with its log path
 * appended, then creates and starts a connecter inside the recording client's run call. Each test
 * then expects exactly one outcome status, or none for a report. Later tests exercise two pieces
 * without any server: the start-delay arithmetic and the read buffer that holds partial messages
 * until they are whole.
 */
#include "nat2/pj2/ctrling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nat2/pj2/trav_log.h"
#include "nat2/pj2/upnp.h"
#include "support/nat_test.h"
#include "support/peer_process.h"
#include "support/plain_socket.h"

namespace {

using nat_test::log_file;
using nat_test::wire_msg;
using test_support::peer_process;
using test_support::peer_program;

// Serves as the session timeout in the silence and registration tests, and as the report
// connecter's timer.
constexpr std::chrono::milliseconds k_quick{300};

class ctrling_test : public ::testing::Test {
protected:
    void SetUp() override {
        trav_log_set_level(0);
        upnp_set_mapped_addr("0.0.0.0", "0");
    }
    void TearDown() override {
        trav_log_set_level(3);
        upnp_set_mapped_addr("0.0.0.0", "0");
    }

    // Starts the NAT server peer with args; false when it did not start.
    bool start_server(std::vector<std::string> args) {
        // The server writes its received messages to log_, which the tests then search by message
        // type.
        args.insert(args.end(), {"--log", log_.path()});
        server_ = std::make_unique<peer_process>(peer_program("nat_server_peer"), args);
        return server_->started();
    }

    // A control session for camera "ABC123" towards the server, started.
    int start_session(int timeout_ms, int32_t policy = 0, uint16_t port = 0) {
        // A port of 0 means the fixture's own server. refused_connect_gives_status_4 supplies its
        // own address instead.
        const sockaddr_in server = nat_test::loopback(port ? port : server_->port());
        // run returns the lambda's result. The connecter is destroyed here only when the start
        // fails; a started one is left with the client, whose outcomes the test later reads.
        return client_.run([&] {
            connecter* s = ctrling_connecter_new(client_.get(), &server, timeout_ms);
            if (!s) return -1;
            connecter_set_peer_sn(s, "ABC123");
            connecter_set_target(s, "127.0.0.1", 9768, policy);
            const int r = connecter_start(s);
            if (r != 0) connecter_destroy(s);
            return r;
        });
    }

    // Waits for the client and expects exactly one outcome. It returns -1 when there is none, so
    // the test fails on the expectation rather than by indexing an empty list.
    int only_status() {
        EXPECT_TRUE(client_.wait());
        const auto o = client_.outcomes();
        EXPECT_EQ(1u, o.size());
        return o.empty() ? -1 : o[0].status;
    }

    // Members are destroyed in reverse order, so the client goes first, then the server process,
    // then its log file, and the timeouts last.
    nat_test::scoped_timeouts timeouts_{nat_test::short_timeouts()};
    log_file log_;
    std::unique_ptr<peer_process> server_;
    nat_test::recording_client client_;
};

// The server never answers, so the 300 ms timeout ends the session with the timeout status and no
// descriptor (fd -1).
TEST_F(ctrling_test, silence_ends_in_status_1_after_the_time_out) {
    ASSERT_TRUE(start_server({"--mode", "silent"}));
    ASSERT_EQ(0, start_session(static_cast<int>(k_quick.count())));
    EXPECT_EQ(trav_status_ctrl_timeout, only_status());
    EXPECT_EQ(-1, client_.outcomes()[0].fd);

    // The predict request carried the serial number and the client's time.
    const auto recv = log_.wait_for("type=0x8003");
    // Only a lower bound is checked on the time attribute, because its value comes from the clock
    // of the machine running the test.
    ASSERT_EQ(1u, recv.size());
    const wire_msg m(recv[0]);
    ASSERT_TRUE(m.whole());
    EXPECT_EQ(2u, m.count());
    EXPECT_EQ(0xC004, m.attr_type(0));
    EXPECT_EQ("ABC123", m.text(0));
    EXPECT_EQ(0xC007, m.attr_type(1));
    EXPECT_GT(m.u32(24 + 36 + 4 + 4), 1600000000u);  // seconds of the time of day
}

// Each case builds its own client, log and server, so the outcomes and log lines of the "fail" and
// "close" cases cannot mix.
TEST_F(ctrling_test, server_endings_give_their_statuses) {
    struct case_t {
        const char* mode;
        int status;
    } cases[] = {{"fail", trav_status_server_refused}, {"close", trav_status_link_failed}};
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.mode);
        nat_test::recording_client client;
        log_file log;
        peer_process server(peer_program("nat_server_peer"),
                            {"--mode", c.mode, "--log", log.path()});
        ASSERT_TRUE(server.started());
        const sockaddr_in addr = nat_test::loopback(server.port());
        ASSERT_EQ(0, client.run([&] {
            connecter* s = ctrling_connecter_new(client.get(), &addr, 5000);
            connecter_set_peer_sn(s, "ABC123");
            return connecter_start(s);
        }));
        ASSERT_TRUE(client.wait());
        ASSERT_EQ(1u, client.outcomes().size());
        EXPECT_EQ(c.status, client.outcomes()[0].status);
    }
}

// Nothing listens on the refused port. The link therefore fails before any server exchange, giving
// the same status as a server that closes.
TEST_F(ctrling_test, refused_connect_gives_status_4) {
    const uint16_t refused = nat_test::refused_port();
    ASSERT_EQ(0, client_.run([&] {
        const sockaddr_in addr = nat_test::loopback(refused);
        connecter* s = ctrling_connecter_new(client_.get(), &addr, 5000);
        connecter_set_peer_sn(s, "ABC123");
        return connecter_start(s);
    }));
    EXPECT_EQ(trav_status_link_failed, only_status());
}

// nat_timeouts_set writes over the fixture's short timeouts for this test only. The session limit
// of 1.5 s is five times the 300 ms timeout.
TEST_F(ctrling_test, registration_replaces_the_time_out_with_keepalives_until_the_limit) {
    nat_timeouts_t t = nat_test::short_timeouts();
    t.session_limit = std::chrono::milliseconds(1500);
    nat_timeouts_set(t);
    ASSERT_TRUE(start_server({"--mode", "register"}));
    // A time-out far below the limit: registration must have replaced it.
    ASSERT_EQ(0, start_session(static_cast<int>(k_quick.count())));
    EXPECT_EQ(trav_status_ctrl_timeout, only_status());
    // Keep-alives every 50 ms for the whole 1.5 s, not only until 300 ms.
    const auto pings = log_.matching("type=0x8002");
    // At one keep-alive every 50 ms, at most 6 could be sent within 300 ms. Eight or more
    // therefore shows they kept coming past the original timeout.
    EXPECT_GE(pings.size(), 8u);
    ASSERT_FALSE(pings.empty());
    const wire_msg ping(pings[0]);
    EXPECT_EQ(1u, ping.count());
    EXPECT_EQ("ABC123", ping.text(0));
}

TEST_F(ctrling_test, full_exchange_reaches_the_peer) {
    // This address and port reappear as the sixth attribute of the notify message, checked below.
    upnp_set_mapped_addr("203.0.113.77", "12345");
    // A plain listening socket stands in for the camera. Its port is passed to the server with a
    // delta of 0.
    nat_test::fd_t peer = nat_test::listen_on();
    const uint16_t peer_port = nat_test::local_port(peer.get());
    // The answers come in two parts each, the first predict is preceded by a
    // registration, and the server claims the NAT mapped 5005 then 5002.
    ASSERT_TRUE(start_server({"--register-first", "--split", "--mapped-ports", "5005,5002",
                              "--peer-port", std::to_string(peer_port), "--peer-delta", "0"}));
    ASSERT_EQ(0, start_session(5000, 0));

    nat_test::fd_t in = nat_test::accept_within(peer.get(), std::chrono::seconds(10));
    ASSERT_GE(in.get(), 0) << "the race never reached the peer";
    EXPECT_EQ(trav_status_connected, only_status());
    const nat_test::outcome_t o = client_.outcomes()[0];
    ASSERT_GE(o.fd, 0);
    EXPECT_EQ(peer_port, nat_test::peer_port(o.fd));

    // Both predicts came from the same local port, to P and to P + 2.
    const auto predicts = log_.matching("type=0x8003");
    // Two predicts are expected because the server was started with --register-first. The second
    // goes to the server's port + 2, so the server must also be reachable there.
    ASSERT_EQ(2u, predicts.size());
    EXPECT_EQ(nat_test::field(predicts[0], "from"), nat_test::field(predicts[1], "from"));
    EXPECT_EQ(std::to_string(server_->port()), nat_test::field(predicts[0], "port"));
    EXPECT_EQ(std::to_string(server_->port() + 2), nat_test::field(predicts[1], "port"));
    const std::string from = nat_test::field(predicts[0], "from");
    // The "from" field has the form address:port. The text after the colon is the control link's
    // local port.
    const uint16_t local = static_cast<uint16_t>(std::stoi(from.substr(from.find(':') + 1)));
    // The race ran from the control link's local port too.
    EXPECT_EQ(local, nat_test::peer_port(in.get()));

    const auto notifies = log_.matching("type=0x8004");
    ASSERT_EQ(1u, notifies.size());
    const wire_msg n(notifies[0]);
    ASSERT_EQ(7u, n.count());
    // The seven attributes of the notify must appear in exactly this order.
    const uint16_t order[] = {0xC004, 0xC000, 0xC001, 0xC008, 0xC002, 0xC003, 0xC005};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(order[i], n.attr_type(i)) << i;
    EXPECT_EQ("127.0.0.1", n.address(1));
    EXPECT_EQ(local, n.port_be(1));  // local port in network order
    EXPECT_EQ("127.0.0.1", n.address(2));
    EXPECT_EQ(5002, n.port_be(2));  // the second mapped port
    EXPECT_EQ("0.0.0.0", n.address(3));
    EXPECT_EQ(9768, n.port_be(3));
    EXPECT_EQ("127.0.0.1", n.address(4));
    EXPECT_EQ(9768, n.port_le(4));  // target port as a host number
    EXPECT_EQ("203.0.113.77", n.address(5));
    EXPECT_EQ(12345, n.port_le(5));
    const uint8_t* how = n.value(6);
    // Bytes 2 and 3 are read little-endian as a signed 16-bit number. The server reported 5005 and
    // then 5002, so the value is 5002 - 5005 = -3.
    EXPECT_EQ(-3, static_cast<int16_t>(how[2] | (how[3] << 8)));  // 5002 - 5005
    EXPECT_EQ(1, how[4]);                                         // controlling
    EXPECT_EQ(7, how[8]);                                         // policy 0 announced as 7
}

// The server directs the race to a refused port, so only the announced policy and the final status
// are checked.
TEST_F(ctrling_test, policy_other_than_0_is_announced_unchanged) {
    ASSERT_TRUE(start_server({"--peer-port", std::to_string(nat_test::refused_port())}));
    ASSERT_EQ(0, start_session(5000, 3));
    const auto notifies = log_.wait_for("type=0x8004");
    ASSERT_EQ(1u, notifies.size());
    // The policy passed to start_session (3) appears unchanged at byte 8, whereas policy 0 was
    // announced as 7.
    EXPECT_EQ(3, wire_msg(notifies[0]).value(6)[8]);
    // The race finds nothing: the attempt still gets its outcome.
    EXPECT_EQ(trav_status_no_connection, only_status());
}

// Runs once with a server that replies to the report and once with one that does not. Each run
// uses its own server and log.
TEST_F(ctrling_test, report_session_sends_one_report_and_ends) {
    for (bool reply : {true, false}) {
        SCOPED_TRACE(reply);
        log_file log;
        std::vector<std::string> args = {"--log", log.path()};
        if (reply) args.push_back("--report-reply");
        peer_process server(peer_program("nat_server_peer"), args);
        ASSERT_TRUE(server.started());
        const sockaddr_in addr = nat_test::loopback(server.port());
        ASSERT_EQ(0, client_.run([&] {
            connecter* r =
                report_connecter_new(client_.get(), &addr, static_cast<int>(k_quick.count()),
                                     "ABC123", "127.0.0.1", "127.0.0.1", -3, 1, 777, 1, 4);
            // A null report connecter makes run return -1, which fails the assertion.
            return r ? connecter_start(r) : -1;
        }));
        const auto reports = log.wait_for("type=0x8008");
        ASSERT_EQ(1u, reports.size());
        const wire_msg m(reports[0]);
        EXPECT_EQ(4u, m.count());
        // The 4 and 777 checked here are the last and the earlier numeric arguments given to
        // report_connecter_new.
        EXPECT_EQ(4u, m.u32(24 + 3 * 36 + 4));         // status
        EXPECT_EQ(777u, m.u32(24 + 3 * 36 + 4 + 16));  // elapsed ms
        // The session closes its link: after the reply, or at its timer.
        EXPECT_EQ(1u, log.wait_for("eof conn=").size());
    }
    // Checked after both passes: neither report session added an outcome to the client.
    EXPECT_TRUE(client_.outcomes().empty());  // a report reports nothing
}

// Only fixed inputs are checked. The second case shows that a negative delay (-1000) is returned
// as it is, not raised to 0.
TEST(ctrling_start_delay, counts_in_the_server_clock) {
    // Client clock 2 s ahead of the server's; start 300 ms after the server's now.
    EXPECT_EQ(300, ctrling_start_delay_ms(10000, 2000, 8, 300));
    EXPECT_EQ(-1000, ctrling_start_delay_ms(10000, 0, 9, 0));
    EXPECT_EQ(0, ctrling_start_delay_ms(1700000000123, -5, 1700000000, 128));
}

// Message k of a stream of n messages, each marked by its type.
std::vector<uint8_t> stream_of(int n) {
    // Each message is zeroed except for its header type, 0x8100 + k, and its raw bytes are
    // appended, so the stream is n times the size of xstun_msg.
    std::vector<uint8_t> out;
    for (int k = 0; k < n; ++k) {
        xstun_msg m{};
        m.hdr.type = static_cast<uint16_t>(0x8100 + k);
        const auto* p = reinterpret_cast<const uint8_t*>(&m);
        out.insert(out.end(), p, p + sizeof m);
    }
    return out;
}

// Records each framed type in the vector passed as ctx. It returns false only for 0x81FF, which
// stream_of(2) never produces, so framing is never stopped here.
bool collect(void* ctx, const xstun_msg& m) {
    static_cast<std::vector<uint16_t>*>(ctx)->push_back(m.hdr.type);
    return m.hdr.type != 0x81FF;
}

// Every chunk list sums to the 768 bytes of two 384-byte messages. The lists split the stream
// before, at and across the boundary; for example, 383, 2, 383 puts one byte of each message in
// the middle chunk.
TEST(ctrling_framing, partial_reads_are_kept_until_whole) {
    const std::vector<uint8_t> data = stream_of(2);
    for (const std::vector<size_t>& chunks :
         {std::vector<size_t>{200, 184, 384}, {1, 383, 1, 383}, {384, 384}, {383, 2, 383}}) {
        xstun_read_buffer buf;
        std::vector<uint16_t> got;
        size_t at = 0;
        for (size_t c : chunks) {
            while (c > 0) {
                // A chunk may be larger than the free space. The loop copies what fits, commits it
                // and repeats until the chunk is used up.
                const size_t n = std::min(c, buf.space());
                std::memcpy(buf.tail(), data.data() + at, n);
                at += n;
                c -= n;
                // keep is the size minus what xstun_frame consumed, so a partial trailing message
                // stays in the buffer for the next commit.
                buf.commit(n, [&](const uint8_t* d, size_t size, size_t* keep) {
                    bool stopped = false;
                    *keep = size - xstun_frame(d, size, &collect, &got, &stopped);
                });
            }
        }
        EXPECT_EQ((std::vector<uint16_t>{0x8100, 0x8101}), got);
        // Both messages were handed over whole and nothing is left behind.
        EXPECT_EQ(0u, buf.held());
    }
    // 200 bytes alone hand nothing over and are kept.
    xstun_read_buffer buf;
    std::vector<uint16_t> got;
    std::memcpy(buf.tail(), data.data(), 200);
    buf.commit(200, [&](const uint8_t* d, size_t size, size_t* keep) {
        bool stopped = false;
        *keep = size - xstun_frame(d, size, &collect, &got, &stopped);
    });
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(200u, buf.held());
}

}  // namespace
