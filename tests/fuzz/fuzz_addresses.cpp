// Address texts from outside: a device address of the tree ("host:port",
// optionally behind a scheme), a NAT server of a record (address text and
// port, sorted into those that need a name look-up and those that do not),
// and the kernel's routing table the local network information is read
// from. The first byte picks the reader (and, for the server, the port
// bytes follow); the rest is the text.

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nat2/nat2.h"
#include "sdk/node_address.h"
#include "utility/lan_net_info.h"

namespace {

void node_address(const std::string& bytes) {
    // The reader sees the text up to its first NUL, as any caller's C text.
    const std::string text(bytes.c_str());
    node_address_t a;
    if (!node_address_parse(text.c_str(), &a)) return;
    // What was read is the text's own: the port is the last digits and the
    // host comes just before the last ':'.
    if (a.port == 0) std::abort();
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || text.compare(colon - a.host.size(), a.host.size(), a.host))
        std::abort();
    if (std::strtoul(text.c_str() + colon + 1, nullptr, 10) != a.port) std::abort();
}

void nat_server(int port, const std::string& text) {
    const char* t = text.c_str();
    const bool valid = nat2_t::is_valid_addr(t);
    const bool lookup = nat2_t::need_dns(t);
    sockaddr_in a{};
    if (!nat2_t::parse_server(t, port, &a)) return;
    // An address that reads as one never needs a look-up and keeps its
    // port and family.
    if (!valid || lookup || a.sin_family != AF_INET || ntohs(a.sin_port) != port) std::abort();
    char back[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &a.sin_addr, back, sizeof back)) std::abort();
}

void route_table(uint8_t flags, const std::string& text) {
    char ifname[16];
    char gateway[32];
    std::memset(ifname, 'x', sizeof ifname);
    std::memset(gateway, 'x', sizeof gateway);
    // With and without a named interface, and with a name room too small.
    const char* only = flags & 1 ? "eth0" : nullptr;
    const std::size_t room = flags & 2 ? 4 : sizeof ifname;
    if (!lan_pick_default_route(text.c_str(), only, ifname, room, gateway)) return;
    if (!std::memchr(ifname, 0, room) || !std::memchr(gateway, 0, sizeof gateway)) std::abort();
    if (!lan_gateway_in_search_range(gateway)) std::abort();
    if (only && std::strcmp(ifname, only) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
    switch (data[0] % 3) {
        case 0:
            node_address(text);
            break;
        case 1:
            // Ports outside 0..65535 as well.
            nat_server(static_cast<int16_t>((data[1] << 8) | data[2]) * 3, text);
            break;
        default:
            route_table(data[1], text);
            (void)lan_gateway_in_search_range(text.c_str());
            break;
    }
    return 0;
}
