#pragma once
// A tiny HTTP server on loopback for picture loads, on plain sockets: each
// path answers with fixed bytes, or is held until released, or never
// answers. It counts the requests per path.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QString>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

class PictureServer {
public:
    enum class Mode { Answer, Held, Silent };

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
        routes_[path] = {bytes, mode};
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
        const auto r = routes_.find(path);
        const Route route = r == routes_.end()
                                ? Route{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}
                                : r->second;
        if (route.mode != Mode::Answer)
            cv_.wait(g, [&] { return stopping_ || (route.mode == Mode::Held && released_[path]); });
        const bool stop = stopping_;
        g.unlock();
        if (!stop) {
            std::string_view left(route.bytes);
            while (!left.empty()) {
                const ssize_t n = ::send(fd, left.data(), left.size(), MSG_NOSIGNAL);
                if (n <= 0) break;
                left.remove_prefix(static_cast<std::size_t>(n));
            }
        }
        ::shutdown(fd, SHUT_WR);
        // Let the client read to the end before the socket goes.
        while (::recv(fd, &c, 1, 0) == 1) {
        }
        std::lock_guard<std::mutex> done(m_);
        std::erase(open_, fd);
        ::close(fd);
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
};

}  // namespace qv::test
