#include "nat2/pj2/nat_trav.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "nat2/pj2/trav_log.h"
#include "support/nat_test.h"
#include "support/plain_socket.h"

namespace {

using nat_test::fd_t;

TEST(nat_trav_ports, prediction_table) {
    struct row_t {
        int16_t delta;
        uint16_t predict;
        std::vector<uint16_t> ports;
    } rows[] = {
        {0, 5000, {5000}},
        {1, 5000, {5001, 5002, 5003}},
        {7, 5000, {5001, 5002, 5003}},  // steps above 1 count as 1
        {-2, 5000, {4998, 4996, 4994}},
        {1, 65535, {0, 1, 2}},
        {-1, 0, {65535, 65534, 65533}},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.delta);
        const int count = nat_trav_connect_count(r.delta);
        ASSERT_EQ(static_cast<int>(r.ports.size()), count);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(r.ports[i], nat_trav_predict_port(r.predict, r.delta, i)) << i;
    }
}

TEST(nat_trav_ports, start_delay_is_clamped) {
    EXPECT_EQ(500, nat_trav_clamp_delay(800, 500));
    EXPECT_EQ(300, nat_trav_clamp_delay(300, 500));
    EXPECT_EQ(0, nat_trav_clamp_delay(-1000, 500));
}

class nat_trav_race : public ::testing::Test {
protected:
    void SetUp() override {
        trav_log_set_level(0);
        local_ = nat_test::loopback(nat_test::refused_port());
    }
    void TearDown() override { trav_log_set_level(3); }

    xstun_peer remote(uint16_t predict_port, int16_t delta) {
        xstun_peer r{};
        xstun_addr_set_text(&r.predict_addr, "127.0.0.1");
        r.predict_addr.port = predict_port;
        xstun_addr_set_text(&r.local_addr, "127.0.0.1");
        xstun_addr_set_text(&r.upnp_addr, "0.0.0.0");
        r.predict_delta = delta;
        return r;
    }
    // The race on another thread, with the record kept for inspection.
    std::future<int> race(const xstun_peer& r, connecter* session = nullptr) {
        trav_ = nat_trav_new(nullptr, &r, &local_, session);
        return std::async(std::launch::async, [this] {
            trav_->result = nat_trav_statr(trav_.get());
            return trav_->result;
        });
    }
    // Connects to the race's listener from source, retrying until it listens.
    fd_t connect_in(const char* source) {
        for (int i = 0; i < 1000; ++i) {
            fd_t fd = nat_test::connect_to(ntohs(local_.sin_port), source);
            if (fd.get() >= 0) return fd;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return fd_t();
    }

    // A race that a peer answers is given seconds to spare, however busy the
    // machine; the races that must end empty set their own limit.
    static nat_timeouts_t with_race_limit(std::chrono::milliseconds limit) {
        nat_timeouts_t t = nat_test::short_timeouts();
        t.race_limit = limit;
        return t;
    }

    nat_test::scoped_timeouts timeouts_{with_race_limit(std::chrono::seconds(10))};
    sockaddr_in local_{};
    std::unique_ptr<nat_trav> trav_;
};

TEST_F(nat_trav_race, connects_to_a_predicted_port_from_the_shared_local_port) {
    fd_t peer = nat_test::listen_on();
    const uint16_t q = nat_test::local_port(peer.get());
    // Step 1 from q - 1: the first connect reaches q, the others are refused.
    std::future<int> result = race(remote(static_cast<uint16_t>(q - 1), 1));
    fd_t in = nat_test::accept_within(peer.get(), std::chrono::seconds(10));
    ASSERT_GE(in.get(), 0);
    const int fd = result.get();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(q, nat_test::peer_port(fd));
    EXPECT_EQ(ntohs(local_.sin_port), nat_test::peer_port(in.get()));
    trav_.reset();  // every other descriptor closes; the result stays ours
    EXPECT_EQ(1, ::write(fd, "x", 1));
    ::close(fd);
}

TEST_F(nat_trav_race, an_inbound_peer_wins) {
    std::future<int> result = race(remote(nat_test::refused_port(), 0));
    fd_t out = connect_in("127.0.0.1");
    ASSERT_GE(out.get(), 0);
    const int fd = result.get();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fd, trav_->accepted_sock);
    EXPECT_EQ(nat_test::local_port(out.get()), nat_test::peer_port(fd));
    trav_.reset();
    ::close(fd);
}

TEST_F(nat_trav_race, connections_from_other_addresses_are_refused) {
    // Long enough for the stranger to get in first on a busy machine; the
    // race then runs to this limit.
    nat_timeouts_set(with_race_limit(std::chrono::seconds(5)));
    std::future<int> result = race(remote(nat_test::refused_port(), 0));
    fd_t stranger = connect_in("127.0.0.2");
    ASSERT_GE(stranger.get(), 0);
    char c;
    // Closed by the race, which goes on and finds nothing.
    EXPECT_LE(nat_test::read_within(stranger.get(), &c, 1, std::chrono::seconds(10)), 0);
    EXPECT_EQ(-1, result.get());
}

TEST_F(nat_trav_race, nothing_within_the_limit_gives_minus_1) {
    // Nothing can answer this race: it runs to its limit.
    nat_timeouts_set(with_race_limit(std::chrono::milliseconds(1500)));
    std::future<int> result = race(remote(nat_test::refused_port(), 1));
    EXPECT_EQ(-1, result.get());
    // Refused connects were dropped, not kept in the poll set.
    for (int fd : trav_->connect_socks) EXPECT_EQ(-1, fd);
}

TEST_F(nat_trav_race, a_upnp_connect_sends_the_serial_number_first) {
    nat_test::recording_client client;
    connecter* session = nullptr;
    client.run([&] {
        session =
            connecter_new_inbound(client.get(), reinterpret_cast<const uint8_t*>("ABC123"), 6);
        return 0;
    });
    fd_t gateway = nat_test::listen_on();
    xstun_peer r = remote(nat_test::refused_port(), 0);
    xstun_addr_set_text(&r.upnp_addr, "127.0.0.1");
    r.upnp_addr.port = nat_test::local_port(gateway.get());
    std::future<int> result = race(r, session);
    fd_t in = nat_test::accept_within(gateway.get(), std::chrono::seconds(10));
    ASSERT_GE(in.get(), 0);
    char sn[32] = {};
    ASSERT_EQ(32, ::recv(in.get(), sn, sizeof sn, MSG_WAITALL));
    EXPECT_STREQ("ABC123", sn);
    EXPECT_EQ(std::string(26, '\0'), std::string(sn + 6, 26));
    const int fd = result.get();
    EXPECT_EQ(fd, trav_->upnp_sock);
    trav_.reset();
    ::close(fd);
    connecter_destroy(session);
}

// Not a check: prints the CPU time a failed race of the product's length
// takes (run with --gtest_also_run_disabled_tests; it lasts the full 5 s).
TEST_F(nat_trav_race, DISABLED_cpu_of_a_failed_race) {
    nat_timeouts_set(nat_timeouts_t{});
    xstun_peer r = remote(nat_test::refused_port(), 1);
    trav_ = nat_trav_new(nullptr, &r, &local_, nullptr);
    const auto wall0 = std::chrono::steady_clock::now();
    timespec cpu0{}, cpu1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
    EXPECT_EQ(-1, nat_trav_statr(trav_.get()));
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = (cpu1.tv_sec - cpu0.tv_sec) + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e9;
    std::printf("failed race: %.3f s wall, %.6f s CPU\n", wall, cpu);
}

}  // namespace
