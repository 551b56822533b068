#include "bas/timer.h"

#include <boost/asio/error.hpp>
#include <chrono>

#include "bas/asio_svc.h"
#include "bas/atomic.h"
#include "bas/errors.h"
#include "bas/retained.h"

namespace bas {

timer_t::timer_t() : timer_(asio_svc_io_service()) {}

int timer_t::wait(int ms, callback_m* done) {
    const int64_t ticket = atomic_increment(&ticket_);
    callback<void()> held(done);  // this wait's own reference on the block
    // Re-arming cancels a pending wait: its completion reports aborted.
    timer_.expires_after(std::chrono::milliseconds(ms));
    timer_.async_wait([self = retained<timer_t*>(this), ticket,
                       held = std::move(held)](const boost::system::error_code& ec) {
        self.get()->i_complete(ec, ticket, held);
    });
    return 0;
}

void timer_t::cancel() {
    atomic_increment(&ticket_);
    timer_.cancel();
}

bool timer_t::i_current(int64_t ticket) const {
    return atomic_read(&ticket_) == ticket;
}

void timer_t::i_complete(const boost::system::error_code& ec, int64_t ticket,
                         const callback<void()>& done) {
    const int result = ec == boost::asio::error::operation_aborted ? k_err_aborted : ec.value();
    // An ended wait never calls its callback; the handler's copy releases it.
    if (result == k_err_aborted || !i_current(ticket)) return;
    strand_r s = done.get_strand();
    if (!s) {
        done.call();
        return;
    }
    // The owner may still cancel or re-arm from its strand before the queued
    // call runs there, so the ticket is checked again on that strand.
    retained<timer_t*> self(this);
    callback<void()> deliver([self, ticket, done] {
        if (self.get()->i_current(ticket)) done.call();
    });
    s.post(deliver);
}

}  // namespace bas
