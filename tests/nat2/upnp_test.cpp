/*
 * Tests the UPnP mapper against a fake gateway whose shared state keeps each call as a text line,
 * so each test drives the mapper and then reads that log and the process-wide mapped address. The
 * fixture runs an io_context on its own thread, kept alive by a work guard, and builds the mapper
 * with a callback that stores each inbound payload and its descriptor under a mutex. TearDown must
 * destroy the mapper before it drops the guard and joins the thread, and it puts back the log
 * level and the zero address that other tests read. The free tests cover the port draw, the
 * bounded address texts and the global on/off switch.
 */
#include "nat2/pj2/upnp.h"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "bas/support/wait.h"
#include "nat2/pj2/trav_log.h"
#include "nat2/pj2/xstun_client.h"
#include "support/fake_igd.h"
#include "support/nat_test.h"
#include "support/plain_socket.h"

namespace {

using nat_test::fake_igd;
using nat_test::gateway_state;
using test_support::wait_until;

// The buffer and port start zeroed, so they stay empty and 0 if nothing is written. Pairing them
// lets a test compare address and port in one expression.
std::pair<std::string, uint16_t> mapped() {
    char text[k_upnp_addr_text_size] = {};
    uint16_t port = 0;
    upnp_get_mapped_addr(text, &port);
    return {text, port};
}

// A mapping against the fake gateway, its listener on loopback, its
// completions on a loop of the test's own.
class upnp_test : public ::testing::Test {
protected:
    void SetUp() override {
        trav_log_set_level(0);
        // Cleared first, so an address left by an earlier test cannot satisfy a mapped() check
        // here.
        upnp_set_mapped_addr("0.0.0.0", "0");
        // The loop starts before the mapper exists; work_ keeps run() from returning while no
        // handler is queued.
        loop_ = std::thread([this] { io_.run(); });
        mapper_ = std::make_unique<upnp_mapper_t>(
            io_, std::make_unique<fake_igd>(gw_),
            [this](int fd, const uint8_t* sn, size_t n) {
                // The callback runs on the loop thread, hence the lock; inbound_[i] and
                // inbound_fds_[i] always come from the same call.
                std::lock_guard<std::mutex> hold(m_);
                inbound_.emplace_back(reinterpret_cast<const char*>(sn), n);
                inbound_fds_.push_back(fd);
            },
            "127.0.0.1");
    }
    void TearDown() override {
        // The order matters: the mapper goes while the loop still runs, then the guard is dropped
        // so run() can return once idle, and only then is the thread joined. Joining first would
        // block forever.
        mapper_.reset();
        work_.reset();
        loop_.join();
        // Sets the log level to 3 and clears the mapped address again, so later tests start from
        // the same globals.
        trav_log_set_level(3);
        upnp_set_mapped_addr("0.0.0.0", "0");
    }
    std::vector<std::string> inbound() {
        std::lock_guard<std::mutex> hold(m_);
        // A copy is returned, so the caller can inspect it while the callback keeps appending.
        return inbound_;
    }
    // The external port of the last successful add.
    std::string added_port() {
        std::string port;
        // Keeps the last line that starts with "add " and contains " ok"; the port is the text
        // from offset 4 up to the next space. For "add 4321 8000 TCP ok" this gives "4321". With
        // no successful add the result stays empty.
        for (const std::string& c : gw_->log())
            if (c.rfind("add ", 0) == 0 && c.find(" ok") != std::string::npos)
                port = c.substr(4, c.find(' ', 4) - 4);
        return port;
    }
    bool mapped_to(const std::string& port) {
        // std::stoi throws on an empty string, so callers check added_port() before they call
        // this.
        return mapped() ==
               std::make_pair(std::string("203.0.113.77"), static_cast<uint16_t>(std::stoi(port)));
    }

    // Declared first, so the short timeouts are in force before the mapper is built and are
    // destroyed after every other member.
    nat_test::scoped_timeouts timeouts_{nat_test::short_timeouts()};
    // Shared with the fake_igd handed to the mapper, so a test can change presence, conflicts and
    // mappings and read the call log while the mapper runs.
    std::shared_ptr<gateway_state> gw_ = std::make_shared<gateway_state>();
    boost::asio::io_context io_;
    // Initialised after io_, as the declaration order requires, so the guard refers to a
    // constructed context.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_ =
        boost::asio::make_work_guard(io_);
    std::thread loop_;
    std::unique_ptr<upnp_mapper_t> mapper_;
    std::mutex m_;
    std::vector<std::string> inbound_;
    std::vector<int> inbound_fds_;
};

TEST_F(upnp_test, without_a_gateway_nothing_is_mapped_and_discovery_repeats) {
    gw_->present = false;
    ASSERT_TRUE(mapper_->start());
    // With no gateway, discovery must be retried at least three times. Meanwhile the address stays
    // zero, no listener port is reported and no add is ever sent.
    EXPECT_TRUE(wait_until([&] { return gw_->count("discover") >= 3; }));
    EXPECT_EQ(std::make_pair(std::string("0.0.0.0"), uint16_t{0}), mapped());
    EXPECT_EQ(0, mapper_->listen_port());
    EXPECT_EQ(0u, gw_->count("add"));
}

TEST_F(upnp_test, a_conflict_draws_a_new_port) {
    // One conflict: the first add must fail with 718, and a second, different port must be drawn.
    gw_->conflicts_left = 1;
    ASSERT_TRUE(mapper_->start());
    ASSERT_TRUE(wait_until([&] { return !added_port().empty() && mapped_to(added_port()); }));
    const std::vector<std::string> calls = gw_->log();
    std::vector<std::string> adds;
    for (const std::string& c : calls)
        if (c.rfind("add ", 0) == 0) adds.push_back(c);
    ASSERT_GE(adds.size(), 2u);
    EXPECT_NE(std::string::npos, adds[0].find(" 718"));
    const std::string first = adds[0].substr(4, adds[0].find(' ', 4) - 4);
    EXPECT_NE(first, added_port());
    // Both drawn ports must lie in [1024, 32768), the range that upnp_draw_external_port is tested
    // for below.
    for (const std::string& p : {first, added_port()}) {
        EXPECT_GE(std::stoi(p), 1024);
        EXPECT_LT(std::stoi(p), 32768);
    }
    // The mapping forwards to the listener, for TCP.
    EXPECT_NE(std::string::npos,
              adds[1].find(" " + std::to_string(mapper_->listen_port()) + " TCP ok"));
}

TEST_F(upnp_test, a_vanished_mapping_is_added_again) {
    ASSERT_TRUE(mapper_->start());
    ASSERT_TRUE(wait_until([&] { return !added_port().empty() && mapped_to(added_port()); }));
    const std::string port = added_port();
    // After the gateway drops every mapping, the next check reports the port lost. The mapper must
    // then add the same port again instead of drawing a new one.
    gw_->forget_all();
    ASSERT_TRUE(wait_until([&] { return gw_->count("add " + port) >= 2; }));
    EXPECT_GE(gw_->count("get " + port + " lost"), 1u);
    EXPECT_TRUE(wait_until([&] { return mapped_to(port); }));
}

TEST_F(upnp_test, stopping_deletes_the_mapping) {
    ASSERT_TRUE(mapper_->start());
    ASSERT_TRUE(wait_until([&] { return !added_port().empty() && mapped_to(added_port()); }));
    const std::string port = added_port();
    mapper_->stop();
    EXPECT_FALSE(mapper_->running());
    // Counted without waiting, so stop() must have sent its delete and cleared the address before
    // it returns.
    EXPECT_EQ(1u, gw_->count("delete " + port));
    EXPECT_EQ(std::make_pair(std::string("0.0.0.0"), uint16_t{0}), mapped());
}

TEST_F(upnp_test, inbound_connections_are_read_reported_and_closed) {
    nat_timeouts_t t = nat_test::short_timeouts();
    // The ninth must find the eight readers busy: they are closed at this
    // limit, which leaves seconds for the eight accepts and the ninth's
    // arrival however busy the machine.
    t.upnp_read_limit = std::chrono::milliseconds(5000);
    nat_timeouts_set(t);
    ASSERT_TRUE(mapper_->start());
    // The listener port is polled because it is known only after start() has run on the loop.
    ASSERT_TRUE(wait_until([&] { return mapper_->listen_port() != 0; }));
    const uint16_t port = mapper_->listen_port();

    // Eight connections that send nothing keep every reader busy.
    std::vector<nat_test::fd_t> silent;
    for (int i = 0; i < k_upnp_max_readers; ++i) silent.push_back(nat_test::connect_to(port));
    // Still reading those: a ninth is closed unread.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    nat_test::fd_t extra = nat_test::connect_to(port);
    char sn[32] = "PEER-SN-1";
    ::send(extra.get(), sn, sizeof sn, MSG_NOSIGNAL);
    char c;
    // A result of 0 or less means the peer closed or the read failed within the wait; any byte
    // received fails the check.
    EXPECT_LE(nat_test::read_within(extra.get(), &c, 1, std::chrono::seconds(30)), 0);
    // The silent ones are closed at the read limit.
    for (nat_test::fd_t& s : silent)
        EXPECT_LE(nat_test::read_within(s.get(), &c, 1, std::chrono::seconds(30)), 0);
    // Neither the unread ninth connection nor the silent ones may reach the callback.
    EXPECT_TRUE(inbound().empty());

    // Once the readers are free, a connection that sends its 32 bytes is
    // reported, then closed.
    nat_test::fd_t peer = nat_test::connect_to(port);
    ::send(peer.get(), sn, sizeof sn, MSG_NOSIGNAL);
    // The close follows the report, so once the close is seen inbound() should already hold the
    // entry.
    EXPECT_LE(nat_test::read_within(peer.get(), &c, 1, std::chrono::seconds(10)), 0);
    ASSERT_EQ(1u, inbound().size());
    // All 32 bytes must arrive intact, including the zero padding after "PEER-SN-1".
    EXPECT_EQ(std::string(sn, sizeof sn), inbound()[0]);
}

TEST(upnp_port_draw, ports_below_1024_are_drawn_again) {
    std::deque<uint32_t> values = {0, 1023, 32768, 500, 40000};
    // next hands out the queued values in order, one per call made by the draw.
    auto next = [&values] {
        const uint32_t v = values.front();
        values.pop_front();
        return v;
    };
    // 32768 counts as 0 here and is refused along with 0, 1023 and 500, and 40000 gives 40000 -
    // 32768 = 7232.
    EXPECT_EQ(40000u % 32768u, upnp_draw_external_port(next));  // 0, 1023, 32768 -> 0, 500 refused
    values = {1024};
    EXPECT_EQ(1024u, upnp_draw_external_port(next));
}

TEST(upnp_mapped_addr, texts_are_bounded) {
    // Null texts or outputs are refused with -1.
    EXPECT_EQ(-1, upnp_set_mapped_addr(nullptr, "1"));
    EXPECT_EQ(-1, upnp_get_mapped_addr(nullptr, nullptr));
    const std::string long_addr(60, '1');
    // A 60-character address must come back cut to 45 characters, and the expected port equals
    // 123456 cast to uint16_t.
    EXPECT_EQ(0, upnp_set_mapped_addr(long_addr.c_str(), "123456789"));
    char text[k_upnp_addr_text_size] = {};
    uint16_t port = 0;
    EXPECT_EQ(0, upnp_get_mapped_addr(text, &port));
    EXPECT_EQ(45u, std::strlen(text));  // fits the reader's 46 bytes
    EXPECT_EQ(static_cast<uint16_t>(123456), port);
    // Puts back the zero address for the tests that follow.
    upnp_set_mapped_addr("0.0.0.0", "0");
}

// Result callback that does nothing; the switch test looks only at the client's mapper.
void no_result(connecter*, int, trav_status_t, void*) {}

TEST(upnp_switch, turns_the_clients_mapping_off_and_on) {
    auto gw = std::make_shared<gateway_state>();
    // Every mapper made from here on gets a fake gateway that shares gw; the factory is cleared at
    // the end.
    upnp_set_igd_factory([gw] { return std::make_unique<fake_igd>(gw); });
    nat_test::scoped_timeouts t(nat_test::short_timeouts());
    trav_log_set_level(0);
    {
        std::unique_ptr<xstun_client> client = xstun_client_create(&no_result, nullptr, true);
        ASSERT_TRUE(client);
        ASSERT_TRUE(client->upnp()->running());
        ASSERT_TRUE(wait_until([&] { return gw->count("add") >= 1; }));
        // Turning UPnP off stops an existing client's mapper and deletes its mapping; turning it
        // on again starts the mapper again.
        upnp_set_enabled(false);
        EXPECT_FALSE(client->upnp()->running());
        EXPECT_GE(gw->count("delete"), 1u);
        upnp_set_enabled(true);
        EXPECT_TRUE(client->upnp()->running());
    }
    // A client made while UPnP is off starts no mapping.
    upnp_set_enabled(false);
    std::unique_ptr<xstun_client> client = xstun_client_create(&no_result, nullptr, true);
    EXPECT_FALSE(client->upnp()->running());
    client.reset();
    upnp_set_enabled(true);
    // Clears the factory and sets the log level to 3, so no later test inherits the fake gateway.
    upnp_set_igd_factory(nullptr);
    trav_log_set_level(3);
}

}  // namespace
