#pragma once
// Plain loopback sockets for the tests' own side of a connection.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "support/plain_fd.h"

namespace nat_test {

using test_support::fd_t;
using test_support::local_port;

inline uint16_t peer_port(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

// A listener on host:port (0: any port).
inline fd_t listen_on(const char* host = "127.0.0.1", uint16_t port = 0) {
    fd_t fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, host, &a.sin_addr);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd.get(), 16) != 0)
        return fd_t();
    return fd;
}

// A port nobody listens on: bound, then closed, so connects are refused.
inline uint16_t refused_port() {
    fd_t probe = listen_on();
    return local_port(probe.get());
}

// Accepts one connection within limit, or returns an empty descriptor.
inline fd_t accept_within(int listener, std::chrono::milliseconds limit) {
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return fd_t();
    return fd_t(::accept(listener, nullptr, nullptr));
}

// A blocking connect from source_host (any port) to 127.0.0.1:port.
inline fd_t connect_to(uint16_t port, const char* source_host = nullptr) {
    fd_t fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (source_host) {
        sockaddr_in s{};
        s.sin_family = AF_INET;
        inet_pton(AF_INET, source_host, &s.sin_addr);
        if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&s), sizeof s) != 0) return fd_t();
    }
    sockaddr_in a = test_support::loopback_addr(port);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return fd_t();
    return fd;
}

// Reads up to size bytes within limit; the count read (0 at the end or time-out).
inline ssize_t read_within(int fd, void* data, size_t size, std::chrono::milliseconds limit) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return 0;
    return ::recv(fd, data, size, 0);
}

}  // namespace nat_test
