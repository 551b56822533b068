// The phone's network as the search reads it: the default route through a
// 192.168.x.x gateway, then the address and mask of that route's interface.

#include <gtest/gtest.h>

#include <string>

#include "support/lan_netns.h"
#include "support/search_fixture.h"
#include "utility/lan_net_info.h"

namespace {

// Registering the environment builds the namespace before any test runs. In this file, only the
// system-provider test requires it.
const auto* const g_netns = ::testing::AddGlobalTestEnvironment(new lan_test::lan_netns_env);

// Every table passed to lan_pick_default_route starts with this header line, followed by the rows
// of one case.
const std::string k_titles =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// One line of the table; addresses as the kernel prints them (the stored
// network-order word in hex).
std::string route(const char* iface, const char* dst, const char* gw, const char* flags,
                  const char* metric, const char* mask) {
    // The columns follow the titles: RefCnt and Use are fixed at 0 before the metric, and MTU,
    // Window and IRTT at 0 after the mask.
    return std::string(iface) + "\t" + dst + "\t" + gw + "\t" + flags + "\t0\t0\t" + metric + "\t" +
           mask + "\t0\t0\t0\n";
}

// 192.168.1.1, 192.168.2.1 and 10.0.0.1 in the kernel's form.
constexpr const char* k_gw_1_1 = "0101A8C0";
constexpr const char* k_gw_2_1 = "0102A8C0";
constexpr const char* k_gw_10 = "0100000A";

TEST(LanNetInfo, DefaultRouteChoice) {
    struct case_t {
        const char* name;
        std::string table;
        const char* only_if;
        const char* ifname;  // null: none chosen
        const char* gateway;
    };
    // Flags 0003 means up plus gateway. 0002 lacks up and 0001 lacks gateway, so those routes are
    // refused. A 192.168.x.x gateway beats a lower metric outside that range. Among such gateways
    // the lowest metric wins, and only_if limits the choice to one interface. A 22-character name
    // that does not fit ifname makes the pick fail rather than cutting the name.
    const case_t cases[] = {
        {"one default route", route("wlan0", "00000000", k_gw_1_1, "0003", "0", "00000000"),
         nullptr, "wlan0", "192.168.1.1"},
        {"gateway outside the range", route("eth0", "00000000", k_gw_10, "0003", "0", "00000000"),
         nullptr, nullptr, nullptr},
        {"the range's route is taken over a lower-metric one elsewhere",
         route("eth0", "00000000", k_gw_10, "0003", "0", "00000000") +
             route("wlan0", "00000000", k_gw_1_1, "0003", "600", "00000000"),
         nullptr, "wlan0", "192.168.1.1"},
        {"lowest metric wins",
         route("wlan0", "00000000", k_gw_1_1, "0003", "600", "00000000") +
             route("eth1", "00000000", k_gw_2_1, "0003", "100", "00000000"),
         nullptr, "eth1", "192.168.2.1"},
        {"the configured interface only",
         route("wlan0", "00000000", k_gw_1_1, "0003", "600", "00000000") +
             route("eth1", "00000000", k_gw_2_1, "0003", "100", "00000000"),
         "wlan0", "wlan0", "192.168.1.1"},
        {"a route that is down", route("wlan0", "00000000", k_gw_1_1, "0002", "0", "00000000"),
         nullptr, nullptr, nullptr},
        {"not through a gateway", route("wlan0", "00000000", k_gw_1_1, "0001", "0", "00000000"),
         nullptr, nullptr, nullptr},
        {"a subnet route is not the default",
         route("wlan0", "0001A8C0", k_gw_1_1, "0003", "0", "00FFFFFF"), nullptr, nullptr, nullptr},
        {"malformed lines are skipped",
         std::string("garbage\n") + route("wlan0", "zz", k_gw_2_1, "0003", "0", "00000000") +
             route("wlan0", "00000000", k_gw_1_1, "0003", "0", "00000000"),
         nullptr, "wlan0", "192.168.1.1"},
        {"an interface name too long for the output",
         route("averyveryverylongname0", "00000000", k_gw_1_1, "0003", "0", "00000000"), nullptr,
         nullptr, nullptr},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        // The size of ifname is passed, but gateway's is not, so gateway gets room for any dotted
        // address.
        char ifname[16] = {};
        char gateway[32] = {};
        const bool found = lan_pick_default_route((k_titles + c.table).c_str(), c.only_if, ifname,
                                                  sizeof ifname, gateway);
        // ASSERT stops the case here, so the outputs are only read when a route was found.
        ASSERT_EQ(found, c.ifname != nullptr);
        if (found) {
            EXPECT_STREQ(ifname, c.ifname);
            EXPECT_STREQ(gateway, c.gateway);
        }
    }
}

TEST(LanNetInfo, GatewayRange) {
    // Both 192.168 addresses are in range, whatever their last two octets. Another second octet,
    // another first octet, an empty text, null and a three-part address are all out of range.
    EXPECT_TRUE(lan_gateway_in_search_range("192.168.0.1"));
    EXPECT_TRUE(lan_gateway_in_search_range("192.168.255.254"));
    EXPECT_FALSE(lan_gateway_in_search_range("192.169.0.1"));
    EXPECT_FALSE(lan_gateway_in_search_range("10.0.0.1"));
    EXPECT_FALSE(lan_gateway_in_search_range(""));
    EXPECT_FALSE(lan_gateway_in_search_range(nullptr));
    EXPECT_FALSE(lan_gateway_in_search_range("192.168.1"));
}

// The real provider on the namespace's phone network: the address and mask
// come from the interface the default route leaves by, not from the
// loopback that is also up.
TEST(LanNetInfo, SystemProviderReadsTheDefaultRoutesInterface) {
    REQUIRE_LAN_NETNS();
    _LOCAL_NET_INFO net{};
    ASSERT_TRUE(lan_net_info_system(&net));
    EXPECT_STREQ(net.ip, lan_test::k_phone_ip);
    EXPECT_STREQ(net.mask, lan_test::k_phone_mask);
    EXPECT_STREQ(net.gateway, lan_test::k_phone_gateway);
    // lan_net_info_read returns the same result here, because the installed provider is the system
    // one.
    EXPECT_TRUE(lan_net_info_read(&net)) << "the system provider is the one installed";

    // Limiting the read to lan1, which has no default route, makes it fail, and lan0 restores it.
    // Passing nullptr removes the limit again, so later tests see every interface.
    lan_net_info_set_interface(lan_test::k_camera_if);
    EXPECT_FALSE(lan_net_info_system(&net)) << "no default route on the other end";
    lan_net_info_set_interface(lan_test::k_phone_if);
    EXPECT_TRUE(lan_net_info_system(&net));
    lan_net_info_set_interface(nullptr);

    char ip[32] = {}, mask[32] = {};
    EXPECT_FALSE(routerIp(lan_test::k_camera_if, nullptr, ip, mask)) << "no IPv4 address there";
    EXPECT_TRUE(routerIp("lo", nullptr, ip, mask));
    EXPECT_STREQ(mask, "255.0.0.0");
}

}  // namespace
