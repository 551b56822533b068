// The UPnP mapping with the UPnP library's own gateway steps (SSDP discovery,
// device description, SOAP control) against the simulated gateway. Discovery
// is multicast, so the test runs itself again inside a network namespace of
// its own that has only loopback: nothing reaches a real network. Where no
// namespace can be made the test is skipped. (A discovery that finds nothing
// takes the library seconds whatever wait it is given; that case is left to
// the tests with the fake gateway steps.)

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/executor_work_guard.hpp>
#include <cstdlib>
#include <string>
#include <thread>

#include "bas/support/wait.h"
#include "nat2/pj2/trav_log.h"
#include "nat2/pj2/upnp.h"
#include "support/nat_test.h"
#include "support/peer_process.h"
#include "support/rerun.h"

namespace {

const char k_inside[] = "QV_NAT_TEST_NETNS";
// Loopback with multicast, and the SSDP group routed through it.
const char k_setup[] =
    "ip link set lo up && ip link set lo multicast on && "
    "ip route replace 224.0.0.0/4 dev lo src 127.0.0.1";

std::pair<std::string, uint16_t> mapped() {
    char text[k_upnp_addr_text_size] = {};
    uint16_t port = 0;
    upnp_get_mapped_addr(text, &port);
    return {text, port};
}

// A loop of the test's own for the mapping's completions.
struct loop_t {
    boost::asio::io_context io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work =
        boost::asio::make_work_guard(io);
    std::thread thread{[this] { io.run(); }};
    ~loop_t() {
        work.reset();
        thread.join();
    }
};

// The body of the test, inside the namespace.
void map_against_the_gateway() {
    ASSERT_EQ(0, std::system(k_setup));
    trav_log_set_level(0);
    nat_timeouts_t t = nat_test::short_timeouts();
    t.upnp_discover_wait = std::chrono::milliseconds(300);
    nat_test::scoped_timeouts scoped(t);
    nat_test::log_file log;
    test_support::peer_process gateway(test_support::peer_program("upnp_gateway_peer"),
                                       {"--ssdp", "--conflicts", "1", "--log", log.path()});
    ASSERT_TRUE(gateway.started()) << gateway.error();

    loop_t loop;
    {
        upnp_mapper_t mapper(loop.io, upnp_igd_miniupnpc(), nullptr, "127.0.0.1");
        ASSERT_TRUE(mapper.start());
        // 718 to the first port, then the mapping of a new one.
        const auto added = log.wait_for("lease=0 result=0", 1);
        ASSERT_EQ(1u, added.size()) << "no mapping was added";
        const auto conflicts = log.matching("action=AddPortMapping");
        ASSERT_GE(conflicts.size(), 2u);
        EXPECT_NE(std::string::npos, conflicts[0].find("result=718"));
        const std::string ext = nat_test::field(added[0], "ext");
        EXPECT_NE(nat_test::field(conflicts[0], "ext"), ext);
        EXPECT_EQ("TCP", nat_test::field(added[0], "proto"));
        EXPECT_EQ("127.0.0.1", nat_test::field(added[0], "client"));
        EXPECT_EQ(std::to_string(mapper.listen_port()), nat_test::field(added[0], "in"));
        EXPECT_TRUE(test_support::wait_until([&] {
            return mapped() == std::make_pair(std::string("203.0.113.77"),
                                              static_cast<uint16_t>(std::stoi(ext)));
        }));

        // The gateway forgets it: the next check adds the same port again.
        gateway.send_line("forget");
        EXPECT_EQ(2u, log.wait_for("lease=0 result=0", 2).size());
        EXPECT_GE(
            log.matching("action=GetSpecificPortMappingEntry ext=" + ext + " proto=TCP result=714")
                .size(),
            1u);
        mapper.stop();
        EXPECT_EQ(1u, log.wait_for("action=DeletePortMapping ext=" + ext).size());
    }
}

TEST(upnp_gateway, the_library_maps_through_the_simulated_gateway) {
    if (std::getenv(k_inside)) {
        map_against_the_gateway();
        return;
    }
    if (nat_test::run({"unshare", "-n", "--", "sh", "-c", k_setup}, nullptr) != 0)
        GTEST_SKIP() << "no network namespace can be made here";
    const int rc = nat_test::run(
        {"unshare", "-n", "--", nat_test::self_path(),
         "--gtest_filter=upnp_gateway.the_library_maps_through_the_simulated_gateway"},
        k_inside);
    EXPECT_EQ(0, rc) << "the test failed inside its network namespace";
}

}  // namespace
