#pragma once
// The connection the device session creates for every logged-in socket: a
// protocol port that also keeps the link alive. From each binding on it sends
// a heartbeat every period and closes the socket once no good heartbeat reply
// has come for longer than the liveness limit; the port's error path then
// tells the session, which reconnects.

#include <atomic>
#include <cstdint>

#include "bas/timer.h"
#include "net/heartbeat_command.h"
#include "net/net_port.h"

template <class P>
class pu_proxy_tt : public net::net_port_tt<P> {
    using port_t = net::net_port_tt<P>;

public:
    pu_proxy_tt();
    ~pu_proxy_tt() override;

    // Ends the heartbeat of the current binding; the next binding starts a
    // fresh one. The session calls it before rebinding its version-2 port.
    void stop_heartbeat();

    // Seconds of the session clock at the binding or at the last heartbeat
    // reply with status 0. Readable from any thread, for tests.
    uint32_t last_alive() const { return last_alive_.load(); }

    // Receiver of the port's evt_bind (strand).
    void on_socket_bind();
    // The timer's callback (any thread): posts the tick.
    void heartbeat();
    // The tick (strand).
    void iheartbeat();
    // The heartbeat command's reply (strand).
    void on_heart_response(const net::net_port_header_t& header);

protected:
    // A closed connection sends no more heartbeats and holds nothing alive.
    void i_on_port_closed() override { stop_heartbeat(); }

private:
    void i_end_heartbeat_command();
    void i_arm();

    std::atomic<uint32_t> last_alive_{0};
    timer_r heartbeat_timer_;
    bas::callback<void()> heartbeat_callback_;
    net::heartbeat_command_t* heartbeat_command_ = nullptr;
};

extern template class pu_proxy_tt<qv_v1_protocol>;
extern template class pu_proxy_tt<qv_v2_protocol>;
