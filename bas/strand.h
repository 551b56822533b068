#pragma once
// The strand object: runs callbacks posted to it one after another on the
// process-wide event loop.

#include <atomic>
#include <boost/asio/io_context_strand.hpp>
#include <memory>

#include "bas/asio_svc.h"
#include "bas/bio_base.h"
#include "bas/callback_m.h"

class asio_strand_t : public bio_base_t<asio_strand_t> {
public:
    asio_strand_t();
    ~asio_strand_t();

    // Queues done; never runs it before returning.
    void post(callback_m* done);
    // Grows the process-wide loop to n worker threads (at most two).
    static void set_threads_count(int n);
    // Deletes the process-wide loop once no strand is alive.
    static void stop_service();

    // The Asio strand itself, so that the net objects can bind their
    // completions (and every intermediate step of a composed read or write)
    // to it directly instead of taking a queue hop per step.
    boost::asio::io_context::strand& asio_strand() { return strand_; }

    // Callbacks posted while counting was on and not yet finished, the
    // running one included.
    long depth() const { return depth_->load(std::memory_order_relaxed); }

private:
    asio_svc_t* svc_;  // the strand must give back its count to the loop it counted on
    boost::asio::io_context::strand strand_;
    // Callbacks posted and not yet finished. Shared with each queued callback,
    // because the last callback may run after the strand itself is deleted.
    std::shared_ptr<std::atomic<long>> depth_;
};

// The largest number of callbacks that were posted to any one strand and had
// not yet finished (the running one included), since start or the last reset:
// how far work fell behind a strand at worst. Posts only; completions bound
// to the Asio strand directly are not counted.
long strand_queue_high_water();
void strand_queue_high_water_reset();
// Counting is off by default (posts then pay nothing for it); a diagnostic
// run turns it on before the work it measures. Depths count only posts made
// while it is on.
void strand_queue_tracking(bool on);

// Fills the strand's class record and returns its first table.
vtbl_m* fill_strand_tables();
void register_strand();

// Test support: the strand count must reach 0 within limit_ms, then the loop
// is stopped and deleted. Returns false when strands are still alive.
bool stop_service_within(int limit_ms);
