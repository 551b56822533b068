// The session's command list: placing commands on connections, the periodic
// check for silent commands, connection errors and the teardown.

#include <algorithm>

#include "bas/bio_base.h"
#include "device_proxy/pu_proxy.h"
#include "device_proxy/session_errors.h"
#include "net/protocol_codes.h"
#include "net/session_timing.h"

namespace {

// A working command with this code keeps the session from logging in again
// after a connection error.
constexpr uint32_t k_cmd_no_relogin = 0x1104;

}  // namespace

std::vector<retained<pu_proxy_t::command_t*>> pu_proxy_t::i_snapshot() const {
    // Failures are delivered from a copy: a command's reply code may run
    // inline and must not find the list changing under the walk.
    std::vector<retained<command_t*>> copy;
    copy.reserve(working_commands_.size());
    for (command_t* c : working_commands_) copy.emplace_back(c);
    return copy;
}

void pu_proxy_t::i_add_command(const retained<command_t*>& command) {
    command_t* c = command.get();
    if (!c) return;
    if (closed_) {
        c->deliver_failure(k_err_command_closed);
        return;
    }
    working_commands_.push_back(c);
    c->retain();
    i_check_working_commands();
}

void pu_proxy_t::i_check_working_commands() {
    if (closed_) return;
    bool login_wanted = false;
    for (std::size_t i = 0; i < working_commands_.size();) {
        command_t* c = working_commands_[i];
        if (c->get_header().command == 0) {
            working_commands_.erase(working_commands_.begin() + static_cast<std::ptrdiff_t>(i));
            c->release();
            login_wanted = true;
            break;
        }
        if (c->finished()) {
            working_commands_.erase(working_commands_.begin() + static_cast<std::ptrdiff_t>(i));
            c->release();
            continue;
        }
        if (!c->placed() && !i_dispatch(c)) login_wanted = true;
        ++i;
    }
    // A running login's binding runs this step again.
    if (login_wanted && !login_running_) i_start_login();
}

template <class Port>
void pu_proxy_t::i_place(Port* port, command_t* command) {
    port->i_add_command(retained<command_t*>(command));
    command->touch();
    // The port has given the command its serial: read the header after.
    command->send_callback().emit(command->get_header(), command->body);
    i_on_placed(command);
}

bool pu_proxy_t::i_dispatch(command_t* command) {
    if (v2_port_ && v2_port_->i_is_binded()) {
        i_place(v2_port_, command);
        return true;
    }
    // A version-1 connection carries one long-lived command per code.
    const uint32_t code = net::code_of(command->get_header().command);
    for (v1_port_t* p : v1_ports_) {
        if (p->i_is_binded() && !p->i_find_waitting_longlive_command(code, 0)) {
            i_place(p, command);
            return true;
        }
    }
    return false;
}

void pu_proxy_t::on_cmd_close(command_t* command) {
    auto it = std::find(working_commands_.begin(), working_commands_.end(), command);
    if (it == working_commands_.end()) return;
    working_commands_.erase(it);
    command->release();
}

void pu_proxy_t::check_cmd_list() {
    post_call(&pu_proxy_t::i_check_cmd_list);
}

void pu_proxy_t::i_check_cmd_list() {
    if (closed_) return;
    const session_timing_t timing = session_timing();
    const uint32_t now = session_clock_s();
    std::vector<retained<command_t*>> silent;
    for (std::size_t i = 0; i < working_commands_.size();) {
        command_t* c = working_commands_[i];
        if (!c->alive()) {
            working_commands_.erase(working_commands_.begin() + static_cast<std::ptrdiff_t>(i));
            c->release();
            continue;
        }
        // Waiting commands wait for a connection without limit.
        if (c->placed() && now - c->active_time() >= timing.command_timeout_s)
            silent.emplace_back(c);
        ++i;
    }
    for (const retained<command_t*>& c : silent) c->deliver_failure(k_err_command_timeout);
    check_timer_.wait(timing.check_interval_ms, check_callback_);
}

void pu_proxy_t::on_error(unsigned int n) {
    const uint32_t code = session_port_error_code(n);
    event_callback_.emit(code, 0);
    if (closed_ || working_commands_.empty() || login_running_) return;
    bool no_relogin = false;
    for (const retained<command_t*>& c : i_snapshot()) {
        if (net::code_of(c->get_header().command) == k_cmd_no_relogin) no_relogin = true;
        c->deliver_failure(code);
    }
    if (!no_relogin) post_call(&pu_proxy_t::i_check_working_commands);
}

void pu_proxy_t::close() {
    // The strand stays until deletion, so late reports and queued work are
    // still serialised and find the session closed.
    post_call(&pu_proxy_t::i_while_close);
}

void pu_proxy_t::i_while_close() {
    if (closed_) return;
    closed_ = true;
    check_timer_.cancel();
    reconnect_timer_.cancel();
    for (v1_port_t* p : v1_ports_) p->close();
    if (v2_port_) v2_port_->close();

    // Nobody may stay blocked on a session that is gone.
    i_answer_auth(static_cast<int>(k_err_command_closed));
    const std::vector<retained<command_t*>> alive = i_snapshot();
    for (auto* list : {&rtv_masters_, &rta_masters_, &alarm_upload_switches_, &working_commands_}) {
        std::vector<command_t*> old;
        old.swap(*list);
        for (command_t* c : old) c->release();
    }
    // Told once the ports' closes queued above have run: what the ports had
    // read by then reaches the commands before the failure, never after it,
    // and a request sent meanwhile into a closing port, which no reply will
    // answer, is answered by the failure.
    post_call(&pu_proxy_t::i_fail_closed_commands, alive);
    // Ends the check chain's hold on the session. Dropped, not silenced: a
    // check whose timer has just fired may be running its target on another
    // thread right now, and silencing would destroy that target, and with it
    // the reference that keeps this session alive, under its feet. The
    // cancelled wait gives up its own copy when its handler goes.
    check_callback_ = bas::callback<void()>();
}

void pu_proxy_t::i_fail_closed_commands(const std::vector<retained<command_t*>>& alive) {
    for (std::size_t i = 0; i < alive.size(); ++i) {
        command_t* c = alive[i].get();
        bool told = false;
        for (std::size_t j = 0; j < i; ++j) told = told || alive[j].get() == c;
        if (!told && c->alive()) c->deliver_failure(k_err_command_closed);
    }
}
