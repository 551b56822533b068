#pragma once
// What the protocol tests share: session timing with a clock the test moves,
// work run on a strand and waited for, loopback connections as socket
// objects, and a command that records what reaches it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "bas/asio_svc.h"
#include "bas/buffer.h"
#include "bas/callback.h"
#include "bas/net/socket_ref.h"
#include "bas/strand.h"
#include "bas/support/wait.h"
#include "net/net_port_command.h"
#include "net/net_port_header.h"
#include "net/session_timing.h"

namespace session_test {

using header_t = net::net_port_header_t;
using command_t = net::net_port_command_tt<net::net_port_header_t>;
using test_support::wait_until;

// Seconds of the session clock, moved by the test alone.
inline std::atomic<uint32_t> g_now{1000};
inline uint32_t test_clock() {
    return g_now.load();
}

// Session timing for one test: short periods, the test's clock. Restores
// the product's values when it goes.
class timing_scope {
public:
    explicit timing_scope(session_timing_t t) {
        g_now.store(1000);
        session_set_timing(t);
    }
    ~timing_scope() { session_set_timing(k_session_default_timing); }
};

// Periods short enough that no test waits for them, on the test's clock.
inline session_timing_t fast_timing(int check_ms = 20, int heartbeat_ms = 20,
                                    int reconnect_ms = 20) {
    return session_timing_t{check_ms, 15, heartbeat_ms, 60, reconnect_ms, &test_clock};
}

// Runs f on strand s and waits for it.
template <class F>
bool run_on(strand_r s, F f) {
    test_support::latch done(1);
    bas::callback<void()> job([&f, &done] {
        f();
        done.count_down();
    });
    s.post(job);
    return done.wait();
}

// A socket object connected to 127.0.0.1:port, or empty.
inline socket_r connect_socket(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        ::close(fd);
        return socket_r();
    }
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    socket_r s;
    s.x_new_instance();
    s.attach_socket(fd);
    return s;
}

// Both ends of a loopback connection: a socket object and a plain
// descriptor the test reads and writes itself.
struct socket_pair {
    socket_r near;
    int far = -1;
    ~socket_pair() {
        if (far >= 0) ::close(far);
        if (near.x_valid()) near.release();
    }
};

inline void make_pair(socket_pair& p) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof(a);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    p.near = connect_socket(ntohs(a.sin_port));
    p.far = ::accept(listener, nullptr, nullptr);
    ::close(listener);
}

// Records every message delivered to it; optionally closes itself at its
// first reply, as one-shot commands do.
class recorded_command : public command_t {
public:
    explicit recorded_command(uint32_t code, bool close_on_reply = false)
        : close_on_reply_(close_on_reply) {
        header = header_t{code, 0, 0, 0};
        set_reply_callback(message_cb([this](header_t h, retained<buffer*> b) { on_reply(h, b); }));
    }

    void set_body(const std::string& text) {
        text_ = text;
        buffer* b = buffer::create();
        b->append_ptr(text_.data(), static_cast<int>(text_.size()));
        body = retained<buffer*>(b);
        b->release();
        header.length = static_cast<uint32_t>(text_.size());
    }

    std::vector<header_t> replies() const {
        std::lock_guard<std::mutex> g(m_);
        return replies_;
    }
    std::vector<std::string> bodies() const {
        std::lock_guard<std::mutex> g(m_);
        return bodies_;
    }
    std::size_t reply_count() const {
        std::lock_guard<std::mutex> g(m_);
        return replies_.size();
    }
    bool wait_replies(std::size_t n) const {
        return wait_until([&] { return reply_count() >= n; });
    }

private:
    void on_reply(const header_t& h, const retained<buffer*>& b) {
        std::string text;
        if (b.get()) {
            for (buffer_iterator it(b.get(), 0);;) {
                void* data = nullptr;
                int len = 0;
                it.peek_data(&data, &len);
                if (!data || len <= 0) break;
                text.append(static_cast<char*>(data), static_cast<std::size_t>(len));
                it.advance(len);
            }
        }
        {
            std::lock_guard<std::mutex> g(m_);
            replies_.push_back(h);
            bodies_.push_back(text);
        }
        if (close_on_reply_) close();
    }

    bool close_on_reply_;
    std::string text_;
    mutable std::mutex m_;
    std::vector<header_t> replies_;
    std::vector<std::string> bodies_;
};

// Records the values an event callback receives.
template <class T>
class event_log {
public:
    void add(T v) {
        std::lock_guard<std::mutex> g(m_);
        values_.push_back(v);
    }
    std::vector<T> values() const {
        std::lock_guard<std::mutex> g(m_);
        return values_;
    }
    std::size_t size() const { return values().size(); }
    bool wait_size(std::size_t n) const {
        return wait_until([&] { return size() >= n; });
    }

private:
    mutable std::mutex m_;
    std::vector<T> values_;
};

}  // namespace session_test
