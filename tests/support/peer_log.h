#pragma once
// The log file a simulated peer writes, one line per event: read back whole,
// or by the lines that begin with a word, with bounded waits on their count.
// Counting streams the file rather than holding it: a peer of a long run
// logs megabytes, and a count taken every minute must not hold them all.

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "bas/support/wait.h"

namespace test_support {

// The lines of a text file; none when it cannot be read (yet).
inline std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

class peer_log {
public:
    // The file name in a fresh folder made from folder_template (mkdtemp's
    // form, ending in XXXXXX); both are removed with the object.
    peer_log(std::string folder_template, const std::string& name) {
        if (::mkdtemp(folder_template.data())) dir_ = folder_template;
        path_ = dir_ + "/" + name;
    }
    ~peer_log() {
        ::unlink(path_.c_str());
        ::rmdir(dir_.c_str());
    }
    peer_log(const peer_log&) = delete;
    peer_log& operator=(const peer_log&) = delete;

    const std::string& path() const { return path_; }

    std::vector<std::string> lines() const { return read_lines(path_); }

    // Calls fn(line) for every line, one at a time.
    template <class Fn>
    void for_each_line(Fn fn) const {
        std::ifstream in(path_);
        std::string line;
        while (std::getline(in, line)) fn(line);
    }

    // Lines that begin with prefix ("login ", "recv ").
    std::vector<std::string> lines_with(const std::string& prefix) const {
        std::vector<std::string> out;
        for_each_line([&](const std::string& l) {
            if (starts(l, prefix)) out.push_back(l);
        });
        return out;
    }
    // Lines that begin with prefix and for which keep(line) holds.
    template <class Keep>
    int count_if(const std::string& prefix, Keep keep) const {
        int n = 0;
        for_each_line([&](const std::string& l) {
            if (starts(l, prefix) && keep(l)) ++n;
        });
        return n;
    }
    int count(const std::string& prefix) const {
        return count_if(prefix, [](const std::string&) { return true; });
    }
    bool wait_count(const std::string& prefix, int n) const {
        return wait_until([&] { return count(prefix) >= n; });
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
    static bool starts(const std::string& line, const std::string& prefix) {
        return line.compare(0, prefix.size(), prefix) == 0;
    }

    std::string dir_;
    std::string path_;
};

}  // namespace test_support
