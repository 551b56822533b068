/*
 * Accepts TCP connections for the simulated platform and reads HTTP requests off each one. Each
 * request either runs a control command, serves a picture, or is checked, logged and answered as a
 * SOAP call through state_t. accept_loop starts one detached thread per connection running
 * serve_client, which alternates read_request and handle until a read ends or a send fails. handle
 * checks and logs the request, applies the optional answer delay, takes at most one matching
 * script and lets play shape or replace the answer. Scripts, the log counter and the set of open
 * client sockets are shared by all threads under one mutex; the connection counter and the delay
 * are atomics.
 */
#pragma once
// The simulated platform's server: connections, request checks, the request
// log, scripted behaviour and control commands. The platform_peer program
// runs it; benchmarks run it in their own process. It never uses the
// client's code.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "login_wire.h"
#include "platform_elements.h"
#include "platform_http.h"
#include "platform_state.h"  // first: it sets up the Boost headers

namespace platform {

// One queued misbehaviour: op is an operation name or "*" for any, action selects a branch in
// handle or play, and rest holds its argument text with one leading space removed.
struct script_t {
    std::string op;
    std::string action;
    std::string rest;
};

class peer_t {
public:
    explicit peer_t(FILE* log) : log_(log) {}

    // Only the token-port control command reads this; serve_client is told the port kind through
    // its own argument, which shadows it.
    uint16_t token_port = 0;

    state_t state;

    // Registers fd in open_ so close-all can reach it, serves requests in order until a read fails
    // or handle returns false, then unregisters and closes fd. Runs on its own thread for each
    // connection.
    void serve_client(int fd, bool token_port) {
        {
            std::lock_guard<std::mutex> g(m_);
            open_.insert(fd);
        }
        int id = 0;  // numbered at its first request that is not a control command
        std::string pending;
        // pending lives across iterations and is handed to every read_request; when a read fails,
        // its contents are what gets logged as the raw bytes.
        for (;;) {
            request_t req;
            std::string why;
            // A read that fails with a reason is logged as a check failure with no op, numbering
            // the connection if this is its first entry; a failure without a reason just ends the
            // loop.
            if (!read_request(fd, pending, req, why)) {
                if (!why.empty()) {
                    if (id == 0) id = ++connections_;
                    log_request(id, token_port, "", why, pending);
                }
                break;
            }
            // handle returns false when the answer could not be sent or when a script means the
            // connection should close.
            if (!handle(fd, id, token_port, req)) break;
        }
        {
            std::lock_guard<std::mutex> g(m_);
            open_.erase(fd);
        }
        ::close(fd);
    }

    // Splits at the first space and strips trailing CR and LF: "script GetDeviceList delay 500"
    // gives cmd "script" and rest "GetDeviceList delay 500". Every answer starts with "ok" or
    // "error".
    std::string control(const std::string& line) {  // a command and its argument text
        const std::size_t space = line.find(' ');
        const std::string cmd = line.substr(0, space);
        std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.pop_back();
        if (cmd == "fixture") {
            std::string why;
            return state.load(rest, &why) ? "ok" : "error " + why;
        }
        if (cmd == "fixture-file") {
            // The whole file is read as text; if it cannot be read or parsed, the error names the
            // path followed by the parser's message.
            std::ifstream f(rest);
            std::stringstream all;
            all << f.rdbuf();
            std::string why;
            return f && state.load(all.str(), &why) ? "ok" : "error cannot load " + rest + why;
        }
        if (cmd == "devices") {
            std::string why;
            return state.set_devices(rest, &why) ? "ok" : "error " + why;
        }
        if (cmd == "remove-group")
            return state.remove_group(rest) ? "ok" : "error no group " + rest;
        if (cmd == "time") {
            state.set_time(rest);
            return "ok";
        }
        if (cmd == "pretty") {
            state.set_pretty(rest == "on");
            return "ok";
        }
        if (cmd == "keep-lists") {
            state.keep_lists(rest == "on");
            return "ok";
        }
        if (cmd == "generate") {
            std::istringstream a(rest);
            // Missing or unreadable numbers stay 0, so "generate 3" makes three empty groups and
            // no devices.
            int g = 0, d = 0, c = 0;
            a >> g >> d >> c;
            state.generate(g, d, c);
            return "ok";
        }
        // script <op> <action> [rest]: queued at the back, to be taken later by the first request
        // whose operation matches. A line with one word has no action and is refused.
        if (cmd == "script") {
            std::istringstream a(rest);
            script_t s;
            a >> s.op >> s.action;
            std::getline(a, s.rest);
            if (!s.rest.empty() && s.rest.front() == ' ') s.rest.erase(0, 1);
            if (s.action.empty()) return "error script needs an operation and an action";
            std::lock_guard<std::mutex> g(m_);
            scripts_.push_back(s);
            return "ok";
        }
        if (cmd == "answer-delay") {
            // Negative or unparsable values become 0, which turns the delay off.
            answer_delay_ms_ = std::max(0L, std::strtol(rest.c_str(), nullptr, 10));
            return "ok";
        }
        if (cmd == "forget-sessions") {
            state.forget_sessions();
            return "ok";
        }
        if (cmd == "device-name") {
            const std::optional<std::string> name = state.device_name(rest);
            return name ? "ok " + *name : "error no device " + rest;
        }
        if (cmd == "clear-scripts") {
            std::lock_guard<std::mutex> g(m_);
            scripts_.clear();
            return "ok";
        }
        if (cmd == "count") {
            std::lock_guard<std::mutex> g(m_);
            // The number of requests logged so far, read under the same lock log_request
            // increments it under.
            return "ok " + std::to_string(seq_);
        }
        if (cmd == "token-port") return "ok " + std::to_string(token_port);
        // Counts connections that logged at least one request; control and picture connections are
        // never numbered.
        if (cmd == "connections") return "ok " + std::to_string(connections_.load());
        if (cmd == "close-all") {
            std::lock_guard<std::mutex> g(m_);
            // Shuts down every registered client socket without closing it; each serve_client then
            // fails its next read and closes its own fd. Control and picture connections have left
            // open_, so they survive.
            for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
            return "ok";
        }
        return "error unknown command " + cmd;
    }

private:
    // Increments seq_ and writes a header line, the raw bytes and a newline under m_, so entries
    // from this peer's threads do not interleave; the flush makes each entry readable at once. An
    // empty op is written as "-".
    void log_request(int id, bool token_port, const std::string& op, const std::string& check,
                     const std::string& raw) {
        std::lock_guard<std::mutex> g(m_);
        ++seq_;
        std::fprintf(log_, "== %d conn=%d port=%s op=%s check=%s bytes=%zu\n", seq_, id,
                     token_port ? "token" : "main", op.empty() ? "-" : op.c_str(), check.c_str(),
                     raw.size());
        std::fwrite(raw.data(), 1, raw.size(), log_);
        std::fputc('\n', log_);
        std::fflush(log_);
    }

    // Removes and returns the earliest script for op or "*", so each script applies to one request
    // only. Example: with [GetTime delay, * close] queued, a GetDeviceList call takes the close
    // and the delay stays queued.
    bool take_script(const std::string& op, script_t& out) {
        std::lock_guard<std::mutex> g(m_);
        for (auto it = scripts_.begin(); it != scripts_.end(); ++it) {
            if (it->op == "*" || it->op == op) {
                out = *it;
                scripts_.erase(it);
                return true;
            }
        }
        return false;
    }

    // "address:port" of this end of the connection: where the client reached
    // us, so where it can fetch pictures (its Host header has no port).
    static std::string local_host(int fd) {
        // Returns an empty string when the socket's address cannot be read or is not IPv4.
        sockaddr_in a{};
        socklen_t n = sizeof a;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0 || a.sin_family != AF_INET)
            return "";
        char ip[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
        return std::string(ip) + ":" + std::to_string(ntohs(a.sin_port));
    }

    // Scans the Cookie header's semicolon-separated pieces for the sign-in cookie: "a=1;
    // .QVAUTH=T3-demo" gives "T3-demo". No header or no such cookie gives an empty session.
    static std::string session_of(const request_t& req) {
        const auto cookie = req.header("Cookie");
        if (!cookie) return "";
        std::string_view rest(*cookie);
        while (!rest.empty()) {
            const std::size_t semi = rest.find(';');
            const std::string_view piece = trim(rest.substr(0, semi));
            rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
            if (piece.substr(0, 8) == ".QVAUTH=") return std::string(piece.substr(8));
        }
        return "";
    }

    static endpoint_t endpoint_of(const request_t& req, bool token_port) {
        // On the token port, any path counts as the token endpoint; on the main port, only the
        // management path is told apart.
        if (token_port) return endpoint_t::token;
        return req.path == "/Service/Manage.asmx" ? endpoint_t::manage : endpoint_t::client;
    }

    // The request's problem, or "ok".
    static std::string check(const request_t& req, bool token_port,
                             const std::optional<soap_call_t>& call) {
        // Checks run in a fixed order and the first failure is returned, so a request with several
        // problems reports only the earliest. A body that, after trailing whitespace is removed,
        // does not end in "Envelope>" reports "length".
        if (req.method != "POST") return "method";
        const bool path_ok =
            token_port ? req.path == "/TokenService.asmx"
                       : req.path == "/Service/Clientex.asmx" || req.path == "/Service/Manage.asmx";
        if (!path_ok) return "path";
        bool exact_length = false;
        // Only the presence of Content-Length is required here; its value is not compared.
        for (const auto& h : req.headers) exact_length |= h.first == "Content-Length";
        if (!exact_length) return "length-header";
        std::string_view body(req.body);
        while (!body.empty() && std::isspace(static_cast<unsigned char>(body.back())))
            body.remove_suffix(1);
        if (!body.ends_with("Envelope>")) return "length";
        if (!req.header("Host")) return "host";
        if (!call) return "body";
        const std::string& ns = token_port ? provider_ns() : service_ns();
        // Main port: quoted namespace, slash and operation, for example "<ns>/GetTime" in quotes;
        // the token port has no slash between them.
        const std::string action = "\"" + ns + (token_port ? "" : "/") + call->op + "\"";
        if (req.header("SOAPAction").value_or("") != action) return "soapaction";
        // SOAP 1.1 envelopes that the application builds itself may carry
        // their namespace elsewhere; only a namespace that is there is checked.
        if (!call->xmlns.empty() && call->xmlns != ns) return "xmlns";
        return check_elements(endpoint_of(req, token_port), call->op, call->inner);
    }

    // Tells three kinds of request apart in order: control on the main port, picture GETs on the
    // main port, and everything else as a SOAP call. Returns whether the connection stays open.
    bool handle(int fd, int& id, bool token_port, const request_t& req) {
        if (!token_port && req.path == "/control") {
            {
                std::lock_guard<std::mutex> g(m_);
                open_.erase(fd);  // a control connection is no client's
            }
            // The command's answer always goes out as a 200; its own ok or error text carries the
            // outcome.
            const std::string answer = control(req.body);
            return send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: " +
                                    std::to_string(answer.size()) + "\r\n\r\n" + answer);
        }
        if (!token_port && req.method == "GET" && req.path.rfind("/pictures/", 0) == 0) {
            // Pictures are fetched on connections of their own: neither logged
            // nor counted, so request and connection counts stay those of the
            // web service.
            {
                std::lock_guard<std::mutex> g(m_);
                open_.erase(fd);
            }
            // A path that picture_name_of rejects gets an empty 404.
            if (const auto name = picture_name_of(req.path)) {
                const std::string bytes = state.picture(*name);
                return send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: " + picture_type(bytes) +
                                        "\r\nContent-Length: " + std::to_string(bytes.size()) +
                                        "\r\n\r\n" + bytes);
            }
            return send_all(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        }
        // A connection is numbered at its first logged request, so control and picture connections
        // never take a number.
        if (id == 0) id = ++connections_;
        const std::optional<soap_call_t> call = parse_call(req.body);
        const std::string op = call ? call->op : "";
        const std::string problem = check(req, token_port, call);
        // Logged with its check result before any answer is built, even for a request that will be
        // refused.
        log_request(id, token_port, op, problem, req.raw);
        // A slow platform: the request is read and logged at once, its answer
        // comes that much later.
        if (const long pause = answer_delay_ms_.load(); pause > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        script_t script;
        // A script is taken even when check failed, so a bad request consumes it and play then
        // shapes the 400 or 404 answer.
        const bool scripted = take_script(op, script);
        answer_t a;
        // Checks decide before scripts: a wrong path answers 404, and any other problem answers
        // 400 naming the problem in the body.
        if (problem == "path") {
            a.status = 404;
            a.reason = "Not Found";
            a.body = "<html><body>Not Found</body></html>\r\n";
        } else if (problem != "ok") {
            a.status = 400;
            a.reason = "Bad Request";
            a.body = "<html><body>" + problem + "</body></html>\r\n";
        } else if (scripted && script.action == "fault") {
            a = state_t::fault_text(exception_text(script.rest));
        } else if (scripted && script.action == "faulttext") {
            a = state_t::fault_text(c_unescape(script.rest));
        } else if (scripted && script.action == "status") {
            // status <code> <reason>: "status 503 Service Unavailable" gives a 503 with that
            // reason in an HTML body.
            std::istringstream s(script.rest);
            s >> a.status;
            std::getline(s, a.reason);
            a.reason = std::string(trim(a.reason));
            a.body = "<html><body>" + a.reason + "</body></html>\r\n";
        } else if (scripted && script.action == "result") {
            // result <escaped inner>: the operation's result element holding
            // exactly that, in a 200 reply; the request is not carried out.
            a.body = soap_envelope("<" + op + "Response xmlns=\"" +
                                   (token_port ? provider_ns() : service_ns()) + "\"><" + op +
                                   "Result>" + c_unescape(script.rest) + "</" + op + "Result></" +
                                   op + "Response>");
        } else if (scripted && script.action == "body") {
            a.body = c_unescape(script.rest);  // body <escaped bytes>: a 200 reply of that body
        } else if (op == "Echo") {
            a.body = req.body;  // the generic command's test operation: the request comes back
        } else if (!scripted || shapes_answer(script.action)) {
            // Reaching here means check returned ok, so call holds a value. The platform answers
            // with the session from the cookie and the local address for picture links.
            a = state.call(*call, session_of(req), endpoint_of(req, token_port), local_host(fd));
        }
        // Unscripted answers go out whole; the connection stays open if the send succeeds.
        if (!scripted) return send_all(fd, http_reply(a.status, a.reason, a.body, a.headers));
        return play(fd, script, a);
    }

    // Actions that deliver the platform's own answer, reshaped; the others
    // replace it, and the request is not carried out.
    static bool shapes_answer(const std::string& action) {
        // Every action that play builds from a must be listed here, or it would be shaped from a
        // default answer_t.
        return action == "delay" || action == "split" || action == "trickle" || action == "nul" ||
               action == "nolength" || action == "cut" || action == "closeafter" ||
               action == "nolengthsplit" || action == "nolengthcut";
    }

    // Sends a (or what the script makes of it); false closes the connection.
    static bool play(int fd, const script_t& s, answer_t a) {
        using std::chrono::milliseconds;
        // number(i) reads the (i+1)-th whitespace-separated number in rest: with "512 20",
        // number(0) is 512 and number(1) is 20; a missing number gives 0.
        const auto number = [&](int index) {
            std::istringstream in(s.rest);
            long v = 0;
            for (int i = 0; i <= index; ++i) in >> v;
            return v;
        };
        // close and empty send nothing and drop the connection.
        if (s.action == "close" || s.action == "empty") return false;
        if (s.action == "silence") {
            char sink[256];
            // Drains whatever the client sends until it closes or an error occurs, never
            // answering.
            while (::recv(fd, sink, sizeof sink, 0) > 0) {
            }
            return false;
        }
        // noblank sends a status line and header without the blank line that ends them, then
        // closes.
        if (s.action == "noblank")
            return send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n"), false;
        if (s.action == "raw") return send_all(fd, c_unescape(s.rest));
        if (s.action == "bulk") {
            // bulk <bytes>: a 200 reply of that many body bytes, for size tests.
            const std::string body(static_cast<std::size_t>(std::max(0L, number(0))), 'x');
            return send_all(fd, http_reply(200, "OK", body, ""));
        }
        if (s.action == "rawsplit") {
            // rawsplit <bytes> <ms> <escaped bytes>
            std::istringstream in(s.rest);
            // rawsplit 4 10 <text>: the unescaped bytes go out four at a time, 10 ms apart, and
            // the connection stays open.
            std::size_t piece = 1;
            long pause = 0;
            in >> piece >> pause;
            std::string text;
            std::getline(in, text);
            if (!text.empty() && text.front() == ' ') text.erase(0, 1);
            const std::string bytes = c_unescape(text);
            for (std::size_t i = 0; i < bytes.size(); i += std::max<std::size_t>(piece, 1)) {
                if (i > 0) std::this_thread::sleep_for(milliseconds(pause));
                if (!send_all(fd, std::string_view(bytes).substr(i, piece))) return false;
            }
            return true;
        }
        if (s.action == "rawclose") return send_all(fd, c_unescape(s.rest)), false;
        if (s.action == "nolength")
            return send_all(fd, http_reply(a.status, a.reason, a.body, a.headers, false)), false;
        if (s.action == "nolengthsplit" || s.action == "nolengthcut") {
            // nolengthsplit <bytes> <ms>: the answer without a length, sent in
            // writes of that size, then the connection closes.
            // nolengthcut <body bytes>: the answer without a length, its body
            // cut after that many bytes, then the connection closes.
            std::string bytes = http_reply(a.status, a.reason, a.body, a.headers, false);
            std::size_t piece = bytes.size();
            long pause = 0;
            // Example: a 100-byte body with nolengthcut 30 sends the headers and the first 30 body
            // bytes; a negative count keeps none.
            if (s.action == "nolengthcut") {
                const std::size_t keep =
                    std::min(a.body.size(), static_cast<std::size_t>(std::max(0L, number(0))));
                bytes.resize(bytes.size() - a.body.size() + keep);
            } else {
                // nolengthsplit 512 20: 512-byte writes 20 ms apart; a size below 1 becomes 1.
                piece = static_cast<std::size_t>(std::max(1L, number(0)));
                pause = number(1);
            }
            for (std::size_t i = 0; i < bytes.size(); i += piece) {
                if (i > 0 && pause > 0) std::this_thread::sleep_for(milliseconds(pause));
                if (!send_all(fd, std::string_view(bytes).substr(i, piece))) return false;
            }
            // Without a length, only the close marks the body's end, so both actions close.
            return false;
        }
        // Sends the shaped answer with a Connection: close header, then closes.
        if (s.action == "closeafter")
            return send_all(fd, http_reply(a.status, a.reason, a.body,
                                           a.headers + "Connection: close\r\n")),
                   false;
        std::string bytes = http_reply(a.status, a.reason, a.body, a.headers);
        if (s.action == "cut") {
            // The header still announces the whole body.
            const std::size_t keep = std::min(a.body.size(), static_cast<std::size_t>(number(0)));
            return send_all(fd,
                            std::string_view(bytes).substr(0, bytes.size() - a.body.size() + keep)),
                   false;
        }
        if (s.action == "nul") {
            // nul n overwrites body byte n, counted from the body's start, with a NUL; an offset
            // past the end changes nothing.
            const std::size_t at =
                bytes.size() - a.body.size() + static_cast<std::size_t>(number(0));
            if (at < bytes.size()) bytes[at] = '\0';
            return send_all(fd, bytes);
        }
        if (s.action == "delay") {
            // This wait adds to any answer-delay already applied in handle.
            std::this_thread::sleep_for(milliseconds(number(0)));
            return send_all(fd, bytes);
        }
        if (s.action == "split" || s.action == "trickle") {
            // split <bytes> <ms> sends pieces of that size, and trickle <ms> sends one byte at a
            // time. A 300-byte reply with split 100 20 goes out as three writes with two 20 ms
            // pauses.
            const std::size_t piece =
                s.action == "trickle" ? 1 : static_cast<std::size_t>(std::max(1L, number(0)));
            const long pause = s.action == "trickle" ? number(0) : number(1);
            for (std::size_t i = 0; i < bytes.size(); i += piece) {
                if (i > 0) std::this_thread::sleep_for(milliseconds(pause));
                if (!send_all(fd, std::string_view(bytes).substr(i, piece))) return false;
            }
            return true;
        }
        return send_all(fd, bytes);  // fault, faulttext, status, result, body and unknown actions
    }

    FILE* log_;
    // Guards scripts_, open_, seq_ and writes to the log; the atomics are used without it.
    std::mutex m_;
    std::deque<script_t> scripts_;
    // Client sockets that close-all may shut down.
    std::set<int> open_;
    // Requests logged so far; also numbers each log entry.
    int seq_ = 0;
    // Last connection number handed out.
    std::atomic<int> connections_{0};
    // Set by answer-delay, read once by each handled request.
    std::atomic<long> answer_delay_ms_{0};
};

// A loopback listener; without one the peer has nothing to serve, so it ends.
inline int listen_on(uint16_t port, uint16_t& bound, uint32_t address = INADDR_LOOPBACK) {
    // On failure it prints the reason and exits the whole process with status 2.
    const int fd = login_wire::listen_loopback(port, login_wire::k_backlog, &bound, address);
    if (fd < 0) {
        std::perror("platform_peer: listen");
        std::exit(2);
    }
    return fd;
}

inline void accept_loop(int listener, peer_t& peer, bool token_port) {
    for (;;) {
        // Failed accepts are skipped and the loop never returns.
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // TCP_NODELAY keeps small split and trickle writes from being held back to be coalesced.
        // The detached thread holds peer by reference, so peer must outlive every connection.
        std::thread([&peer, fd, token_port] { peer.serve_client(fd, token_port); }).detach();
    }
}

}  // namespace platform
