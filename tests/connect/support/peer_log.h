#pragma once
// The log file a simulated peer writes, one line per event: a fresh path in
// a temporary folder, and bounded waits on its content.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bas/support/wait.h"

namespace connect_test {

class peer_log {
public:
    peer_log() {
        char dir[] = "/tmp/qv_connect_XXXXXX";
        if (::mkdtemp(dir)) dir_ = dir;
        path_ = dir_ + "/peer.log";
    }
    ~peer_log() {
        ::unlink(path_.c_str());
        ::rmdir(dir_.c_str());
    }
    peer_log(const peer_log&) = delete;
    peer_log& operator=(const peer_log&) = delete;

    const std::string& path() const { return path_; }

    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::ifstream in(path_);
        std::string line;
        while (std::getline(in, line)) out.push_back(line);
        return out;
    }

    // Lines that begin with prefix ("login ", "eof ").
    std::vector<std::string> lines_with(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : lines())
            if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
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

private:
    std::string dir_;
    std::string path_;
};

}  // namespace connect_test
