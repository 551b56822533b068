/*
 * Implements the binder's queue. Answers are filtered and queued on the search thread. A single
 * drain task, spawned only when none is running, binds the queued answers one after another.
 */
#include "wave_binder.h"

namespace qv::wifi {

void WaveBinder::on_answer(const WaveAnswer& answer) {
    {
        std::lock_guard lock(mutex_);
        // The bound counts distinct serial numbers seen, including ones skipped as already in the
        // account; the 65th new one is dropped.
        if (seen_.size() >= k_max_answers_considered) return;
        // A repeated serial number is dropped even when its first binding failed.
        if (!seen_.insert(answer.sn).second) return;
    }
    // The account check runs outside the lock, so it never blocks other answers.
    if (io_.in_account && io_.in_account(answer.sn)) {
        if (io_.log) io_.log(QStringLiteral("skip %1: already in the account").arg(answer.sn));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(answer);
        // draining_ is read and cleared under the same lock, so an answer queued while the drain
        // is finishing is either taken by it or starts a new drain.
        if (draining_) return;  // the running drain takes it in turn
        draining_ = true;
    }
    // shared_from_this keeps the binder alive inside the spawned task, so the binder must be owned
    // by a shared_ptr.
    io_.spawn([self = shared_from_this()] { self->drain(); });
}

void WaveBinder::drain() {
    for (;;) {
        WaveAnswer next;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) {
                draining_ = false;
                return;
            }
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        bind(next);
    }
}

void WaveBinder::bind(const WaveAnswer& a) {
    // Once the search is closed, by a success or by leaving, the remaining queued answers are
    // skipped.
    if (!io_.search_open()) return;
    // The device key is the camera's password: it never goes to the log.
    if (io_.log)
        io_.log(QStringLiteral("bind sn:%1 ip:%2 port:%3 devName:%4")
                    .arg(a.sn, a.ip)
                    .arg(a.port)
                    .arg(a.name));
    int id = 0;
    if (io_.bind(a.sn, a.key, &id) != 0) return;
    // When another caller already closed the search, this camera stays bound but is neither
    // renamed nor reported.
    if (!io_.take_search()) return;
    io_.rename(id, a.sn);
    io_.on_success();
}

}  // namespace qv::wifi
