#include "connect/connect_device.h"

#include <mutex>

#include "bas/net/connector_ref.h"
#include "bas/retained.h"
#include "bas/timer.h"
#include "connect/adopt.h"
#include "connect/connect_timeouts.h"
#include "connect/connect_types.h"
#include "nat2/nat2_ref.h"

namespace {

// Policies that go to NAT traversal at once, and those that never fall back
// to it.
bool traversal_first(int policy) {
    return policy == 6 || policy == 7;
}
bool traversal_allowed(int policy) {
    return policy != 0 && policy != 512 && policy != 1024;
}

}  // namespace

struct connect_device_t::state_t : std::enable_shared_from_this<state_t> {
    state_t() {
        timer.x_new_instance();
        connector.x_new_instance();
        connector.open(connector.get_strand());
    }
    ~state_t() {
        timer.release();
        connector.release();
        if (nat) nat.release();
    }

    // Starts attempt number `attempt` (under the lock).
    void start_locked(std::unique_lock<std::mutex>& hold);
    void on_done(int attempt, int error, socket_r socket);
    void on_timeout(int attempt);
    void stop();

    // Ends the login with (error, socket) and lets go of the report; called
    // without the lock.
    static void deliver(report_t report, int error, socket_r socket) {
        report.call(error, socket, 0);
    }

    std::mutex lock;
    connect_info_t info;
    timer_r timer;
    connector_r connector;
    nat2_r nat;
    report_t report;            // the completion slot; empty once reported
    retained<socket_r> socket;  // the current attempt's socket
    int attempt = 0;            // number of the current attempt
    bool nat_mode = false;      // the current attempt is the traversal
    bool finished = true;
    bool stopped = false;
};

connect_device_t::connect_device_t() : state_(std::make_shared<state_t>()) {}

connect_device_t::~connect_device_t() {
    state_->stop();
}

void connect_device_t::connect(callback_m* result, auth_info_t*, bool, bool, bool) {
    std::unique_lock<std::mutex> hold(state_->lock);
    if (state_->stopped || !state_->finished) return;  // one login per object
    state_->info = info_;
    state_->report = report_t(result);
    state_->nat_mode = false;
    state_->start_locked(hold);
}

void connect_device_t::state_t::start_locked(std::unique_lock<std::mutex>& hold) {
    const int current = ++attempt;
    finished = false;
    socket_r fresh;
    fresh.x_new_instance();
    socket = connect_detail::adopt_ref(fresh);
    const auto self = shared_from_this();
    // The time-out runs on the connector's strand, so it never overlaps the
    // connect completion that touches the same socket.
    bas::callback<void()> on_timeout([self, current] { self->on_timeout(current); });
    on_timeout.set_strand(connector.get_strand());
    timer.wait(connect_timeouts().single_path_ms, on_timeout);
    bas::callback<void(int, socket_r)> done(
        [self, current](int error, socket_r s) { self->on_done(current, error, s); });
    const auto& e = info.endpoints;
    if (traversal_first(info.policy)) nat_mode = true;
    if (nat_mode && traversal_allowed(info.policy)) {
        // Made when first needed: a login that never traverses needs no
        // traversal object.
        if (!nat) nat.x_new_instance();
        // The traversal object keeps its completion for as long as it lives,
        // and this state holds that object: the completion must not hold the
        // state back, or neither would ever go.
        const std::weak_ptr<state_t> weak = self;
        const bas::callback<void(int, socket_r)> traversed([weak, current](int error, socket_r s) {
            if (const auto state = weak.lock()) state->on_done(current, error, s);
        });
        nat.connect(socket.get(), info.sn, e[k_endpoint_nat_1].host, e[k_endpoint_nat_1].port,
                    e[k_endpoint_nat_2].host, e[k_endpoint_nat_2].port, e[k_endpoint_relay].host,
                    e[k_endpoint_relay].port, static_cast<QVConnectPolicy>(info.policy), traversed);
        return;
    }
    if (!nat_mode) {
        socket_r target = socket.get();
        connector.connect(target, e[k_endpoint_direct_1].host, e[k_endpoint_direct_1].port, done);
        return;
    }
    // The first address did not answer and the policy allows no traversal.
    finished = true;
    nat_mode = false;
    timer.cancel();
    socket = retained<socket_r>();
    report_t out = std::move(report);
    hold.unlock();
    deliver(out, k_err_connect_timeout, socket_r());
    hold.lock();
}

void connect_device_t::state_t::on_done(int current, int error, socket_r s) {
    std::unique_lock<std::mutex> hold(lock);
    // An earlier attempt's late completion (its connect aborted by the time-
    // out) or one after the end changes nothing.
    if (current != attempt || finished || stopped) return;
    finished = true;
    timer.cancel();
    nat_mode = false;
    const retained<socket_r> mine = std::move(socket);
    report_t out = std::move(report);
    hold.unlock();
    deliver(out, error, error == 0 ? s : socket_r());
}

void connect_device_t::state_t::on_timeout(int current) {
    std::unique_lock<std::mutex> hold(lock);
    if (current != attempt || finished || stopped) return;
    finished = true;
    // The pending connect or traversal then completes with an error, which
    // finds the attempt over.
    if (socket.get()) socket.get().close_socket();
    socket = retained<socket_r>();
    if (nat_mode) {
        nat_mode = false;
        report_t out = std::move(report);
        hold.unlock();
        deliver(out, k_err_connect_timeout, socket_r());
        return;
    }
    // The first address did not answer in time: the traversal, when the
    // policy allows it.
    nat_mode = true;
    start_locked(hold);
}

void connect_device_t::state_t::stop() {
    std::unique_lock<std::mutex> hold(lock);
    stopped = true;
    finished = true;
    timer.cancel();
    connector.close();
    if (socket.get()) socket.get().close_socket();
    socket = retained<socket_r>();
    // Deleted before it reported: the report is let go uncalled.
    const report_t dropped = std::move(report);
    hold.unlock();
}
