#pragma once
// The simulated platform for the web-service benchmarks. The peer programs
// are not built with the benchmarks, so the platform's server code runs in a
// child process forked before the client starts any thread; the benchmark
// process's peak memory is then the client's alone.

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "bas/waiter.h"
#include "bench/bench_memory.h"
#include "tests/peers/common/platform_server.h"

namespace websvc_bench {

// A reply that has not come by then means the run is broken.
inline constexpr int k_completion_limit_ms = 300'000;

class bench_platform {
public:
    // Call before the client starts threads (fork copies only the caller).
    static bench_platform& get() {
        static bench_platform instance;
        return instance;
    }

    uint16_t port() const { return port_; }

    // Sends one control command ("script ...", "generate ...", "count").
    std::string control(const std::string& command) const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port_);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string reply;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            const std::string req =
                "POST /control HTTP/1.1\r\nContent-Length: " + std::to_string(command.size()) +
                "\r\n\r\n" + command;
            platform::send_all(fd, req);
            char chunk[4096];
            for (;;) {
                const std::size_t head = reply.find("\r\n\r\n");
                if (head != std::string::npos) {
                    const std::size_t n = std::stoul(reply.substr(reply.find("Length: ") + 8));
                    if (reply.size() >= head + 4 + n) {
                        reply = reply.substr(head + 4, n);
                        break;
                    }
                }
                const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
                if (got <= 0) break;
                reply.append(chunk, static_cast<std::size_t>(got));
            }
        }
        ::close(fd);
        return reply;
    }

private:
    bench_platform() {
        int ports[2];
        if (::pipe(ports) != 0) return;
        if (::fork() == 0) {
            ::close(ports[0]);
            serve(ports[1]);
        }
        ::close(ports[1]);
        if (::read(ports[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
        ::close(ports[0]);
    }

    [[noreturn]] static void serve(int report) {
        FILE* log = std::fopen("/dev/null", "w");
        platform::peer_t peer(log);
        uint16_t port = 0;
        const int fd = platform::listen_on(0, port);
        std::thread(platform::accept_loop, fd, std::ref(peer), false).detach();
        if (::write(report, &port, sizeof port) != sizeof port) std::_Exit(1);
        ::close(report);
        const pid_t parent = ::getppid();
        while (::getppid() == parent) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::_Exit(0);
    }

    uint16_t port_ = 0;
};

using bench_memory::peak_rss_mib;

}  // namespace websvc_bench
