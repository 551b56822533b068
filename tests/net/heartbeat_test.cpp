// The port proxy's heartbeat with a short period and a clock the test moves:
// a silent camera is dropped once the liveness limit has passed, an answering
// one is kept, and a rebind keeps a single timer cycle.

#include <gtest/gtest.h>

#include <chrono>

#include "bas/errors.h"
#include "net/pu_proxy.h"
#include "net/support/port_fixture.h"

namespace {

using namespace session_test;

constexpr int k_period_ms = 20;

template <class P>
class HeartbeatTest : public ::testing::Test {
protected:
    using proxy_t = pu_proxy_tt<P>;

    void TearDown() override {
        EXPECT_TRUE(strands_.back()) << "the proxy or its strand outlived the test";
    }

    int heartbeats(const device_peer& peer, int conn = -1) const {
        int n = 0;
        for (const peer_message& m : peer.received(0x0A01))
            if (conn < 0 || m.conn == conn) ++n;
        return n;
    }
    bool wait_heartbeats(const device_peer& peer, int n) const {
        return wait_until([&] { return heartbeats(peer) >= n; });
    }

    timing_scope timing_{fast_timing(1000, k_period_ms)};
    strand_count_guard strands_;
};

using Versions = ::testing::Types<qv_v1_protocol, qv_v2_protocol>;
TYPED_TEST_SUITE(HeartbeatTest, Versions);

TYPED_TEST(HeartbeatTest, ASilentCameraIsDroppedOnceTheLimitHasPassed) {
    device_peer peer(plain_peer<TypeParam>({"--heartbeat", "silent"}));
    ASSERT_TRUE(peer.started()) << peer.error();
    port_fixture<typename TestFixture::proxy_t> f;
    ASSERT_TRUE(f.bind(peer.port()));
    ASSERT_TRUE(this->wait_heartbeats(peer, 3));
    for (const peer_message& m : peer.received(0x0A01)) EXPECT_EQ(m.length, 0u);

    // Exactly at the limit the link stays.
    g_now.store(1060);
    const int seen = this->heartbeats(peer);
    ASSERT_TRUE(this->wait_heartbeats(peer, seen + 2));
    EXPECT_EQ(f.errors.size(), 0u);

    // One second beyond it, the next tick closes the socket; the port
    // reports the close it caused.
    g_now.store(1061);
    ASSERT_TRUE(f.errors.wait_size(1));
    EXPECT_EQ(f.errors.values()[0], static_cast<unsigned int>(k_err_aborted));
    ASSERT_TRUE(peer.wait_count("eof ", 1));
    const int at_drop = this->heartbeats(peer);
    grace();
    EXPECT_EQ(this->heartbeats(peer), at_drop);
}

TYPED_TEST(HeartbeatTest, AnAnsweringCameraKeepsTheLinkOpen) {
    device_peer peer(plain_peer<TypeParam>());
    ASSERT_TRUE(peer.started()) << peer.error();
    port_fixture<typename TestFixture::proxy_t> f;
    ASSERT_TRUE(f.bind(peer.port()));
    EXPECT_EQ(f.port->last_alive(), 1000u);
    for (uint32_t t = 1030; t <= 1150; t += 30) {
        g_now.store(t);
        ASSERT_TRUE(wait_until([&] { return f.port->last_alive() == t; })) << t;
    }
    EXPECT_EQ(f.errors.size(), 0u);
    if (TypeParam::header_size() == 16) {
        // Every heartbeat is a command of its own: serials keep rising.
        const auto beats = peer.received(0x0A01);
        for (std::size_t i = 1; i < beats.size(); ++i)
            EXPECT_GT(beats[i].serial, beats[i - 1].serial);
    }
}

TYPED_TEST(HeartbeatTest, ARefusingAnswerCountsAsSilence) {
    device_peer peer(plain_peer<TypeParam>({"--heartbeat", "5"}));
    ASSERT_TRUE(peer.started()) << peer.error();
    port_fixture<typename TestFixture::proxy_t> f;
    ASSERT_TRUE(f.bind(peer.port()));
    g_now.store(1030);
    ASSERT_TRUE(peer.wait_count("sent ", 3));
    grace();
    EXPECT_EQ(f.port->last_alive(), 1000u);
    g_now.store(1061);
    ASSERT_TRUE(f.errors.wait_size(1));
}

TYPED_TEST(HeartbeatTest, ARebindBeforeATickKeepsOneTimerCycle) {
    device_peer peer(plain_peer<TypeParam>());
    ASSERT_TRUE(peer.started()) << peer.error();
    port_fixture<typename TestFixture::proxy_t> f;
    ASSERT_TRUE(f.bind(peer.port()));
    g_now.store(1005);
    const auto rebound = std::chrono::steady_clock::now();
    ASSERT_TRUE(f.bind(peer.port()));
    EXPECT_EQ(f.port->last_alive(), 1005u);
    ASSERT_TRUE(wait_until([&] { return this->heartbeats(peer, 2) >= 10; }));
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - rebound);
    // Two timer cycles would send about twice as many; a slow machine only
    // sends fewer.
    EXPECT_LE(this->heartbeats(peer, 2), elapsed.count() / k_period_ms + 2);
    EXPECT_EQ(f.errors.size(), 0u);
}

}  // namespace
