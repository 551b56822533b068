// An inbound connection on the UPnP-mapped port comes from anyone on the
// internet: its first read is taken as the peer's serial number and reported
// with a session made from it. Each input is what one connection sends (in
// up to four writes, the first byte saying how it is cut), through the real
// mapping of a traversal client whose gateway is a stand-in; the listener
// runs in a network namespace of the target's own. Every connection must be
// read, reported at most once with a serial number inside its field, and
// closed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "nat2/nat_timeouts.h"
#include "nat2/pj2/session_connecter.h"
#include "nat2/pj2/trav_log.h"
#include "nat2/pj2/upnp.h"
#include "nat2/pj2/xstun_client.h"
#include "own_netns.h"
#include "resumed_wait.h"

namespace {

// The mapping is made at once and checked rarely: the gateway is not what
// is fuzzed here.
constexpr int k_gateway_wait_ms = 10;
// A connection that is not closed by then was never read: a hang.
constexpr int k_close_limit_ms = 10'000;
// Connecting on loopback completes in the kernel at once; this bounds the
// wait for one a signal interrupted.
constexpr int k_connect_limit_ms = 10'000;
constexpr std::size_t k_max_input = 256;

class stand_in_gateway final : public upnp_igd_t {
public:
    bool discover(int) override { return true; }
    int get_valid_igd(char* lan, int size) override {
        std::snprintf(lan, static_cast<size_t>(size), "127.0.0.1");
        return 1;
    }
    int get_external_ip(char* ip) override {
        std::snprintf(ip, k_upnp_ext_ip_size, "127.0.0.2");
        return k_upnp_ok;
    }
    int add_port_mapping(const char*, const char*, const char*, const char*) override {
        return k_upnp_ok;
    }
    int get_specific_port_mapping(const char*, const char*) override { return k_upnp_ok; }
    int delete_port_mapping(const char*, const char*) override { return k_upnp_ok; }
    void free_devices() override {}
    std::string error_text(int code) override { return std::to_string(code); }
};

std::atomic<int> g_reports{0};

void on_result(connecter* session, int fd, trav_status_t status, void*) {
    if (status != trav_status_upnp_inbound || !session || fd < 0) std::abort();
    // The serial number is read with its bound, as every session reads it.
    (void)strnlen(session->peer_sn, sizeof session->peer_sn);
    g_reports.fetch_add(1);
}

struct world_t {
    world_t() {
        fuzz_enter_own_netns();
        trav_log_set_level(0);
        nat_timeouts_t t;
        t.upnp_discover_wait = std::chrono::milliseconds(k_gateway_wait_ms);
        nat_timeouts_set(t);
        upnp_set_igd_factory([] { return std::make_unique<stand_in_gateway>(); });
        client = xstun_client_create(&on_result, nullptr, true);
        if (!client || !client->upnp()) std::abort();
        for (int i = 0; i < 10'000 && client->upnp()->listen_port() == 0; ++i) ::usleep(1000);
        port = client->upnp()->listen_port();
        if (port == 0) std::abort();
    }
    std::unique_ptr<xstun_client> client;
    uint16_t port = 0;
};

world_t& world() {
    static world_t* w = new world_t;  // the mapping lives as long as the process
    return *w;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    world();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (size > k_max_input) size = k_max_input;
    const uint8_t cut = data[0];
    ++data;
    --size;
    const int before = g_reports.load();

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(world().port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || !fuzz_support::connect_resumed(fd, reinterpret_cast<sockaddr*>(&a), sizeof a,
                                                 k_connect_limit_ms))
        std::abort();
    // Up to four writes, each of a size the cut byte gives.
    std::size_t at = 0;
    for (int i = 0; i < 4 && at < size; ++i) {
        const std::size_t piece = i == 3 ? size - at : 1 + ((cut >> (2 * i)) & 3) * 11;
        const std::size_t n = std::min(piece, size - at);
        if (::send(fd, data + at, n, MSG_NOSIGNAL) < 0) break;
        at += n;
    }
    ::shutdown(fd, SHUT_WR);
    // The mapping closes the connection once it has read and reported it.
    char c;
    for (;;) {
        if (!fuzz_support::wait_for(fd, POLLIN, k_close_limit_ms)) std::abort();
        const ssize_t n = ::recv(fd, &c, 1, 0);
        if (n <= 0) break;
    }
    ::close(fd);
    const int reports = g_reports.load() - before;
    // One report for a connection that sent something; none for one that
    // sent nothing.
    if (reports != (size > 0 ? 1 : 0)) std::abort();
    return 0;
}
