#pragma once
// A network namespace of the test process's own that looks like a phone on
// a home network: loopback up (with the multicast range routed), and a veth
// pair whose first end holds 192.168.1.23/24 with the default route through
// 192.168.1.1. Searches sent there never reach a real network.
//
// Entering the namespace needs a single-threaded process, so it is made by a
// global test environment before any test starts the event loop. Tests that
// need it call REQUIRE_LAN_NETNS(); tests that only use loopback run in it
// when it could be made and on the host's loopback otherwise.

#include <arpa/inet.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/veth.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "bas/net/support/private_netns.h"

namespace lan_test {

inline constexpr const char* k_phone_if = "lan0";
inline constexpr const char* k_camera_if = "lan1";
inline constexpr const char* k_phone_ip = "192.168.1.23";
inline constexpr const char* k_phone_mask = "255.255.255.0";
inline constexpr const char* k_phone_gateway = "192.168.1.1";

// Appends one attribute to a netlink message of capacity bytes.
inline rtattr* nl_add(nlmsghdr* m, std::size_t capacity, unsigned short type, const void* data,
                      std::size_t size) {
    const std::size_t len = RTA_LENGTH(size);
    if (NLMSG_ALIGN(m->nlmsg_len) + RTA_ALIGN(len) > capacity) return nullptr;
    auto* a = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(m) + NLMSG_ALIGN(m->nlmsg_len));
    a->rta_type = type;
    a->rta_len = static_cast<unsigned short>(len);
    if (size) std::memcpy(RTA_DATA(a), data, size);
    m->nlmsg_len = static_cast<uint32_t>(NLMSG_ALIGN(m->nlmsg_len) + RTA_ALIGN(len));
    return a;
}

inline void nl_end(nlmsghdr* m, rtattr* nest) {
    nest->rta_len = static_cast<unsigned short>(reinterpret_cast<char*>(m) + m->nlmsg_len -
                                                reinterpret_cast<char*>(nest));
}

// Sends a request to the kernel's routing netlink and reads its answer.
// Empty on success, otherwise why not; a refusal is told as what, then the
// kernel's reason.
inline std::string nl_request(const nlmsghdr* req, const char* what) {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return net_test::errno_text("netlink socket");
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::string failure;
    if (::sendto(fd, req, req->nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof kernel) < 0) {
        failure = net_test::errno_text("netlink send");
    } else {
        char reply[4096];
        const ssize_t n = ::recv(fd, reply, sizeof reply, 0);
        const auto* h = reinterpret_cast<const nlmsghdr*>(reply);
        if (n < static_cast<ssize_t>(sizeof(nlmsghdr))) {
            failure = net_test::errno_text("netlink reply");
        } else if (h->nlmsg_type == NLMSG_ERROR) {
            const auto* e = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
            if (e->error != 0) failure = std::string(what) + ": " + std::strerror(-e->error);
        }
    }
    ::close(fd);
    return failure;
}

// Empty on success, otherwise why the pair could not be made.
inline std::string make_veth(const char* a, const char* b) {
    struct {
        nlmsghdr h;
        ifinfomsg i;
        char attrs[512];
    } req{};
    constexpr std::size_t cap = sizeof req;
    req.h.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
    req.h.nlmsg_type = RTM_NEWLINK;
    req.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_CREATE | NLM_F_EXCL | NLM_F_ACK;
    req.i.ifi_family = AF_UNSPEC;
    nl_add(&req.h, cap, IFLA_IFNAME, a, std::strlen(a) + 1);
    rtattr* info = nl_add(&req.h, cap, IFLA_LINKINFO, nullptr, 0);
    nl_add(&req.h, cap, IFLA_INFO_KIND, "veth", 4);
    rtattr* data = nl_add(&req.h, cap, IFLA_INFO_DATA, nullptr, 0);
    rtattr* peer = nl_add(&req.h, cap, VETH_INFO_PEER, nullptr, 0);
    ifinfomsg peer_info{};
    peer_info.ifi_family = AF_UNSPEC;
    // The peer's ifinfomsg is the nest's payload, its attributes follow.
    std::memcpy(reinterpret_cast<char*>(&req.h) + req.h.nlmsg_len, &peer_info, sizeof peer_info);
    req.h.nlmsg_len += NLMSG_ALIGN(sizeof peer_info);
    if (!nl_add(&req.h, cap, IFLA_IFNAME, b, std::strlen(b) + 1)) return "netlink request too big";
    nl_end(&req.h, peer);
    nl_end(&req.h, data);
    nl_end(&req.h, info);
    return nl_request(&req.h, "veth");
}

inline bool set_in(sockaddr& sa, const char* text) {
    auto* in = reinterpret_cast<sockaddr_in*>(&sa);
    in->sin_family = AF_INET;
    return inet_pton(AF_INET, text, &in->sin_addr) == 1;
}

inline std::string link_up(int s, const char* name) {
    ifreq ifr{};
    std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "%s", name);
    if (::ioctl(s, SIOCGIFFLAGS, &ifr) != 0) return net_test::errno_text("SIOCGIFFLAGS");
    ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
    if (::ioctl(s, SIOCSIFFLAGS, &ifr) != 0) return net_test::errno_text("SIOCSIFFLAGS");
    return std::string();
}

// Gives link name (of s's namespace) its address and mask.
inline std::string set_address(int s, const char* name, const char* ip, const char* mask) {
    ifreq ifr{};
    std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "%s", name);
    if (!set_in(ifr.ifr_addr, ip) || ::ioctl(s, SIOCSIFADDR, &ifr))
        return net_test::errno_text("SIOCSIFADDR");
    if (!set_in(ifr.ifr_netmask, mask) || ::ioctl(s, SIOCSIFNETMASK, &ifr))
        return net_test::errno_text("SIOCSIFNETMASK");
    return std::string();
}

// The phone's end gets its address and the default route.
inline std::string configure_phone_link() {
    std::string failure = make_veth(k_phone_if, k_camera_if);
    if (!failure.empty()) return failure;
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return net_test::errno_text("socket");
    failure = link_up(s, k_phone_if);
    if (failure.empty()) failure = link_up(s, k_camera_if);
    if (failure.empty()) failure = set_address(s, k_phone_if, k_phone_ip, k_phone_mask);
    rtentry rt{};
    set_in(rt.rt_dst, "0.0.0.0");
    set_in(rt.rt_genmask, "0.0.0.0");
    set_in(rt.rt_gateway, k_phone_gateway);
    rt.rt_flags = RTF_UP | RTF_GATEWAY;
    char dev[IFNAMSIZ];
    std::snprintf(dev, sizeof dev, "%s", k_phone_if);
    rt.rt_dev = dev;
    if (failure.empty() && ::ioctl(s, SIOCADDRT, &rt) != 0)
        failure = net_test::errno_text("SIOCADDRT default");
    ::close(s);
    return failure;
}

// Why the phone's network could not be made; empty when it was.
inline std::string& lan_netns_failure() {
    static std::string why = "the namespace was never attempted";
    return why;
}

class lan_netns_env : public ::testing::Environment {
public:
    void SetUp() override {
        net_test::netns_failure() = net_test::enter_private_netns();
        lan_netns_failure() =
            net_test::netns_failure().empty() ? configure_phone_link() : net_test::netns_failure();
    }
};

}  // namespace lan_test

// For tests that need the phone's 192.168.1.x network or multicast.
#define REQUIRE_LAN_NETNS()                                                              \
    do {                                                                                 \
        if (!lan_test::lan_netns_failure().empty())                                      \
            GTEST_SKIP() << "needs a private network namespace with a veth pair, which " \
                            "could not be made here ("                                   \
                         << lan_test::lan_netns_failure() << ")";                        \
    } while (0)
