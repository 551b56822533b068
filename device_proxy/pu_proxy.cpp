/*
 * Drives one device session: public setters check caller text on the calling thread and post
 * copies to the strand, where the auth, connection and flow fields are written. start_auth
 * registers a waiting caller and queues a code-0 marker command. The login runner reports through
 * on_auth_cb, which posts either i_bind_socket, which picks or creates a version-1 or version-2
 * port and hooks its error and close slots, or i_auth_err, which informs commands when no port is
 * bound and then answers the waiter or arms the reconnect timer. A check timer, armed in the
 * constructor, holds a reference to the proxy through its callback.
 */
#include "device_proxy/pu_proxy.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "bas/bio_base.h"
#include "device_proxy/get_device_info_command.h"
#include "device_proxy/session_errors.h"
#include "net/session_timing.h"

namespace {

// Copies text with its terminator into field when it has at most max
// characters; *present tells whether there was a text at all.
template <std::size_t N>
bool checked_copy(char (&field)[N], const char* text, std::size_t max, bool* present) {
    static_assert(N > 0);
    *present = text != nullptr;
    // A null text counts as success with present false, so the strand later leaves that field
    // untouched.
    if (!text) return true;
    const std::size_t n = std::strlen(text);
    // n >= N keeps room for the terminator even where max exceeds the field. Example: an sn of 14
    // characters against the limit of 13 fails, and the whole setter returns false.
    if (n > max || n >= N) return false;
    std::memcpy(field, text, n + 1);
    return true;
}

// Writes at most N - 1 characters and the terminator.
template <std::size_t N>
void put_text(char (&field)[N], const char* text, std::size_t max = N - 1) {
    // The length is clamped both to max and to the field. Example: a 60-character web_url with max
    // 49 stores 49 characters followed by a NUL.
    const std::size_t n = std::min(std::strlen(text), std::min(max, N - 1));
    std::memcpy(field, text, n);
    field[n] = 0;
}

// Field limits of the login and connection records.
constexpr std::size_t k_max_user = 255;
constexpr std::size_t k_max_password = 49;
constexpr std::size_t k_max_sn = 13;
constexpr std::size_t k_max_token = 32;
constexpr std::size_t k_max_host = 49;
constexpr std::size_t k_max_web_url = 49;
constexpr std::size_t k_max_user_name = 255;

}  // namespace

session_auth_texts_t::session_auth_texts_t() {
    // Zeroing the whole object clears the present flags, so every field starts absent and empty.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

session_auth_texts_t::session_auth_texts_t(const session_auth_texts_t& from) {
    // The copy is bytewise, which matches the zeroed plain layout that post_call carries to the
    // strand.
    std::memcpy(static_cast<void*>(this), &from, sizeof(*this));
}

session_auth_texts_t::~session_auth_texts_t() {
    // explicit_bzero is not removed by the optimizer, so the password and token copies carried by
    // each posted value are wiped when it is destroyed.
    explicit_bzero(static_cast<void*>(this), sizeof(*this));
}

pu_proxy_t::pu_proxy_t() : pu_proxy_t(session_login_arbiter()) {}

pu_proxy_t::pu_proxy_t(const session_login_t& login) : login_(login) {
    // Both timer instances are created before any wait is armed on them.
    check_timer_.x_new_instance();
    reconnect_timer_.x_new_instance();
    // The strand from the start: setters, login reports, timers and
    // connections never run steps of this session at the same time.
    get_strand();
    // The check chain holds the session until close.
    const retained<pu_proxy_t*> self(this);
    // The callback captures a counted reference, so the proxy stays alive while the check chain
    // runs.
    check_callback_ = bas::callback<void()>([self] { self.get()->check_cmd_list(); });
    check_timer_.wait(session_timing().check_interval_ms, check_callback_);
}

pu_proxy_t::~pu_proxy_t() {
    check_timer_.cancel();
    check_timer_.release();
    reconnect_timer_.cancel();
    reconnect_timer_.release();
    for (v1_port_t* p : v1_ports_) p->release();
    if (v2_port_) v2_port_->release();
    // Each list holds one reference per command, and each of those references is given up here.
    for (auto* list : {&rtv_masters_, &rta_masters_, &alarm_upload_switches_, &working_commands_})
        for (command_t* c : *list) c->release();
    check_callback_.reset();
    explicit_bzero(static_cast<void*>(&auth_info_), sizeof(auth_info_));
}

void pu_proxy_t::i_while_init_slots() {
    // The error slot is bound once, then put on the strand at each init, so port errors run on the
    // strand.
    if (error_slot_.empty())
        error_slot_ =
            bas::callback<void(unsigned int)>::bind<pu_proxy_t, &pu_proxy_t::on_error>(this);
    error_slot_.set_strand(strand_);
}

void pu_proxy_t::i_while_reset_slots() {
    error_slot_.reset();
}

bool pu_proxy_t::set_auth_info(const char* user, const char* password, const char* sn,
                               AUTH_TYPE_ type) {
    session_auth_texts_t t;
    // If any text is too long, the setter returns false before posting, so none of the values is
    // applied.
    if (!checked_copy(t.user, user, k_max_user, &t.has_user) ||
        !checked_copy(t.password, password, k_max_password, &t.has_password) ||
        !checked_copy(t.sn, sn, k_max_sn, &t.has_sn))
        return false;
    t.auth_type = type;
    // The posted copy is wiped by its destructor once the strand has used it.
    post_call(&pu_proxy_t::i_set_auth_info, t);
    return true;
}

bool pu_proxy_t::set_auth_info(const char* token, const char* sn, AUTH_TYPE_ type) {
    session_auth_texts_t t;
    if (!checked_copy(t.token, token, k_max_token, &t.has_token) ||
        !checked_copy(t.sn, sn, k_max_sn, &t.has_sn))
        return false;
    t.auth_type = type;
    post_call(&pu_proxy_t::i_set_auth_info, t);
    return true;
}

// Only present texts overwrite their fields, while auth_type is always replaced. Example: the
// token form leaves user and password as they were.
void pu_proxy_t::i_set_auth_info(const session_auth_texts_t& t) {
    if (t.has_user) put_text(auth_info_.user, t.user);
    if (t.has_password) put_text(auth_info_.password, t.password);
    if (t.has_token) put_text(auth_info_.token, t.token);
    if (t.has_sn) put_text(auth_info_.sn, t.sn);
    auth_info_.auth_type = t.auth_type;
}

bool pu_proxy_t::set_connect_info(const char* host1, uint16_t port1, const char* host2,
                                  uint16_t port2, const char* host3, uint16_t port3,
                                  const char* host4, uint16_t port4, const char* host5,
                                  uint16_t port5, const char* sn, int policy, int kind,
                                  int path_mask) {
    connect_info_t record;
    const char* hosts[k_endpoint_count] = {host1, host2, host3, host4, host5};
    const uint16_t ports[k_endpoint_count] = {port1, port2, port3, port4, port5};
    for (int i = 0; i < k_endpoint_count; ++i) {
        bool present = false;
        if (!checked_copy(record.endpoints[i].host, hosts[i], k_max_host, &present)) return false;
        // A port is stored only for a host that was given.
        if (present) record.endpoints[i].port = ports[i];
    }
    bool has_sn = false;
    if (!checked_copy(record.sn, sn, k_max_sn, &has_sn)) return false;
    record.policy = policy;
    record.kind = kind;
    record.path_mask = path_mask;
    post_call(&pu_proxy_t::i_set_connect_info, record);
    return true;
}

void pu_proxy_t::i_set_connect_info(const connect_info_t& record) {
    connect_info_ = record;
    connect_info_.seal();
}

bool pu_proxy_t::set_flow_statistics_info(const char* web_url, const char* user_name) {
    // Null texts are refused. The std::string copies let the caller free its buffers as soon as
    // the call returns.
    if (!web_url || !user_name) return false;
    post_call(&pu_proxy_t::i_set_flow_statistics_info, std::string(web_url),
              std::string(user_name));
    return true;
}

void pu_proxy_t::i_set_flow_statistics_info(const std::string& web_url,
                                            const std::string& user_name) {
    // These texts are cut silently to their limits, unlike the auth and connection texts, which
    // are refused when too long.
    put_text(auth_info_.web_url, web_url.c_str(), k_max_web_url);
    put_text(auth_info_.user_name, user_name.c_str(), k_max_user_name);
}

void pu_proxy_t::start_auth(callback_m* callback) {
    // The caller's callback travels with the step: only the strand touches
    // pending_auth.
    post_call(&pu_proxy_t::i_start_auth, bas::callback<void(int)>(callback));
}

void pu_proxy_t::i_answer_auth(int code) {
    // With nobody waiting, the slot is released. Otherwise it is moved out before the emit, so a
    // start_auth re-entered from the callback finds the slot empty.
    if (pending_auth_.empty()) {
        pending_auth_.release();
        return;
    }
    const bas::callback<void(int)> answer = std::move(pending_auth_);
    answer.emit(code);
}

void pu_proxy_t::i_start_auth(const bas::callback<void(int)>& callback) {
    if (closed_) {
        callback.emit(static_cast<int>(k_err_command_closed));
        return;
    }
    // A caller already waiting is answered, never dropped.
    i_answer_auth(static_cast<int>(k_err_auth_rejected));
    pending_auth_ = callback;
    // While commands are already working, the new waiter is rejected at once. Otherwise a code-0
    // marker is queued and the check runs immediately.
    if (!working_commands_.empty()) {
        i_answer_auth(static_cast<int>(k_err_auth_rejected));
        return;
    }
    // A bare command with code 0 marks the wish to log in.
    working_commands_.push_back(mem_create_object<command_t>());
    i_check_working_commands();
}

void pu_proxy_t::i_start_login() {
    // The login result holds a counted reference to the proxy, so the proxy survives until the
    // runner reports.
    login_running_ = 1;
    connect_type_.store(0);
    const retained<pu_proxy_t*> self(this);
    const session_login_result_t result(
        [self](int err, retained<socket_r> socket, int version, int more, int type) {
            self.get()->on_auth_cb(err, socket, version, more, type);
        });
    login_.start(login_.context, auth_info_, connect_info_, result);
}

void pu_proxy_t::on_auth_cb(int err, const retained<socket_r>& socket, int version, int more,
                            int type) {
    // Both outcomes are posted, so session state is touched only on the strand. The event and the
    // atomic connect_type_ are set here directly.
    if (err != 0) {
        post_call(&pu_proxy_t::i_auth_err, err, more, type);
        return;
    }
    event_callback_.emit(0u, type);
    connect_type_.store(type);
    post_call(&pu_proxy_t::i_bind_socket, socket, version, more);
}

bool pu_proxy_t::i_should_inform() const {
    // Failures are reported only when no port is bound, so a failed extra login stays silent while
    // another connection works.
    if (v2_port_ && v2_port_->i_is_binded()) return false;
    for (v1_port_t* p : v1_ports_)
        if (p->i_is_binded()) return false;
    return true;
}

template <class Port>
void pu_proxy_t::i_hook_port(Port* port) {
    port->hook_evt_error(error_slot_);
    const retained<pu_proxy_t*> self(this);
    port->evt_command_close =
        bas::callback<void(command_t*)>([self](command_t* c) { self.get()->on_cmd_close(c); });
}

void pu_proxy_t::i_bind_socket(const retained<socket_r>& socket, int version, int more) {
    socket_r s = socket.get();
    if (closed_) {
        // Reported after the session ended: nobody will use it.
        if (s.x_valid()) s.close_socket();
        return;
    }
    login_running_ = more;
    if (!s.x_valid() || (version != protocol_version_1 && version != protocol_version_2)) {
        // No socket, or a protocol nobody here speaks: the login has not
        // succeeded, whatever the report said.
        if (s.x_valid()) s.close_socket();
        i_auth_err(static_cast<int>(k_err_port_failed), more, connect_type_.load());
        return;
    }
    // A version-1 login reuses the first unbound version-1 port, or opens a new one on the strand.
    // A version-2 login always uses the single version-2 port.
    if (version == protocol_version_1) {
        v1_port_t* port = nullptr;
        for (v1_port_t* p : v1_ports_)
            if (!p->i_is_binded()) {
                port = p;
                break;
            }
        if (!port) {
            port = mem_create_object<v1_port_t>();
            v1_ports_.push_back(port);
            port->open(get_strand());
        }
        i_hook_port(port);
        port->i_bind_socket(socket);
    } else {
        // Commands waiting across the rebind start their silence afresh.
        for (command_t* c : working_commands_) c->touch();
        // Commands in the working list are touched before the version-2 port is rebound.
        if (!v2_port_) {
            v2_port_ = mem_create_object<v2_port_t>();
            v2_port_->open(get_strand());
        }
        // The heartbeat is stopped before the new socket is bound.
        v2_port_->stop_heartbeat();
        i_hook_port(v2_port_);
        v2_port_->i_bind_socket(socket);
    }
    // The waiter learns of success first, then queued commands get their chance to be placed on
    // the bound port.
    i_answer_auth(0);
    i_check_working_commands();
}

void pu_proxy_t::i_auth_err(int err, int more, int type) {
    if (closed_) return;
    login_running_ = more;
    // The snapshot holds references, so deliver_failure may remove commands from the lists while
    // the loop runs. Only commands not yet placed on a port are failed.
    if (i_should_inform()) {
        event_callback_.emit(static_cast<unsigned int>(err), type);
        for (const retained<command_t*>& c : i_snapshot())
            if (c->alive() && !c->placed()) c->deliver_failure(static_cast<uint32_t>(err));
    }
    // A waiting caller gets the error and no reconnect is armed.
    if (!pending_auth_.empty()) {
        // Somebody waits for this login: they decide what comes next.
        i_answer_auth(err);
        return;
    }
    const retained<pu_proxy_t*> self(this);
    bas::callback<void()> again([self] { self.get()->on_reconnect_cb(); });
    again.set_strand(strand_);
    // After the delay, on_reconnect_cb runs on the strand and checks the working commands again.
    reconnect_timer_.wait(session_timing().reconnect_delay_ms, again);
}

void pu_proxy_t::on_reconnect_cb() {
    i_check_working_commands();
}

void pu_proxy_t::get_device_info(const bas::callback<void(PROTO_DEV_INFO_RESP_, int)>& answer) {
    // The new command is added on the strand, like every other change to the command lists.
    post_add_command(mem_create_object<get_device_info_command_t>(answer));
}

void pu_proxy_t::post_add_command(command_t* command) {
    post_call(&pu_proxy_t::i_add_command, retained<command_t*>(command));
}
