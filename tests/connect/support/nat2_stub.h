#pragma once
// A stand-in for the NAT-traversal object, registered under its identifier
// in the test binary. Each attempt runs on a thread of its own, as the real
// object's do, and ends as the test sets: a failure code, a plain loopback
// connection attached to the caller's socket, or held until the test lets it
// go.

#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bas/bio_base.h"
#include "bas/callback.h"
#include "bas/class_record.h"
#include "connect/connect_types.h"
#include "fixture.h"
#include "loopback.h"
#include "nat2/nat2_binder.h"
#include "nat2/nat2_ref.h"

namespace nat2_stub {

struct call_t {
    std::string sn, host1, host2, host3;
    int port1 = 0, port2 = 0, port3 = 0;
    int policy = 0;
};

enum class outcome_t { fail, connect, hold };

struct control_t {
    std::mutex m;
    std::condition_variable cv;
    outcome_t outcome = outcome_t::fail;
    int fail_code = k_err_nat_failed;
    uint16_t connect_port = 0;  // loopback port a "connect" outcome reaches
    std::vector<call_t> calls;
    std::vector<std::thread> threads;
    bool released = false;
    int release_code = k_err_nat_failed;
    int delivered = 0;  // outcomes whose callback has returned
};

inline control_t& control() {
    static control_t c;
    return c;
}

class stub_t : public bio_base_t<stub_t> {
public:
    bool connect(socket_r socket, const char* sn, const char* host1, int port1, const char* host2,
                 int port2, const char* host3, int port3, QVConnectPolicy policy,
                 callback_m* result) {
        control_t& c = control();
        std::lock_guard<std::mutex> g(c.m);
        c.calls.push_back({sn ? sn : "", host1 ? host1 : "", host2 ? host2 : "", host3 ? host3 : "",
                           port1, port2, port3, policy});
        done_ = bas::callback<void(int, socket_r)>(result);
        socket_ = socket;  // not retained: the caller keeps it until the outcome
        retain();          // the attempt's own hold, given back after the outcome
        c.threads.emplace_back([this] { run(); });
        return true;
    }

private:
    void run() {
        control_t& c = control();
        outcome_t outcome;
        int code;
        uint16_t port;
        {
            std::unique_lock<std::mutex> g(c.m);
            outcome = c.outcome;
            code = c.fail_code;
            port = c.connect_port;
            if (outcome == outcome_t::hold) {
                c.cv.wait(g, [&] { return c.released; });
                code = c.release_code;
            }
        }
        if (outcome == outcome_t::connect || (outcome == outcome_t::hold && code == 0)) {
            code = k_err_nat_failed;
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a = connect_test::loopback_addr(port);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 && socket_) {
                socket_.attach_socket(fd);
                code = 0;
            } else {
                ::close(fd);
            }
        }
        done_.call(code, socket_);
        {
            std::lock_guard<std::mutex> g(c.m);
            ++c.delivered;
        }
        release();
    }

    bas::callback<void(int, socket_r)> done_;
    socket_r socket_;
};

inline vtbl_m* fill_tables() {
    static class_record_t<nat2_vtbl_t> record;
    return nat2_fill_record<stub_t>(record);
}

inline void install() {
    static vtbl_m* tables = fill_tables();
    class_registry_register(tables);
}

// Sets the next attempts' outcome and forgets earlier calls.
inline void set(outcome_t outcome, int fail_code = k_err_nat_failed, uint16_t port = 0) {
    control_t& c = control();
    std::lock_guard<std::mutex> g(c.m);
    c.outcome = outcome;
    c.fail_code = fail_code;
    c.connect_port = port;
    c.released = false;
    c.calls.clear();
    c.delivered = 0;
}

inline int delivered() {
    control_t& c = control();
    std::lock_guard<std::mutex> g(c.m);
    return c.delivered;
}

// Ends held attempts with code (0: connect to the set port).
inline void release_held(int code) {
    control_t& c = control();
    std::lock_guard<std::mutex> g(c.m);
    c.release_code = code;
    c.released = true;
    c.cv.notify_all();
}

inline std::vector<call_t> calls() {
    control_t& c = control();
    std::lock_guard<std::mutex> g(c.m);
    return c.calls;
}

// Lets every held attempt end and waits for all attempt threads.
inline void finish(int code = k_err_nat_failed) {
    release_held(code);
    std::vector<std::thread> threads;
    {
        control_t& c = control();
        std::lock_guard<std::mutex> g(c.m);
        threads.swap(c.threads);
    }
    for (std::thread& t : threads) t.join();
}

// A connection test with the stand-in registered, failing every attempt
// unless the test sets otherwise; every attempt has ended when it is over.
class stub_fixture : public connect_test::connect_fixture {
protected:
    void SetUp() override {
        connect_fixture::SetUp();
        install();
        set(outcome_t::fail);
    }
    void TearDown() override {
        finish();
        connect_fixture::TearDown();
    }
};

}  // namespace nat2_stub
