#include "net/pu_proxy.h"

#include "bas/bio_base.h"
#include "net/session_timing.h"

template <class P>
pu_proxy_tt<P>::pu_proxy_tt() {
    heartbeat_timer_.x_new_instance();
    // Emitted only by the port itself, from its binding, while it lives.
    this->evt_bind =
        bas::callback<void()>::template bind<pu_proxy_tt, &pu_proxy_tt::on_socket_bind>(this);
}

template <class P>
pu_proxy_tt<P>::~pu_proxy_tt() {
    heartbeat_timer_.cancel();
    heartbeat_timer_.release();
    i_end_heartbeat_command();
    heartbeat_callback_.reset();
}

template <class P>
void pu_proxy_tt<P>::i_end_heartbeat_command() {
    if (!heartbeat_command_) return;
    net::heartbeat_command_t* c = heartbeat_command_;
    heartbeat_command_ = nullptr;
    c->close();
    c->release();
}

template <class P>
void pu_proxy_tt<P>::i_arm() {
    heartbeat_timer_.wait(session_timing().heartbeat_interval_ms, heartbeat_callback_);
}

template <class P>
void pu_proxy_tt<P>::on_socket_bind() {
    last_alive_.store(session_clock_s());
    const retained<pu_proxy_tt*> self(this);
    // A fresh block: a wait still pending on the old one is replaced by
    // this wait and never calls.
    heartbeat_callback_ = bas::callback<void()>([self] { self.get()->heartbeat(); });
    i_arm();
}

template <class P>
void pu_proxy_tt<P>::heartbeat() {
    const retained<pu_proxy_tt*> self(this);
    bas::callback<void()> tick([self] { self.get()->iheartbeat(); });
    tick.set_strand(this->strand_);
    tick.post(strand_r());
}

template <class P>
void pu_proxy_tt<P>::stop_heartbeat() {
    heartbeat_timer_.cancel();
    // Dropped, not reset: the timer thread may be running the target right
    // now, and resetting would destroy it (and maybe this proxy) under it.
    // The cancelled wait gives back the timer's copy of the block, so no
    // cycle keeps the proxy alive.
    heartbeat_callback_ = bas::callback<void()>();
    i_end_heartbeat_command();
}

template <class P>
void pu_proxy_tt<P>::iheartbeat() {
    // Each heartbeat command lives one period, answered or not.
    i_end_heartbeat_command();
    if (!this->i_is_binded()) {
        heartbeat_timer_.cancel();
        heartbeat_callback_ = bas::callback<void()>();
        return;
    }
    const uint32_t now = session_clock_s();
    if (now - last_alive_.load() > session_timing().liveness_limit_s) {
        heartbeat_timer_.cancel();
        heartbeat_callback_ = bas::callback<void()>();
        // The socket reports the close to the port, which clears itself and
        // tells the session through its error event.
        if (this->socket_.x_valid()) this->socket_.close_socket();
        return;
    }
    net::heartbeat_command_t* c = mem_create_object<net::heartbeat_command_t>();
    heartbeat_command_ = c;
    const retained<pu_proxy_tt*> self(this);
    c->set_reply_callback(typename net::heartbeat_command_t::message_cb(
        [self](net::net_port_header_t h, retained<buffer*>) { self.get()->on_heart_response(h); }));
    // Placed before it is sent: both are queued on the strand in this order.
    this->add_command(c);
    this->send_command_ex(c);
    i_arm();
}

template <class P>
void pu_proxy_tt<P>::on_heart_response(const net::net_port_header_t& header) {
    if (header.status == 0) last_alive_.store(session_clock_s());
}

template class pu_proxy_tt<qv_v1_protocol>;
template class pu_proxy_tt<qv_v2_protocol>;
