#pragma once
// The simulated camera of the device protocol as a child process, with the
// log it writes: one line per message received or sent, parsed into records
// that tests wait for and assert on.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bas/support/wait.h"
#include "support/peer_log.h"
#include "support/peer_process.h"

namespace session_test {

// One "recv" or "sent" line of the peer.
struct peer_message {
    int conn = 0;
    uint32_t command = 0;
    uint32_t length = 0;
    uint32_t status = 0;
    uint32_t serial = 0;
    std::string body_hex;
};

class device_peer {
public:
    explicit device_peer(std::vector<std::string> args)
        : log_("/tmp/qv_device_peer_XXXXXX", "log"),
          process_(test_support::peer_program("device_peer"), with_log(args)) {}
    device_peer(const device_peer&) = delete;
    device_peer& operator=(const device_peer&) = delete;

    bool started() const { return process_.started(); }
    const std::string& error() const { return process_.error(); }
    uint16_t port() const { return process_.port(); }
    bool send_line(const std::string& line) { return process_.send_line(line); }
    // A line that acts on the newest connection, once the peer has taken
    // at least `accepted` connections.
    bool act(const std::string& line, int accepted = 1) {
        return wait_count("accept ", accepted) && send_line(line);
    }

    std::vector<std::string> lines(const std::string& prefix = "") const {
        return log_.lines_with(prefix);
    }
    int count(const std::string& prefix) const { return log_.count(prefix); }
    bool wait_count(const std::string& prefix, int n) const { return log_.wait_count(prefix, n); }

    // Messages the peer received ("recv ") or sent ("sent "), optionally of
    // one low command code.
    std::vector<peer_message> messages(const std::string& kind, int code = -1) const {
        std::vector<peer_message> out;
        for (const std::string& l : lines(kind + " ")) {
            peer_message m;
            m.conn = std::atoi(field(l, "conn").c_str());
            m.command = static_cast<uint32_t>(std::strtoul(field(l, "cmd").c_str(), nullptr, 0));
            m.length = static_cast<uint32_t>(std::strtoul(field(l, "len").c_str(), nullptr, 0));
            m.status = static_cast<uint32_t>(std::strtoul(field(l, "status").c_str(), nullptr, 0));
            m.serial = static_cast<uint32_t>(std::strtoul(field(l, "serial").c_str(), nullptr, 0));
            m.body_hex = field(l, "body");
            if (code < 0 || (m.command & 0xFFFF) == static_cast<uint32_t>(code)) out.push_back(m);
        }
        return out;
    }
    std::vector<peer_message> received(int code = -1) const { return messages("recv", code); }
    // How many of them there are, read without holding the log.
    int count_received(int code) const {
        return log_.count_if("recv ", [code](const std::string& l) {
            const auto command =
                static_cast<uint32_t>(std::strtoul(field(l, "cmd").c_str(), nullptr, 0));
            return (command & 0xFFFF) == static_cast<uint32_t>(code);
        });
    }
    bool wait_received(int code, int n) const {
        return test_support::wait_until(
            [&] { return static_cast<int>(received(code).size()) >= n; });
    }

    static std::string field(const std::string& line, const std::string& key) {
        return test_support::peer_log::field(line, key);
    }

private:
    std::vector<std::string> with_log(std::vector<std::string> args) const {
        args.push_back("--log");
        args.push_back(log_.path());
        return args;
    }

    test_support::peer_log log_;
    test_support::peer_process process_;
};

}  // namespace session_test
