// The suite runs in a network namespace of its own with only loopback up
// (scripts/test makes it): nothing a test sends can reach the machine's real
// network. The first case proves it from inside the run: the SSDP group, the
// broadcast address and an address off the machine have no route. The
// second starts a traversal as the product does, with its UPnP gateway
// search on, in a namespace the test makes with the multicast range routed
// through loopback: the only gateway its search reaches is the one the test
// serves.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bas/support/wait.h"
#include "nat2/nat2.h"
#include "nat2/pj2/trav_log.h"
#include "nat2/pj2/upnp.h"
#include "support/nat_test.h"
#include "support/peer_process.h"
#include "support/plain_fd.h"
#include "support/rerun.h"

namespace {

const char k_inside[] = "QV_PRIVATE_NETWORK_TEST_INSIDE";
// Loopback with multicast, and the SSDP group routed through it.
const char k_setup[] =
    "ip link set lo up && ip link set lo multicast on && "
    "ip route replace 224.0.0.0/4 dev lo src 127.0.0.1";
// The test gateway's external address, as the mapping must announce it.
const char k_gateway_external[] = "203.0.113.77";

std::vector<std::string> interface_names() {
    std::vector<std::string> names;
    if (struct if_nameindex* list = ::if_nameindex()) {
        for (struct if_nameindex* i = list; i->if_index != 0; ++i) names.emplace_back(i->if_name);
        ::if_freenameindex(list);
    }
    return names;
}

// errno of a datagram towards to (0 when it went): first connect, which
// only looks up the route and sends nothing, so that a run that is not
// isolated fails here without a packet leaving; only a destination without
// a route is then also sent to.
struct attempt_t {
    int connect_error = 0;
    int send_error = 0;
};
attempt_t try_datagram(const sockaddr* to, socklen_t size, bool broadcast) {
    attempt_t a;
    test_support::fd_t s(::socket(to->sa_family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (s.get() < 0) return {errno, errno};
    const int on = 1;
    if (broadcast) ::setsockopt(s.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    if (::connect(s.get(), to, size) == 0) return a;
    a.connect_error = errno;
    if (a.connect_error != ENETUNREACH) return a;
    const char probe[] = "M-SEARCH * HTTP/1.1\r\n\r\n";
    a.send_error = ::sendto(s.get(), probe, sizeof probe - 1, 0, to, size) < 0 ? errno : 0;
    return a;
}

TEST(private_network, nothing_sent_from_the_run_leaves_the_machine) {
    const std::vector<std::string> names = interface_names();
    ASSERT_EQ(std::vector<std::string>{"lo"}, names)
        << "the tests run beside the machine's network interfaces: run them through "
           "scripts/test, which gives them a network namespace with only loopback";

    struct case_t {
        const char* what;
        int family;
        const char* address;
        uint16_t port;
        bool broadcast;
    };
    const case_t cases[] = {
        {"the SSDP group (UPnP gateway search)", AF_INET, "239.255.255.250", 1900, false},
        {"the broadcast address (LAN search)", AF_INET, "255.255.255.255", 8600, true},
        {"an address off the machine", AF_INET, "192.0.2.1", 80, false},
        {"an IPv6 address off the machine", AF_INET6, "2001:db8::1", 80, false},
    };
    for (const case_t& c : cases) {
        sockaddr_storage to{};
        socklen_t size = 0;
        if (c.family == AF_INET) {
            auto* in = reinterpret_cast<sockaddr_in*>(&to);
            in->sin_family = AF_INET;
            in->sin_port = htons(c.port);
            ASSERT_EQ(1, ::inet_pton(AF_INET, c.address, &in->sin_addr));
            size = sizeof *in;
        } else {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&to);
            in6->sin6_family = AF_INET6;
            in6->sin6_port = htons(c.port);
            ASSERT_EQ(1, ::inet_pton(AF_INET6, c.address, &in6->sin6_addr));
            size = sizeof *in6;
        }
        const attempt_t a = try_datagram(reinterpret_cast<sockaddr*>(&to), size, c.broadcast);
        EXPECT_EQ(ENETUNREACH, a.connect_error) << c.what << ": " << std::strerror(a.connect_error);
        EXPECT_EQ(ENETUNREACH, a.send_error) << c.what << ": " << std::strerror(a.send_error);
    }

    // Loopback itself carries datagrams: the peers of the other tests talk there.
    test_support::fd_t receiver(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in here{};
    here.sin_family = AF_INET;
    here.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t here_size = sizeof here;
    ASSERT_EQ(0, ::bind(receiver.get(), reinterpret_cast<sockaddr*>(&here), sizeof here));
    ASSERT_EQ(0, ::getsockname(receiver.get(), reinterpret_cast<sockaddr*>(&here), &here_size));
    test_support::fd_t sender(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(1,
              ::sendto(sender.get(), "x", 1, 0, reinterpret_cast<sockaddr*>(&here), sizeof here));
    char got = 0;
    EXPECT_EQ(1, ::recv(receiver.get(), &got, 1, 0));
}

std::pair<std::string, uint16_t> mapped() {
    char text[k_upnp_addr_text_size] = {};
    uint16_t port = 0;
    upnp_get_mapped_addr(text, &port);
    return {text, port};
}

// Inside the test's namespace: a traversal object made as the NAT path
// makes it starts the process's traversal client with its gateway search.
void traversal_meets_the_test_gateway() {
    ASSERT_EQ(0, std::system(k_setup));
    ASSERT_EQ(std::vector<std::string>{"lo"}, interface_names());
    ASSERT_TRUE(upnp_enabled()) << "the product's default is to search for a gateway";
    trav_log_set_level(0);
    // The product's durations, but a missed answer on a busy machine is
    // searched for again soon instead of half a minute later.
    nat_timeouts_t t;
    t.upnp_retry_wait = std::chrono::milliseconds(200);
    nat_test::scoped_timeouts scoped(t);
    nat_test::log_file log;
    test_support::peer_process gateway(test_support::peer_program("upnp_gateway_peer"),
                                       {"--ssdp", "--log", log.path()});
    ASSERT_TRUE(gateway.started()) << gateway.error();

    nat2_r nat;
    nat.x_new_instance();
    EXPECT_FALSE(log.wait_for("ssdp search").empty()) << "the search never reached the gateway";
    const auto added = log.wait_for("action=AddPortMapping");
    ASSERT_FALSE(added.empty()) << "the traversal mapped no port on the test's gateway";
    EXPECT_TRUE(test_support::wait_until([] { return mapped().first == k_gateway_external; }))
        << "announced address " << mapped().first;
    // The switch ends the mapping while its gateway still answers.
    upnp_set_enabled(false);
    EXPECT_FALSE(log.wait_for("action=DeletePortMapping").empty());
    nat.release();
}

TEST(private_network, a_traversal_s_gateway_search_reaches_only_the_test_s_gateway) {
    if (std::getenv(k_inside)) {
        traversal_meets_the_test_gateway();
        return;
    }
    ASSERT_EQ(0, nat_test::run({"unshare", "-n", "--", "sh", "-c", k_setup}, nullptr))
        << "no network namespace can be made inside the run's";
    EXPECT_EQ(0, nat_test::run(
                     {"unshare", "-n", "--", nat_test::self_path(),
                      "--gtest_filter=private_network.a_traversal_s_gateway_search_reaches_only_"
                      "the_test_s_gateway"},
                     k_inside))
        << "the traversal's search failed inside the test's namespace";
}

}  // namespace
