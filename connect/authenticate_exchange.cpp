// The login exchange on a connected socket: the login message out, a 12-byte
// reply header and a reply body back, all inside one login timer.

#include <cstdio>
#include <cstring>

#include "connect/authenticate.h"
#include "connect/connect_timeouts.h"
#include "connect/connect_types.h"

// Turns a step member into a socket completion callback. The callback holds a counted reference to
// the arbiter, along with the socket, path and result, so they stay alive until the step runs.
authenticate_t::io_report_t authenticate_t::i_step(
    void (authenticate_t::*step)(unsigned int, unsigned int, const retained<socket_r>&, int,
                                 const result_t&),
    const retained<socket_r>& socket, int path_type, const result_t& result) {
    const retained<authenticate_t*> self(this);
    return io_report_t(
        [self, step, socket, path_type, result](unsigned int error, unsigned int bytes) {
            (self.get()->*step)(error, bytes, socket, path_type, result);
        });
}

// Each exchange gets a new number so that i_do_timeout can ignore a timer left over from an
// earlier exchange. For example, exchange 3's timer firing after exchange 4 started finds
// exchange_ equal to 4 and closes nothing.
void authenticate_t::i_start_exchange(socket_r socket, int path_type, const result_t& result) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const retained<socket_r> held(socket);
    login_timer_.cancel();
    const int64_t exchange = ++exchange_;
    const retained<authenticate_t*> self(this);
    bas::callback<void()> on_timeout(
        [self, exchange, held] { self.get()->i_do_timeout(exchange, held); });
    // Delivered on this strand, where the exchange's completions run.
    on_timeout.set_strand(get_strand());
    login_timer_.wait(connect_timeouts().login_ms, on_timeout);
    // This is cleared before the send so that the timer sees the exchange as unfinished.
    finished_ = false;
    i_do_send(held, path_type, result);
}

void authenticate_t::i_do_send(const retained<socket_r>& socket, int path_type,
                               const result_t& result) {
    // The message is rebuilt from the sealed login on every exchange. An empty result fails the
    // path without sending anything.
    send_ = build_login_request(login_);
    if (send_.empty()) return i_decide_failure(k_err_connect_failed, path_type);
    socket->send(send_.data(), static_cast<uint32_t>(send_.size()),
                 i_step(&authenticate_t::i_on_send, socket, path_type, result));
}

void authenticate_t::i_on_send(unsigned int error, unsigned int /*bytes*/,
                               const retained<socket_r>& socket, int path_type,
                               const result_t& result) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (error != 0) return i_decide_failure(k_err_connect_failed, path_type);
    i_do_recv_header(socket, path_type, result);
}

void authenticate_t::i_do_recv_header(const retained<socket_r>& socket, int path_type,
                                      const result_t& result) {
    std::memset(static_cast<void*>(&header_), 0, sizeof(header_));
    socket->recv(&header_, sizeof(header_),
                 i_step(&authenticate_t::i_on_recv_header, socket, path_type, result));
}

void authenticate_t::i_on_recv_header(unsigned int error, unsigned int /*bytes*/,
                                      const retained<socket_r>& socket, int path_type,
                                      const result_t& result) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (error != 0) return i_decide_failure(k_err_connect_failed, path_type);
    header_.transfer();
    // A nonzero status means the device refused the login; the socket is closed because it will
    // not be reported.
    if (header_.status != 0) {
        socket->close_socket();
        return i_decide_failure(k_err_login_refused, path_type);
    }
    // Since reply_ is zeroed before each read, allowing at most k_login_reply_area − 1 bytes keeps
    // one trailing zero. login_reply_version can then read the reply as terminated text.
    if (header_.length >= k_login_reply_area) {
        // Refused rather than read past the reply area.
        socket->close_socket();
        return i_decide_failure(k_err_connect_failed, path_type);
    }
    if (header_.length != 0) return i_do_recv_body(socket, path_type, result, header_.length);
    // An empty body is replaced by the default reply, copied with its terminator, and then handled
    // as if it had been received. This way version picking follows one path.
    std::memset(reply_, 0, sizeof(reply_));
    static_assert(sizeof(k_default_login_reply) <= k_login_reply_area);
    const size_t n = std::strlen(k_default_login_reply);
    std::memcpy(reply_, k_default_login_reply, n + 1);
    i_on_recv_body(0, static_cast<unsigned int>(n), socket, path_type, result);
}

void authenticate_t::i_do_recv_body(const retained<socket_r>& socket, int path_type,
                                    const result_t& result, uint32_t length) {
    std::memset(reply_, 0, sizeof(reply_));
    socket->recv(reply_, length,
                 i_step(&authenticate_t::i_on_recv_body, socket, path_type, result));
}

void authenticate_t::i_on_recv_body(unsigned int error, unsigned int /*bytes*/,
                                    const retained<socket_r>& socket, int path_type,
                                    const result_t& /*result*/) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (error != 0) return i_decide_failure(k_err_connect_failed, path_type);
    // A body whose first byte is zero counts as no reply.
    if (reply_[0] == 0) {
        socket->close_socket();
        return i_decide_failure(k_err_connect_failed, path_type);
    }
    login_timer_.cancel();
    // The protocol version comes from the reply text.
    i_decide_success(socket.get(), login_reply_version(reply_), path_type);
}

// This runs on the arbiter's strand and prints before taking the lock. Closing the socket makes
// the pending send or receive complete with an error, and that step then decides the failure.
void authenticate_t::i_do_timeout(int64_t exchange, const retained<socket_r>& socket) {
    std::fputs("Authenticate Timout!\n", stdout);
    std::fflush(stdout);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The pending read or write then fails, and the exchange reports it.
    if (exchange == exchange_ && !finished_) socket->close_socket();
}
