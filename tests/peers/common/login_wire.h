#pragma once
// What the socket peers share: a loopback listener and its accept loop,
// exact reads and writes, the 12-byte big-endian login header, its digest
// check and the answers the login peers give by mode, crude XML field
// extraction, a message log, a gate opened by lines on standard input and a
// walk over the command line. Plain POSIX, so nothing of the client's own
// code is involved.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "md5.h"

namespace login_wire {

// A TCP socket bound to port (0: any) on loopback and not listening yet,
// so that connects to it are refused; -1 when the port cannot be had.
// address: a loopback address in host order (127.0.0.1 unless given).
inline int bind_loopback(uint16_t port, uint32_t address = INADDR_LOOPBACK) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Room for every connection a test opens at once before the peer accepts.
inline constexpr int k_backlog = 64;

// Loopback listener on port (0: any); the bound port goes to *bound.
inline int listen_loopback(uint16_t port, int backlog, uint16_t* bound,
                           uint32_t address = INADDR_LOOPBACK) {
    const int fd = bind_loopback(port, address);
    if (fd < 0) return -1;
    if (::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *bound = ntohs(a.sin_port);
    return fd;
}

inline bool read_exact(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::recv(fd, p, size, 0);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

inline bool write_all(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

inline uint32_t get_be32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

inline void put_be32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// A login request or any message in the same framing.
struct message_t {
    uint32_t command = 0;
    uint32_t length = 0;
    uint32_t status = 0;
    std::string raw;   // header and body as received
    std::string body;  // the text after the header
};

// Longest body a peer reads; anything longer is not a login.
inline constexpr uint32_t k_max_body = 1 << 20;

inline bool read_message(int fd, message_t& m) {
    unsigned char h[12];
    if (!read_exact(fd, h, sizeof(h))) return false;
    m.command = get_be32(h);
    m.length = get_be32(h + 4);
    m.status = get_be32(h + 8);
    if (m.length > k_max_body) return false;
    m.body.assign(m.length, '\0');
    if (m.length && !read_exact(fd, m.body.data(), m.length)) return false;
    m.raw.assign(reinterpret_cast<const char*>(h), sizeof(h));
    m.raw += m.body;
    return true;
}

// Header {command, announced length, status} then body.
inline std::string frame(uint32_t command, uint32_t status, const std::string& body,
                         uint32_t announced) {
    unsigned char h[12];
    put_be32(h, command);
    put_be32(h + 4, announced);
    put_be32(h + 8, status);
    return std::string(reinterpret_cast<const char*>(h), sizeof(h)) + body;
}

// Bodies of the oversize answer: longer than any login reply the client keeps.
inline constexpr uint32_t k_oversize_body = 600;

// The answers the login peers share: refuse (refuse_status, no body), empty
// (status 0, length 0), oversize (k_oversize_body bytes); any other mode
// answers body with status 0. The caller handles a silent mode.
inline std::string reply_for_mode(const std::string& mode, uint32_t command, uint32_t refuse_status,
                                  const std::string& body) {
    if (mode == "refuse") return frame(command, refuse_status, "", 0);
    if (mode == "empty") return frame(command, 0, "", 0);
    if (mode == "oversize")
        return frame(command, 0, std::string(k_oversize_body, 'x'), k_oversize_body);
    return frame(command, 0, body, static_cast<uint32_t>(body.size()));
}

// Text between <tag> and </tag>; *present says whether the element exists.
inline std::string xml_field(const std::string& xml, const std::string& tag,
                             bool* present = nullptr) {
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    const std::size_t a = xml.find(open);
    const std::size_t b = a == std::string::npos ? a : xml.find(close, a + open.size());
    if (present) *present = b != std::string::npos;
    if (b == std::string::npos) return std::string();
    return xml.substr(a + open.size(), b - a - open.size());
}

// Whether a login's Authentication is the salted MD5 of its Time and a
// secret: the token, or user name and password. A camera given both takes
// either, as one that the platform reaches with its login key and the local
// network with its guest account.
inline bool digest_matches(const std::string& body, const std::string& user,
                           const std::string& password, const std::string& token) {
    const std::string expected = xml_field(body, "Authentication");
    auto signed_with = [&](const std::string& secret) {
        return expected == peer_md5::hex_digest("pexrud" + xml_field(body, "Time") + secret);
    };
    if (!token.empty() && signed_with(token)) return true;
    return (token.empty() || !user.empty()) && signed_with(user + password);
}

inline std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0xF]);
    }
    return out;
}

// One line per event, flushed at once so a test can read it while the peer
// runs. Without a path the lines go to standard error.
class log_t {
public:
    void open(const char* path) {
        if (path) file_ = std::fopen(path, "a");
    }
    void line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        std::lock_guard<std::mutex> g(m_);
        FILE* out = file_ ? file_ : stderr;
        va_list args;
        va_start(args, format);
        std::vfprintf(out, format, args);
        va_end(args);
        std::fputc('\n', out);
        std::fflush(out);
    }

private:
    std::mutex m_;
    FILE* file_ = nullptr;
};

// Counts lines read from standard input; each wait consumes one. Lets a test
// decide when a peer answers.
class stdin_gate_t {
public:
    void start() {
        std::thread([this] {
            std::string line;
            while (std::getline(std::cin, line)) {
                std::lock_guard<std::mutex> g(m_);
                ++open_;
                cv_.notify_all();
            }
        }).detach();
    }
    void wait() {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait(g, [this] { return open_ > 0; });
        --open_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int open_ = 0;
};

// Announces the bound port as the first line on standard output.
inline void announce_port(uint16_t port) {
    std::printf("%u\n", static_cast<unsigned>(port));
    std::fflush(stdout);
}

// Numbers connections from 1 across every listener of the process, so that
// log lines from two ports never share a number.
inline std::atomic<int> accepted_connections{0};

// Accepts on listener forever, serving each connection on its own thread as
// serve(fd, number).
template <class Serve>
[[noreturn]] void serve_connections(int listener, Serve serve) {
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        std::thread(serve, fd, ++accepted_connections).detach();
    }
}

// Walks the command line: on(word, value) for each word, where value()
// takes the next word as the option's value ("" when there is none).
template <class On>
void each_option(int argc, char** argv, On on) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        on(word, [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; });
    }
}

// Reads until the other side closes, so the log can tell when it did.
inline void drain(int fd) {
    char sink[512];
    while (::recv(fd, sink, sizeof(sink), 0) > 0) {
    }
}

}  // namespace login_wire
