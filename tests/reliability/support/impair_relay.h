#pragma once
// The camera's front door on the impaired link: the simulated camera only
// listens on its namespace's loopback, so this relay listens on the camera's
// link address in the same namespace and copies each connection's bytes both
// ways to the camera. It adds no delay of its own (no Nagle, blocking copies)
// and holds little, so the camera's stream still feels the link's pressure
// instead of piling up in the relay.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "reliability/support/impair_netns.h"

namespace impair_test {

class tcp_relay {
public:
    // Bytes taken from one side before they are handed to the other.
    static constexpr std::size_t k_chunk = 16 * 1024;
    // Receive buffer towards the camera: small, so that a stalled phone
    // stalls the camera rather than the relay's memory.
    static constexpr int k_camera_side_buffer = 32 * 1024;

    tcp_relay(int ns_fd, const char* listen_ip, uint16_t camera_port)
        : camera_port_(camera_port), stop_(::eventfd(0, EFD_CLOEXEC)) {
        error_ = "cannot enter the camera's namespace";
        listener_ = namespace_thread(ns_fd).run(-1, [&] { return listen_on(listen_ip); });
        if (listener_ < 0) return;
        error_.clear();
        acceptor_ = std::thread([this, ns_fd] {
            // Connections to the camera are made from the camera's namespace.
            if (enter(ns_fd)) accept_loop();
        });
    }
    ~tcp_relay() {
        uint64_t one = 1;
        if (stop_ >= 0) (void)!::write(stop_, &one, sizeof one);
        if (acceptor_.joinable()) acceptor_.join();
        {
            std::lock_guard<std::mutex> g(lock_);
            for (int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
        }
        for (std::thread& t : pumps_) t.join();
        for (int fd : sockets_) ::close(fd);
        if (listener_ >= 0) ::close(listener_);
        if (stop_ >= 0) ::close(stop_);
    }
    tcp_relay(const tcp_relay&) = delete;
    tcp_relay& operator=(const tcp_relay&) = delete;

    bool started() const { return listener_ >= 0; }
    const std::string& error() const { return error_; }
    uint16_t port() const { return port_; }
    // Connections the phone opened through the relay so far.
    int connections() const { return connections_; }

private:
    int listen_on(const char* ip) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error_ = net_test::errno_text("socket");
            return -1;
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, ip, &a.sin_addr);
        socklen_t len = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            error_ = net_test::errno_text("listen");
            ::close(fd);
            return -1;
        }
        port_ = ntohs(a.sin_port);
        return fd;
    }

    int connect_camera() {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &k_camera_side_buffer, sizeof k_camera_side_buffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(camera_port_);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    static void no_delay(int fd) {
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }

    // Copies until either side ends; the end travels on as a half close.
    static void pump(int from, int to) {
        std::vector<char> buf(k_chunk);
        for (;;) {
            const ssize_t n = ::recv(from, buf.data(), buf.size(), 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            for (ssize_t done = 0; done < n;) {
                const ssize_t w =
                    ::send(to, buf.data() + done, static_cast<std::size_t>(n - done), MSG_NOSIGNAL);
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) {
                    ::shutdown(from, SHUT_RDWR);
                    return;
                }
                done += w;
            }
        }
        ::shutdown(to, SHUT_WR);
    }

    void accept_loop() {
        for (;;) {
            pollfd p[2] = {{listener_, POLLIN, 0}, {stop_, POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (p[1].revents) return;
            const int phone = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (phone < 0) continue;
            const int camera = connect_camera();
            if (camera < 0) {
                ::close(phone);
                continue;
            }
            no_delay(phone);
            no_delay(camera);
            std::lock_guard<std::mutex> g(lock_);
            ++connections_;
            sockets_.push_back(phone);
            sockets_.push_back(camera);
            pumps_.emplace_back([phone, camera] { pump(phone, camera); });
            pumps_.emplace_back([phone, camera] { pump(camera, phone); });
        }
    }

    uint16_t camera_port_;
    int stop_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::string error_;
    std::atomic<int> connections_{0};
    std::mutex lock_;
    std::vector<int> sockets_;
    std::vector<std::thread> pumps_;
    std::thread acceptor_;
};

}  // namespace impair_test
