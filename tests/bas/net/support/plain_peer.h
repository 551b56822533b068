#pragma once
// Plain POSIX sockets on 127.0.0.1 for the far end of a test: a peer that
// does not use the classes under test. Every blocking call here is bounded
// by the test wait limit, so a fault fails the test instead of hanging it.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "bas/support/wait.h"
#include "support/plain_fd.h"

namespace net_test {

using test_support::fd_t;
using test_support::local_port;

inline sockaddr_in loopback(uint16_t port) {
    return test_support::loopback_addr(port);
}

inline int int_option(int fd, int level, int name) {
    int v = -1;
    socklen_t n = sizeof v;
    if (::getsockopt(fd, level, name, &v, &n) != 0) return -1;
    return v;
}

// A TCP socket bound to 127.0.0.1 on an ephemeral port; listening when
// backlog >= 0.
inline fd_t bound_tcp(int backlog) {
    fd_t s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a = loopback(0);
    if (::bind(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return fd_t();
    if (backlog >= 0 && ::listen(s.get(), backlog) != 0) return fd_t();
    return s;
}

// Waits (bounded) until fd is readable or writable as asked.
inline bool wait_ready(int fd, short events) {
    pollfd p{fd, events, 0};
    const int limit_ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(test_support::k_test_wait_limit)
            .count());
    return ::poll(&p, 1, limit_ms) == 1;
}

inline fd_t accept_one(int listener) {
    if (!wait_ready(listener, POLLIN)) return fd_t();
    return fd_t(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
}

inline fd_t connect_to(uint16_t port) {
    fd_t s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a = loopback(port);
    if (::connect(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return fd_t();
    return s;
}

// Two ends of one loopback TCP connection.
struct tcp_pair_t {
    fd_t near;  // given to the object under test
    fd_t far;   // the plain peer
};

inline tcp_pair_t tcp_pair() {
    fd_t listener = bound_tcp(1);
    tcp_pair_t p;
    p.near = connect_to(local_port(listener.get()));
    p.far = accept_one(listener.get());
    return p;
}

inline bool write_all(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        if (!wait_ready(fd, POLLOUT)) return false;
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads exactly size bytes unless the stream ends or fails first; returns
// the count read.
inline std::size_t read_exact(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    std::size_t got = 0;
    while (got < size) {
        if (!wait_ready(fd, POLLIN)) break;
        const ssize_t n = ::recv(fd, p + got, size - got, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// True when the peer has closed: a read returns end of stream (or reset).
inline bool peer_closed(int fd) {
    char c;
    if (!wait_ready(fd, POLLIN)) return false;
    const ssize_t n = ::recv(fd, &c, 1, 0);
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

}  // namespace net_test
