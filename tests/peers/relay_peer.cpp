// Simulated relay server. Listens on loopback, reads each login request
// (12-byte big-endian header and XML text), logs it and answers as its mode
// says: with a final body, a redirect to other servers, a refusal, an empty
// body, an oversized body or not at all.
//
//   relay_peer [--port N] [--log FILE] [--mode final|redirect|refuse|empty|oversize|silent]
//              [--status N] [--ver TEXT] [--body TEXT]
//              [--addr A] [--rport P] [--addr-local B] [--rport-local Q] [--redirect-self]
//              [--wait-stdin]
//
// final: status 0 and a body with Ver (default "2.0"), or --body as given;
// redirect: a <redirect> element with those of addr, port, addr_local and
// port_local that were given (--redirect-self names this peer itself);
// refuse: status N (default 2). The first line on standard output is the
// bound port. The peer ends with the process that started it.

#include <cstdlib>
#include <string>

#include "common/login_wire.h"
#include "common/parent_death.h"

namespace {

struct options_t {
    uint16_t port = 0;
    const char* log = nullptr;
    std::string mode = "final";
    uint32_t status = 2;
    std::string ver = "2.0";
    bool has_body = false;
    std::string body;
    bool has_addr = false, has_rport = false, has_addr_local = false, has_rport_local = false;
    std::string addr, rport, addr_local, rport_local;
    bool redirect_self = false;
    bool wait_stdin = false;
};

options_t g_opt;
uint16_t g_bound = 0;
login_wire::log_t g_log;
login_wire::stdin_gate_t g_gate;

std::string redirect_body() {
    std::string r = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Message><redirect>";
    if (g_opt.redirect_self) {
        r += "<addr>127.0.0.1</addr><port>" + std::to_string(g_bound) + "</port>";
    } else {
        if (g_opt.has_addr) r += "<addr>" + g_opt.addr + "</addr>";
        if (g_opt.has_rport) r += "<port>" + g_opt.rport + "</port>";
    }
    if (g_opt.has_addr_local) r += "<addr_local>" + g_opt.addr_local + "</addr_local>";
    if (g_opt.has_rport_local) r += "<port_local>" + g_opt.rport_local + "</port_local>";
    return r + "</redirect></Message>";
}

std::string final_body() {
    if (g_opt.mode == "redirect") return redirect_body();
    if (g_opt.has_body) return g_opt.body;
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Message><Ver>" + g_opt.ver +
           "</Ver></Message>";
}

void serve(int fd, int conn) {
    g_log.line("accept conn=%d", conn);
    login_wire::message_t m;
    while (login_wire::read_message(fd, m)) {
        g_log.line("login conn=%d cmd=%u len=%u status=%u body_bytes=%zu hex=%s", conn, m.command,
                   m.length, m.status, m.body.size(), login_wire::hex(m.raw).c_str());
        g_log.line("fields conn=%d sn=%s ver=%s", conn, login_wire::xml_field(m.body, "Sn").c_str(),
                   login_wire::xml_field(m.body, "Ver").c_str());
        if (g_opt.wait_stdin) g_gate.wait();
        const std::string& mode = g_opt.mode;
        if (mode == "silent") continue;
        const std::string reply =
            login_wire::reply_for_mode(mode, m.command, g_opt.status, final_body());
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
        else if (a == "--mode")
            g_opt.mode = value();
        else if (a == "--status")
            g_opt.status = static_cast<uint32_t>(std::atol(value()));
        else if (a == "--ver")
            g_opt.ver = value();
        else if (a == "--body")
            g_opt.has_body = true, g_opt.body = value();
        else if (a == "--addr")
            g_opt.has_addr = true, g_opt.addr = value();
        else if (a == "--rport")
            g_opt.has_rport = true, g_opt.rport = value();
        else if (a == "--addr-local")
            g_opt.has_addr_local = true, g_opt.addr_local = value();
        else if (a == "--rport-local")
            g_opt.has_rport_local = true, g_opt.rport_local = value();
        else if (a == "--redirect-self")
            g_opt.redirect_self = true;
        else if (a == "--wait-stdin")
            g_opt.wait_stdin = true;
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (!parent_death::end_with_parent()) return 1;
    parse(argc, argv);
    g_log.open(g_opt.log);
    const int listener = login_wire::listen_loopback(g_opt.port, login_wire::k_backlog, &g_bound);
    if (listener < 0) {
        std::perror("listen");
        return 1;
    }
    if (g_opt.wait_stdin) g_gate.start();
    login_wire::announce_port(g_bound);
    login_wire::serve_connections(listener, serve);
}
