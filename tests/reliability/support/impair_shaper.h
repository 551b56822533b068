#pragma once
// The impaired link played in user space, for kernels without the network
// emulator: a relay on loopback between the phone and the simulated camera
// that holds every chunk of each direction for the link's delay and jitter
// before handing it on, in order, as TCP hands bytes to an application. Lost
// packets do not reach the application as gaps; what it sees of them is a
// stream that stops until the retransmission arrives, so a share of the
// chunks, drawn with a fixed seed, hold their direction for an extra stall.
// Each direction keeps at most a window's worth of bytes in flight, so a
// sender that outruns the link waits as it would behind its peer's window
// (its own socket, on loopback, takes megabytes first: see impair_feed.h).
//
//   impair_test::shaping_relay shaper(camera.port());
//   ASSERT_TRUE(shaper.started()) << shaper.error();
//   ... the phone connects to 127.0.0.1:shaper.port() ...

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/plain_fd.h"

namespace impair_test {

using shaper_clock = std::chrono::steady_clock;

// One way across the link (so a round trip takes about 200 ms), and the
// spread around it, drawn evenly.
inline constexpr std::chrono::milliseconds k_shaper_delay{100};
inline constexpr std::chrono::milliseconds k_shaper_jitter{20};
// The share of segments the link loses, and the pause a loss puts in the
// byte stream: TCP repairs it after about a round trip (fast retransmit) or
// after its retransmission timer, which is at least as long again.
inline constexpr double k_shaper_loss = 0.02;
inline constexpr std::chrono::milliseconds k_shaper_stall_min{200};
inline constexpr std::chrono::milliseconds k_shaper_stall_max{400};
// A chunk is at most one full-size segment of a 1500-byte path with TCP
// timestamps, so that the odds above apply per segment.
inline constexpr std::size_t k_shaper_segment = 1448;
// Bytes one direction keeps in flight: about the congestion window TCP holds
// on such a link. A sender that fills it waits, as behind a real window.
inline constexpr std::size_t k_shaper_window = 32 * 1024;
// The draws are fixed, so a failing run's schedule can be told apart from
// chance; chunk edges still follow the traffic's timing.
inline constexpr uint64_t k_shaper_seed = 0x51a7e5eedULL;

// What one direction did, for the test's report.
struct shaped_counts {
    long chunks = 0;
    long bytes = 0;
    long stalls = 0;
};

// One direction of one connection: a reader that stamps each chunk with the
// time it may leave, and a writer that hands chunks on when their time comes.
class shaped_direction {
public:
    shaped_direction(int from, int to, uint64_t seed) : from_(from), to_(to), random_(seed) {
        writer_ = std::thread([this] { write_loop(); });
        reader_ = std::thread([this] { read_loop(); });
    }
    ~shaped_direction() {
        stop();
        reader_.join();
        writer_.join();
    }
    shaped_direction(const shaped_direction&) = delete;
    shaped_direction& operator=(const shaped_direction&) = delete;

    // Ends both loops; the owner shuts the sockets down so no call blocks.
    void stop() {
        std::lock_guard<std::mutex> g(lock_);
        stopping_ = true;
        wake_.notify_all();
    }
    shaped_counts counts() const {
        std::lock_guard<std::mutex> g(lock_);
        return counts_;
    }

private:
    struct chunk {
        shaper_clock::time_point due;
        std::string bytes;  // empty: the sender's end, passed on as a half close
    };

    shaper_clock::duration draw(std::chrono::milliseconds low, std::chrono::milliseconds high) {
        std::uniform_int_distribution<long> pick(
            std::chrono::duration_cast<std::chrono::microseconds>(low).count(),
            std::chrono::duration_cast<std::chrono::microseconds>(high).count());
        return std::chrono::microseconds(pick(random_));
    }

    // When a chunk that arrived now may leave: after the link's delay, never
    // before what came earlier, and after a stall when the link lost it.
    shaper_clock::time_point due_of(shaper_clock::time_point arrived) {
        auto due = std::max(last_due_, arrived + draw(k_shaper_delay - k_shaper_jitter,
                                                      k_shaper_delay + k_shaper_jitter));
        if (std::bernoulli_distribution(k_shaper_loss)(random_)) {
            due += draw(k_shaper_stall_min, k_shaper_stall_max);
            ++counts_.stalls;
        }
        last_due_ = due;
        return due;
    }

    void read_loop() {
        std::vector<char> buf(k_shaper_segment);
        for (;;) {
            {
                std::unique_lock<std::mutex> g(lock_);
                wake_.wait(g, [this] { return stopping_ || held_ < k_shaper_window; });
                if (stopping_) return;
            }
            const ssize_t n = ::recv(from_, buf.data(), buf.size(), 0);
            if (n < 0 && errno == EINTR) continue;
            const auto arrived = shaper_clock::now();
            std::lock_guard<std::mutex> g(lock_);
            const std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 0;
            queue_.push_back(chunk{due_of(arrived), std::string(buf.data(), size)});
            held_ += size;
            if (size > 0) {
                ++counts_.chunks;
                counts_.bytes += n;
            }
            wake_.notify_all();
            if (size == 0) return;
        }
    }

    void write_loop() {
        for (;;) {
            chunk next;
            {
                std::unique_lock<std::mutex> g(lock_);
                wake_.wait(g, [this] { return stopping_ || !queue_.empty(); });
                if (stopping_) return;
                // Only this loop takes from the queue, so its head stays put.
                const auto due = queue_.front().due;
                if (wake_.wait_until(g, due, [this] { return stopping_; })) return;
                next = std::move(queue_.front());
                queue_.pop_front();
            }
            if (next.bytes.empty()) {
                ::shutdown(to_, SHUT_WR);
                return;
            }
            if (!send_all(next.bytes)) {
                // The receiver is gone: the sender learns it as a reset would
                // tell it.
                ::shutdown(from_, SHUT_RDWR);
                stop();
                return;
            }
            std::lock_guard<std::mutex> g(lock_);
            held_ -= next.bytes.size();
            wake_.notify_all();
        }
    }

    bool send_all(const std::string& bytes) {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t w = ::send(to_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += static_cast<std::size_t>(w);
        }
        return true;
    }

    const int from_;
    const int to_;
    std::mt19937_64 random_;
    shaper_clock::time_point last_due_{};
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<chunk> queue_;
    std::size_t held_ = 0;
    bool stopping_ = false;
    shaped_counts counts_;
    std::thread writer_;
    std::thread reader_;
};

class shaping_relay {
public:
    explicit shaping_relay(uint16_t camera_port, uint64_t seed = k_shaper_seed)
        : camera_port_(camera_port), seed_(seed), stop_(::eventfd(0, EFD_CLOEXEC)) {
        listener_ = test_support::fd_t(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in a = test_support::loopback_addr(0);
        if (stop_ < 0 || !listener_ ||
            ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_.get(), 16) != 0 ||
            (port_ = test_support::local_port(listener_.get())) == 0) {
            error_ = std::string("shaper listener: ") + std::strerror(errno);
            listener_.reset();
            return;
        }
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    ~shaping_relay() {
        uint64_t one = 1;
        if (stop_ >= 0) (void)!::write(stop_, &one, sizeof one);
        if (acceptor_.joinable()) acceptor_.join();
        for (auto& c : links_) {
            c->to_camera->stop();
            c->to_phone->stop();
            ::shutdown(c->phone.get(), SHUT_RDWR);
            ::shutdown(c->camera.get(), SHUT_RDWR);
        }
        links_.clear();
        if (stop_ >= 0) ::close(stop_);
    }
    shaping_relay(const shaping_relay&) = delete;
    shaping_relay& operator=(const shaping_relay&) = delete;

    bool started() const { return static_cast<bool>(listener_); }
    const std::string& error() const { return error_; }
    uint16_t port() const { return port_; }
    uint64_t seed() const { return seed_; }
    // Connections the phone opened through the relay so far.
    int connections() const { return connections_; }
    // Totals over every connection so far, one direction each.
    shaped_counts to_camera() const { return total(&connection::to_camera); }
    shaped_counts to_phone() const { return total(&connection::to_phone); }

private:
    struct connection {
        test_support::fd_t phone;
        test_support::fd_t camera;
        // Declared after the sockets, so they end before the sockets close.
        std::unique_ptr<shaped_direction> to_camera;
        std::unique_ptr<shaped_direction> to_phone;
    };

    shaped_counts total(std::unique_ptr<shaped_direction> connection::*way) const {
        shaped_counts sum;
        std::lock_guard<std::mutex> g(lock_);
        for (const auto& c : links_) {
            const shaped_counts one = ((*c).*way)->counts();
            sum.chunks += one.chunks;
            sum.bytes += one.bytes;
            sum.stalls += one.stalls;
        }
        return sum;
    }

    test_support::fd_t connect_camera() const {
        test_support::fd_t fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!fd) return fd;
        const sockaddr_in a = test_support::loopback_addr(camera_port_);
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) fd.reset();
        return fd;
    }

    static void no_delay(int fd) {
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }

    void accept_loop() {
        for (;;) {
            pollfd p[2] = {{listener_.get(), POLLIN, 0}, {stop_, POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (p[1].revents) return;
            test_support::fd_t phone(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!phone) continue;
            test_support::fd_t camera = connect_camera();
            if (!camera) continue;
            no_delay(phone.get());
            no_delay(camera.get());
            auto c = std::make_unique<connection>();
            c->phone = std::move(phone);
            c->camera = std::move(camera);
            // Each direction of each connection draws from a sequence of its own.
            const uint64_t n = static_cast<uint64_t>(connections_);
            c->to_camera =
                std::make_unique<shaped_direction>(c->phone.get(), c->camera.get(), seed_ + 2 * n);
            c->to_phone = std::make_unique<shaped_direction>(c->camera.get(), c->phone.get(),
                                                             seed_ + 2 * n + 1);
            std::lock_guard<std::mutex> g(lock_);
            links_.push_back(std::move(c));
            ++connections_;
        }
    }

    uint16_t camera_port_;
    uint64_t seed_;
    int stop_;
    test_support::fd_t listener_;
    uint16_t port_ = 0;
    std::string error_;
    std::atomic<int> connections_{0};
    mutable std::mutex lock_;
    std::vector<std::unique_ptr<connection>> links_;
    std::thread acceptor_;
};

}  // namespace impair_test
