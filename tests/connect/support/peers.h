/*
 * Bundles a simulated peer program with a log file of its own, adding "--log <path>" to the
 * arguments the process starts with. The camera and relay helpers choose which peer program runs,
 * and the camera one also passes the user and password every camera of these tests expects.
 */
#pragma once
// A simulated peer process together with the log file it writes.

#include <string>
#include <vector>

#include "peer_log.h"
#include "support/peer_process.h"

namespace connect_test {

struct peer_t {
    peer_t(const char* program, std::vector<std::string> args)
        : process(test_support::peer_program(program), with_log(std::move(args), log)) {}

    static std::vector<std::string> with_log(std::vector<std::string> args, const peer_log& log) {
        args.push_back("--log");
        args.push_back(log.path());
        return args;
    }
    bool started() const { return process.started(); }
    uint16_t port() const { return process.port(); }
    std::string port_text() const { return std::to_string(process.port()); }

    // Must stay declared before process: members are built in declaration order, so the log and
    // its path exist when the process's initializer reads them.
    peer_log log;
    test_support::peer_process process;
};

// The credentials every camera of these tests expects.
inline const char* const k_user = "admin";
inline const char* const k_password = "12345";
inline const char* const k_sn = "QV0123456789A";

inline peer_t camera(std::vector<std::string> args) {
    args.insert(args.end(), {"--user", k_user, "--password", k_password});
    return peer_t("camera_peer", std::move(args));
}

inline peer_t relay(std::vector<std::string> args) {
    return peer_t("relay_peer", std::move(args));
}

}  // namespace connect_test
