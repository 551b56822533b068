/*
 * Keeps the host-name lookup as a replaceable function pointer that defaults to getaddrinfo, and
 * builds address resolution and address text on it. net_resolve_host parses numeric text first and
 * only falls back to the installed lookup for names and for 0.0.0.0.
 */
#include "bas/net/name_lookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

namespace {

// Atomic, so a test swapping the lookup does not race with lookups on other threads.
std::atomic<net_lookup_fn> g_lookup{&net_platform_lookup};

bool is_unspecified_v4(const boost::asio::ip::address& a) {
    return a.is_v4() && a.to_v4().is_unspecified();
}

}  // namespace

bool net_platform_lookup(const char* host, char* text, std::size_t size) {
    if (!host || !text || size == 0) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address, not one per socket type
    addrinfo* found = nullptr;
    // A nonzero result leaves nothing to free, so the function returns before freeaddrinfo.
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
    bool ok = false;
    // The loop stops at the first entry that converts; with several addresses only the first is
    // written.
    for (addrinfo* a = found; a && !ok; a = a->ai_next) {
        if (a->ai_family != AF_INET || !a->ai_addr) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        ok = inet_ntop(AF_INET, &in->sin_addr, text, static_cast<socklen_t>(size)) != nullptr;
    }
    freeaddrinfo(found);
    return ok;
}

bool net_lookup(const char* host, char* text, std::size_t size) {
    return g_lookup.load()(host, text, size);
}

net_lookup_fn net_set_lookup(net_lookup_fn fn) {
    // The previous function is returned so a test can put it back.
    return g_lookup.exchange(fn ? fn : &net_platform_lookup);
}

bool net_resolve_host(const char* host, boost::asio::ip::address& out, bool accept_any_answer) {
    if (!host) return false;
    boost::system::error_code ec;
    boost::asio::ip::address a = boost::asio::ip::make_address(host, ec);
    if (!ec && !is_unspecified_v4(a)) {
        out = a;
        return true;
    }
    char text[k_address_text_size] = {};
    if (!net_lookup(host, text, sizeof text)) return false;
    a = boost::asio::ip::make_address(text, ec);
    // The lookup's text is parsed again; a malformed answer counts as no answer.
    if (ec || (is_unspecified_v4(a) && !accept_any_answer)) return false;
    out = a;
    return true;
}

void net_copy_address_text(const boost::asio::ip::address& address, char* text, std::size_t size) {
    if (!text || size == 0) return;
    const std::string s = address.to_string();
    const std::size_t n = std::min(s.size(), size - 1);
    std::memcpy(text, s.data(), n);
    text[n] = '\0';
}
