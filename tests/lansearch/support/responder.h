#pragma once
// The simulated camera (lan_responder_peer) for one test, with the log file
// it writes: one line per datagram received or answer sent.

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bas/support/wait.h"
#include "support/peer_process.h"

namespace lan_test {

class peer_log {
public:
    peer_log() {
        char dir[] = "/tmp/qv_lansearch_XXXXXX";
        if (::mkdtemp(dir)) dir_ = dir;
        path_ = dir_ + "/responder.log";
    }
    ~peer_log() {
        ::unlink(path_.c_str());
        ::rmdir(dir_.c_str());
    }
    peer_log(const peer_log&) = delete;
    peer_log& operator=(const peer_log&) = delete;

    const std::string& path() const { return path_; }

    // Lines that begin with prefix ("recv ", "sent ").
    std::vector<std::string> lines_with(const std::string& prefix) const {
        std::vector<std::string> out;
        std::ifstream in(path_);
        std::string line;
        while (std::getline(in, line))
            if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
        return out;
    }
    int count(const std::string& prefix) const {
        return static_cast<int>(lines_with(prefix).size());
    }
    bool wait_count(const std::string& prefix, int n) const {
        return test_support::wait_until([&] { return count(prefix) >= n; });
    }

    // The value of key=... in line, up to the next blank.
    static std::string field(const std::string& line, const std::string& key) {
        const std::string k = " " + key + "=";
        const std::size_t a = line.find(k);
        if (a == std::string::npos) return std::string();
        const std::size_t b = line.find(' ', a + k.size());
        return line.substr(a + k.size(), b == std::string::npos ? b : b - a - k.size());
    }
    // The bytes a "recv" line logged.
    static std::string bytes_of(const std::string& line) {
        const std::string hex = field(line, "hex");
        std::string out;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            out.push_back(static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16)));
        return out;
    }

private:
    std::string dir_;
    std::string path_;
};

struct responder_t {
    explicit responder_t(std::vector<std::string> args)
        : process(test_support::peer_program("lan_responder_peer"), with_log(std::move(args))) {}

    std::vector<std::string> with_log(std::vector<std::string> args) const {
        args.push_back("--log");
        args.push_back(log.path());
        return args;
    }
    bool started() const { return process.started(); }
    std::vector<std::string> received(const std::string& kind) const {
        std::vector<std::string> out;
        for (const std::string& l : log.lines_with("recv "))
            if (peer_log::field(l, "kind") == kind) out.push_back(l);
        return out;
    }
    int searches() const { return static_cast<int>(received("search").size()); }
    int answers() const { return log.count("sent "); }

    peer_log log;
    test_support::peer_process process;
};

}  // namespace lan_test
