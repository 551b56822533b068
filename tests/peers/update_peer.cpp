// Simulated update server for the client's update check: answers
// "GET /Update.aspx?ctype=..&version=..[&os=..]&hash=.." on loopback from a
// catalogue of products, after checking the request line, the header lines
// and the digest of product code and version. Written from the wire format
// alone.
//
//   update_peer [--port N] [--log FILE]
//
// The first line on stdout is the port. Answers: 403 (with a body) for a
// request that fails its checks; "-1" for an unknown product, "0" when the
// version asked about is the latest, otherwise the release's XML.
//
// Log, per request: "== <seq> conn=<id> port=main op=<path> check=<ok|reason>
// bytes=<n>", a line feed, the n bytes, a line feed (the platform peer's
// form).
//
// Control: "POST /control" with one command as its body; the reply body is
// "ok[ ...]" or "error <why>":
//   release <ctype> <version> <escaped xml>   the product's latest release
//   script <action> [args]                    one-shot for the next query:
//       status <code> <reason>   that status, with a Content-Length
//       body <escaped bytes>     a 200 reply of that body
//       raw <escaped bytes>      exactly these bytes, then close
//       split <bytes> <ms>       the normal reply in pieces
//       nolength                 the normal reply without Content-Length, then close
//       close                    close without answering
//       silence                  read on, never answer
//   count                                     "ok <requests logged>"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "common/md5.h"
#include "common/platform_http.h"
#include "common/platform_server.h"

namespace {

// The key the update server checks each request's digest against.
constexpr const char* k_hash_key = "%!]TKW";

struct release_t {
    std::string version;
    std::string xml;
};

std::string default_release_xml() {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<UpdateInfo><Name>Viewer</Name><Version>2.0.0</Version>"
           "<Importance>2</Importance><PackageType>1</PackageType>"
           "<ForceUpdate>true</ForceUpdate><ReleaseDate>2015-09-01</ReleaseDate>"
           "<ReleaseNotes>Faster &amp; safer</ReleaseNotes><License>Free</License>"
           "<Message>Please update</Message><Files>"
           "<File Name=\"app.bin\">http://updates.example/app.bin</File>"
           "<File Name=\"res.pak\">http://updates.example/res.pak</File>"
           "<File Name=\"notes.txt\">http://updates.example/notes.txt</File>"
           "</Files></UpdateInfo>";
}

std::string percent_decode(const std::string& s, bool* ok) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            *ok = false;
            return out;
        }
        out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return out;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

struct query_t {
    std::map<std::string, std::string> values;
    std::vector<std::string> order;
};

class update_server {
public:
    explicit update_server(FILE* log) : log_(log) {
        catalogue_["1"] = {"2.0.0", default_release_xml()};
    }

    void serve(int fd) {
        int id = 0;
        std::string pending;
        for (;;) {
            platform::request_t req;
            std::string why;
            if (!platform::read_request(fd, pending, req, why)) break;
            if (req.path == "/control") {
                const std::string answer = control(req.body);
                platform::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: " +
                                           std::to_string(answer.size()) + "\r\n\r\n" + answer);
                continue;
            }
            if (id == 0) id = ++connections_;
            if (!answer(fd, id, req)) break;
        }
        ::close(fd);
    }

private:
    std::string control(const std::string& line) {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        std::lock_guard<std::mutex> g(m_);
        if (cmd == "release") {
            std::string ctype, version, xml;
            in >> ctype >> version;
            std::getline(in, xml);
            if (!xml.empty() && xml.front() == ' ') xml.erase(0, 1);
            catalogue_[ctype] = {version, platform::c_unescape(xml)};
            return "ok";
        }
        if (cmd == "script") {
            std::string rest;
            std::getline(in, rest);
            if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
            if (rest.empty()) return "error script needs an action";
            scripts_.push_back(rest);
            return "ok";
        }
        if (cmd == "count") return "ok " + std::to_string(seq_);
        return "error unknown command " + cmd;
    }

    // "ok", or what is wrong with the request.
    static std::string check(const platform::request_t& req, query_t& q) {
        if (req.method != "GET") return "method";
        const std::size_t mark = req.path.find('?');
        if (req.path.substr(0, mark) != "/Update.aspx") return "path";
        if (mark == std::string::npos) return "query";
        std::istringstream params(req.path.substr(mark + 1));
        for (std::string p; std::getline(params, p, '&');) {
            const std::size_t eq = p.find('=');
            if (eq == std::string::npos) return "query";
            bool ok = true;
            const std::string value = percent_decode(p.substr(eq + 1), &ok);
            if (!ok) return "encoding";
            q.order.push_back(p.substr(0, eq));
            q.values[p.substr(0, eq)] = value;
        }
        const bool with_os = q.values.count("os") != 0;
        const std::vector<std::string> want =
            with_os ? std::vector<std::string>{"ctype", "version", "os", "hash"}
                    : std::vector<std::string>{"ctype", "version", "hash"};
        if (q.order != want) return "parameters";
        if (with_os && q.values["os"].empty()) return "empty-os";
        const std::string expected = upper(
            peer_md5::hex_digest(q.values["ctype"] + "-" + q.values["version"] + "-" + k_hash_key));
        if (q.values["hash"] != expected) return "hash";
        // The header lines, exactly as the client writes them.
        const std::string head = req.raw.substr(0, req.raw.find("\r\n\r\n") + 4);
        const std::size_t first_line = head.find("\r\n");
        const std::string lines = head.substr(first_line + 2);
        if (lines.rfind("Host:", 0) != 0) return "host";
        const std::size_t host_end = lines.find("\r\n");
        if (lines.substr(host_end + 2) != "Accept:*/*\r\nConnection:Keep-Alive\r\n\r\n")
            return "header";
        return "ok";
    }

    void log_request(int id, const std::string& path, const std::string& check,
                     const std::string& raw) {
        std::lock_guard<std::mutex> g(m_);
        ++seq_;
        std::fprintf(log_, "== %d conn=%d port=main op=%s check=%s bytes=%zu\n", seq_, id,
                     path.c_str(), check.c_str(), raw.size());
        std::fwrite(raw.data(), 1, raw.size(), log_);
        std::fputc('\n', log_);
        std::fflush(log_);
    }

    static std::string reply(int status, const std::string& reason, const std::string& body,
                             bool with_length = true) {
        std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
        out += "Content-Type: text/xml; charset=utf-8\r\n";
        if (with_length) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        out += "\r\n" + body;
        return out;
    }

    // False closes the connection.
    bool answer(int fd, int id, const platform::request_t& req) {
        query_t q;
        const std::string problem = check(req, q);
        const std::size_t mark = req.path.find('?');
        log_request(id, req.path.substr(0, mark), problem, req.raw);
        std::string script;
        std::string body;
        {
            std::lock_guard<std::mutex> g(m_);
            if (!scripts_.empty()) {
                script = scripts_.front();
                scripts_.pop_front();
            }
            const auto it = catalogue_.find(q.values["ctype"]);
            body = it == catalogue_.end()                      ? "-1"
                   : it->second.version == q.values["version"] ? "0"
                                                               : it->second.xml;
        }
        if (problem != "ok") return platform::send_all(fd, reply(403, "Forbidden", problem));
        std::istringstream in(script);
        std::string action;
        in >> action;
        std::string rest;
        std::getline(in, rest);
        if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
        if (action == "close") return false;
        if (action == "silence") {
            char sink[256];
            while (::recv(fd, sink, sizeof sink, 0) > 0) {
            }
            return false;
        }
        if (action == "raw") return platform::send_all(fd, platform::c_unescape(rest)), false;
        if (action == "status") {
            std::istringstream s(rest);
            int status = 0;
            std::string reason;
            s >> status;
            std::getline(s, reason);
            return platform::send_all(fd, reply(status, std::string(platform::trim(reason)),
                                                "<html>" + reason + "</html>"));
        }
        if (action == "body")
            return platform::send_all(fd, reply(200, "OK", platform::c_unescape(rest)));
        if (action == "nolength")
            return platform::send_all(fd, reply(200, "OK", body, false)), false;
        const std::string bytes = reply(200, "OK", body);
        if (action == "split") {
            std::istringstream s(rest);
            std::size_t piece = 1;
            long pause = 0;
            s >> piece >> pause;
            piece = std::max<std::size_t>(piece, 1);
            for (std::size_t i = 0; i < bytes.size(); i += piece) {
                if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                if (!platform::send_all(fd, std::string_view(bytes).substr(i, piece))) return false;
            }
            return true;
        }
        return platform::send_all(fd, bytes);
    }

    FILE* log_;
    std::mutex m_;
    std::map<std::string, release_t> catalogue_;
    std::deque<std::string> scripts_;
    int seq_ = 0;
    std::atomic<int> connections_{0};
};

}  // namespace

int main(int argc, char** argv) {
    uint16_t port = 0;
    std::string log_path;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        if (k == "--port")
            port = static_cast<uint16_t>(std::stoi(argv[i + 1]));
        else if (k == "--log")
            log_path = argv[i + 1];
    }
    FILE* log = log_path.empty() ? stderr : std::fopen(log_path.c_str(), "wb");
    if (!log) {
        std::perror("update_peer: log");
        return 2;
    }
    update_server server(log);
    uint16_t bound = 0;
    const int listener = platform::listen_on(port, bound);
    std::printf("%u\n", bound);
    std::fflush(stdout);
    std::thread([listener, &server] {
        for (;;) {
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0) continue;
            std::thread([&server, fd] { server.serve(fd); }).detach();
        }
    }).detach();
    // A test that dies without stopping its peer must not leave it behind.
    const pid_t parent = ::getppid();
    while (::getppid() == parent) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return 0;
}
