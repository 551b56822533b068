#pragma once
// A loopback server for the fuzz targets of login exchanges: every
// connection it accepts is read once (the client's request), answered with
// the next scripted reply, half-closed, and closed once the client has
// gone. Connections beyond the script are closed at once. Plain sockets on
// a thread of its own, so that nothing of the client under test serves it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "resumed_wait.h"

namespace fuzz_support {

// A request is read, and a half-closed connection waited on, at most this
// long: the client under test sends at once and closes on its own failures.
inline constexpr int k_reply_server_wait_ms = 2000;

class reply_server {
public:
    // Listens on 127.0.0.1:port (0 for any free port).
    explicit reply_server(uint16_t port = 0) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            std::abort();
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~reply_server() {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    reply_server(const reply_server&) = delete;
    reply_server& operator=(const reply_server&) = delete;

    uint16_t port() const { return port_; }

    // The replies of the next connections, in order.
    void script(std::vector<std::string> replies) {
        std::lock_guard<std::mutex> g(m_);
        replies_ = std::move(replies);
        next_ = 0;
    }

private:
    void serve() {
        while (!stop_) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (stop_) return;
                continue;
            }
            std::string reply;
            bool scripted = false;
            {
                std::lock_guard<std::mutex> g(m_);
                if (next_ < replies_.size()) {
                    reply = replies_[next_++];
                    scripted = true;
                }
            }
            if (scripted) answer(fd, reply);
            ::close(fd);
        }
    }

    static bool readable(int fd) { return wait_for(fd, POLLIN, k_reply_server_wait_ms); }

    static void answer(int fd, const std::string& reply) {
        char request[4096];
        if (readable(fd)) (void)::recv(fd, request, sizeof request, MSG_DONTWAIT);
        for (std::size_t at = 0; at < reply.size();) {
            const ssize_t n = ::send(fd, reply.data() + at, reply.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return;
            at += static_cast<std::size_t>(n);
        }
        // Half-closed, then held until the client closes, so that what it
        // has not read yet is never cut off by a reset.
        ::shutdown(fd, SHUT_WR);
        while (readable(fd) && ::recv(fd, request, sizeof request, 0) > 0) {
        }
    }

    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::vector<std::string> replies_;
    std::size_t next_ = 0;
    std::thread thread_;
};

}  // namespace fuzz_support
