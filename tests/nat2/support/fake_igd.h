/*
 * Stands in for a UPnP gateway device. fake_igd answers each upnp_igd_t call from a gateway_state
 * that the test shares through a shared_ptr. Before or during a run, the test sets whether
 * discovery succeeds, the external address and the number of conflicts. Afterwards it reads the
 * mapping table and the call log. The calls that touch the state take its mutex, so the test can
 * change or read it while the mapping code runs on another thread.
 */
#pragma once
// A gateway behind the same steps the UPnP mapping takes with the real one:
// the test sets what it answers and reads every step it was asked.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nat2/pj2/upnp_igd.h"

namespace nat_test {

struct gateway_state {
    std::mutex m;
    bool present = true;  // discovery finds it
    std::string ext_ip = "203.0.113.77";
    int conflicts_left = 0;                       // AddPortMapping answers 718 this often
    std::map<std::string, std::string> mappings;  // external port -> internal port
    std::vector<std::string> calls;               // "add 12345 1500 ok", "get 12345 lost" ...

    // Drops mappings without logging anything, so the next lookup of any port logs "lost" and
    // answers 714.
    void forget_all() {
        std::lock_guard<std::mutex> hold(m);
        mappings.clear();
    }
    std::vector<std::string> log() {
        std::lock_guard<std::mutex> hold(m);
        return calls;
    }
    // Matches only at the start of each entry, on a copy taken under the lock, so "add" counts
    // conflict answers as well as successes.
    size_t count(const std::string& prefix) {
        size_t n = 0;
        for (const std::string& c : log()) n += c.rfind(prefix, 0) == 0;
        return n;
    }
};

class fake_igd final : public upnp_igd_t {
public:
    explicit fake_igd(std::shared_ptr<gateway_state> s) : s_(std::move(s)) {}

    bool discover(int) override {
        std::lock_guard<std::mutex> hold(s_->m);
        s_->calls.push_back("discover");
        return s_->present;
    }
    // Reports a local LAN address whether or not present is set.
    int get_valid_igd(char* lan, int size) override {
        std::snprintf(lan, static_cast<size_t>(size), "127.0.0.1");
        return 1;
    }
    int get_external_ip(char* ip) override {
        std::lock_guard<std::mutex> hold(s_->m);
        std::snprintf(ip, k_upnp_ext_ip_size, "%s", s_->ext_ip.c_str());
        return k_upnp_ok;
    }
    int add_port_mapping(const char* ext, const char* in, const char*, const char* proto) override {
        std::lock_guard<std::mutex> hold(s_->m);
        // With conflicts_left at 2, the first two adds log "718" without the protocol and map
        // nothing, and the third succeeds.
        if (s_->conflicts_left > 0) {
            --s_->conflicts_left;
            s_->calls.push_back(std::string("add ") + ext + " " + in + " 718");
            return k_upnp_conflict;
        }
        s_->calls.push_back(std::string("add ") + ext + " " + in + " " + proto + " ok");
        s_->mappings[ext] = in;
        return k_upnp_ok;
    }
    int get_specific_port_mapping(const char* ext, const char*) override {
        std::lock_guard<std::mutex> hold(s_->m);
        const bool found = s_->mappings.count(ext) != 0;
        s_->calls.push_back(std::string("get ") + ext + (found ? " ok" : " lost"));
        return found ? k_upnp_ok : 714;
    }
    int delete_port_mapping(const char* ext, const char*) override {
        std::lock_guard<std::mutex> hold(s_->m);
        s_->calls.push_back(std::string("delete ") + ext);
        // Answers ok even when the port was never mapped.
        s_->mappings.erase(ext);
        return k_upnp_ok;
    }
    void free_devices() override {}
    std::string error_text(int code) override { return "error " + std::to_string(code); }

private:
    std::shared_ptr<gateway_state> s_;
};

}  // namespace nat_test
