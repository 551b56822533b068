#include "connect/authenticate.h"

#include <cstring>

#include "connect/connect_timeouts.h"
#include "connect/connect_types.h"

using authenticate::qv_sock_info_t;

authenticate_t::authenticate_t() {
    login_timer_.x_new_instance();
    deadline_timer_.x_new_instance();
}

authenticate_t::~authenticate_t() {
    login_timer_.cancel();
    login_timer_.release();
    deadline_timer_.cancel();
    deadline_timer_.release();
    policy_.reset();
    delete_connect_device(connection_, kind_);
    std::memset(static_cast<void*>(&login_), 0, sizeof(login_));
}

void authenticate_t::authenticate(auth_info_t& login, connect_info_t& connection,
                                  const result_t& result) {
    // Paths may report on other threads as soon as they start; everything
    // they touch is set before.
    kind_ = connection.kind;
    login_ = login;
    login_.seal();
    result_ = result;
    connection_ = new_connect_device(kind_);
    if (connection_) connection_->set_connect_info(connection);
    path_count_ = connection_ ? connection_->should_ret_count() : 0;
    more_ = 1;
    if (path_count_ == 0) {
        more_ = 0;
        result.emit(k_err_connect_timeout, retained<socket_r>(), 0, 0, 0);
        return;
    }
    policy_.reset(new_connect_policy(connection.policy));
    policy_->set_should_ret(path_count_);

    // Sockets are moved onto this strand as they arrive; made now, before
    // the object is shared.
    const strand_r strand = get_strand();
    const retained<authenticate_t*> self(this);
    bas::callback<void()> on_deadline([self] { self.get()->i_on_deadline(); });
    on_deadline.set_strand(strand);
    deadline_timer_.wait(connect_timeouts().login_deadline_ms, on_deadline);

    i_do_auth(result);
}

void authenticate_t::i_do_auth(const result_t& result) {
    const retained<authenticate_t*> self(this);
    const path_result_callback_t on_path(
        [self, result](qv_sock_info_t* info) { self.get()->i_on_connect(info, result); });
    connection_->connect(on_path, &login_, true, true, true);
}

void authenticate_t::i_on_connect(qv_sock_info_t* info, const result_t& result) {
    authenticate::sock_info_ptr record(info);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    ++results_received_;
    if (policy_) policy_->set_ret_count(results_received_);
    if (!record) {
        // Nothing to handle, but it may have been the last result due.
        if (!current_ && queue_.empty() && i_all_handled()) deadline_timer_.cancel();
        return;
    }
    authenticate::set_sock_info(record.get(), record.get(), result);
    if (record->socket.get()) record->socket->set_strand(get_strand());
    if (current_) {
        queue_.push_back(std::move(record));
        return;
    }
    current_ = std::move(record);
    i_on_connect_ex();
}

void authenticate_t::i_on_connect_ex() {
    finished_ = false;
    if (!current_) return;
    qv_sock_info_t& info = *current_;
    if (info.err != 0) {
        // Whatever the path's own code, the session sees a failed path.
        return i_decide_failure(k_err_connect_failed, info.path_type);
    }
    if (info.need_login) {
        // Past the deadline nobody waits for this login any more.
        if (ended_) return i_decide_failure(k_err_connect_failed, info.path_type);
        return i_start_exchange(info.socket.get(), info.path_type, info.result_cb);
    }
    // The relay path has logged in already; its reply body picks the
    // protocol as the exchange's body step would.
    std::memset(reply_, 0, sizeof(reply_));
    if (info.reply_text.empty() || info.reply_text.size() >= sizeof(reply_))
        return i_decide_failure(k_err_connect_failed, info.path_type);
    std::memcpy(reply_, info.reply_text.data(), info.reply_text.size());
    i_decide_success(info.socket.get(), login_reply_version(reply_), info.path_type);
}

void authenticate_t::check_next_sock_info() {
    current_.reset();
    if (!queue_.empty()) {
        current_ = std::move(queue_.front());
        queue_.pop_front();
    }
    if (current_) return i_on_connect_ex();
    // Every result is in and handled: the deadline has nothing left to end
    // and would only keep the arbiter alive.
    if (i_all_handled()) deadline_timer_.cancel();
}

bool authenticate_t::i_all_handled() const {
    return results_received_ >= path_count_;
}

void authenticate_t::i_set_status(int path_type, bool ok) {
    if (policy_) policy_->set_status(path_type, ok);
}

bool authenticate_t::i_should_callback(int err, int path_type) {
    return policy_ && policy_->should_callback(err, path_type, &more_);
}

void authenticate_t::i_report(int err, socket_r socket, int version, int path_type) {
    if (!current_) return;
    current_->result_cb.emit(err, retained<socket_r>(socket), version, more_, path_type);
}

void authenticate_t::i_decide_failure(int code, int path_type) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    login_timer_.cancel();
    i_set_status(path_type, false);
    if (i_should_callback(code, path_type) && !ended_) i_report(code, socket_r(), 0, path_type);
    check_next_sock_info();
}

void authenticate_t::i_decide_success(socket_r socket, int version, int path_type) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    login_timer_.cancel();
    i_set_status(path_type, true);
    if (i_should_callback(0, path_type) && !ended_)
        i_report(0, socket, version, path_type);
    else
        socket.close_socket();
    finished_ = true;
    check_next_sock_info();
}

void authenticate_t::i_on_deadline() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (ended_ || (i_all_handled() && !current_)) return;
    ended_ = true;
    if (more_) {
        more_ = 0;
        result_.emit(k_err_connect_timeout, retained<socket_r>(), 0, 0, 0);
    }
    // An exchange still waiting is ended now; its failure goes unreported.
    if (current_ && current_->need_login && !finished_ && current_->socket.get())
        current_->socket->close_socket();
}
