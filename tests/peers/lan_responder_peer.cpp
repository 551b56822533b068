// Simulated camera on the phone's local network. Answers search orders that
// arrive by broadcast on port 21000 or by multicast to 239.255.244.244:22000,
// takes reset-IP and configuration orders and checks a configuration order's
// Key, and logs every datagram it receives with its bytes.
//
//   lan_responder_peer [--log FILE] [--bcast-addr A | --no-bcast] [--mcast-if A]
//                      [--reply-addr A] [--only-from A] [--url-port P]
//                      [--reply full|sized|nonxml|oversized|longfields|none]
//                      [--size N] [--set Name=Value]... [--drop Name]...
//
// --bcast-addr: the address the search socket binds with port 21000
// (default 127.255.255.255, the loopback broadcast). --mcast-if: join the
// search group on the interface holding A and answer multicast searches to
// 239.255.244.245:22001 out of it. --reply-addr: local address of the socket
// answers go out from (default 127.0.0.1), also the Url's host.
// --only-from: ignore datagrams from any other address, so that searches of
// other tests sharing the loopback broadcast are not answered.
//
// Answers: full (every element a phone reads, over 100 bytes), sized (an
// XML text of exactly --size bytes), nonxml, oversized (3000 bytes more,
// right behind DevName), longfields (every text longer than its field), none.
// --set and --drop change the elements of a full answer.
//
// Log lines: "recv via=bcast|mcast from=IP:PORT bytes=N kind=search|reset|
// config|other key=ok|bad|- hex=..." and "sent to=IP:PORT bytes=N". The
// first line on standard output is the answer socket's port. The responder
// ends when its standard input closes, so it never outlives a test that
// died.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/login_wire.h"
#include "common/md5.h"

namespace {

constexpr uint16_t k_broadcast_port = 21000;
constexpr uint16_t k_search_port = 22000;
constexpr const char* k_search_group = "239.255.244.244";
constexpr uint16_t k_answer_port = 22001;
constexpr const char* k_answer_group = "239.255.244.245";
// Cameras check a configuration order's Key against MD5(IP + this + Time).
constexpr const char* k_key_salt = "-qzt41#R%-";
// Bytes added to an oversized answer.
constexpr std::size_t k_oversize_padding = 3000;
// Lengths of the texts of a longfields answer: longer than the widest text
// field (64), and than the channel names' field (260), while the whole
// answer stays within the 2047 bytes a phone reads.
constexpr std::size_t k_long_text = 70;
constexpr std::size_t k_long_channel_names = 270;
constexpr std::size_t k_max_datagram = 65536;

struct options_t {
    const char* log = nullptr;
    std::string bcast_addr = "127.255.255.255";
    bool bcast = true;
    std::string mcast_if;
    std::string reply_addr = "127.0.0.1";
    std::string only_from;
    std::string reply = "full";
    std::size_t size = 101;
    int url_port = 8080;
    std::vector<std::pair<std::string, std::string>> set;
    std::set<std::string> drop;
};

options_t g_opt;
login_wire::log_t g_log;

// The elements a phone reads from an answer, in the order it reads them.
std::vector<std::pair<std::string, std::string>> answer_fields() {
    std::vector<std::pair<std::string, std::string>> f = {
        {"DevName", "Front Door"},
        {"DevType", "IPC-200"},
        {"SN", "QV0123456789A"},
        {"KEY", "K1234"},
        {"IPStatus", "1"},
        {"Url", "http://" + g_opt.reply_addr + ":" + std::to_string(g_opt.url_port) + "/"},
        {"MUrl", "rtsp://cam/main"},
        {"VideoChannel", "4"},
        {"Upnp", "1"},
        {"Mac", "00:11:22:33:44:55"},
        {"WifiMac", "66:77:88:99:AA:BB"},
        {"Ver", "V2.1.0"},
        {"Update", "3"},
        {"Lot", "LOT-7"},
        {"ChannelName", "ch1,ch2,ch3,ch4"},
    };
    for (const auto& [name, value] : g_opt.set) {
        bool replaced = false;
        for (auto& field : f)
            if (field.first == name) {
                field.second = value;
                replaced = true;
            }
        if (!replaced) f.emplace_back(name, value);
    }
    std::vector<std::pair<std::string, std::string>> kept;
    for (const auto& field : f)
        if (!g_opt.drop.count(field.first)) kept.push_back(field);
    return kept;
}

std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out.push_back(c);
    }
    return out;
}

std::string document(const std::vector<std::pair<std::string, std::string>>& fields,
                     const std::string& extra_after_first = std::string()) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<Message>\n";
    bool first = true;
    for (const auto& [name, value] : fields) {
        out += "    <" + name + ">" + escape(value) + "</" + name + ">\n";
        if (first) out += extra_after_first;
        first = false;
    }
    return out + "</Message>\n";
}

std::string answer() {
    const std::string& mode = g_opt.reply;
    if (mode == "sized") {
        const std::string head = "<R><DevName>", tail = "</DevName></R>";
        if (g_opt.size < head.size() + tail.size()) return std::string(g_opt.size, 'a');
        return head + std::string(g_opt.size - head.size() - tail.size(), 'a') + tail;
    }
    if (mode == "nonxml") return "this is not xml " + std::string(150, 'z');
    if (mode == "oversized")
        return document(answer_fields(),
                        "    <Pad>" + std::string(k_oversize_padding, 'p') + "</Pad>\n");
    if (mode == "longfields") {
        std::vector<std::pair<std::string, std::string>> f;
        for (const auto& [name, value] : answer_fields()) {
            if (name == "Url")
                f.emplace_back(name, "http://" + std::string(40, '1') + ":8080/");
            else if (name == "IPStatus" || name == "VideoChannel" || name == "Update")
                f.emplace_back(name, std::string(120, '9'));
            else if (name == "ChannelName")
                f.emplace_back(name, std::string(k_long_channel_names, name[0]));
            else
                f.emplace_back(name, std::string(k_long_text, name[0]));
        }
        return document(f);
    }
    return document(answer_fields());
}

// Text between <tag> and </tag>; present tells whether it was found.
std::string field(const std::string& xml, const std::string& tag, bool* present = nullptr) {
    return login_wire::xml_field(xml, tag, present);
}

bool has_element(const std::string& xml, const std::string& tag) {
    return xml.find("<" + tag + ">") != std::string::npos ||
           xml.find("<" + tag + " />") != std::string::npos;
}

std::string upper_hex_md5(const std::string& data) {
    unsigned char d[16];
    peer_md5::digest(data.data(), data.size(), d);
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : d) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 0xF]);
    }
    return out;
}

std::string kind_of(const std::string& text) {
    const std::string order = field(text, "Order");
    if (order == "SetConfig") return "config";
    if (order != "DevConfig") return "other";
    if (has_element(text, "SN") || has_element(text, "SETIP")) return "reset";
    return "search";
}

const char* key_check(const std::string& text, const std::string& kind) {
    if (kind != "config") return "-";
    const std::string expected =
        upper_hex_md5(field(text, "IP") + k_key_salt + field(text, "Time"));
    return field(text, "Key") == expected ? "ok" : "bad";
}

sockaddr_in endpoint(const std::string& ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (inet_pton(AF_INET, ip.c_str(), &a.sin_addr) != 1) {
        std::fprintf(stderr, "lan_responder_peer: bad address %s\n", ip.c_str());
        std::exit(2);
    }
    return a;
}

int bound_socket(const sockaddr_in& local, bool reuse) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int on = 1;
    if (reuse) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        std::fprintf(stderr, "lan_responder_peer: bind: %s\n", std::strerror(errno));
        std::exit(2);
    }
    return fd;
}

std::string text_of(const sockaddr_in& a) {
    char ip[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(ntohs(a.sin_port));
}

void send_answer(int fd, const sockaddr_in& to) {
    if (g_opt.reply == "none") return;
    const std::string a = answer();
    const ssize_t n =
        ::sendto(fd, a.data(), a.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    g_log.line("sent to=%s bytes=%zd", text_of(to).c_str(), n);
}

void serve(int fd, const char* via, int answer_fd, const sockaddr_in* answer_to) {
    std::vector<char> data(k_max_datagram);
    sockaddr_in from{};
    socklen_t from_size = sizeof from;
    const ssize_t n =
        ::recvfrom(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&from), &from_size);
    if (n < 0) return;
    const std::string text(data.data(), static_cast<std::size_t>(n));
    char from_ip[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, from_ip, sizeof from_ip);
    if (!g_opt.only_from.empty() && g_opt.only_from != from_ip) return;
    const std::string kind = kind_of(text);
    g_log.line("recv via=%s from=%s bytes=%zd kind=%s key=%s hex=%s", via, text_of(from).c_str(), n,
               kind.c_str(), key_check(text, kind), login_wire::hex(text).c_str());
    if (kind == "search") send_answer(answer_fd, answer_to ? *answer_to : from);
}

void parse(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--log") {
            g_opt.log = i + 1 < argc ? argv[++i] : nullptr;
        } else if (a == "--bcast-addr") {
            g_opt.bcast_addr = value();
        } else if (a == "--no-bcast") {
            g_opt.bcast = false;
        } else if (a == "--mcast-if") {
            g_opt.mcast_if = value();
        } else if (a == "--reply-addr") {
            g_opt.reply_addr = value();
        } else if (a == "--only-from") {
            g_opt.only_from = value();
        } else if (a == "--reply") {
            g_opt.reply = value();
        } else if (a == "--size") {
            g_opt.size = static_cast<std::size_t>(std::atol(value().c_str()));
        } else if (a == "--url-port") {
            g_opt.url_port = std::atoi(value().c_str());
        } else if (a == "--set") {
            const std::string kv = value();
            const std::size_t eq = kv.find('=');
            if (eq != std::string::npos)
                g_opt.set.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
        } else if (a == "--drop") {
            g_opt.drop.insert(value());
        } else {
            std::fprintf(stderr, "lan_responder_peer: unknown option %s\n", a.c_str());
            std::exit(2);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    parse(argc, argv);
    g_log.open(g_opt.log);

    const int answer_fd = bound_socket(endpoint(g_opt.reply_addr, 0), false);
    std::vector<pollfd> fds;
    std::vector<const char*> via;
    if (g_opt.bcast) {
        fds.push_back(
            {bound_socket(endpoint(g_opt.bcast_addr, k_broadcast_port), true), POLLIN, 0});
        via.push_back("bcast");
    }
    sockaddr_in group_answer{};
    if (!g_opt.mcast_if.empty()) {
        const int fd = bound_socket(endpoint("0.0.0.0", k_search_port), true);
        ip_mreq m{};
        m.imr_multiaddr = endpoint(k_search_group, 0).sin_addr;
        m.imr_interface = endpoint(g_opt.mcast_if, 0).sin_addr;
        if (::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0) {
            std::fprintf(stderr, "lan_responder_peer: join: %s\n", std::strerror(errno));
            return 2;
        }
        const in_addr out_if = endpoint(g_opt.mcast_if, 0).sin_addr;
        ::setsockopt(answer_fd, IPPROTO_IP, IP_MULTICAST_IF, &out_if, sizeof out_if);
        group_answer = endpoint(k_answer_group, k_answer_port);
        fds.push_back({fd, POLLIN, 0});
        via.push_back("mcast");
    }

    sockaddr_in bound{};
    socklen_t bound_size = sizeof bound;
    ::getsockname(answer_fd, reinterpret_cast<sockaddr*>(&bound), &bound_size);
    login_wire::announce_port(ntohs(bound.sin_port));

    fds.push_back({0, POLLIN, 0});
    via.push_back("stdin");
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        if (fds.back().revents & (POLLIN | POLLHUP | POLLERR)) {
            char sink[256];
            if (::read(0, sink, sizeof sink) <= 0) return 0;
        }
        for (std::size_t i = 0; i + 1 < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            const bool multicast = std::strcmp(via[i], "mcast") == 0;
            serve(fds[i].fd, via[i], answer_fd, multicast ? &group_answer : nullptr);
        }
    }
}
