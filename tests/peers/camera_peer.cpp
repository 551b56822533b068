// Simulated camera for the device login exchange. Listens on loopback, reads
// each login request (12-byte big-endian header and XML text), checks the
// salted MD5 digest against the credentials it was given, logs what it
// received and answers as its mode says. It only ever sees test credentials.
//
//   camera_peer [--port N] [--log FILE] [--user U] [--password P] [--token T]
//               [--mode accept|refuse|empty|oversize|silent] [--status N]
//               [--ver TEXT | --no-ver] [--wait-stdin] [--backlog N] [--accept-on-stdin]
//
// accept: a body with Ver (default "2.0") when the digest matches, otherwise
// a refusal; refuse: status N (default 1), no body; empty: length 0;
// oversize: a 600-byte body; silent: no answer. --wait-stdin holds each answer
// until a line arrives on standard input. --accept-on-stdin accepts no
// connection before the first line on standard input; with --backlog 0 a
// test can keep connections waiting in the handshake until then. The first
// line on standard output is the bound port.

#include <cstdlib>
#include <string>

#include "common/login_wire.h"

namespace {

struct options_t {
    uint16_t port = 0;
    const char* log = nullptr;
    std::string user, password, token;
    std::string mode = "accept";
    uint32_t status = 1;
    std::string ver = "2.0";
    bool no_ver = false;
    bool wait_stdin = false;
    int backlog = login_wire::k_backlog;
    bool accept_on_stdin = false;
};

options_t g_opt;
login_wire::log_t g_log;
login_wire::stdin_gate_t g_gate;

std::string accept_body() {
    std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Message><UserName>cam</UserName>"
        "<UserType>0</UserType>";
    if (!g_opt.no_ver) body += "<Ver>" + g_opt.ver + "</Ver>";
    return body + "</Message>";
}

void serve(int fd, int conn) {
    g_log.line("accept conn=%d", conn);
    login_wire::message_t m;
    while (login_wire::read_message(fd, m)) {
        const bool ok = login_wire::digest_matches(m.body, g_opt.user, g_opt.password, g_opt.token);
        bool has_user_name = false, has_web_url = false;
        login_wire::xml_field(m.body, "UserName", &has_user_name);
        login_wire::xml_field(m.body, "WebUrl", &has_web_url);
        g_log.line("login conn=%d cmd=%u len=%u status=%u digest=%s body_bytes=%zu hex=%s", conn,
                   m.command, m.length, m.status, ok ? "ok" : "bad", m.body.size(),
                   login_wire::hex(m.raw).c_str());
        g_log.line("fields conn=%d time=%s type=%s sn=%s ver=%s has_user_name=%d has_web_url=%d",
                   conn, login_wire::xml_field(m.body, "Time").c_str(),
                   login_wire::xml_field(m.body, "Type").c_str(),
                   login_wire::xml_field(m.body, "Sn").c_str(),
                   login_wire::xml_field(m.body, "Ver").c_str(), has_user_name, has_web_url);
        if (g_opt.wait_stdin) g_gate.wait();
        if (g_opt.mode == "silent") continue;
        // A wrong digest is answered as the refuse mode answers every login.
        const std::string reply =
            login_wire::reply_for_mode(g_opt.mode == "accept" && !ok ? "refuse" : g_opt.mode,
                                       m.command, g_opt.status, accept_body());
        login_wire::write_all(fd, reply.data(), reply.size());
        g_log.line("replied conn=%d bytes=%zu", conn, reply.size());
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
        else if (a == "--user")
            g_opt.user = value();
        else if (a == "--password")
            g_opt.password = value();
        else if (a == "--token")
            g_opt.token = value();
        else if (a == "--mode")
            g_opt.mode = value();
        else if (a == "--status")
            g_opt.status = static_cast<uint32_t>(std::atol(value()));
        else if (a == "--ver")
            g_opt.ver = value();
        else if (a == "--no-ver")
            g_opt.no_ver = true;
        else if (a == "--wait-stdin")
            g_opt.wait_stdin = true;
        else if (a == "--backlog")
            g_opt.backlog = std::atoi(value());
        else if (a == "--accept-on-stdin")
            g_opt.accept_on_stdin = true;
    });
}

}  // namespace

int main(int argc, char** argv) {
    parse(argc, argv);
    g_log.open(g_opt.log);
    uint16_t port = 0;
    const int listener = login_wire::listen_loopback(g_opt.port, g_opt.backlog, &port);
    if (listener < 0) {
        std::perror("listen");
        return 1;
    }
    if (g_opt.wait_stdin || g_opt.accept_on_stdin) g_gate.start();
    login_wire::announce_port(port);
    if (g_opt.accept_on_stdin) g_gate.wait();
    login_wire::serve_connections(listener, serve);
}
