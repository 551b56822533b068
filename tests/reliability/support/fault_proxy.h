#pragma once
// The fault proxy (tests/peers/fault_proxy_peer) between the client and a
// simulated peer, as a child process: arm it with a fault at a step, run the
// operation, disarm it and read what the proxy saw.
//
//   fault_test::fault_proxy proxy(camera.port(), 16);
//   ASSERT_TRUE(proxy.started()) << proxy.error();
//   ASSERT_TRUE(proxy.arm(fault_test::fault_kind::reset, 3));
//   ... the client talks to 127.0.0.1:proxy.port() ...
//   const fault_test::proxy_report r = proxy.disarm();

#include <cstdlib>
#include <string>
#include <vector>

#include "bas/support/wait.h"
#include "support/peer_log.h"
#include "support/peer_process.h"

namespace fault_test {

using test_support::peer_log;

enum class fault_kind { none, refuse, reset, close, dribble };

inline const char* kind_name(fault_kind k) {
    switch (k) {
        case fault_kind::refuse:
            return "refuse";
        case fault_kind::reset:
            return "reset";
        case fault_kind::close:
            return "close";
        case fault_kind::dribble:
            return "dribble";
        case fault_kind::none:
            break;
    }
    return "none";
}

// What the proxy counted between arm and disarm.
struct proxy_report {
    bool received = false;  // the proxy answered the disarm
    bool fired = false;     // the fault acted on the traffic (never for a refusal)
    int steps = 0;          // accepts and chunks
    int accepts = 0;        // connections accepted
};

class fault_proxy {
public:
    // piece: chunks toward the client are cut into steps of at most this
    // many bytes (0 keeps them whole).
    explicit fault_proxy(uint16_t upstream_port, std::size_t piece = 0)
        : log_("/tmp/qv_fault_proxy_XXXXXX", "proxy.log"),
          process_(test_support::peer_program("fault_proxy_peer"),
                   {"--to", std::to_string(upstream_port), "--piece", std::to_string(piece),
                    "--log", log_.path()}) {}
    fault_proxy(const fault_proxy&) = delete;
    fault_proxy& operator=(const fault_proxy&) = delete;

    bool started() const { return process_.started(); }
    const std::string& error() const { return process_.error(); }
    uint16_t port() const { return process_.port(); }

    // Counts afresh with kind at step (for a refusal: connection) at; true
    // once the proxy has taken the line, so the next connection sees it.
    bool arm(fault_kind kind, int at) {
        ++seq_;
        if (!process_.send_line(std::string("arm ") + kind_name(kind) + " " + std::to_string(at)))
            return false;
        return wait_line("armed seq=" + std::to_string(seq_));
    }

    // Ends the fault; the report of the run since the arm.
    proxy_report disarm() {
        proxy_report r;
        const std::string head = "report seq=" + std::to_string(seq_);
        if (!process_.send_line("disarm") || !wait_line(head)) return r;
        const std::string line = lines(head + " ").back();
        r.received = true;
        r.fired = peer_log::field(line, "fired") == "1";
        r.steps = std::atoi(peer_log::field(line, "steps").c_str());
        r.accepts = std::atoi(peer_log::field(line, "accepts").c_str());
        return r;
    }

    std::vector<std::string> lines(const std::string& prefix = "") const {
        return log_.lines_with(prefix);
    }
    int count(const std::string& prefix) const { return log_.count(prefix); }
    // The number of the newest connection the proxy accepted, or 0.
    int newest() const {
        const std::vector<std::string> accepts = lines("accept ");
        return accepts.empty() ? 0 : std::atoi(peer_log::field(accepts.back(), "conn").c_str());
    }
    // Waits until the proxy has closed both sides of connection conn.
    bool wait_end(int conn) const { return wait_line("end conn=" + std::to_string(conn)); }

private:
    // A line that is head, or head followed by more fields.
    bool wait_line(const std::string& head) const {
        return test_support::wait_until([&] {
            for (const std::string& l : lines(head))
                if (l.size() == head.size() || l[head.size()] == ' ') return true;
            return false;
        });
    }
    peer_log log_;  // before the process that writes it
    test_support::peer_process process_;
    int seq_ = 0;
};

}  // namespace fault_test
