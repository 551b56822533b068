/*
 * Tests the UDP socket reference against real loopback sockets, with two references created fresh
 * in SetUp for each test. Each test opens sockets, then drives sends and receives through either
 * per-call callbacks or the socket's hooks, and checks what report_log and recv_log collected.
 * TearDown first waits until each implementation's reference count is back to one, so no operation
 * still holds it, then releases both and waits for the event loop's strand count to return to its
 * value from before the test. Tests that call REQUIRE_PRIVATE_NETNS use fixed ports and loopback
 * broadcast or multicast.
 */
#include "bas/net/udp_socket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "bas/asio_svc.h"
#include "bas/mem.h"
#include "bas/net/net_error.h"
#include "support/fake_lookup.h"
#include "support/plain_peer.h"
#include "support/private_netns.h"
#include "support/report_log.h"

namespace {

using net_test::fake_lookup;
using net_test::fd_t;
using net_test::report_log;
using test_support::wait_until;

// Registering the environment in a static initialiser makes it run before any test; the returned
// pointer is kept only so the call happens.
const auto* const g_netns = ::testing::AddGlobalTestEnvironment(new net_test::private_netns_env);

// The LAN search's multicast group.
constexpr const char* k_group = "239.255.244.245";

// Binding to port 0 lets the kernel choose a port, which is read back; the probe is dropped on
// return, leaving the port unbound for the test to take. Returns 0 when the bind fails.
uint16_t free_udp_port() {
    fd_t probe(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in a = net_test::loopback(0);
    if (::bind(probe.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 0;
    return net_test::local_port(probe.get());
}

// True when a plain socket can take the port (nobody holds it).
bool port_is_free(uint16_t port) {
    // The probe binds without SO_REUSEADDR, so the bind fails whenever another socket still holds
    // the port.
    fd_t probe(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in a = net_test::loopback(port);
    return ::bind(probe.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

// One receive report; the sender text is copied into from so the callback's buffer can be freed at
// once.
struct datagram_t {
    std::string from;
    unsigned int error;
    unsigned int bytes;
};

// Receive reports; takes over and frees each sender text.
class recv_log {
public:
    // The log must outlive every socket that may still call this callback. A null sender is stored
    // as "(null)" so the string is never built from a null pointer.
    bas::callback<void(char*, unsigned int, unsigned int)> callback() {
        return bas::callback<void(char*, unsigned int, unsigned int)>(
            [this](char* from, unsigned int e, unsigned int n) {
                std::lock_guard<std::mutex> g(m_);
                items_.push_back({from ? from : "(null)", e, n});
                mem_free(from);
            });
    }
    // Polls with the test wait limit and returns false on timeout.
    bool wait_for(std::size_t count) {
        return wait_until([&] { return size() >= count; });
    }
    std::size_t size() {
        std::lock_guard<std::mutex> g(m_);
        return items_.size();
    }
    // items_.at throws on an index past the end, which fails the test instead of reading out of
    // range.
    datagram_t at(std::size_t i) {
        std::lock_guard<std::mutex> g(m_);
        return items_.at(i);
    }

private:
    std::mutex m_;
    std::vector<datagram_t> items_;
};

class UdpSocketTest : public ::testing::Test {
protected:
    // Two strand threads are set before the instances exist; strands_before_ lets TearDown check
    // that every strand made during the test is gone again.
    void SetUp() override {
        strand_r::set_threads_count(2);
        strands_before_ = asio_svc_get()->strand_count();
        a_.x_new_instance();
        b_.x_new_instance();
    }
    void TearDown() override {
        // A count of one means only the fixture's own reference is left, so no pending send or
        // receive still holds the implementation.
        EXPECT_TRUE(idle(a_) && idle(b_)) << "an operation is still pending";
        a_.release();
        b_.release();
        EXPECT_TRUE(wait_until([&] { return asio_svc_get()->strand_count() == strands_before_; }));
    }
    // The reference only forwards calls; the cast reaches the implementation for socket() and
    // ref_count().
    static udp_socket_t* impl(const udp_socket_r& r) {
        return static_cast<udp_socket_t*>(r.x_self());
    }
    static bool idle(const udp_socket_r& r) {
        return wait_until([&] { return impl(r)->ref_count() == 1; });
    }
    static int option(const udp_socket_r& r, int name) {
        // Reads an integer option straight from the native handle, bypassing the socket class.
        return net_test::int_option(impl(r)->socket()->native_handle(), SOL_SOCKET, name);
    }
    static uint16_t bound_port(const udp_socket_r& r) {
        return impl(r)->socket()->local_endpoint().port();
    }

    udp_socket_r a_, b_;
    int64_t strands_before_ = 0;
};

TEST_F(UdpSocketTest, DatagramReachesTheReceiveHookWithTheSendersAddress) {
    const uint16_t pa = free_udp_port(), pb = free_udp_port();
    // A null local host still binds the given port, as bound_port(b_) shows; a plain open turns
    // SO_REUSEADDR on and leaves broadcast off.
    a_.open_udp("127.0.0.1", pa);
    b_.open_udp(nullptr, pb);
    ASSERT_NE(impl(a_)->socket(), nullptr);
    ASSERT_NE(impl(b_)->socket(), nullptr);
    EXPECT_NE(option(a_, SO_REUSEADDR), 0);
    EXPECT_EQ(option(a_, SO_BROADCAST), 0);
    EXPECT_EQ(bound_port(b_), pb);

    recv_log received;
    // A receive with a null per-call callback reports to this hook instead.
    a_.hook_on_recv(received.callback());
    char in[64] = {};
    a_.recv_from(in, sizeof in, nullptr);
    report_log sent;
    char out[] = "ping";
    // The per-call callback receives (0, 4) once the four bytes are sent.
    b_.send_to("127.0.0.1", pa, out, 4, sent.two());
    ASSERT_TRUE(sent.wait_for(1));
    EXPECT_EQ(sent.at(0).error, 0u);
    EXPECT_EQ(sent.at(0).bytes, 4u);
    ASSERT_TRUE(received.wait_for(1));
    EXPECT_EQ(received.at(0).from, "127.0.0.1");
    EXPECT_EQ(received.at(0).error, 0u);
    EXPECT_EQ(received.at(0).bytes, 4u);
    // The datagram lands in the buffer passed to recv_from.
    EXPECT_EQ(std::memcmp(in, "ping", 4), 0);

    // A name goes through the lookup; a per-call callback bypasses the hook.
    fake_lookup lookup(fake_lookup::names_t{{"peer.test", "127.0.0.1"}});
    recv_log direct;
    report_log hook;
    b_.hook_on_send(hook.two());
    a_.recv_from(in, sizeof in, direct.callback());
    // A null per-call callback sends the report to the send hook; the receive above had its own
    // callback, so received stays at one.
    b_.send_to("peer.test", pa, out, 4, nullptr);
    ASSERT_TRUE(direct.wait_for(1));
    ASSERT_TRUE(hook.wait_for(1));
    EXPECT_EQ(hook.at(0).bytes, 4u);
    EXPECT_EQ(lookup.calls(), 1);
    EXPECT_EQ(received.size(), 1u);
}

// open_udp, set_broadcast and join_multicast each close the socket held
// before; only the newest stays bound, and a receive pending on the old one
// ends aborted.
TEST_F(UdpSocketTest, EachCreatorReplacesThePreviousSocket) {
    // Three ports so each creator binds somewhere new and the old port can be checked free.
    const uint16_t p1 = free_udp_port(), p2 = free_udp_port(), p3 = free_udp_port();
    a_.open_udp("127.0.0.1", p1);
    recv_log pending;
    char in[16];
    // This receive is pending on the first socket when set_broadcast replaces it, so it ends with
    // k_err_aborted.
    a_.recv_from(in, sizeof in, pending.callback());
    ASSERT_TRUE(a_.set_broadcast("127.0.0.1", p2));
    ASSERT_TRUE(pending.wait_for(1));
    EXPECT_EQ(pending.at(0).error, static_cast<unsigned>(k_err_aborted));
    EXPECT_TRUE(port_is_free(p1));
    EXPECT_EQ(bound_port(a_), p2);
    EXPECT_NE(option(a_, SO_BROADCAST), 0);

    // A plain open after set_broadcast turns broadcast back off.
    a_.open_udp("127.0.0.1", p3);
    EXPECT_TRUE(port_is_free(p2));
    EXPECT_EQ(bound_port(a_), p3);
    EXPECT_EQ(option(a_, SO_BROADCAST), 0);

    // A failed creation still drops the socket held before.
    a_.open_udp("not-an-address", p1);
    EXPECT_EQ(impl(a_)->socket(), nullptr);
    EXPECT_TRUE(port_is_free(p3));
}

// Without a socket the report comes before send_to returns, so sizes are checked with no wait.
TEST_F(UdpSocketTest, SendWithoutAnOpenSocketReportsOneToTheCallbackElseTheHook) {
    char out[] = "x";
    report_log per_call, hook;
    // b_ was never opened; the report carries k_err_udp_no_socket and zero bytes.
    b_.send_to("127.0.0.1", 9, out, 1, per_call.two());  // never opened
    ASSERT_EQ(per_call.size(), 1u);
    EXPECT_EQ(per_call.at(0).error, static_cast<unsigned>(k_err_udp_no_socket));
    EXPECT_EQ(per_call.at(0).bytes, 0u);

    a_.open_udp("127.0.0.1", free_udp_port());
    // After close_udp the reference is back in the unopened state.
    a_.close_udp();
    a_.hook_on_send(hook.two());
    a_.send_to("127.0.0.1", 9, out, 1, per_call.two());
    // Only this null-callback send reaches the hook; the send above went to its own callback
    // alone, so the hook holds one report.
    a_.send_to("127.0.0.1", 9, out, 1, nullptr);
    ASSERT_EQ(per_call.size(), 2u);
    EXPECT_EQ(per_call.at(1).error, static_cast<unsigned>(k_err_udp_no_socket));
    ASSERT_EQ(hook.size(), 1u);
    EXPECT_EQ(hook.at(0).error, static_cast<unsigned>(k_err_udp_no_socket));
}

// Closing ends the pending receive with k_err_aborted, zero bytes and the sender 0.0.0.0.
TEST_F(UdpSocketTest, PendingReceiveAtCloseReportsAbortedFromTheUnspecifiedAddress) {
    a_.open_udp("127.0.0.1", free_udp_port());
    recv_log got;
    char in[16];
    a_.recv_from(in, sizeof in, got.callback());
    a_.close_udp();
    ASSERT_TRUE(got.wait_for(1));
    EXPECT_EQ(got.at(0).from, "0.0.0.0");
    EXPECT_EQ(got.at(0).error, static_cast<unsigned>(k_err_aborted));
    EXPECT_EQ(got.at(0).bytes, 0u);
}

// The host 0.0.0.0 resolves to itself, which counts as unresolved rather
// than being looked up again.
TEST_F(UdpSocketTest, UnresolvableHostReportsOnlyToAPerCallCallback) {
    fake_lookup lookup(fake_lookup::names_t{{"0.0.0.0", "0.0.0.0"}});
    a_.open_udp("127.0.0.1", free_udp_port());
    report_log per_call, hook;
    a_.hook_on_send(hook.two());
    char out[] = "x";
    // Each host is sent twice: once with a callback, reported at once with k_err_host_unresolved,
    // and once with a null callback, reported nowhere, which keeps the hook empty. The two hosts
    // times two sends give four lookups.
    for (const char* host : {"no.such.host.test", "0.0.0.0"}) {
        SCOPED_TRACE(host);
        const std::size_t before = per_call.size();
        a_.send_to(host, 9, out, 1, per_call.two());
        ASSERT_EQ(per_call.size(), before + 1) << "reported at once, exactly once";
        EXPECT_EQ(per_call.at(before).error, static_cast<unsigned>(k_err_host_unresolved));
        a_.send_to(host, 9, out, 1, nullptr);
    }
    EXPECT_EQ(lookup.calls(), 4);
    EXPECT_TRUE(idle(a_));
    EXPECT_EQ(hook.size(), 0u);
}

// A name given as the local address fails here, leaving no socket.
TEST_F(UdpSocketTest, BadLocalAddressesLeaveNoSocket) {
    EXPECT_FALSE(a_.join_multicast("localhost", free_udp_port(), k_group));
    EXPECT_EQ(impl(a_)->socket(), nullptr);
    // A unicast address given as the group fails the join.
    EXPECT_FALSE(a_.join_multicast("127.0.0.1", free_udp_port(), "127.0.0.1")) << "not a group";
    EXPECT_EQ(impl(a_)->socket(), nullptr);
    // A null group fails too.
    EXPECT_FALSE(a_.join_multicast("127.0.0.1", free_udp_port(), nullptr));
    EXPECT_FALSE(a_.set_broadcast("localhost", free_udp_port()));
    EXPECT_EQ(impl(a_)->socket(), nullptr);
    // The holder binds the port without SO_REUSEADDR, so set_broadcast's bind on it fails and
    // leaves no socket.
    const uint16_t taken = free_udp_port();
    fd_t holder(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr = net_test::loopback(taken);
    ASSERT_EQ(::bind(holder.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_FALSE(a_.set_broadcast("127.0.0.1", taken)) << "port in use";
    EXPECT_EQ(impl(a_)->socket(), nullptr);
}

// Without a socket a receive still reports once, as a failure, and leaving
// a group fails.
TEST_F(UdpSocketTest, ReceiveAndLeaveWithoutASocketFail) {
    recv_log got;
    char in[8];
    a_.recv_from(in, sizeof in, got.callback());
    ASSERT_TRUE(got.wait_for(1));
    EXPECT_EQ(got.at(0).from, "0.0.0.0");
    EXPECT_EQ(got.at(0).error, static_cast<unsigned>(EBADF));
    EXPECT_FALSE(a_.leave_multicast(k_group));
}

// The port argument is wider than 16 bits: 21000 + 0x10000 = 86536 keeps its low 16 bits and binds
// 21000.
TEST_F(UdpSocketTest, BroadcastPortTakesItsLow16Bits) {
    REQUIRE_PRIVATE_NETNS();
    constexpr uint32_t k_search_port = 21000;
    ASSERT_TRUE(a_.set_broadcast("127.0.0.1", k_search_port + 0x10000u));
    EXPECT_EQ(bound_port(a_), k_search_port);
}

// Loopback broadcast: a receiver bound to 127.255.255.255 gets a datagram
// sent there, which only a socket with broadcast on may send.
TEST_F(UdpSocketTest, BroadcastNeedsTheBroadcastSocket) {
    // The receiver binds the loopback broadcast address on a fixed port, which needs the private
    // namespace.
    REQUIRE_PRIVATE_NETNS();
    constexpr uint16_t k_port = 21000;
    fd_t receiver(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(k_port);
    addr.sin_addr.s_addr = htonl(0x7FFFFFFF);  // 127.255.255.255
    ASSERT_EQ(::bind(receiver.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    char out[] = "search";
    report_log sent;
    // b_ is a plain socket with broadcast off, so the send is refused with EACCES and that error
    // reaches the callback.
    b_.open_udp("127.0.0.1", 0);
    b_.send_to("127.255.255.255", k_port, out, 6, sent.two());
    ASSERT_TRUE(sent.wait_for(1));
    EXPECT_EQ(sent.at(0).error, static_cast<unsigned>(EACCES)) << "broadcast is off";

    // set_broadcast turns the option on, so the same send now succeeds and the receiver reads all
    // six bytes.
    ASSERT_TRUE(a_.set_broadcast("127.0.0.1", 0));
    a_.send_to("127.255.255.255", k_port, out, 6, sent.two());
    ASSERT_TRUE(sent.wait_for(2));
    EXPECT_EQ(sent.at(1).error, 0u);
    char in[16] = {};
    ASSERT_TRUE(net_test::wait_ready(receiver.get(), POLLIN));
    EXPECT_EQ(::recv(receiver.get(), in, sizeof in, 0), 6);
    EXPECT_EQ(std::memcmp(in, "search", 6), 0);
}

// join_multicast replaces the held socket, binds the reply port with SO_REUSEADDR on and broadcast
// off, and joins the group on the loopback interface.
TEST_F(UdpSocketTest, JoinedGroupReceivesAndLeaveDropsTheMembership) {
    REQUIRE_PRIVATE_NETNS();
    constexpr uint16_t k_reply_port = 22001;
    const uint16_t before = free_udp_port();
    a_.open_udp("127.0.0.1", before);
    ASSERT_TRUE(a_.join_multicast("127.0.0.1", k_reply_port, k_group));
    EXPECT_TRUE(port_is_free(before)) << "the socket held before is closed";
    EXPECT_NE(option(a_, SO_REUSEADDR), 0);
    EXPECT_EQ(option(a_, SO_BROADCAST), 0);
    recv_log received;
    a_.hook_on_recv(received.callback());
    char in[32] = {};
    a_.recv_from(in, sizeof in, nullptr);

    // b_ sends to the group and reply port; a_ sees the datagram as coming from 127.0.0.1.
    b_.open_udp("127.0.0.1", 22000);
    report_log sent;
    char out[] = "who is there";
    b_.send_to(k_group, k_reply_port, out, 12, sent.two());
    ASSERT_TRUE(sent.wait_for(1));
    EXPECT_EQ(sent.at(0).error, 0u);
    ASSERT_TRUE(received.wait_for(1));
    EXPECT_EQ(received.at(0).from, "127.0.0.1");
    EXPECT_EQ(received.at(0).bytes, 12u);
    EXPECT_EQ(std::memcmp(in, out, 12), 0);

    // The first leave drops the membership; a second leave finds none and returns false.
    EXPECT_TRUE(a_.leave_multicast(k_group));
    EXPECT_FALSE(a_.leave_multicast(k_group)) << "no membership left to drop";
}

}  // namespace
