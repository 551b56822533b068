#pragma once
// The login arbiter: turns one login request of the device session into
// reports of logged-in sockets. It races the camera's connection paths
// through a connection object, runs the login exchange on each socket that
// still needs it, one at a time, and lets a connect policy decide which
// outcomes are reported and whether more reports may follow.
//
// The result callback gets (error, socket, protocol version, more, connect
// type): (0, socket, 1 or 2, more, path) for a login; (k_err_login_refused or
// k_err_connect_failed, empty, 0, more, path) for a failed path; and
// (k_err_connect_timeout, empty, 0, 0, 0) when no path can run or when the
// login deadline passes with no final report. It runs on the thread that took
// the decision unless it carries a strand.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "bas/active_object.h"
#include "bas/net/socket_ref.h"
#include "bas/retained.h"
#include "bas/timer.h"
#include "connect/auth_info.h"
#include "connect/connect_info.h"
#include "connect/connect_limits.h"
#include "connect/connect_manager.h"
#include "connect/connect_policy.h"
#include "connect/login_message.h"
#include "connect/sock_info.h"

class authenticate_t : public bas::active_object_tt<authenticate_t> {
public:
    using result_t = authenticate::result_callback_t;
    using io_report_t = bas::callback<void(unsigned int, unsigned int)>;

    authenticate_t();
    ~authenticate_t();

    // Starts the login; called once per arbiter. A login without any path
    // has reported before this returns.
    void authenticate(auth_info_t& login, connect_info_t& connection, const result_t& result);

    // A path result arrives (on the path's thread).
    void i_on_connect(authenticate::qv_sock_info_t* info, const result_t& result);

    // Steps of the login exchange, on the arbiter's strand (the first may run
    // on the delivering thread).
    void i_on_send(unsigned int error, unsigned int bytes, const retained<socket_r>& socket,
                   int path_type, const result_t& result);
    void i_on_recv_header(unsigned int error, unsigned int bytes, const retained<socket_r>& socket,
                          int path_type, const result_t& result);
    void i_on_recv_body(unsigned int error, unsigned int bytes, const retained<socket_r>& socket,
                        int path_type, const result_t& result);
    void i_do_timeout(int64_t exchange, const retained<socket_r>& socket);
    void i_on_deadline();

private:
    void i_do_auth(const result_t& result);
    void i_on_connect_ex();
    void check_next_sock_info();
    void i_set_status(int path_type, bool ok);
    bool i_should_callback(int err, int path_type);

    void i_start_exchange(socket_r socket, int path_type, const result_t& result);
    void i_do_send(const retained<socket_r>& socket, int path_type, const result_t& result);
    void i_do_recv_header(const retained<socket_r>& socket, int path_type, const result_t& result);
    void i_do_recv_body(const retained<socket_r>& socket, int path_type, const result_t& result,
                        uint32_t length);
    io_report_t i_step(void (authenticate_t::*step)(unsigned int, unsigned int,
                                                    const retained<socket_r>&, int,
                                                    const result_t&),
                       const retained<socket_r>& socket, int path_type, const result_t& result);

    // The decisions that end the handling of the current result.
    void i_decide_failure(int code, int path_type);
    void i_decide_success(socket_r socket, int version, int path_type);
    void i_report(int err, socket_r socket, int version, int path_type);
    bool i_all_handled() const;

    std::recursive_mutex lock_;
    std::deque<authenticate::sock_info_ptr> queue_;
    authenticate::sock_info_ptr current_;
    authenticate::qv_protocol_header_t header_{};
    char reply_[k_login_reply_area] = {};
    std::string send_;  // sized to the message: credentials may fill their fields
    auth_info_t login_;
    connect_manager_t* connection_ = nullptr;  // destroyed by kind
    int kind_ = 0;
    std::unique_ptr<connect_policy_t, connect_policy_deleter> policy_;
    int path_count_ = 0;
    int results_received_ = 0;
    int more_ = 0;
    timer_r login_timer_;
    timer_r deadline_timer_;
    bool finished_ = false;
    // The login deadline has passed: later results are dropped unreported.
    bool ended_ = false;
    int64_t exchange_ = 0;  // numbers the exchanges, for their time-outs
    result_t result_;
};
