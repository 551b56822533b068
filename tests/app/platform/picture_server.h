#pragma once
// A tiny HTTP server on loopback for picture loads, on plain sockets: each
// path answers with fixed bytes, or is held until released, or never
// answers, or sends without end. It counts the requests per path and how
// many it had at once (read, not yet answered), and notices a client that
// closes a held or silent request before its answer.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qv::test {

class PictureServer {
public:
    enum class Mode { Answer, Held, Silent, Endless };
    // An endless answer stops by itself after this much, so a client that
    // never closes cannot keep the test running.
    static constexpr std::int64_t k_endless_cap = std::int64_t{512} * 1024 * 1024;
    // How often a held or silent request looks whether its client closed.
    static constexpr int k_close_poll_ms = 20;

    PictureServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 16);
        socklen_t n = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        accepter_ = std::thread([this] { accept_loop(); });
    }

    ~PictureServer() {
        {
            std::lock_guard<std::mutex> g(m_);
            stopping_ = true;
            for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
        }
        cv_.notify_all();
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        accepter_.join();
        for (auto& t : workers_) t.join();
    }

    QString url(const std::string& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QString::fromStdString(path));
    }
    uint16_t port() const { return port_; }

    // A 200 reply carrying body (with its Content-Length unless told not to).
    void serve(const std::string& path, const std::string& body,
               const std::string& type = "image/png", bool with_length = true) {
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\n";
        if (with_length) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        head += with_length ? "\r\n" : "Connection: close\r\n\r\n";
        raw(path, head + body);
    }
    // Exactly these bytes, then the connection closes.
    void raw(const std::string& path, const std::string& bytes, Mode mode = Mode::Answer) {
        std::lock_guard<std::mutex> g(m_);
        routes_[path] = {bytes, mode, {}};
    }
    // head, then unit again and again until the client closes the
    // connection (or k_endless_cap bytes went).
    void endless(const std::string& path, const std::string& head, const std::string& unit) {
        std::lock_guard<std::mutex> g(m_);
        routes_[path] = {head, Mode::Endless, unit};
    }
    // Bytes sent on path's connections so far.
    std::int64_t sent(const std::string& path) {
        std::lock_guard<std::mutex> g(m_);
        return sent_[path];
    }
    // True once the client closed path's connection before its answer
    // ended: an endless answer stopped, or a held or silent one abandoned.
    bool closed_by_client(const std::string& path) {
        std::lock_guard<std::mutex> g(m_);
        return closed_by_client_[path];
    }
    void release(const std::string& path) {
        {
            std::lock_guard<std::mutex> g(m_);
            released_[path] = true;
        }
        cv_.notify_all();
    }
    int hits(const std::string& path) {
        std::lock_guard<std::mutex> g(m_);
        return hits_[path];
    }
    int total_hits() {
        std::lock_guard<std::mutex> g(m_);
        int n = 0;
        for (const auto& h : hits_) n += h.second;
        return n;
    }
    // Requests read and not yet answered, now and at most so far. A client
    // closes a connection only after its answer (or giving up), so this
    // never counts more than the client had open at once.
    int in_service() {
        std::lock_guard<std::mutex> g(m_);
        return in_service_;
    }
    int peak_in_service() {
        std::lock_guard<std::mutex> g(m_);
        return peak_in_service_;
    }
    // Paths of held requests waiting for their release, oldest first (a
    // request its client closed waits no more).
    std::vector<std::string> held_waiting() {
        std::lock_guard<std::mutex> g(m_);
        std::vector<std::string> out;
        for (const std::string& p : held_order_)
            if (!released_[p] && !closed_by_client_[p]) out.push_back(p);
        return out;
    }
    // Paths of held requests in the order they arrived.
    std::vector<std::string> held_order() {
        std::lock_guard<std::mutex> g(m_);
        return held_order_;
    }

    // PNG bytes of a solid picture.
    static std::string png(const QColor& colour, int width = 40, int height = 30) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes.toStdString();
    }

private:
    struct Route {
        std::string bytes;
        Mode mode = Mode::Answer;
        std::string unit;  // Endless: repeated after bytes
    };

    void accept_loop() {
        for (;;) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            std::lock_guard<std::mutex> g(m_);
            if (stopping_) {
                ::close(fd);
                return;
            }
            open_.push_back(fd);
            workers_.emplace_back([this, fd] { serve_one(fd); });
        }
    }

    void serve_one(int fd) {
        std::string head;
        char c;
        while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) head += c;
        const std::size_t s1 = head.find(' '), s2 = head.find(' ', s1 + 1);
        const std::string path = s1 == std::string::npos || s2 == std::string::npos
                                     ? ""
                                     : head.substr(s1 + 1, s2 - s1 - 1);
        std::unique_lock<std::mutex> g(m_);
        ++hits_[path];
        peak_in_service_ = std::max(peak_in_service_, ++in_service_);
        const auto r = routes_.find(path);
        const Route route =
            r == routes_.end()
                ? Route{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", Mode::Answer, {}}
                : r->second;
        if (route.mode == Mode::Held) held_order_.push_back(path);
        bool abandoned = false;
        if (route.mode == Mode::Held || route.mode == Mode::Silent) {
            const auto answer_now = [&] {
                return stopping_ || (route.mode == Mode::Held && released_[path]);
            };
            while (!answer_now()) {
                cv_.wait_for(g, std::chrono::milliseconds(k_close_poll_ms));
                if (!answer_now() && client_closed(fd)) {
                    abandoned = true;
                    closed_by_client_[path] = true;
                    break;
                }
            }
        }
        const bool stop = stopping_ || abandoned;
        g.unlock();
        if (!stop && send_all(fd, path, route.bytes) && route.mode == Mode::Endless) {
            while (send_all(fd, path, route.unit) && sent(path) < k_endless_cap) {
                std::lock_guard<std::mutex> s(m_);
                if (stopping_) break;
            }
        }
        {
            std::lock_guard<std::mutex> answered(m_);
            --in_service_;
        }
        ::shutdown(fd, SHUT_WR);
        // Let the client read to the end before the socket goes.
        while (::recv(fd, &c, 1, 0) == 1) {
        }
        std::lock_guard<std::mutex> done(m_);
        std::erase(open_, fd);
        ::close(fd);
    }

    // True when the client closed its side (or reset the connection): a
    // held request reads nothing more, so a read that ends is a close.
    static bool client_closed(int fd) {
        char c;
        const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

    // False when the client closed (or the server stops).
    bool send_all(int fd, const std::string& path, std::string_view left) {
        while (!left.empty()) {
            const ssize_t n = ::send(fd, left.data(), left.size(), MSG_NOSIGNAL);
            if (n <= 0) {
                std::lock_guard<std::mutex> g(m_);
                closed_by_client_[path] = !stopping_;
                return false;
            }
            left.remove_prefix(static_cast<std::size_t>(n));
            std::lock_guard<std::mutex> g(m_);
            sent_[path] += n;
        }
        return true;
    }

    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread accepter_;
    std::vector<std::thread> workers_;
    std::mutex m_;
    std::condition_variable cv_;
    bool stopping_ = false;
    std::vector<int> open_;
    std::map<std::string, Route> routes_;
    std::map<std::string, bool> released_;
    std::map<std::string, int> hits_;
    std::map<std::string, std::int64_t> sent_;
    std::map<std::string, bool> closed_by_client_;
    int in_service_ = 0;
    int peak_in_service_ = 0;
    std::vector<std::string> held_order_;
};

}  // namespace qv::test
