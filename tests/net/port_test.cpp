// The protocol port against the simulated camera: framing errors, lost and
// rebound connections, matching in both versions, device-initiated requests.

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include "bas/net/socket.h"
#include "net/net_port.h"
#include "net/support/port_fixture.h"

namespace {

using namespace session_test;

// Owns the commands a test makes; every strand is gone at the end.
class PortCommands : public ::testing::Test {
protected:
    void SetUp() override { strand_r::set_threads_count(2); }
    void TearDown() override {
        for (recorded_command* c : made_) {
            c->close();
            c->release();
        }
        EXPECT_TRUE(strands_.back()) << "a port, a command or a strand outlived the test";
    }

    recorded_command* make(uint32_t code, bool close_on_reply = false) {
        auto* c = mem_create_object<recorded_command>(code, close_on_reply);
        made_.push_back(c);
        return c;
    }

    std::vector<recorded_command*> made_;
    strand_count_guard strands_;
};

template <class P>
class PortTest : public PortCommands {
protected:
    using port_t = net::net_port_tt<P>;
};

using Versions = ::testing::Types<qv_v1_protocol, qv_v2_protocol>;
TYPED_TEST_SUITE(PortTest, Versions);

TYPED_TEST(PortTest, BadHeaderIsReportedOnceAndNothingMoreIsRead) {
    for (const char* action : {"badbit24", "badlength"}) {
        SCOPED_TRACE(action);
        device_peer peer(plain_peer<TypeParam>({"--on", std::string("0x0401=") + action}));
        ASSERT_TRUE(peer.started()) << peer.error();
        port_fixture<typename TestFixture::port_t> f;
        ASSERT_TRUE(f.bind(peer.port()));
        auto* c = this->make(0x0401);
        f.send(c);
        ASSERT_TRUE(f.errors.wait_size(1));
        grace();
        EXPECT_EQ(f.errors.values(), std::vector<unsigned int>{1});
        // The valid header the camera sent behind the bad one never arrives.
        EXPECT_EQ(c->reply_count(), 0u);
        EXPECT_EQ(f.unmatched.size(), 0u);
        EXPECT_FALSE(f.bound());
        // Cleared: unplaced, yet not finished.
        EXPECT_FALSE(c->placed());
        EXPECT_FALSE(c->finished());
    }
}

TYPED_TEST(PortTest, LossInTheMiddleOfABodyThenRebindReadsAFreshHeader) {
    device_peer peer(plain_peer<TypeParam>({"--on", "0x0401=midbody"}));
    ASSERT_TRUE(peer.started()) << peer.error();
    port_fixture<typename TestFixture::port_t> f;
    ASSERT_TRUE(f.bind(peer.port()));
    auto* lost = this->make(0x0401);
    f.send(lost);
    ASSERT_TRUE(f.errors.wait_size(1));
    EXPECT_EQ(f.errors.values()[0], 2u);  // the camera closed

    ASSERT_TRUE(f.bind(peer.port()));
    auto* next = this->make(0x0402);
    f.send(next);
    ASSERT_TRUE(next->wait_replies(1));
    EXPECT_EQ(next->replies()[0].command, 0x80000402u);
    EXPECT_EQ(next->replies()[0].length, 0u);
    EXPECT_EQ(lost->reply_count(), 0u);
    EXPECT_EQ(f.errors.size(), 1u);
}

TYPED_TEST(PortTest, ACompletionOfTheEarlierSocketIsIgnoredAfterRebind) {
    device_peer peer(plain_peer<TypeParam>());
    ASSERT_TRUE(peer.started()) << peer.error();
    port_fixture<typename TestFixture::port_t> f;
    ASSERT_TRUE(f.bind(peer.port()));
    ASSERT_TRUE(peer.wait_count("accept ", 1));

    // While the strand is busy, the first connection's header arrives and
    // its completion queues up behind this job; the job rebinds.
    int first_fd = -1;
    run_on(f.strand, [&] {
        socket_t* first = socket_t::from(f.port->i_socket());
        first_fd = first && first->stream() ? first->stream()->native_handle() : -1;
        peer.act("unmatched");
        ASSERT_TRUE(peer.wait_count("sent ", 1));
        ASSERT_TRUE(wait_until([&] {
            int n = -1;
            ::ioctl(first_fd, FIONREAD, &n);
            return n == 0;
        }));
        socket_r second = connect_socket(peer.port());
        ASSERT_TRUE(second.x_valid());
        const retained<socket_r> held(second);
        second.release();
        f.port->i_bind_socket(held);
    });
    ASSERT_GE(first_fd, 0);
    // A stale completion would start a second read on the new connection;
    // two reads in flight tear its messages apart.
    std::vector<recorded_command*> commands;
    for (uint32_t code = 0x0410; code < 0x0424; ++code) {
        commands.push_back(this->make(code));
        f.send(commands.back());
    }
    auto* info = this->make(0x0502);
    f.send(info);
    for (recorded_command* c : commands) ASSERT_TRUE(c->wait_replies(1));
    ASSERT_TRUE(info->wait_replies(1));
    grace();
    for (recorded_command* c : commands) {
        ASSERT_EQ(c->reply_count(), 1u);
        EXPECT_EQ(c->replies()[0].command, c->get_header().command | 0x80000000u);
    }
    EXPECT_EQ(info->replies()[0].length, info->bodies()[0].size());
    // The first connection's message never reached the new connection's loop.
    EXPECT_EQ(f.unmatched.size(), 0u);
    EXPECT_EQ(f.errors.size(), 0u);
}

TYPED_TEST(PortTest, UnmatchedMessagesAreDroppedAndTheLoopGoesOn) {
    device_peer peer(plain_peer<TypeParam>({"--on", "0x0706=reply0706"}));
    ASSERT_TRUE(peer.started()) << peer.error();
    port_fixture<typename TestFixture::port_t> f;
    ASSERT_TRUE(f.bind(peer.port()));
    auto* playback = this->make(0x0702);
    f.place(playback);
    // A reply 0x0706 belongs to nothing, not even to a placed 0x0702 in
    // version 1 (in version 2 it carries a serial nobody has).
    f.port->send_command(header_t{0x0706, 0, 0, 0}, nullptr);
    peer.act("unmatched");
    ASSERT_TRUE(f.unmatched.wait_size(2));
    auto* c = this->make(0x0401);
    f.send(c);
    ASSERT_TRUE(c->wait_replies(1));
    EXPECT_EQ(playback->reply_count(), 0u);
    EXPECT_EQ(f.errors.size(), 0u);
}

TYPED_TEST(PortTest, DeviceRequestsBecomeRequestCommandsUpToALimit) {
    device_peer peer(plain_peer<TypeParam>());
    ASSERT_TRUE(peer.started()) << peer.error();
    port_fixture<typename TestFixture::port_t> f;
    ASSERT_TRUE(f.bind(peer.port()));
    ASSERT_TRUE(peer.wait_count("accept ", 1));
    const std::size_t sent = net::k_max_request_commands + 8;
    for (std::size_t i = 1; i <= sent; ++i) peer.act("request " + std::to_string(i));
    auto* c = this->make(0x0402);
    ASSERT_TRUE(peer.wait_count("sent ", static_cast<int>(sent)));
    f.send(c);
    ASSERT_TRUE(c->wait_replies(1));
    std::size_t held = 0;
    run_on(f.strand, [&] { held = f.port->i_request_count(); });
    if constexpr (TypeParam::header_size() == 16) {
        // Each serial is a request of its own, up to the limit.
        EXPECT_EQ(f.requests.size(), net::k_max_request_commands);
        EXPECT_EQ(held, net::k_max_request_commands);
        EXPECT_EQ(f.unmatched.size(), 8u);
    } else {
        // Version 1: every later 0x0401 request is taken by the first.
        EXPECT_EQ(f.requests.size(), 1u);
        EXPECT_EQ(held, 1u);
        EXPECT_EQ(f.unmatched.size(), 0u);
    }
}

TYPED_TEST(PortTest, CommandBaseStates) {
    device_peer peer(plain_peer<TypeParam>());
    ASSERT_TRUE(peer.started()) << peer.error();
    port_fixture<typename TestFixture::port_t> f;
    ASSERT_TRUE(f.bind(peer.port()));

    // Never placed: its request goes nowhere.
    auto* unplaced = this->make(0x0403);
    unplaced->send_request(unplaced->get_header(), nullptr);
    auto* placed = this->make(0x0404);
    f.send(placed);
    ASSERT_TRUE(placed->wait_replies(1));
    EXPECT_TRUE(peer.received(0x0403).empty());

    // Closed twice: one close event, and the port lets it go once.
    placed->close();
    placed->close();
    ASSERT_TRUE(f.closes.wait_size(1));
    grace();
    EXPECT_EQ(f.closes.size(), 1u);
    EXPECT_TRUE(placed->finished());
    EXPECT_FALSE(placed->placed());

    // A cleared port unplaces its commands without finishing them; sends
    // while unbound are dropped.
    auto* kept = this->make(0x0405);
    f.place(kept);
    EXPECT_TRUE(kept->placed());
    peer.act("close");
    ASSERT_TRUE(f.errors.wait_size(1));
    EXPECT_FALSE(kept->placed());
    EXPECT_FALSE(kept->finished());
    EXPECT_TRUE(kept->alive());
    f.port->send_command(header_t{0x0406, 0, 0, 0}, nullptr);
    kept->send_request(kept->get_header(), nullptr);
    grace();
    EXPECT_TRUE(peer.received(0x0406).empty());
    EXPECT_TRUE(peer.received(0x0405).empty());
    EXPECT_EQ(f.errors.size(), 1u);
}

TYPED_TEST(PortTest, BodiesArriveWholeWithANulBehind) {
    device_peer peer(plain_peer<TypeParam>());
    ASSERT_TRUE(peer.started()) << peer.error();
    port_fixture<typename TestFixture::port_t> f;
    ASSERT_TRUE(f.bind(peer.port()));
    std::atomic<bool> nul_behind{false};
    std::atomic<int> length{-1};
    auto* c = this->make(0x0502);
    c->set_reply_callback(typename command_t::message_cb([&](header_t h, retained<buffer*> b) {
        void* data = nullptr;
        int len = 0;
        buffer_iterator(b.get(), 0).peek_data(&data, &len);
        nul_behind =
            data && len == static_cast<int>(h.length) && static_cast<char*>(data)[len] == 0;
        length = b.get() ? b.get()->total_length() : -1;
    }));
    f.send(c);
    ASSERT_TRUE(wait_until([&] { return length.load() >= 0; }));
    EXPECT_GT(length.load(), 100);
    EXPECT_TRUE(nul_behind.load());
}

TEST_F(PortCommands, Version1RepliesOfOneCodeGoInPlacementOrder) {
    device_peer peer(plain_peer<qv_v1_protocol>({"--hold", "0x0401"}));
    ASSERT_TRUE(peer.started()) << peer.error();
    port_fixture<net::net_port_tt<qv_v1_protocol>> f;
    ASSERT_TRUE(f.bind(peer.port()));
    auto* first = make(0x0401, true);
    auto* second = make(0x0401, true);
    f.send(first);
    f.send(second);
    ASSERT_TRUE(peer.wait_count("held ", 2));

    peer.send_line("release");
    ASSERT_TRUE(first->wait_replies(1));
    // Only once the first has left the port does the next reply reach the
    // second.
    ASSERT_TRUE(f.closes.wait_size(1));
    EXPECT_EQ(f.closes.values()[0], first);
    EXPECT_EQ(second->reply_count(), 0u);
    peer.send_line("release");
    ASSERT_TRUE(second->wait_replies(1));
    EXPECT_EQ(first->reply_count(), 1u);
}

TEST_F(PortCommands, Version2SerialsContinueAfterRebind) {
    device_peer peer(plain_peer<qv_v2_protocol>());
    ASSERT_TRUE(peer.started()) << peer.error();
    port_fixture<net::net_port_tt<qv_v2_protocol>> f;
    ASSERT_TRUE(f.bind(peer.port()));
    for (int i = 0; i < 3; ++i) f.send(make(0x0401, true));
    ASSERT_TRUE(peer.wait_received(0x0401, 3));
    peer.act("close");
    ASSERT_TRUE(f.errors.wait_size(1));

    ASSERT_TRUE(f.bind(peer.port()));
    auto* c = make(0x0401);
    f.send(c);
    ASSERT_TRUE(c->wait_replies(1));
    const auto got = peer.received(0x0401);
    ASSERT_EQ(got.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(got[i].serial, i + 1);
    EXPECT_EQ(got[3].conn, 2);
    EXPECT_EQ(c->replies()[0].serial, 4u);
}

}  // namespace
