#pragma once
// What the NAT-traversal tests share: short durations, peer log files read
// with bounded waits, the 384-byte messages read by plain offsets (not with
// the client's own codec), and a traversal client that records its outcomes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nat2/nat_timeouts.h"
#include "nat2/pj2/session_connecter.h"
#include "nat2/pj2/xstun_client.h"
#include "support/peer_log.h"
#include "support/plain_fd.h"

namespace nat_test {

// Bounds a faulty run; a passing test never comes near it.
inline constexpr std::chrono::seconds k_wait_limit{10};

// Durations short enough that a test provoking them stays quick, long
// enough that nothing else runs into them under the sanitizers.
inline nat_timeouts_t short_timeouts() {
    using ms = std::chrono::milliseconds;
    nat_timeouts_t t;
    t.ctrling_timeout = ms(3000);
    t.report_timeout = ms(3000);
    t.keepalive_first = ms(20);
    t.keepalive_period = ms(50);
    t.session_limit = ms(8000);
    t.start_delay_max = ms(50);
    t.controlled_extra_wait = ms(10);
    t.connect_spacing = ms(5);
    t.race_limit = ms(1500);
    t.upnp_discover_wait = ms(20);
    t.upnp_check_period = ms(30);
    t.upnp_retry_wait = ms(30);
    t.upnp_conflict_wait = ms(10);
    t.upnp_read_limit = ms(200);
    t.upnp_accept_retry = ms(10);
    return t;
}

// Sets durations for one test and restores the product's afterwards.
class scoped_timeouts {
public:
    explicit scoped_timeouts(const nat_timeouts_t& t) { nat_timeouts_set(t); }
    ~scoped_timeouts() { nat_timeouts_set(nat_timeouts_t{}); }
};

// A log file of a peer, removed with the object.
class log_file {
public:
    log_file() {
        char name[] = "/tmp/nat_test_logXXXXXX";
        const int fd = ::mkstemp(name);
        if (fd >= 0) ::close(fd);
        path_ = name;
    }
    ~log_file() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

    std::vector<std::string> lines() const { return test_support::read_lines(path_); }
    std::vector<std::string> matching(const std::string& part) const {
        std::vector<std::string> out;
        for (const std::string& l : lines())
            if (l.find(part) != std::string::npos) out.push_back(l);
        return out;
    }
    // Waits until at least count lines contain part; returns them.
    std::vector<std::string> wait_for(const std::string& part, size_t count = 1,
                                      std::chrono::milliseconds limit = k_wait_limit) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            std::vector<std::string> found = matching(part);
            if (found.size() >= count || std::chrono::steady_clock::now() >= deadline) return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    std::string path_;
};

// The value after "key=" in a log line, up to the next blank.
inline std::string field(const std::string& line, const std::string& key) {
    const std::string k = key + "=";
    const size_t a = line.find(k);
    if (a == std::string::npos) return "";
    const size_t b = line.find(' ', a + k.size());
    return line.substr(a + k.size(), b == std::string::npos ? std::string::npos : b - a - k.size());
}

inline std::vector<uint8_t> from_hex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// A received message, read by the offsets of the wire format.
struct wire_msg {
    std::vector<uint8_t> b;
    explicit wire_msg(const std::string& log_line) : b(from_hex(field(log_line, "hex"))) {}
    bool whole() const { return b.size() == 384; }
    uint16_t u16(size_t at) const { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
    uint32_t u32(size_t at) const {
        return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
               (uint32_t(b[at + 3]) << 24);
    }
    uint16_t type() const { return u16(0); }
    uint32_t count() const { return u32(20); }
    uint16_t attr_type(int i) const { return u16(24 + 36 * i); }
    const uint8_t* value(int i) const { return b.data() + 24 + 36 * i + 4; }
    // Index of the first attribute of this type, or -1.
    int find(uint16_t type) const {
        for (uint32_t i = 0; i < count() && i < 10; ++i)
            if (attr_type(static_cast<int>(i)) == type) return static_cast<int>(i);
        return -1;
    }
    std::string text(int i) const {
        const char* v = reinterpret_cast<const char*>(value(i));
        return std::string(v, strnlen(v, 32));
    }
    // Address value: dotted text and the port bytes read as stored.
    std::string address(int i) const {
        const uint8_t* v = value(i);
        return std::to_string(v[4]) + "." + std::to_string(v[5]) + "." + std::to_string(v[6]) +
               "." + std::to_string(v[7]);
    }
    uint16_t port_le(int i) const {
        return static_cast<uint16_t>(value(i)[2] | (value(i)[3] << 8));
    }
    uint16_t port_be(int i) const {
        return static_cast<uint16_t>((value(i)[2] << 8) | value(i)[3]);
    }
};

// One outcome of the client result callback.
struct outcome_t {
    connecter* session = nullptr;
    int fd = -1;
    int status = -1;
};

// A private traversal client whose outcomes the test reads. Sessions are
// destroyed when their outcome arrives, as the traversal object does.
class recording_client {
public:
    recording_client() { client_ = xstun_client_create(&on_result, this, false); }
    ~recording_client() {
        client_.reset();
        for (const outcome_t& o : outcomes_)
            if (o.fd >= 0) ::close(o.fd);
    }
    xstun_client* get() const { return client_.get(); }

    bool wait(size_t count = 1, std::chrono::milliseconds limit = k_wait_limit) {
        std::unique_lock<std::mutex> hold(m_);
        return cv_.wait_for(hold, limit, [&] { return outcomes_.size() >= count; });
    }
    std::vector<outcome_t> outcomes() {
        std::lock_guard<std::mutex> hold(m_);
        return outcomes_;
    }
    // Runs f on the event thread, as every session function must be.
    int run(std::function<int()> f) { return client_->call(std::move(f)); }

    std::function<void(connecter*, int, int)> on_outcome;  // extra work on the event thread

private:
    static void on_result(connecter* session, int fd, trav_status_t status, void* user) {
        auto* self = static_cast<recording_client*>(user);
        if (self->on_outcome) self->on_outcome(session, fd, status);
        {
            std::lock_guard<std::mutex> hold(self->m_);
            self->outcomes_.push_back({session, fd, status});
        }
        self->cv_.notify_all();
        if (status != trav_status_upnp_inbound) connecter_destroy(session);
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::vector<outcome_t> outcomes_;
    std::unique_ptr<xstun_client> client_;
};

inline sockaddr_in loopback(uint16_t port) {
    return test_support::loopback_addr(port);
}

}  // namespace nat_test
