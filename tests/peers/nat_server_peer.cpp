// Simulated NAT-traversal server. Listens on loopback port P and P + 2 and
// speaks the fixed 384-byte messages: predict requests (0x8003) are answered
// with the mapped address the server sees (0x8103, 0x0001 attribute) and the
// echoed client time beside its own (0xC007); a notify (0x8004) is answered
// with the controlled peer's addresses (0x8105); pingpongs (0x8002) and
// reports (0x8008) are logged. Written from the wire format alone.
//
//   nat_server_peer [--port P] [--log FILE]
//       [--mode normal|silent|fail|register|close]
//       [--register-first] [--split] [--report-reply]
//       [--mapped-ports A,B] [--clock-offset-ms N] [--start-ahead-ms N]
//       [--peer-host H] [--peer-port N] [--peer-delta D]
//       [--peer-upnp-host H] [--peer-upnp-port N]
//
// normal: predict -> 0x8103 on both ports, notify -> 0x8105; silent: no
// answer at all; fail: 0x8107 to the first predict; register: 0x8101 to the
// first predict, then nothing; close: the link is closed on its first
// message. --register-first sends 0x8101 before the first 0x8103; --split
// sends each 0x8103 as 200 and 184 bytes; --mapped-ports reports those ports
// instead of the ones seen; the server clock runs --clock-offset-ms ahead of
// the real one, and the agreed start is --start-ahead-ms after its now. The
// peer's predict port is sent as --peer-port, its step as --peer-delta.
//
// Every message received is logged as
//   recv conn=N port=P|P+2 type=0x8003 from=IP:PORT hex=<768 hex digits>
// The first line on standard output is P.
//
// With QV_NAT_SERVER_RECORD naming a file, every message sent is appended to
// it as a 2-byte big-endian length and the message: the seeds of the control
// link's fuzz target are real exchanges recorded this way.

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "common/login_wire.h"

namespace {

constexpr size_t k_msg_size = 384;
constexpr uint32_t k_magic = 0x2112A442;
constexpr int k_max_attrs = 10;
constexpr size_t k_attr_size = 36;
constexpr size_t k_attrs_at = 24;
// Pause between the two parts of a split message, long enough for the client
// to read the first part on its own.
constexpr std::chrono::milliseconds k_split_pause{100};
// Tries at finding a free port P whose P + 2 is free too.
constexpr int k_port_pair_tries = 50;

struct options_t {
    uint16_t port = 0;
    const char* log = nullptr;
    std::string mode = "normal";
    bool register_first = false;
    bool split = false;
    bool report_reply = false;
    int mapped_ports[2] = {-1, -1};
    int64_t clock_offset_ms = 0;
    int64_t start_ahead_ms = 0;
    std::string peer_host = "127.0.0.1";
    uint16_t peer_port = 0;
    int16_t peer_delta = 0;
    std::string peer_upnp_host = "0.0.0.0";
    uint16_t peer_upnp_port = 0;
};

options_t g_opt;
login_wire::log_t g_log;
std::atomic<int> g_predicts{0};
uint16_t g_base_port = 0;

struct msg_t {
    unsigned char b[k_msg_size] = {};
};

uint16_t get16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t get32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void put16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put64(unsigned char* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint16_t msg_type(const msg_t& m) {
    return get16(m.b);
}

// The value of the first attribute of this type, or null.
const unsigned char* find_attr(const msg_t& m, uint16_t type) {
    uint32_t count = get32(m.b + 20);
    if (count > k_max_attrs) count = k_max_attrs;
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* a = m.b + k_attrs_at + i * k_attr_size;
        if (get16(a) == type) return a + 4;
    }
    return nullptr;
}

// A response to request: its transaction id, our type, no attributes yet.
msg_t response(const msg_t& request, uint16_t type) {
    msg_t r;
    put16(r.b, type);
    put32(r.b + 4, k_magic);
    std::memcpy(r.b + 8, request.b + 8, 12);
    return r;
}

unsigned char* add_attr(msg_t& m, uint16_t type) {
    const uint32_t count = get32(m.b + 20);
    unsigned char* a = m.b + k_attrs_at + count * k_attr_size;
    put16(a, type);
    put32(m.b + 20, count + 1);
    return a + 4;
}

void add_sn(msg_t& m, const msg_t& request) {
    const unsigned char* sn = find_attr(request, 0xC004);
    unsigned char* v = add_attr(m, 0xC004);
    if (sn) std::memcpy(v, sn, 32);
}

// Address attribute: the port as the record holds it in network order, so
// the bytes on the wire are big-endian.
void add_address(msg_t& m, uint16_t type, const std::string& host, uint16_t port) {
    unsigned char* v = add_attr(m, type);
    v[1] = 1;
    v[2] = static_cast<unsigned char>(port >> 8);
    v[3] = static_cast<unsigned char>(port);
    in_addr a{};
    inet_pton(AF_INET, host.c_str(), &a);
    std::memcpy(v + 4, &a.s_addr, 4);
}

int64_t server_now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() +
           g_opt.clock_offset_ms;
}

std::string peer_text(const sockaddr_in& a) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(a.sin_port));
}

void record_sent(const msg_t& m) {
    static const char* path = std::getenv("QV_NAT_SERVER_RECORD");
    static std::mutex lock;
    if (!path || !*path) return;
    std::lock_guard<std::mutex> g(lock);
    if (std::FILE* f = std::fopen(path, "ab")) {
        const unsigned char length[2] = {static_cast<unsigned char>(k_msg_size >> 8),
                                         static_cast<unsigned char>(k_msg_size & 0xFF)};
        std::fwrite(length, 1, 2, f);
        std::fwrite(m.b, 1, k_msg_size, f);
        std::fclose(f);
    }
}

bool send_msg(int fd, int conn, const msg_t& m) {
    record_sent(m);
    bool ok;
    if (g_opt.split && msg_type(m) == 0x8103) {
        ok = login_wire::write_all(fd, m.b, 200);
        std::this_thread::sleep_for(k_split_pause);
        ok = ok && login_wire::write_all(fd, m.b + 200, k_msg_size - 200);
    } else {
        ok = login_wire::write_all(fd, m.b, k_msg_size);
    }
    g_log.line("sent conn=%d type=0x%04x ok=%d", conn, msg_type(m), ok);
    return ok;
}

msg_t predict_response(const msg_t& request, const sockaddr_in& from, int predict_index) {
    msg_t r = response(request, 0x8103);
    add_sn(r, request);
    unsigned char* mapped = add_attr(r, 0x0001);
    mapped[1] = 1;
    uint16_t port = ntohs(from.sin_port);
    if (predict_index < 2 && g_opt.mapped_ports[predict_index] >= 0)
        port = static_cast<uint16_t>(g_opt.mapped_ports[predict_index]);
    mapped[2] = static_cast<unsigned char>(port >> 8);
    mapped[3] = static_cast<unsigned char>(port);
    std::memcpy(mapped + 4, &from.sin_addr.s_addr, 4);
    // First time: the client's, echoed; second: ours.
    unsigned char* t = add_attr(r, 0xC007);
    const unsigned char* client_time = find_attr(request, 0xC007);
    if (client_time) std::memcpy(t + 4, client_time + 4, 16);
    const int64_t now = server_now_ms();
    put64(t + 20, static_cast<uint64_t>(now / 1000));
    put32(t + 28, static_cast<uint32_t>(now % 1000));
    return r;
}

msg_t ctrlled_info(const msg_t& request) {
    msg_t r = response(request, 0x8105);
    add_sn(r, request);
    add_address(r, 0xC000, g_opt.peer_host, g_opt.peer_port);
    add_address(r, 0xC001, g_opt.peer_host, g_opt.peer_port);
    add_address(r, 0xC003, g_opt.peer_upnp_host, g_opt.peer_upnp_port);
    add_address(r, 0xC008, "0.0.0.0", 9768);
    add_address(r, 0xC002, "127.0.0.1", 9768);
    unsigned char* how = add_attr(r, 0xC005);
    put16(how + 2, static_cast<uint16_t>(g_opt.peer_delta));
    put32(how + 4, 2);  // controlled
    put32(how + 8, 7);
    const int64_t start = server_now_ms() + g_opt.start_ahead_ms;
    put32(how + 12, static_cast<uint32_t>(start / 1000));
    put32(how + 16, static_cast<uint32_t>(start % 1000));
    return r;
}

void answer(int fd, int conn, bool second_port, const msg_t& m, const sockaddr_in& from) {
    const std::string& mode = g_opt.mode;
    const uint16_t type = msg_type(m);
    if (mode == "silent") return;
    if (type == 0x8003) {
        const int index = g_predicts++;
        if (mode == "fail") {
            msg_t r = response(m, 0x8107);
            add_sn(r, m);
            send_msg(fd, conn, r);
            return;
        }
        if (mode == "register" || (g_opt.register_first && !second_port)) {
            msg_t r = response(m, 0x8101);
            add_sn(r, m);
            send_msg(fd, conn, r);
            if (mode == "register") return;
        }
        send_msg(fd, conn, predict_response(m, from, index));
    } else if (type == 0x8004) {
        send_msg(fd, conn, ctrlled_info(m));
    } else if (type == 0x8008 && g_opt.report_reply) {
        login_wire::write_all(fd, "reportok", 8);
    }
}

void serve(int fd, int conn, bool second_port) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ::getpeername(fd, reinterpret_cast<sockaddr*>(&from), &len);
    const unsigned port = g_base_port + (second_port ? 2 : 0);
    g_log.line("conn %d port=%u from=%s", conn, port, peer_text(from).c_str());
    msg_t m;
    while (login_wire::read_exact(fd, m.b, k_msg_size)) {
        g_log.line(
            "recv conn=%d port=%u type=0x%04x from=%s hex=%s", conn, port, msg_type(m),
            peer_text(from).c_str(),
            login_wire::hex(std::string(reinterpret_cast<const char*>(m.b), k_msg_size)).c_str());
        if (g_opt.mode == "close") break;
        answer(fd, conn, second_port, m, from);
    }
    g_log.line("eof conn=%d", conn);
    ::close(fd);
}

// P and P + 2, both on loopback.
bool listen_pair(int* first, int* second) {
    for (int i = 0; i < k_port_pair_tries; ++i) {
        uint16_t p = 0;
        *first = login_wire::listen_loopback(g_opt.port, login_wire::k_backlog, &p);
        if (*first < 0) return false;
        uint16_t p2 = 0;
        if (p <= 65533)
            *second = login_wire::listen_loopback(static_cast<uint16_t>(p + 2),
                                                  login_wire::k_backlog, &p2);
        if (p <= 65533 && *second >= 0) {
            g_base_port = p;
            return true;
        }
        ::close(*first);
        if (g_opt.port != 0) return false;
    }
    return false;
}

void parse(int argc, char** argv) {
    login_wire::each_option(argc, argv, [](const std::string& a, auto value) {
        if (a == "--port")
            g_opt.port = static_cast<uint16_t>(std::atoi(value()));
        else if (a == "--log")
            g_opt.log = value();
        else if (a == "--mode")
            g_opt.mode = value();
        else if (a == "--register-first")
            g_opt.register_first = true;
        else if (a == "--split")
            g_opt.split = true;
        else if (a == "--report-reply")
            g_opt.report_reply = true;
        else if (a == "--mapped-ports")
            std::sscanf(value(), "%d,%d", &g_opt.mapped_ports[0], &g_opt.mapped_ports[1]);
        else if (a == "--clock-offset-ms")
            g_opt.clock_offset_ms = std::atoll(value());
        else if (a == "--start-ahead-ms")
            g_opt.start_ahead_ms = std::atoll(value());
        else if (a == "--peer-host")
            g_opt.peer_host = value();
        else if (a == "--peer-port")
            g_opt.peer_port = static_cast<uint16_t>(std::atoi(value()));
        else if (a == "--peer-delta")
            g_opt.peer_delta = static_cast<int16_t>(std::atoi(value()));
        else if (a == "--peer-upnp-host")
            g_opt.peer_upnp_host = value();
        else if (a == "--peer-upnp-port")
            g_opt.peer_upnp_port = static_cast<uint16_t>(std::atoi(value()));
    });
}

}  // namespace

int main(int argc, char** argv) {
    parse(argc, argv);
    g_log.open(g_opt.log);
    int first = -1, second = -1;
    if (!listen_pair(&first, &second)) {
        std::perror("listen");
        return 1;
    }
    login_wire::announce_port(g_base_port);
    std::thread([second] {
        login_wire::serve_connections(second, [](int fd, int conn) { serve(fd, conn, true); });
    }).detach();
    login_wire::serve_connections(first, [](int fd, int conn) { serve(fd, conn, false); });
}
