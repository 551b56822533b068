#pragma once
// Replaces the net objects' host-name lookup for the life of one object, so
// that no test sends a DNS query: names resolve from a small table, and every
// call is counted.

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "bas/net/name_lookup.h"

namespace net_test {

class fake_lookup {
public:
    using names_t = std::map<std::string, std::string>;
    explicit fake_lookup(names_t names = {}) {
        std::lock_guard<std::mutex> g(lock());
        table() = std::move(names);
        call_count() = 0;
        previous_ = net_set_lookup(&answer);
    }
    ~fake_lookup() {
        net_set_lookup(previous_);
        std::lock_guard<std::mutex> g(lock());
        table().clear();
    }
    fake_lookup(const fake_lookup&) = delete;
    fake_lookup& operator=(const fake_lookup&) = delete;

    int calls() const { return call_count().load(); }

private:
    static bool answer(const char* host, char* text, std::size_t size) {
        ++call_count();
        std::lock_guard<std::mutex> g(lock());
        auto found = table().find(host ? host : "");
        if (found == table().end() || found->second.size() + 1 > size) return false;
        std::memcpy(text, found->second.c_str(), found->second.size() + 1);
        return true;
    }
    static std::mutex& lock() {
        static std::mutex m;
        return m;
    }
    static std::map<std::string, std::string>& table() {
        static std::map<std::string, std::string> t;
        return t;
    }
    static std::atomic<int>& call_count() {
        static std::atomic<int> n{0};
        return n;
    }
    net_lookup_fn previous_ = nullptr;
};

}  // namespace net_test
