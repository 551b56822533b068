// Simulated camera for the device protocol. Runs the login exchange on every
// connection (unless told not to), then speaks protocol version 1 or 2:
// answers heartbeats, device information and the other requests, streams
// live-video frames after an open, and misbehaves on demand. Every message it
// receives is logged with its header and body, so tests can assert codes,
// serials, bodies and the trailing NUL. It only ever sees test credentials
// and never logs them.
//
//   device_peer [--log FILE] [--port N] [--proto 1|2]
//               [--login accept|refuse|silent|none] [--refuse-status N]
//               [--user U --password P | --token T]
//               [--heartbeat answer|silent|N]      N: answer with status N
//               [--status CODE=N]...               reply status for CODE
//               [--hold CODE]...                   keep replies to CODE until "release"
//               [--drop CODE]...                   never answer CODE
//               [--on CODE=ACTION]...              ACTION instead of the reply
//               [--frames N] [--frame-bytes B]     0x0101 stream (N -1: until stopped)
//               [--devinfo-status N] [--devinfo-body TEXT]
//
// ACTION and standard-input lines (acting on the newest connection): close,
// midbody (a header announcing 64 bytes, 10 of them, then close), badbit24,
// badlength, unmatched (a reply nobody asked for), request [serial] (a
// device-initiated 0x0401), reply0706, release (the oldest kept reply),
// heartbeat answer|silent|N. With --login none the connection speaks the
// protocol at once. The first line on standard output is the bound port.

#include <atomic>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/device_protocol.h"
#include "common/md5.h"

namespace {

using device_wire::header_t;

struct options_t {
    uint16_t port = 0;
    const char* log = nullptr;
    int proto = 2;
    std::string login = "accept";
    uint32_t refuse_status = 1;
    std::string user, password, token;
    bool check_digest = false;
    std::map<uint32_t, uint32_t> status;
    std::set<uint32_t> hold, drop;
    std::map<uint32_t, std::string> on;
    long frames = 0;
    uint32_t frame_bytes = 1024;
    uint32_t devinfo_status = 0;
    std::string devinfo_body =
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Message><DevName>Sim Camera</DevName>"
        "<DevType>IPC</DevType><SN>SIM0001</SN><TotalChannel>2</TotalChannel>"
        "<AlarmInCount>1</AlarmInCount><AlarmOutCount>1</AlarmOutCount><Sensor>0</Sensor>"
        "<AudioMix>0</AudioMix>"
        "<Channel0><Video Support=\"1\" Name=\"front\" /><Audio Support=\"1\" Type=\"1\" "
        "Sample=\"8000\" AudioChannel=\"1\" /><Talk Support=\"1\" /><Ptz Support=\"0\" />"
        "<Channel Name=\"door\" /></Channel0>"
        "<Channel1><Video Support=\"1\" Name=\"back\" /><Audio Support=\"1\" Type=\"1\" "
        "Sample=\"8000\" AudioChannel=\"1\" /><Talk Support=\"1\" /><Ptz Support=\"0\" />"
        "<Channel Name=\"yard\" /></Channel1></Message>";
};

options_t g_opt;
device_wire::log_t g_log;
// answer, silent, or a status to answer with.
std::mutex g_heartbeat_lock;
std::string g_heartbeat = "answer";

struct conn_t {
    int fd = -1;
    int id = 0;
    int version = 2;
    std::mutex write_lock;
    std::atomic<bool> streaming{false};
    std::atomic<bool> closed{false};

    bool send(const header_t& h, const std::string& body, bool log = true) {
        std::string bytes = device_wire::encode(h, version) + body;
        std::lock_guard<std::mutex> g(write_lock);
        if (log)
            g_log.line("sent conn=%d cmd=0x%08x len=%u status=%u serial=%u", id, h.command,
                       h.length, h.status, h.serial);
        return device_wire::write_all(fd, bytes.data(), bytes.size());
    }
    bool send_raw(const std::string& bytes) {
        std::lock_guard<std::mutex> g(write_lock);
        return device_wire::write_all(fd, bytes.data(), bytes.size());
    }
    // Ends the connection from any thread; the serving thread closes it.
    void shut() {
        closed = true;
        streaming = false;
        std::lock_guard<std::mutex> g(write_lock);
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    }
};

struct held_t {
    std::shared_ptr<conn_t> conn;
    header_t header;
    std::string body;
};

std::mutex g_conns_lock;
std::shared_ptr<conn_t> g_newest;
std::deque<held_t> g_held;
std::atomic<int> g_connections{0};

uint32_t parse_number(const std::string& text) {
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 0));
}

// "CODE=VALUE"
std::pair<uint32_t, std::string> split_pair(const std::string& text) {
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos) return {parse_number(text), ""};
    return {parse_number(text.substr(0, eq)), text.substr(eq + 1)};
}

header_t reply_header(const header_t& request, uint32_t status, std::size_t body_length) {
    return header_t{(request.command & 0xFFFF) | device_wire::k_reply_bit,
                    static_cast<uint32_t>(body_length), status, request.serial};
}

bool do_action(const std::shared_ptr<conn_t>& c, const std::string& action, uint32_t serial) {
    g_log.line("action conn=%d %s", c->id, action.c_str());
    if (action == "close") {
        c->shut();
        return false;
    }
    if (action == "midbody") {
        header_t h{0x80000401, 64, 0, serial};
        c->send_raw(device_wire::encode(h, c->version) + std::string(10, 'm'));
        c->shut();
        return false;
    }
    if (action == "badbit24") {
        header_t h{0x01000401 | device_wire::k_reply_bit, 0, 0, serial};
        // Bytes behind the bad header: a client that goes on reading would
        // take them as a message.
        c->send_raw(device_wire::encode(h, c->version) +
                    device_wire::encode(header_t{0x80000401, 0, 0, serial}, c->version));
        return true;
    }
    if (action == "badlength") {
        header_t h{0x80000401, 0x1000001, 0, serial};
        c->send_raw(device_wire::encode(h, c->version));
        return true;
    }
    if (action == "unmatched") {
        c->send(header_t{0x80000999, 0, 0, 0xFFFF0}, "");
        return true;
    }
    if (action.rfind("request", 0) == 0) {
        uint32_t s = 7777;
        if (action.size() > 8) s = parse_number(action.substr(8));
        c->send(header_t{0x0401, 0, 0, s}, "");
        return true;
    }
    if (action.rfind("heartbeat", 0) == 0) {
        std::lock_guard<std::mutex> g(g_heartbeat_lock);
        g_heartbeat = action.size() > 10 ? action.substr(10) : "answer";
        return true;
    }
    return true;
}

void stream(std::shared_ptr<conn_t> c, uint32_t serial) {
    long sent = 0;
    const uint32_t bytes = g_opt.frame_bytes;
    const std::string media(bytes >= 16 ? bytes - 16 : 0, 'v');
    while (c->streaming && (g_opt.frames < 0 || sent < g_opt.frames)) {
        const uint16_t frame_type = sent == 0 ? 1 : 0;
        bool ok;
        if (c->version == 2) {
            std::string body;
            device_wire::put_le(body, 0, 2);  // channel
            device_wire::put_le(body, 1, 2);  // source: live video
            device_wire::put_le(body, 0, 2);  // stream type
            device_wire::put_le(body, frame_type, 2);
            device_wire::put_le(body, static_cast<uint64_t>(sent) * 40, 8);
            body += media;
            ok = c->send(header_t{0x0102, static_cast<uint32_t>(body.size()), 0, serial}, body,
                         false);
        } else {
            const std::string body(bytes, 'v');
            ok = c->send(header_t{0x0102, bytes, frame_type, 0}, body, false);
        }
        if (!ok) break;
        ++sent;
    }
    g_log.line("stream-end conn=%d frames=%ld", c->id, sent);
}

std::string open_reply_body() {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Message><Channel>0</Channel><Video "
           "Encoding=\"1\" ImageWidth=\"640\" ImageHeight=\"480\" Fps=\"25\" GopSize=\"50\" "
           "/></Message>";
}

// One received request; false ends the connection.
bool handle(const std::shared_ptr<conn_t>& c, const header_t& h, const std::string& body) {
    g_log.line("recv conn=%d cmd=0x%08x len=%u status=%u serial=%u body=%s", c->id, h.command,
               h.length, h.status, h.serial, device_wire::hex(body).c_str());
    if (h.command & device_wire::k_reply_bit) return true;  // an answer to our request
    const uint32_t code = h.command & 0xFFFF;
    auto on = g_opt.on.find(code);
    if (on != g_opt.on.end()) {
        if (on->second == "reply0706") {
            c->send(header_t{0x80000706, 0, 0, h.serial}, "");
            return true;
        }
        return do_action(c, on->second, h.serial);
    }
    if (g_opt.drop.count(code)) return true;

    uint32_t status = 0;
    auto st = g_opt.status.find(code);
    if (st != g_opt.status.end()) status = st->second;
    std::string reply;
    bool start_stream = false;
    switch (code) {
        case 0x0A01: {
            std::string mode;
            {
                std::lock_guard<std::mutex> g(g_heartbeat_lock);
                mode = g_heartbeat;
            }
            if (mode == "silent") return true;
            if (mode != "answer") status = parse_number(mode);
            break;
        }
        case 0x0101:
            reply = open_reply_body();
            start_stream = status == 0 && g_opt.frames != 0;
            break;
        case 0x0103:
            c->streaming = false;
            break;
        case 0x0502:
            reply = g_opt.devinfo_body;
            status = g_opt.devinfo_status;
            break;
        default:
            break;
    }
    const header_t out = reply_header(h, status, reply.size());
    if (g_opt.hold.count(code)) {
        std::lock_guard<std::mutex> g(g_conns_lock);
        g_held.push_back(held_t{c, out, reply});
        g_log.line("held conn=%d cmd=0x%08x serial=%u", c->id, out.command, out.serial);
        return true;
    }
    if (!c->send(out, reply)) return false;
    if (start_stream && !c->streaming.exchange(true)) std::thread(stream, c, h.serial).detach();
    return true;
}

void make_newest(const std::shared_ptr<conn_t>& c) {
    std::lock_guard<std::mutex> g(g_conns_lock);
    g_newest = c;
}

// The device login exchange; true when the connection is logged in.
bool login(const std::shared_ptr<conn_t>& c) {
    unsigned char raw[12];
    if (!device_wire::read_exact(c->fd, raw, sizeof(raw))) return false;
    const uint32_t command = device_wire::get_be32(raw);
    const uint32_t length = device_wire::get_be32(raw + 4);
    if (length > 4096) return false;
    std::string body(length, '\0');
    if (length && !device_wire::read_exact(c->fd, body.data(), length)) return false;
    const std::string time = device_wire::xml_field(body, "Time");
    const std::string secret = g_opt.token.empty() ? g_opt.user + g_opt.password : g_opt.token;
    const bool ok = !g_opt.check_digest || device_wire::xml_field(body, "Authentication") ==
                                               peer_md5::hex_digest("pexrud" + time + secret);
    g_log.line("login conn=%d cmd=%u len=%u digest=%s sn=%s type=%s ver=%s", c->id, command, length,
               g_opt.check_digest ? (ok ? "ok" : "bad") : "unchecked",
               device_wire::xml_field(body, "Sn").c_str(),
               device_wire::xml_field(body, "Type").c_str(),
               device_wire::xml_field(body, "Ver").c_str());
    std::string reply;
    if (g_opt.login == "silent") {
        char sink[256];
        while (::recv(c->fd, sink, sizeof(sink), 0) > 0) {
        }
        return false;
    }
    if (g_opt.login == "refuse" || !ok) {
        device_wire::put_be32(reply, command);
        device_wire::put_be32(reply, 0);
        device_wire::put_be32(reply, g_opt.refuse_status);
        c->send_raw(reply);
        g_log.line("login-refused conn=%d", c->id);
        return false;
    }
    const std::string text =
        std::string("<Message><Ver>") + (g_opt.proto == 1 ? "1.0" : "2.0") + "</Ver></Message>";
    device_wire::put_be32(reply, command);
    device_wire::put_be32(reply, static_cast<uint32_t>(text.size()));
    device_wire::put_be32(reply, 0);
    c->send_raw(reply + text);
    make_newest(c);
    g_log.line("login-accepted conn=%d proto=%d", c->id, g_opt.proto);
    return true;
}

void serve(std::shared_ptr<conn_t> c) {
    // Newest before it is logged: a test that has seen the line acts on it.
    if (g_opt.login == "none") make_newest(c);
    g_log.line("accept conn=%d", c->id);
    bool ok = g_opt.login == "none" || login(c);
    if (ok) {
        header_t h;
        while (!c->closed && device_wire::read_header(c->fd, c->version, h)) {
            if (h.length > device_wire::k_max_body) break;
            std::string body(h.length, '\0');
            if (h.length && !device_wire::read_exact(c->fd, body.data(), h.length)) break;
            if (!handle(c, h, body)) break;
        }
    }
    c->streaming = false;
    g_log.line("eof conn=%d", c->id);
    std::lock_guard<std::mutex> g(c->write_lock);
    ::close(c->fd);
    c->fd = -1;
}

void stdin_commands() {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        std::shared_ptr<conn_t> c;
        if (line == "release") {
            held_t held;
            {
                std::lock_guard<std::mutex> g(g_conns_lock);
                if (g_held.empty()) continue;
                held = std::move(g_held.front());
                g_held.pop_front();
            }
            held.conn->send(held.header, held.body);
            continue;
        }
        {
            std::lock_guard<std::mutex> g(g_conns_lock);
            c = g_newest;
        }
        if (line.rfind("heartbeat", 0) == 0 || c)
            do_action(c ? c : std::make_shared<conn_t>(), line, 0);
    }
}

void parse(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--port") {
            g_opt.port = static_cast<uint16_t>(parse_number(value()));
        } else if (a == "--log") {
            g_opt.log = argv[i + 1 < argc ? ++i : i];
        } else if (a == "--proto") {
            g_opt.proto = static_cast<int>(parse_number(value()));
        } else if (a == "--login") {
            g_opt.login = value();
        } else if (a == "--refuse-status") {
            g_opt.refuse_status = parse_number(value());
        } else if (a == "--user") {
            g_opt.user = value();
            g_opt.check_digest = true;
        } else if (a == "--password") {
            g_opt.password = value();
            g_opt.check_digest = true;
        } else if (a == "--token") {
            g_opt.token = value();
            g_opt.check_digest = true;
        } else if (a == "--heartbeat") {
            g_heartbeat = value();
        } else if (a == "--status") {
            const auto p = split_pair(value());
            g_opt.status[p.first] = parse_number(p.second);
        } else if (a == "--hold") {
            g_opt.hold.insert(parse_number(value()));
        } else if (a == "--drop") {
            g_opt.drop.insert(parse_number(value()));
        } else if (a == "--on") {
            const auto p = split_pair(value());
            g_opt.on[p.first] = p.second;
        } else if (a == "--frames") {
            g_opt.frames = std::strtol(value().c_str(), nullptr, 0);
        } else if (a == "--frame-bytes") {
            g_opt.frame_bytes = parse_number(value());
        } else if (a == "--devinfo-status") {
            g_opt.devinfo_status = parse_number(value());
        } else if (a == "--devinfo-body") {
            g_opt.devinfo_body = value();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    parse(argc, argv);
    g_log.open(g_opt.log);
    uint16_t port = 0;
    const int listener = device_wire::listen_loopback(g_opt.port, &port);
    if (listener < 0) {
        std::perror("listen");
        return 1;
    }
    std::thread(stdin_commands).detach();
    std::printf("%u\n", static_cast<unsigned>(port));
    std::fflush(stdout);
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        auto c = std::make_shared<conn_t>();
        c->fd = fd;
        c->id = ++g_connections;
        c->version = g_opt.proto;
        std::thread(serve, c).detach();
    }
}
