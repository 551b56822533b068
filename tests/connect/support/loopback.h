#pragma once
// Loopback endpoints with a known behaviour, made with plain sockets: a port
// that refuses connections, an address that never answers, and a listener
// that accepts and records what becomes of each connection.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "support/plain_fd.h"

namespace connect_test {

using test_support::fd_t;
using test_support::local_port;
using test_support::loopback_addr;

// Bound and never listening: connects to its port are refused while it lives.
class refused_port {
public:
    refused_port() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a = loopback_addr(0);
        ::bind(fd_.get(), reinterpret_cast<sockaddr*>(&a), sizeof(a));
        port_ = local_port(fd_.get());
    }
    uint16_t port() const { return port_; }

private:
    fd_t fd_;
    uint16_t port_ = 0;
};

// A listener whose one-place accept queue is filled by a connection of its
// own: a later connect's handshake is dropped, so it neither completes nor
// fails until the connecting side gives up.
class unanswered_port {
public:
    unanswered_port() : listener_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a = loopback_addr(0);
        ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&a), sizeof(a));
        ::listen(listener_.get(), 0);
        port_ = local_port(listener_.get());
        filler_ = fd_t(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        a = loopback_addr(port_);
        ::connect(filler_.get(), reinterpret_cast<sockaddr*>(&a), sizeof(a));
        pollfd p{filler_.get(), POLLOUT, 0};
        filled_ = ::poll(&p, 1, 5000) == 1;
    }
    bool ready() const { return filled_; }
    uint16_t port() const { return port_; }

private:
    fd_t listener_;
    fd_t filler_;
    uint16_t port_ = 0;
    bool filled_ = false;
};

// Accepts every connection and reads it until the other side closes or the
// listener goes; counts accepted and closed connections.
class watching_listener {
public:
    watching_listener() : listener_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a = loopback_addr(0);
        ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&a), sizeof(a));
        ::listen(listener_.get(), 16);
        port_ = local_port(listener_.get());
        thread_ = std::thread([this] { run(); });
    }
    ~watching_listener() {
        stop_ = true;
        ::shutdown(listener_.get(), SHUT_RDWR);
        thread_.join();
        for (std::thread& t : readers_) t.join();
    }
    uint16_t port() const { return port_; }
    int accepted() const { return accepted_.load(); }
    int closed() const { return closed_.load(); }

private:
    void run() {
        for (;;) {
            pollfd p{listener_.get(), POLLIN, 0};
            if (::poll(&p, 1, 50) < 0 || stop_) return;
            if (!(p.revents & POLLIN)) continue;
            const int fd = ::accept(listener_.get(), nullptr, nullptr);
            if (fd < 0) return;
            ++accepted_;
            readers_.emplace_back([this, fd] {
                char sink[256];
                for (;;) {
                    pollfd q{fd, POLLIN, 0};
                    if (stop_) break;
                    if (::poll(&q, 1, 50) <= 0) continue;
                    if (::recv(fd, sink, sizeof(sink), 0) <= 0) {
                        ++closed_;
                        break;
                    }
                }
                ::close(fd);
            });
        }
    }

    fd_t listener_;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::atomic<int> closed_{0};
    std::thread thread_;
    std::vector<std::thread> readers_;
};

}  // namespace connect_test
