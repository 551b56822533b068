#include "server/server_impl.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "bas/cstring.h"
#include "bas/errors.h"
#include "bas/retained.h"
#include "bas/times.h"
#include "server/timeout_assist.h"
#include "server/websvc_errors.h"

namespace {

template <class Callback, class Code>
void deliver_text(const Callback& to, Code code, const char* text) {
    const strand_r on = to.get_strand();
    if (!on || !text) {
        to.emit(code, text);
        return;
    }
    // The text lives only as long as the current step; a callback that runs
    // later on a strand of its own gets a copy that lives as long as it.
    auto copy = std::make_shared<std::string>(text);
    const Callback keep(to);
    bas::callback<void()> run([keep, copy, code] { keep.call(code, copy->c_str()); });
    on.post(run);
}

bool usable_text(const char* text) {
    return text && !websvc_http::has_line_break(text);
}

}  // namespace

void websvc_deliver_text(const websvc_reply_t& to, unsigned int code, const char* text) {
    deliver_text(to, code, text);
}

void websvc_deliver_text(const websvc_fault_t& to, int code, const char* text) {
    deliver_text(to, code, text);
}

ServerImpl::ServerImpl() {
    const strand_r s = get_strand();
    connector_.x_new_instance();
    connector_.open(s);
    sock_.socket.x_new_instance();
    sock_.socket.set_strand(s);
    guard_ = mem_create_object<timeout_assist_t>();
    guard_->set_time_strand(s);
    header_.reserve(k_header_reserve);
    reply_.reset(k_reply_reserve, timing_.max_reply_bytes);
    std::memset(recv_area_, 0, sizeof recv_area_);
}

ServerImpl::~ServerImpl() = default;

void ServerImpl::i_while_reset_slots() {
    // Every request holds the transport while it is queued or under way, so
    // nothing should be left; anything that is still gets its one answer.
    if (current_) i_finish(k_websvc_cancelled, nullptr);
    i_cancel();
    if (connector_) {
        connector_.close();
        connector_.release();
    }
    if (guard_) {
        guard_->time_cancel();
        guard_->release();
        guard_ = nullptr;
    }
    if (sock_.socket) {
        sock_.socket.close_socket();
        sock_.socket.release();
    }
}

void ServerImpl::set_addr(const char* host, unsigned short port) {
    if (!usable_text(host)) return;
    post_call(&ServerImpl::i_set_addr, std::string(host), port);
}

void ServerImpl::set_token_addr(const char* host, unsigned short port) {
    if (!usable_text(host)) return;
    post_call(&ServerImpl::i_set_token_addr, std::string(host), port);
}

void ServerImpl::set_plat_info(const char* a, const char* b, const char* c) {
    if (!usable_text(a) || !usable_text(b) || !usable_text(c)) return;
    post_call(&ServerImpl::i_set_plat_info, std::string(a), std::string(b), std::string(c));
}

void ServerImpl::set_keep_time(unsigned int seconds) {
    post_call(&ServerImpl::i_set_keep_time, seconds);
}

void ServerImpl::clear_cookies() {
    post_call(&ServerImpl::i_clear_cookies);
}

void ServerImpl::set_fault_callback(const websvc_fault_t& fault) {
    post_call(&ServerImpl::i_set_fault_callback, fault);
}

void ServerImpl::set_timing(const transport_timing_t& timing) {
    post_call(&ServerImpl::i_set_timing, timing);
}

void ServerImpl::send_message(const char* op, char* soap_text, const websvc_reply_t& done,
                              MSG_TYPE_ type) {
    auto message = std::make_shared<CWebMessage>();
    message->operation = op ? op : "";
    message->soap.reset(soap_text);
    message->type = type;
    message->reply = done;
    post_call(&ServerImpl::i_enqueue, message);
}

void ServerImpl::cancel() {
    post_call(&ServerImpl::i_cancel);
}

void ServerImpl::i_set_addr(std::string host, unsigned short port) {
    host_line1_ = "Host: " + host;
    host1_ = std::move(host);
    port1_ = port;
}

void ServerImpl::i_set_token_addr(std::string host, unsigned short port) {
    host_line2_ = "Host: " + host;
    host2_ = std::move(host);
    port2_ = port;
}

void ServerImpl::i_set_plat_info(std::string a, std::string b, std::string c) {
    platform_[0] = std::move(a);
    platform_[1] = std::move(b);
    platform_[2] = std::move(c);
}

void ServerImpl::i_set_keep_time(unsigned int seconds) {
    keep_time_ = seconds;
}

void ServerImpl::i_clear_cookies() {
    cookie1_.clear();
    cookie2_.clear();
}

void ServerImpl::i_set_fault_callback(websvc_fault_t fault) {
    fault_ = std::move(fault);
}

void ServerImpl::i_set_timing(transport_timing_t timing) {
    timing_ = std::move(timing);
}

void ServerImpl::i_enqueue(message_ptr message) {
    queue_.push_back(std::move(message));
    i_run_queue();
}

void ServerImpl::i_cancel() {
    while (!queue_.empty()) {
        const message_ptr dropped = std::move(queue_.front());
        queue_.pop_front();
        websvc_deliver_text(dropped->reply, k_websvc_cancelled, nullptr);
    }
}

void ServerImpl::i_run_queue() {
    while (!current_ && !queue_.empty()) {
        current_ = std::move(queue_.front());
        queue_.pop_front();
        if (i_start()) return;
    }
}

uint32_t ServerImpl::i_now() {
    if (timing_.now_seconds) return timing_.now_seconds();
    return static_cast<uint32_t>(times_r::get_local_time());
}

bool ServerImpl::i_start() {
    const CWebMessage& m = *current_;
    // An operation name goes into the SOAPAction line: one holding a line
    // break would add header lines of its own, so it is never sent.
    if (!websvc_http::request_path(m.type) || websvc_http::has_line_break(m.operation)) {
        i_fail(k_websvc_io_failed);
        return false;
    }
    const uint32_t now = i_now();
    const bool token = m.type == MSG_TYPE_TOKEN;
    if (!token && keep_time_ != 0 && opened_at_ != 0 &&
        static_cast<uint32_t>(now - opened_at_) <= keep_time_) {
        i_send_header();
        return true;
    }
    sock_.socket.close_socket();
    opened_at_ = now;
    const std::string& host = token ? host2_ : host1_;
    const unsigned short port = token ? port2_ : port1_;
    guard_->time_start(static_cast<int>(timing_.step_ms), nullptr, sock_.socket);
    retained<ServerImpl*> self(this);
    bas::callback<void(int, socket_r)> connected(
        [self](int error, socket_r) { self.get()->i_on_step(step::connect, error); });
    // A name that does not resolve is reported before connect returns; the
    // strand turns that into a later step instead of a nested one.
    connected.set_strand(get_strand());
    connector_.connect(sock_.socket, host.empty() ? nullptr : host.c_str(), port, connected);
    if (token) opened_at_ = 0;
    return true;
}

bas::callback<void(unsigned int, unsigned int)> ServerImpl::i_step_done(step which) {
    retained<ServerImpl*> self(this);
    return [self, which](unsigned int error, unsigned int) { self.get()->i_on_step(which, error); };
}

void ServerImpl::i_on_step(step which, unsigned int error) {
    guard_->time_cancel();
    if (guard_->get_timeout_status()) {
        i_fail(k_websvc_timed_out);
        i_run_queue();
        return;
    }
    if (error != 0) {
        i_fail(k_websvc_io_failed);
        i_run_queue();
        return;
    }
    switch (which) {
        case step::connect:
            i_send_header();
            break;
        case step::header:
            i_send_body();
            break;
        case step::body:
            i_read_first();
            break;
    }
}

void ServerImpl::i_send_header() {
    const CWebMessage& m = *current_;
    const bool token = m.type == MSG_TYPE_TOKEN;
    websvc_http::request_header_t h;
    h.type = m.type;
    h.host_line = token ? host_line2_ : host_line1_;
    h.op = m.operation;
    h.body_length = static_cast<uint64_t>(cstring_length(m.soap.get()));
    for (int i = 0; i < 3; ++i) h.platform[i] = platform_[i];
    // The cookies are the platform's sign-in credential: they go only to the
    // host that set them (any port there, as cookies are scoped by host),
    // never to a token service on a host of its own.
    if (!token || websvc_http::same_host(host1_, host2_)) {
        h.cookie1 = cookie1_;
        h.cookie2 = cookie2_;
    }
    websvc_http::build_request_header(h, header_);
    guard_->time_start(static_cast<int>(timing_.step_ms), nullptr, sock_.socket);
    sock_.socket.send(header_.data(), static_cast<uint32_t>(header_.size()),
                      i_step_done(step::header));
}

void ServerImpl::i_send_body() {
    char* body = current_->soap.get();
    const uint32_t length = static_cast<uint32_t>(cstring_length(body));
    guard_->time_start(static_cast<int>(timing_.step_ms), nullptr, sock_.socket);
    sock_.socket.send(body, length, i_step_done(step::body));
}

void ServerImpl::i_read_first() {
    reply_.reset(k_reply_reserve, timing_.max_reply_bytes);
    ended_by_close_ = false;
    // One guard covers the whole reply; later reads of it do not renew it.
    guard_->time_start(static_cast<int>(timing_.reply_ms), nullptr, sock_.socket);
    i_read_more();
}

void ServerImpl::i_read_more() {
    std::memset(recv_area_, 0, sizeof recv_area_);
    retained<ServerImpl*> self(this);
    bas::callback<void(unsigned int, unsigned int)> done(
        [self](unsigned int error, unsigned int n) { self.get()->i_on_read(error, n); });
    sock_.socket.recv_some(recv_area_, k_read_size, done);
}

void ServerImpl::i_on_read(unsigned int error, unsigned int n) {
    if (guard_->get_timeout_status()) {
        i_fail(k_websvc_timed_out);
        i_run_queue();
        return;
    }
    if (error != 0 && error != static_cast<unsigned int>(k_err_eof)) {
        guard_->time_cancel();
        i_fail(k_websvc_io_failed);
        i_run_queue();
        return;
    }
    if (n == 0) {
        guard_->time_cancel();
        ended_by_close_ = true;
        // A reply without a length ends with the connection; one that
        // announced more than came was cut off, and is a failure.
        if (websvc_http::reply_cut_short(reply_.text(), reply_.received())) {
            i_fail(k_websvc_io_failed);
            i_run_queue();
            return;
        }
        i_decide();
        return;
    }
    reply_.append(recv_area_, std::min<unsigned int>(n, k_read_size));
    if (reply_.received() > timing_.max_reply_bytes) {
        guard_->time_cancel();
        i_fail(k_websvc_io_failed);
        i_run_queue();
        return;
    }
    if (reply_.complete()) {
        guard_->time_cancel();
        i_decide();
        return;
    }
    i_read_more();
}

void ServerImpl::i_decide() {
    const websvc_http::decision_t d = websvc_http::decide(reply_.text());
    if (d.fault) {
        // The fault text runs to the end of the reply text, so it is
        // terminated where the reply text is.
        websvc_deliver_text(fault_, static_cast<int>(k_websvc_fault_text), d.fault_text.data());
    }
    if (d.code != 0) {
        i_fail(d.code);
        i_run_queue();
        return;
    }
    websvc_http::take_cookies(d.header_block, cookie1_, cookie2_);
    // A server that ended its reply by closing, or said it would, has
    // closed the kept connection too; reusing it could only fail the next
    // request.
    if (ended_by_close_ || websvc_http::announces_close(d.header_block)) opened_at_ = 0;
    i_finish(0, d.body.data());
    i_run_queue();
}

void ServerImpl::i_fail(unsigned int code) {
    opened_at_ = 0;
    i_finish(code, nullptr);
}

void ServerImpl::i_finish(unsigned int code, const char* text) {
    const message_ptr done = std::move(current_);
    current_.reset();
    websvc_deliver_text(done->reply, code, text);
}
