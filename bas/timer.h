#pragma once
// One-shot millisecond timer on the process-wide event loop. Connection
// attempts, command time-outs and heartbeats are built on it; a periodic timer
// is made by calling wait again from the callback.

#include <boost/asio/steady_timer.hpp>
#include <cstdint>

#include "bas/bio_base.h"
#include "bas/callback.h"
#include "bas/object_ref.h"

struct timer_vtbl_t {
    vtbl_m hdr;
    int (*wait)(void* obj, int ms, callback_m* done);
    void (*cancel)(void* obj);
};

class timer_r : public object_ix_ex<timer_r, timer_vtbl_t, registry_wait::yes> {
public:
    static constexpr const char* k_uid = "uid.impl.bas.timer";
    using object_ix_ex::object_ix_ex;

    static const timer_vtbl_t* timer_vtbl() { return vtbl(); }

    int wait(int ms, callback_m* done) const { return vtbl()->wait(x_self(), ms, done); }
    void cancel() const { vtbl()->cancel(x_self()); }
};

namespace bas {

// wait and cancel are called from the owner's strand; the completion runs on
// any worker thread and touches nothing but the ticket, so no lock is taken.
class timer_t : public bio_base_t<timer_t> {
public:
    timer_t();

    // Calls done (a void() callback, may be null) once, ms milliseconds from
    // now, on done's strand when it has one. A wait still pending is ended
    // and its callback released uncalled. Returns 0.
    int wait(int ms, callback_m* done);
    // Ends a pending wait; its callback is released uncalled.
    void cancel();

private:
    void i_complete(const boost::system::error_code& ec, int64_t ticket,
                    const callback<void()>& done);
    bool i_current(int64_t ticket) const;

    boost::asio::steady_timer timer_;
    // Numbers the waits. Asio only aborts a wait whose expiry has not been
    // queued yet; a completion or delivery whose wait was since replaced or
    // cancelled recognises itself by a stale ticket and calls nothing.
    int64_t ticket_ = 0;
};

}  // namespace bas
