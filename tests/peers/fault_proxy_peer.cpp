// Simulated faulty network: a TCP proxy on loopback between the client and
// another simulated peer. It forwards every connection it accepts to the
// peer's port and, when armed, injects one fault at one step, so that a test
// can fail an operation at each of its I/O steps in turn.
//
//   fault_proxy_peer --to PORT [--piece BYTES] [--port N] [--log FILE]
//
// Steps are counted from the last "arm" line, in the order the proxy sees
// them, over all connections: accepting a connection is one step, and so is
// every chunk read from either side of a connection (one read that returns
// data). With --piece, a chunk on its way to the client is cut into pieces
// of at most BYTES, each a step of its own, so that faults also land inside
// a message (between a header and its body, in the middle of either). The
// end of a stream is not a step. Only the refusal counts connections
// instead: it cannot see the attempts it refuses.
//
// Standard-input lines:
//   arm KIND N  counts afresh and injects KIND at step N:
//     reset     instead of step N the client's side is reset (RST); the chunk
//               is dropped and the peer's side closed
//     close     instead of step N the client's side is closed cleanly (FIN);
//               the chunk is dropped and the peer's side closed
//     dribble   the chunk (or piece) of step N goes on one byte at a time,
//               so the reader gets short reads; at an accept step, every
//               chunk of that connection does
//     refuse    once N connections have been accepted the port stops
//               listening: connection N and every later one is refused by
//               the system, as a closed port is
//     none      nothing: the run only counts
//   disarm      ends the fault (the port listens again) and writes the report
//               "report seq=K kind=KIND at=N fired=0|1 steps=S accepts=A"
// Log lines: "armed seq=K ...", "accept conn=C step=S", "fired kind=KIND
// step=S conn=C", "end conn=C", and the report. The first line on standard
// output is the bound port.

#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/login_wire.h"

namespace {

// A short read needs the reader to have taken the previous byte before the
// next one arrives; this pause lets it without slowing a run much.
constexpr std::chrono::microseconds k_dribble_pause{100};
// The most one step forwards at once.
constexpr std::size_t k_chunk_bytes = 64 * 1024;

enum class kind_t { none, reset, close, dribble, refuse };

struct options_t {
    uint16_t port = 0;
    uint16_t to = 0;
    std::size_t piece = 0;  // 0: chunks toward the client stay whole
    const char* log = nullptr;
};

struct fault_t {
    kind_t kind = kind_t::none;
    long at = -1;
    bool armed = false;
    bool fired = false;
    long steps = 0;
    long accepts = 0;
    long seq = 0;
};

// One client connection and the proxy's connection to the peer for it.
struct link_t {
    int id = 0;
    int client = -1;
    int server = -1;           // -1 once closed
    bool client_done = false;  // nothing more is read from the client
    bool server_done = false;
    bool dribble_all = false;
    // Closed cleanly by a fault: the client's leftovers are read and
    // dropped until its end, so that the close stays a FIN.
    bool draining = false;
};

options_t g_opt;
login_wire::log_t g_log;
fault_t g_fault;
uint16_t g_bound = 0;
int g_listener = -1;  // listening, or only bound while refusing
bool g_listening = false;
int g_links_made = 0;
std::vector<std::unique_ptr<link_t>> g_links;

const char* kind_name(kind_t k) {
    switch (k) {
        case kind_t::reset:
            return "reset";
        case kind_t::close:
            return "close";
        case kind_t::dribble:
            return "dribble";
        case kind_t::refuse:
            return "refuse";
        case kind_t::none:
            break;
    }
    return "none";
}

bool parse_kind(const std::string& text, kind_t* out) {
    for (kind_t k : {kind_t::none, kind_t::reset, kind_t::close, kind_t::dribble, kind_t::refuse})
        if (text == kind_name(k)) {
            *out = k;
            return true;
        }
    return false;
}

int bound_socket() {
    const int fd = login_wire::bind_loopback(g_bound);
    if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

// The port stays bound, so nobody else takes it, but connects to it are
// refused.
void stop_listening() {
    if (!g_listening) return;
    ::close(g_listener);
    g_listener = bound_socket();
    g_listening = false;
    if (g_listener < 0) g_log.line("error rebind");
}

void start_listening() {
    if (g_listening) return;
    if (g_listener < 0) g_listener = bound_socket();
    if (g_listener >= 0 && ::listen(g_listener, login_wire::k_backlog) == 0) {
        g_listening = true;
        return;
    }
    g_log.line("error listen");
}

bool armed_at(long step, kind_t kind) {
    return g_fault.armed && !g_fault.fired && g_fault.kind == kind && g_fault.at == step;
}

void fire(long step, int conn) {
    g_fault.fired = true;
    g_log.line("fired kind=%s step=%ld conn=%d", kind_name(g_fault.kind), step, conn);
}

void set_no_delay(int fd) {
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

int connect_peer() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(g_opt.to);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        ::close(fd);
        return -1;
    }
    set_no_delay(fd);
    return fd;
}

void close_server(link_t& l) {
    if (l.server >= 0) ::close(l.server);
    l.server = -1;
    l.server_done = true;
}

void finish(link_t& l) {
    if (l.client >= 0) ::close(l.client);
    l.client = -1;
    close_server(l);
    l.client_done = true;
    g_log.line("end conn=%d", l.id);
}

// An RST rather than a FIN: what the client sees of a peer that crashed or
// of a connection that a middlebox dropped.
void reset_client(link_t& l) {
    linger hard{1, 0};
    ::setsockopt(l.client, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
    finish(l);
}

void close_client(link_t& l) {
    ::shutdown(l.client, SHUT_WR);
    close_server(l);
    l.draining = true;
}

bool forward(int to, const char* data, std::size_t n, bool dribble) {
    if (!dribble) return login_wire::write_all(to, data, n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!login_wire::write_all(to, data + i, 1)) return false;
        std::this_thread::sleep_for(k_dribble_pause);
    }
    return true;
}

void on_accept() {
    const int fd = ::accept4(g_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    set_no_delay(fd);
    auto owned = std::make_unique<link_t>();
    link_t& l = *owned;
    l.id = ++g_links_made;
    l.client = fd;
    g_links.push_back(std::move(owned));
    const long step = g_fault.steps++;
    ++g_fault.accepts;
    g_log.line("accept conn=%d step=%ld", l.id, step);
    if (g_fault.armed && g_fault.kind == kind_t::refuse && g_fault.accepts >= g_fault.at)
        stop_listening();
    if (armed_at(step, kind_t::reset)) {
        fire(step, l.id);
        return reset_client(l);
    }
    if (armed_at(step, kind_t::close)) {
        fire(step, l.id);
        return close_client(l);
    }
    if (armed_at(step, kind_t::dribble)) {
        fire(step, l.id);
        l.dribble_all = true;
    }
    l.server = connect_peer();
    if (l.server < 0) {
        g_log.line("upstream-refused conn=%d", l.id);
        finish(l);
    }
}

// One step: a chunk, or a piece of one, from one side; false once a fault or
// a failed write has ended the link.
bool step(link_t& l, int to, const char* data, std::size_t n) {
    const long at = g_fault.steps++;
    if (armed_at(at, kind_t::reset)) {
        fire(at, l.id);
        reset_client(l);
        return false;
    }
    if (armed_at(at, kind_t::close)) {
        fire(at, l.id);
        close_client(l);
        return false;
    }
    bool dribble = l.dribble_all;
    if (armed_at(at, kind_t::dribble)) {
        fire(at, l.id);
        dribble = true;
    }
    if (forward(to, data, n, dribble)) return true;
    finish(l);
    return false;
}

void on_readable(link_t& l, bool from_client) {
    char buf[k_chunk_bytes];
    const int from = from_client ? l.client : l.server;
    const ssize_t n = ::recv(from, buf, sizeof(buf), 0);
    if (l.draining) {
        if (n <= 0) finish(l);
        return;
    }
    if (n < 0) return finish(l);
    const int to = from_client ? l.server : l.client;
    if (n == 0) {
        (from_client ? l.client_done : l.server_done) = true;
        ::shutdown(to, SHUT_WR);
        if (l.client_done && l.server_done) finish(l);
        return;
    }
    const std::size_t size = static_cast<std::size_t>(n);
    const std::size_t piece = from_client || g_opt.piece == 0 ? size : g_opt.piece;
    for (std::size_t at = 0; at < size; at += piece)
        if (!step(l, to, buf + at, std::min(piece, size - at))) return;
}

void arm(kind_t kind, long at) {
    start_listening();
    const long seq = g_fault.seq + 1;
    g_fault = fault_t{};
    g_fault.seq = seq;
    g_fault.kind = kind;
    g_fault.at = at;
    g_fault.armed = true;
    if (kind == kind_t::refuse && at <= 0) stop_listening();
    g_log.line("armed seq=%ld kind=%s at=%ld", seq, kind_name(kind), at);
}

void disarm() {
    g_log.line("report seq=%ld kind=%s at=%ld fired=%d steps=%ld accepts=%ld", g_fault.seq,
               kind_name(g_fault.kind), g_fault.at, g_fault.fired ? 1 : 0, g_fault.steps,
               g_fault.accepts);
    g_fault.armed = false;
    start_listening();
}

void on_line(const std::string& line) {
    const std::size_t a = line.find(' ');
    const std::string word = line.substr(0, a);
    if (word == "disarm") return disarm();
    if (word == "arm" && a != std::string::npos) {
        const std::size_t b = line.find(' ', a + 1);
        kind_t kind;
        if (b != std::string::npos && parse_kind(line.substr(a + 1, b - a - 1), &kind))
            return arm(kind, std::atol(line.c_str() + b + 1));
    }
    g_log.line("error line=%s", line.c_str());
}

// False once standard input has ended: the test is gone.
bool on_stdin(std::string& pending) {
    char buf[512];
    const ssize_t n = ::read(0, buf, sizeof(buf));
    if (n <= 0) return false;
    pending.append(buf, static_cast<std::size_t>(n));
    for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
        std::string line = pending.substr(0, eol);
        pending.erase(0, eol + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) on_line(line);
    }
    return true;
}

void parse(int argc, char** argv) {
    login_wire::each_option(argc, argv, [](const std::string& a, auto value) {
        if (a == "--port")
            g_opt.port = static_cast<uint16_t>(std::atoi(value()));
        else if (a == "--to")
            g_opt.to = static_cast<uint16_t>(std::atoi(value()));
        else if (a == "--piece")
            g_opt.piece = static_cast<std::size_t>(std::atol(value()));
        else if (a == "--log")
            g_opt.log = value();
    });
}

}  // namespace

int main(int argc, char** argv) {
    parse(argc, argv);
    g_log.open(g_opt.log);
    if (g_opt.to == 0) {
        std::fputs("fault_proxy_peer: --to PORT is required\n", stderr);
        return 2;
    }
    g_listener = login_wire::listen_loopback(g_opt.port, login_wire::k_backlog, &g_bound);
    if (g_listener < 0) {
        std::perror("listen");
        return 1;
    }
    ::fcntl(g_listener, F_SETFD, FD_CLOEXEC);
    g_listening = true;
    login_wire::announce_port(g_bound);

    std::string pending;
    for (;;) {
        // Ended links go; the others are polled on both sides.
        std::erase_if(g_links, [](const std::unique_ptr<link_t>& l) { return l->client < 0; });
        std::vector<pollfd> fds;
        std::vector<std::pair<link_t*, bool>> owners;  // link, client side
        fds.push_back({0, POLLIN, 0});
        if (g_listening) fds.push_back({g_listener, POLLIN, 0});
        for (const auto& l : g_links) {
            if (!l->client_done || l->draining) {
                fds.push_back({l->client, POLLIN, 0});
                owners.emplace_back(l.get(), true);
            }
            if (!l->server_done && !l->draining) {
                fds.push_back({l->server, POLLIN, 0});
                owners.emplace_back(l.get(), false);
            }
        }
        // A line read below may close or open the listener: the entries
        // keep the layout they were polled with.
        const bool polled_listener = g_listening;
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents && !on_stdin(pending)) return 0;
        const std::size_t first_link = polled_listener ? 2 : 1;
        if (polled_listener && g_listening && fds[1].revents) on_accept();
        // One event per link at most per round: an event can end its link,
        // and the other side's entry would then name a closed descriptor.
        for (std::size_t i = first_link; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            link_t* l = owners[i - first_link].first;
            if (l->client < 0) continue;
            const bool from_client = owners[i - first_link].second;
            if (!from_client && (l->server < 0 || l->server_done)) continue;
            if (from_client && l->client_done && !l->draining) continue;
            on_readable(*l, from_client);
        }
    }
}
