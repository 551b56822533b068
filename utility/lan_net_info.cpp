#include "utility/lan_net_info.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>

namespace {

constexpr const char* k_route_table = "/proc/net/route";
// 192.168.0.0/16, in host byte order.
constexpr uint32_t k_search_range = 0xC0A80000u;
constexpr uint32_t k_search_range_mask = 0xFFFF0000u;

// Starts as the system provider and is never null, since installing null restores that provider.
std::atomic<lan_net_info_fn> g_provider{&lan_net_info_system};

std::mutex g_interface_lock;
std::string g_interface;  // empty: any

std::string configured_interface() {
    std::lock_guard<std::mutex> g(g_interface_lock);
    // Returns a copy, so the lock is not held while the routing table is read.
    return g_interface;
}

bool parse_ipv4(const char* text, in_addr& out) {
    return text && inet_pton(AF_INET, text, &out) == 1;
}

void to_text(in_addr a, char (&out)[32]) {
    // An address that cannot be converted leaves an empty text, which routerIp treats as failure.
    if (!inet_ntop(AF_INET, &a, out, sizeof out)) out[0] = '\0';
}

bool read_hex(const std::string& text, uint32_t& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 16);
    // The whole field must be hex digits; trailing text or a value wider than 32 bits rejects the
    // route line.
    if (*end != '\0' || v > std::numeric_limits<uint32_t>::max()) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// The IPv4 entry of ifname whose subnet holds gateway, else the last one.
bool interface_entry(const char* ifname, const char* gateway, in_addr& address, in_addr& mask) {
    if (!ifname || !*ifname) return false;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    in_addr gw{};
    const bool have_gw = parse_ipv4(gateway, gw);
    bool found = false;
    bool matched = false;
    // Stops at the first entry on the gateway's subnet. Without one, address and mask keep the
    // values of the last entry of ifname, both always taken from the same node.
    for (const ifaddrs* i = list; i && !matched; i = i->ifa_next) {
        if (!i->ifa_addr || !i->ifa_netmask || i->ifa_addr->sa_family != AF_INET) continue;
        if (std::strcmp(i->ifa_name, ifname) != 0) continue;
        address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr;
        mask = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr;
        found = true;
        matched = have_gw && (address.s_addr & mask.s_addr) == (gw.s_addr & mask.s_addr);
    }
    freeifaddrs(list);
    return found;
}

}  // namespace

bool lan_net_info_read(_LOCAL_NET_INFO* out) {
    return out && g_provider.load()(out);
}

lan_net_info_fn lan_net_info_set_provider(lan_net_info_fn fn) {
    return g_provider.exchange(fn ? fn : &lan_net_info_system);
}

void lan_net_info_set_interface(const char* name) {
    std::lock_guard<std::mutex> g(g_interface_lock);
    g_interface = name ? name : "";
}

bool lan_gateway_in_search_range(const char* gateway) {
    in_addr a{};
    if (!parse_ipv4(gateway, a)) return false;
    return (ntohl(a.s_addr) & k_search_range_mask) == k_search_range;
}

bool lan_pick_default_route(const char* table, const char* only_if, char* ifname,
                            std::size_t ifname_size, char (&gateway)[32]) {
    if (!table || !ifname || ifname_size == 0) return false;
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line);  // the column titles
    bool found = false;
    uint32_t best_metric = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, destination, via, flags_text, refcnt, use, metric_text, mask_text;
        // Lines with fewer than eight fields are skipped; the fields follow the table's column
        // order up to Mask.
        if (!(fields >> name >> destination >> via >> flags_text >> refcnt >> use >> metric_text >>
              mask_text))
            continue;
        uint32_t dst = 0, gw = 0, flags = 0, mask = 0;
        if (!read_hex(destination, dst) || !read_hex(via, gw) || !read_hex(flags_text, flags) ||
            !read_hex(mask_text, mask))
            continue;
        const uint32_t metric =
            static_cast<uint32_t>(std::strtoul(metric_text.c_str(), nullptr, 10));
        // Only default routes count: destination and mask both zero.
        if (dst != 0 || mask != 0) continue;
        if ((flags & (RTF_UP | RTF_GATEWAY)) != (RTF_UP | RTF_GATEWAY)) continue;
        if (only_if && *only_if && name != only_if) continue;
        // Names that would not fit with their terminator are skipped rather than cut, which keeps
        // the copy below in bounds.
        if (name.size() >= ifname_size) continue;
        in_addr g{};
        g.s_addr = gw;  // the table prints the address as stored, network order
        char text[32];
        to_text(g, text);
        if (!lan_gateway_in_search_range(text)) continue;
        // Only a strictly lower metric replaces the current choice, so on a tie the first route
        // listed stays.
        if (found && metric >= best_metric) continue;
        found = true;
        best_metric = metric;
        std::memcpy(ifname, name.c_str(), name.size() + 1);
        std::memcpy(gateway, text, sizeof text);
    }
    return found;
}

bool getdefaultgateway(const char* only_if, char* ifname, std::size_t ifname_size,
                       char (&gateway)[32]) {
    std::ifstream in(k_route_table);
    if (!in) return false;
    std::ostringstream table;
    // Read whole, so the same parser serves a table that is passed in as a string.
    table << in.rdbuf();
    return lan_pick_default_route(table.str().c_str(), only_if, ifname, ifname_size, gateway);
}

bool routerIp(const char* ifname, const char* gateway, char (&ip)[32], char (&mask_text)[32]) {
    in_addr address{}, mask{};
    if (!interface_entry(ifname, gateway, address, mask)) return false;
    to_text(address, ip);
    to_text(mask, mask_text);
    return ip[0] != '\0' && mask_text[0] != '\0';
}

bool lan_net_info_system(_LOCAL_NET_INFO* out) {
    if (!out) return false;
    char ifname[IFNAMSIZ] = {};
    _LOCAL_NET_INFO net{};
    const std::string only = configured_interface();
    // The gateway comes first because the interface entry is chosen by the gateway's subnet.
    if (!getdefaultgateway(only.c_str(), ifname, sizeof ifname, net.gateway)) return false;
    if (!routerIp(ifname, net.gateway, net.ip, net.mask)) return false;
    *out = net;
    return true;
}
