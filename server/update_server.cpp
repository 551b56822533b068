/*
 * Runs the update exchange on the object's strand: query() posts to i_query, which stores the
 * query and then starts connect, send and receive in turn. Each completion comes back through a
 * callback that holds this object and its exchange. current_ marks the live exchange; i_finish
 * clears it, closes the socket and answers done_, so a late completion finds another current_ and
 * returns. The guard times the connect and the send one by one, then the whole reply once.
 */
#include "server/update_server.h"

#include <algorithm>
#include <utility>

#include "bas/errors.h"
#include "bas/retained.h"
#include "server/timeout_assist.h"
#include "server/websvc_errors.h"

UpdateSvcImpl::UpdateServer::UpdateServer() {
    // The connector, the socket and the guard all use the object's strand, so their completions
    // run between its other steps.
    const strand_r s = get_strand();
    connector_.x_new_instance();
    connector_.open(s);
    socket_.x_new_instance();
    socket_.set_strand(s);
    guard_ = mem_create_object<timeout_assist_t>();
    guard_->set_time_strand(s);
}

UpdateSvcImpl::UpdateServer::~UpdateServer() = default;

void UpdateSvcImpl::UpdateServer::i_while_reset_slots() {
    // Every pending step holds this object, so no query can be running; one
    // that still were would get its one answer.
    if (current_) i_finish(static_cast<int>(k_websvc_io_failed), {});
    // i_finish above still uses the guard and the socket, so it must run before they are released.
    if (connector_) {
        connector_.close();
        connector_.release();
    }
    if (guard_) {
        guard_->time_cancel();
        guard_->release();
        guard_ = nullptr;
    }
    if (socket_) {
        socket_.close_socket();
        socket_.release();
    }
}

void UpdateSvcImpl::UpdateServer::query(const update_request_t& request,
                                        const update_done_t& done) {
    post_call(&UpdateServer::i_query, request, done);
}

void UpdateSvcImpl::UpdateServer::set_timing(const update_timing_t& timing) {
    post_call(&UpdateServer::i_set_timing, timing);
}

void UpdateSvcImpl::UpdateServer::abandon() {
    post_call(&UpdateServer::i_abandon);
}

void UpdateSvcImpl::UpdateServer::i_set_timing(update_timing_t timing) {
    timing_ = timing;
}

void UpdateSvcImpl::UpdateServer::i_abandon() {
    if (current_) i_finish(static_cast<int>(k_websvc_io_failed), {});
}

void UpdateSvcImpl::UpdateServer::i_query(update_request_t request, update_done_t done) {
    set_query_info(request);
    start_to_query(done);
}

void UpdateSvcImpl::UpdateServer::set_query_info(const update_request_t& r) {
    // Port and ctype are replaced each time; the texts only when a new one is given.
    if (r.host) query_.host = *r.host;
    if (r.version) query_.version = *r.version;
    if (r.os) query_.os = *r.os;
    query_.port = r.port;
    query_.ctype = r.ctype;
}

void UpdateSvcImpl::UpdateServer::start_to_query(const update_done_t& done) {
    // A query still running loses its connection now.
    if (current_) i_finish(static_cast<int>(k_websvc_io_failed), {});
    // The socket is closed even when nothing was running, so a new query never reuses an earlier
    // connection.
    socket_.close_socket();
    // An empty done only ends the running query, as abandon() does.
    if (done.empty()) return;
    done_ = done;
    current_ = std::make_shared<exchange_t>();
    i_do_connect();
}

void UpdateSvcImpl::UpdateServer::i_do_connect() {
    // An unusable host fails at once without connecting, so no line break can reach the Host line.
    if (!update_host_usable(query_.host)) {
        i_finish(static_cast<int>(k_websvc_io_failed), {});
        return;
    }
    guard_->time_start(static_cast<int>(timing_.step_ms), nullptr, socket_);
    retained<UpdateServer*> self(this);
    const exchange_ptr x = current_;
    bas::callback<void(int, socket_r)> connected(
        [self, x](int error, socket_r) { self.get()->i_on_connect(x, error); });
    // A name that does not resolve is reported before connect returns; the
    // strand makes that a later step rather than a nested one.
    connected.set_strand(get_strand());
    connector_.connect(socket_, query_.host.c_str(), query_.port, connected);
}

bool UpdateSvcImpl::UpdateServer::i_step_ok(unsigned int error) {
    // A guard that has fired is reported as a timeout even when the step also carries an error.
    if (guard_->get_timeout_status()) {
        i_finish(static_cast<int>(k_websvc_timed_out), {});
        return false;
    }
    if (error != 0) {
        i_finish(static_cast<int>(k_websvc_io_failed), {});
        return false;
    }
    return true;
}

void UpdateSvcImpl::UpdateServer::i_on_connect(const exchange_ptr& x, int error) {
    // A completion for an exchange that has since been finished or replaced is ignored.
    if (x != current_) return;
    guard_->time_cancel();
    if (!i_step_ok(static_cast<unsigned int>(error))) return;
    // The request text is built only now, from the query as it stands after the connect.
    current_->request = i_get_query_string();
    i_do_send();
}

std::string UpdateSvcImpl::UpdateServer::i_get_query_string() const {
    return update_request_text(query_);
}

void UpdateSvcImpl::UpdateServer::i_do_send() {
    guard_->time_start(static_cast<int>(timing_.step_ms), nullptr, socket_);
    retained<UpdateServer*> self(this);
    const exchange_ptr x = current_;
    bas::callback<void(unsigned int, unsigned int)> sent(
        [self, x](unsigned int error, unsigned int) { self.get()->i_on_send(x, error); });
    socket_.send(x->request.data(), static_cast<uint32_t>(x->request.size()), sent);
}

void UpdateSvcImpl::UpdateServer::i_on_send(const exchange_ptr& x, unsigned int error) {
    if (x != current_) return;
    guard_->time_cancel();
    if (!i_step_ok(error)) return;
    // One guard covers the whole reply; the later reads do not renew it.
    guard_->time_start(static_cast<int>(timing_.reply_ms), nullptr, socket_);
    i_do_recv();
}

void UpdateSvcImpl::UpdateServer::i_do_recv() {
    retained<UpdateServer*> self(this);
    const exchange_ptr x = current_;
    // The buffer is zeroed before every read; reads of at most 1023 bytes leave its last byte NUL.
    x->buffer.fill('\0');
    bas::callback<void(unsigned int, unsigned int)> received(
        [self, x](unsigned int error, unsigned int n) { self.get()->i_on_recv(x, error, n); });
    socket_.recv_some(x->buffer.data(), k_read_size, received);
}

void UpdateSvcImpl::UpdateServer::i_on_recv(const exchange_ptr& x, unsigned int error,
                                            unsigned int n) {
    if (x != current_) return;
    // The end of the stream before the reply is complete is a failure too.
    const unsigned int failure = error != 0 ? error
                                 : n == 0   ? static_cast<unsigned int>(k_err_eof)
                                            : 0;
    // A failed read, the end of the stream or a fired reply guard ends the query; i_step_ok
    // reports a timeout if the guard fired and the connection failure otherwise.
    if (failure != 0 || guard_->get_timeout_status()) {
        guard_->time_cancel();
        i_step_ok(failure);
        return;
    }
    // n is capped at the read size so that a larger count never reads past the buffer.
    if (x->reply.append(x->buffer.data(), std::min(n, k_read_size))) {
        guard_->time_cancel();
        i_finish(x->reply.code(), x->reply.body());
        return;
    }
    i_do_recv();
}

void UpdateSvcImpl::UpdateServer::i_finish(int code, std::string body) {
    // The next query connects afresh.
    guard_->time_cancel();
    socket_.close_socket();
    current_.reset();
    // done_ is emptied before the answer is emitted, so the query is answered once and the object
    // is idle when the receiver runs.
    const update_done_t done = std::move(done_);
    done_ = update_done_t();
    done.emit(code, std::move(body));
}
