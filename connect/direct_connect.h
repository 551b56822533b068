#pragma once
// The direct path: one connect attempt per camera address, run at the same
// time; the path reports once, with the first connected socket or, when every
// attempt failed, the last attempt's error. The socket still has to log in.

#include <cstdint>

#include "bas/bio_base.h"
#include "bas/callback.h"
#include "bas/ipc/mutex.h"
#include "bas/net/socket_ref.h"
#include "connect/connect_attempt.h"
#include "connect/connect_types.h"

// One attempt on one address; reports (error, socket, selector).
class direct_connect_manager : public connect_attempt_tt<direct_connect_manager> {
public:
    using report_t = bas::callback<void(int, socket_r, int)>;

    explicit direct_connect_manager(NETWORK_TYPE selector) : selector_(selector) {}
    ~direct_connect_manager() = default;

    void connect(const char* host, uint16_t port, callback_m* report) {
        connect_attempt_tt::connect(host, port, report_t(report));
    }
    void i_report(const report_t& report, int error, socket_r socket) {
        report.call(error, socket, selector_);
    }

private:
    NETWORK_TYPE selector_;
};

// Reports (error, socket, connect_type_direct, need login 1, null).
class direct_connect_t : public bio_base_t<direct_connect_t> {
public:
    using report_t = bas::callback<void(int, socket_r, int, int, const char*)>;

    direct_connect_t();
    ~direct_connect_t();

    // Starts an attempt for each host that is not empty and returns.
    void connect(const char* host1, uint16_t port1, const char* host2, uint16_t port2,
                 callback_m* report);

    void i_on_connect(int error, socket_r socket, int selector, const report_t& report);

private:
    void i_start(NETWORK_TYPE selector, const char* host, uint16_t port, const report_t& report);

    mutex_r lock_;
    int expected_ = 0;
    int reported_ = 0;
    bool succeeded_ = false;
};
