/*
 * Runs one connect attempt per non-empty camera address and folds their completions into a single
 * report for the path. connect counts the attempts under the lock before starting any of them.
 * Each attempt's completion then lands in i_on_connect, which compares reported_ with expected_
 * and uses succeeded_ so that the first connected socket is reported once and only a final failure
 * is reported.
 */
#include "connect/direct_connect.h"

#include <mutex>

#include "connect/adopt.h"

direct_connect_t::direct_connect_t() {
    lock_.x_new_instance();
}

direct_connect_t::~direct_connect_t() {
    lock_.release();
}

void direct_connect_t::connect(const char* host1, uint16_t port1, const char* host2, uint16_t port2,
                               callback_m* report) {
    const bool first = host1 && host1[0];
    const bool second = host2 && host2[0];
    {
        // Counted before either starts: the first may report before the
        // second is started.
        std::lock_guard<mutex_r> guard(lock_);
        expected_ += (first ? 1 : 0) + (second ? 1 : 0);
    }
    const report_t path_report(report);
    if (first) i_start(NETWORK_TYPE_FIRST, host1, port1, path_report);
    if (second) i_start(NETWORK_TYPE_SECOND, host2, port2, path_report);
}

void direct_connect_t::i_start(NETWORK_TYPE selector, const char* host, uint16_t port,
                               const report_t& report) {
    // Every pending completion retains the path object, so the object outlives connect's return.
    const retained<direct_connect_t*> self(this);
    const direct_connect_manager::report_t on_attempt(
        [self, report](int error, socket_r socket, int which) {
            self.get()->i_on_connect(error, socket, which, report);
        });
    // The attempt lives on through its own pending completions.
    const retained<direct_connect_manager*> attempt =
        connect_detail::adopt(mem_create_object<direct_connect_manager>(selector));
    attempt->connect(host, port, on_attempt);
}

// With two hosts: the first fails, reported_ is 1 of 2, and nothing is sent; the second connects
// and is reported as the result. If both fail, the second failure's error is the one reported.
void direct_connect_t::i_on_connect(int error, socket_r socket, int /*selector*/,
                                    const report_t& report) {
    std::lock_guard<mutex_r> guard(lock_);
    ++reported_;
    if (error != 0) {
        if (reported_ == expected_ && !succeeded_)
            report.call(error, socket_r(), connect_type_direct, 1, nullptr);
        return;
    }
    if (!succeeded_) {
        succeeded_ = true;
        report.call(0, socket, connect_type_direct, 1, nullptr);
        return;
    }
    // The first socket stays the path's only result.
    socket.close_socket();
}
