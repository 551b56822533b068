/*
 * Starts the lan_responder_peer program for one test with "--log" and the log's path appended to
 * its arguments. It then reads that log back: receive lines filtered by their kind field, the
 * number of searches, the number of answers sent, and the bytes a receive line recorded in hex.
 */
#pragma once
// The simulated camera (lan_responder_peer) for one test, with the log file
// it writes: one line per datagram received or answer sent.

#include <cstdlib>
#include <string>
#include <vector>

#include "support/peer_log.h"
#include "support/peer_process.h"

namespace lan_test {

class peer_log : public test_support::peer_log {
public:
    peer_log() : test_support::peer_log("/tmp/qv_lansearch_XXXXXX", "responder.log") {}

    // The bytes a "recv" line logged.
    static std::string bytes_of(const std::string& line) {
        // Each pair of hex digits becomes one byte, so "4142" gives "AB". A lone last digit is
        // dropped, because the loop needs i + 1 to stay inside the text.
        const std::string hex = field(line, "hex");
        std::string out;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            out.push_back(static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16)));
        return out;
    }
};

struct responder_t {
    explicit responder_t(std::vector<std::string> args)
        : process(test_support::peer_program("lan_responder_peer"), with_log(std::move(args))) {}

    std::vector<std::string> with_log(std::vector<std::string> args) const {
        args.push_back("--log");
        args.push_back(log.path());
        return args;
    }
    bool started() const { return process.started(); }
    std::vector<std::string> received(const std::string& kind) const {
        std::vector<std::string> out;
        for (const std::string& l : log.lines_with("recv "))
            if (peer_log::field(l, "kind") == kind) out.push_back(l);
        return out;
    }
    int searches() const { return static_cast<int>(received("search").size()); }
    int answers() const { return log.count("sent "); }

    // Declared before process, so it is constructed first. The constructor's call to with_log
    // reads log.path() while it builds the arguments for process.
    peer_log log;
    test_support::peer_process process;
};

}  // namespace lan_test
