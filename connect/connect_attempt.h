#pragma once
// One TCP connect through a connector of its own, guarded by a timer: the
// attempt reports once, with the connected socket, the connect error, or
// k_err_connect_timeout when the timer ends it first. The direct and relay
// paths each build their attempts on this.
//
// Derived provides report_t (a bas::callback) and
//   void i_report(const report_t& report, int error, socket_r socket);
// which runs with the attempt's lock held.

#include <cstdint>
#include <mutex>

#include "bas/bio_base.h"
#include "bas/callback.h"
#include "bas/ipc/mutex.h"
#include "bas/net/connector_ref.h"
#include "bas/net/socket_ref.h"
#include "bas/retained.h"
#include "bas/timer.h"
#include "connect/adopt.h"
#include "connect/connect_timeouts.h"
#include "connect/connect_types.h"

template <class Derived>
class connect_attempt_tt : public bio_base_t<Derived> {
public:
    connect_attempt_tt() {
        timer_.x_new_instance();
        lock_.x_new_instance();
        connector_.x_new_instance();
        connector_.open(connector_.get_strand());
    }

    template <class Report>
    void connect(const char* host, uint16_t port, const Report& report) {
        const retained<Derived*> self(static_cast<Derived*>(this));
        socket_r fresh;
        fresh.x_new_instance();
        const retained<socket_r> socket = connect_detail::adopt_ref(fresh);
        // The time-out runs on the connector's strand, so it never overlaps
        // the connect completion that touches the same socket.
        bas::callback<void()> on_timeout(
            [self, socket, report] { self.get()->i_on_timeout(socket, report); });
        on_timeout.set_strand(connector_.get_strand());
        timer_.wait(connect_timeouts().connect_ms, on_timeout);
        bas::callback<void(int, socket_r)> on_connect(
            [self, report](int error, socket_r s) { self.get()->i_on_connect(error, s, report); });
        socket_r target = socket.get();
        connector_.connect(target, host, port, on_connect);
    }

    template <class Report>
    void i_on_connect(int error, socket_r socket, const Report& report) {
        std::lock_guard<mutex_r> guard(lock_);
        if (finished_) return;  // the time-out came first
        finished_ = true;
        // Nothing is left to guard: the waiting time-out would only hold the
        // attempt, its socket and the report for the rest of its wait.
        timer_.cancel();
        static_cast<Derived*>(this)->i_report(report, error, error == 0 ? socket : socket_r());
    }

    template <class Report>
    void i_on_timeout(const retained<socket_r>& socket, const Report& report) {
        std::lock_guard<mutex_r> guard(lock_);
        if (finished_) return;
        finished_ = true;
        // The connector's late report (aborted) then finds the attempt over.
        socket->close_socket();
        static_cast<Derived*>(this)->i_report(report, k_err_connect_timeout, socket_r());
    }

protected:
    ~connect_attempt_tt() {
        timer_.cancel();
        timer_.release();
        connector_.close();
        connector_.release();
        lock_.release();
    }

private:
    timer_r timer_;
    connector_r connector_;
    mutex_r lock_;
    bool finished_ = false;
};
