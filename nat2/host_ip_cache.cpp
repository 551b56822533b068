#include "nat2/host_ip_cache.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

std::mutex g_lock;
std::map<std::string, std::string> g_cache;  // never emptied: handed-out texts stay valid

// The system resolver, without the shared static buffer of the old
// interface, so that attempts on several threads do not overwrite each other.
bool system_resolve(const char* host, char* out, int size) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
    const auto* a = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const bool ok = inet_ntop(AF_INET, &a->sin_addr, out, static_cast<socklen_t>(size)) != nullptr;
    ::freeaddrinfo(found);
    return ok;
}

std::atomic<host_resolver_fn> g_resolver{&system_resolve};

}  // namespace

const char* host_ip_cache_query(const char* host) {
    if (!host) return nullptr;
    std::lock_guard<std::mutex> hold(g_lock);
    const auto it = g_cache.find(host);
    return it == g_cache.end() ? nullptr : it->second.c_str();
}

const char* host_ip_cache_insert(const char* host, const char* address) {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_cache.emplace(host, address).first->second.c_str();
}

void host_resolver_set(host_resolver_fn fn) {
    g_resolver.store(fn ? fn : &system_resolve);
}

bool host_resolve(const char* host, char* out, int size) {
    if (!host || !out || size <= 0) return false;
    return g_resolver.load()(host, out, size);
}
