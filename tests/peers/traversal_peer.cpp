// Simulated camera side of a NAT traversal: listens on loopback at the
// address the NAT server announces as the peer's predicted address and
// takes the client's connection. With --expect-sn it first reads the 32-byte
// serial number that a connection to a UPnP-mapped port begins with; with
// --login it then answers the device login exchange (12-byte big-endian
// header, XML body with Ver 2.0) like a camera; otherwise it logs what
// arrives until the client closes.
//
//   traversal_peer [--port N] [--log FILE] [--expect-sn] [--login]
//
// Logged lines: "accept conn=N from=IP:PORT", "sn conn=N text=...",
// "login conn=N cmd=C len=L", "data conn=N hex=...", "eof conn=N".
// The first line on standard output is the bound port.

#include <arpa/inet.h>

#include <cstdlib>
#include <string>

#include "common/login_wire.h"

namespace {

constexpr size_t k_sn_size = 32;
const char k_login_reply[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Message><UserName>cam</UserName>"
    "<UserType>0</UserType><Ver>2.0</Ver></Message>";

struct options_t {
    uint16_t port = 0;
    const char* log = nullptr;
    bool expect_sn = false;
    bool login = false;
};

options_t g_opt;
login_wire::log_t g_log;

void serve(int fd, int conn) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ::getpeername(fd, reinterpret_cast<sockaddr*>(&from), &len);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    g_log.line("accept conn=%d from=%s:%u", conn, text, ntohs(from.sin_port));
    if (g_opt.expect_sn) {
        char sn[k_sn_size + 1] = {};
        if (!login_wire::read_exact(fd, sn, k_sn_size)) {
            g_log.line("eof conn=%d", conn);
            ::close(fd);
            return;
        }
        g_log.line("sn conn=%d text=%s", conn, sn);
    }
    if (g_opt.login) {
        login_wire::message_t m;
        while (login_wire::read_message(fd, m)) {
            g_log.line("login conn=%d cmd=%u len=%u", conn, m.command, m.length);
            const std::string body = k_login_reply;
            const std::string reply =
                login_wire::frame(m.command, 0, body, static_cast<uint32_t>(body.size()));
            login_wire::write_all(fd, reply.data(), reply.size());
        }
    } else {
        char buf[512];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
            g_log.line("data conn=%d hex=%s", conn,
                       login_wire::hex(std::string(buf, static_cast<size_t>(n))).c_str());
    }
    g_log.line("eof conn=%d", conn);
    ::close(fd);
}

void parse(int argc, char** argv) {
    login_wire::each_option(argc, argv, [](const std::string& a, auto value) {
        if (a == "--port")
            g_opt.port = static_cast<uint16_t>(std::atoi(value()));
        else if (a == "--log")
            g_opt.log = value();
        else if (a == "--expect-sn")
            g_opt.expect_sn = true;
        else if (a == "--login")
            g_opt.login = true;
    });
}

}  // namespace

int main(int argc, char** argv) {
    parse(argc, argv);
    g_log.open(g_opt.log);
    uint16_t port = 0;
    const int listener = login_wire::listen_loopback(g_opt.port, login_wire::k_backlog, &port);
    if (listener < 0) {
        std::perror("listen");
        return 1;
    }
    login_wire::announce_port(port);
    login_wire::serve_connections(listener, serve);
}
