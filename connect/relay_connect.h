#pragma once
// The relay path: connects to the relay server, sends the device login and
// reads the reply. A reply naming other servers sends the path on to them; a
// reply without one means the connection is logged in, and the path reports
// the socket with the reply body. The path reports exactly once.

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

#include "bas/bio_base.h"
#include "bas/callback.h"
#include "bas/net/socket_ref.h"
#include "bas/retained.h"
#include "bas/timer.h"
#include "connect/auth_info.h"
#include "connect/connect_attempt.h"
#include "connect/connect_limits.h"
#include "connect/login_message.h"

// One connect attempt to a relay server; reports (error, socket).
class relay_connect_manager : public connect_attempt_tt<relay_connect_manager> {
public:
    using report_t = bas::callback<void(int, socket_r)>;

    relay_connect_manager() = default;
    ~relay_connect_manager() = default;

    void connect(const char* host, uint16_t port, callback_m* report) {
        connect_attempt_tt::connect(host, port, report_t(report));
    }
    void i_report(const report_t& report, int error, socket_r socket) {
        report.call(error, socket);
    }
};

// Reports (0, logged-in socket, connect_type_relay, 0, reply text) or
// (error, empty socket, connect_type_relay, 0, null).
class relay_connect_t : public bio_base_t<relay_connect_t> {
public:
    using report_t = bas::callback<void(int, socket_r, int, int, const char*)>;
    using io_report_t = bas::callback<void(unsigned int, unsigned int)>;

    // One server still to try.
    struct redirect_info_t {
        std::string host;
        uint16_t port = 0;
        report_t report;  // the path's report, the same for every entry
    };

    relay_connect_t();
    ~relay_connect_t();

    // Copies login when given (redirects keep the copy) and, when host is not
    // empty, starts a connect attempt to host:port.
    void connect(const char* host, uint16_t port, callback_m* report, const auth_info_t* login,
                 int unused);

    void i_on_connect(int error, socket_r socket, const report_t& report);
    void i_on_send(unsigned int error, unsigned int bytes, const retained<socket_r>& socket,
                   const report_t& report);
    void i_on_recv_header(unsigned int error, unsigned int bytes, const retained<socket_r>& socket,
                          const report_t& report);
    void i_on_recv_body(unsigned int error, unsigned int bytes, const retained<socket_r>& socket,
                        const report_t& report);
    // Starts the first waiting server; false when none is left to try.
    bool i_check_next_redirect();
    void i_clear_redirect_list();

private:
    void i_fail(int code, const report_t& report);
    void i_on_reply_timeout(int64_t exchange, const retained<socket_r>& socket);
    void i_end_exchange();
    io_report_t i_step(void (relay_connect_t::*step)(unsigned int, unsigned int,
                                                     const retained<socket_r>&, const report_t&),
                       const retained<socket_r>& socket, const report_t& report);

    auth_info_t login_;
    authenticate::qv_protocol_header_t header_{};
    char reply_[k_login_reply_area] = {};
    std::string send_;
    std::deque<redirect_info_t> redirects_;
    int hops_ = 0;  // redirects followed
    timer_r reply_timer_;
    // Numbers the servers' exchanges, so that a late time-out of one server
    // never closes the next one's socket.
    std::atomic<int64_t> exchange_{0};
};
