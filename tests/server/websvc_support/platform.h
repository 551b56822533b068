#pragma once
// The simulated platform for the web-service tests: starts the peer with a
// log file of its own, sends it control commands, and reads back the
// requests it received. The update server runs the same way.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/peer_process.h"

namespace websvc_test {

// One request as the peer logged it.
struct logged_request {
    int seq = 0;
    int conn = 0;
    std::string port;  // "main" or "token"
    std::string op;
    std::string check;  // "ok" or what the peer found wrong
    std::string bytes;  // header and body as received

    std::string header() const { return bytes.substr(0, bytes.find("\r\n\r\n") + 4); }
    std::string body() const { return bytes.substr(bytes.find("\r\n\r\n") + 4); }
    // The value of the first header line called name (as sent), or "".
    std::string header_value(const std::string& name) const {
        const std::string h = header();
        const std::size_t at = h.find("\r\n" + name + ":");
        if (at == std::string::npos) return "";
        const std::size_t start = at + 3 + name.size();
        return h.substr(start, h.find("\r\n", start) - start);
    }
};

inline std::vector<std::string> with_log(const std::string& log,
                                         const std::vector<std::string>& extra) {
    std::vector<std::string> args{"--log", log};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

inline std::string temp_log_path() {
    char path[] = "/tmp/platform_peer_log_XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd >= 0) ::close(fd);
    return path;
}

// Sends one command to the control channel of a platform peer listening on
// that loopback port; returns its answer ("ok..." or "error ...").
inline std::string control_on(uint16_t port, const std::string& command) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return "error connect";
    }
    const std::string req =
        "POST /control HTTP/1.1\r\nContent-Length: " + std::to_string(command.size()) + "\r\n\r\n" +
        command;
    ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    std::string reply;
    char chunk[4096];
    for (;;) {
        const std::size_t head = reply.find("\r\n\r\n");
        if (head != std::string::npos) {
            const std::size_t cl = reply.find("Content-Length: ");
            const std::size_t n = std::stoul(reply.substr(cl + 16));
            if (reply.size() >= head + 4 + n) {
                ::close(fd);
                return reply.substr(head + 4, n);
            }
        }
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        reply.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return "error no answer";
}

class platform {
public:
    explicit platform(const char* program = "platform_peer",
                      const std::vector<std::string>& extra_args = {})
        : log_path_(temp_log_path()),
          process_(test_support::peer_program(program), with_log(log_path_, extra_args)) {
        if (started() && std::string(program) == "platform_peer") {
            const std::string answer = control("token-port");
            if (answer.rfind("ok ", 0) == 0)
                token_port_ = static_cast<uint16_t>(std::stoi(answer.substr(3)));
        }
    }
    ~platform() { std::remove(log_path_.c_str()); }

    bool started() const { return process_.started(); }
    std::string error() const { return process_.error(); }
    uint16_t port() const { return process_.port(); }
    uint16_t token_port() const { return token_port_; }

    // Sends one command; returns the peer's answer ("ok..." or "error ...").
    std::string control(const std::string& command) const { return control_on(port(), command); }

    // Every request logged so far, in arrival order.
    std::vector<logged_request> requests() const {
        std::ifstream in(log_path_, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        const std::string text = all.str();
        std::vector<logged_request> out;
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t eol = text.find('\n', at);
            if (eol == std::string::npos) break;
            std::istringstream line(text.substr(at, eol - at));
            logged_request r;
            std::string marker, conn, port, op, check, bytes;
            line >> marker >> r.seq >> conn >> port >> op >> check >> bytes;
            r.conn = std::stoi(conn.substr(5));
            r.port = port.substr(5);
            r.op = op.substr(3);
            r.check = check.substr(6);
            const std::size_t n = std::stoul(bytes.substr(6));
            r.bytes = text.substr(eol + 1, n);
            out.push_back(r);
            at = eol + 1 + n + 1;
        }
        return out;
    }

private:
    std::string log_path_;
    test_support::peer_process process_;
    uint16_t token_port_ = 0;
};

// The simulated update server: the same control and log.
class update_server : public platform {
public:
    update_server() : platform("update_peer") {}
};

}  // namespace websvc_test
