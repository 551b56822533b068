#include "connect/nat_connect.h"

#include <memory>
#include <mutex>

#include "bas/retained.h"
#include "connect/adopt.h"

namespace {

// What the traversal's completion carries: the path's socket and report,
// handed over once. The completion does not hold the path object, which may
// be gone when the outcome arrives.
class nat_outcome_t {
public:
    nat_outcome_t(const retained<socket_r>& socket, const nat_connect_t::report_t& report)
        : socket_(socket), report_(report) {}

    void deliver(int error, socket_r socket) {
        retained<socket_r> held;
        nat_connect_t::report_t report;
        {
            std::lock_guard<std::mutex> guard(m_);
            // A second outcome would be a second report of one path.
            if (delivered_) return;
            delivered_ = true;
            held = std::move(socket_);
            report = std::move(report_);
        }
        report.call(error, socket, connect_type_nat, 1, nullptr);
        // The path's socket reference and its hold on the report end here;
        // a receiver that keeps the socket has taken its own.
    }

private:
    std::mutex m_;
    bool delivered_ = false;
    retained<socket_r> socket_;
    nat_connect_t::report_t report_;
};

}  // namespace

nat_strategy_t::nat_strategy_t(NAT_TYPE type) : type_(type) {
    // The older interface is implemented nowhere: creating it would wait on
    // a registration that never comes, so that type creates nothing.
    if (type_ != NAT_TYPE_OLD) nat2_.x_new_instance();
}

nat_strategy_t::~nat_strategy_t() {
    nat2_.release();
}

bool nat_strategy_t::connect(socket_r socket, const char* host3, int port3, const char* host4,
                             int port4, const char* host5, int port5, QVConnectPolicy policy,
                             const char* sn, callback_m* done) {
    if (type_ == NAT_TYPE_OLD || !nat2_) {
        // No traversal can run: the path still gets its one outcome.
        bas::callback<void(int, socket_r)>(done).call(k_err_nat_failed, socket);
        return false;
    }
    return nat2_.connect(socket, sn, host3, port3, host4, port4, host5, port5, policy, done);
}

nat_connect_t::nat_connect_t(NAT_TYPE type) : strategy_(std::make_unique<nat_strategy_t>(type)) {}

nat_connect_t::~nat_connect_t() = default;

void nat_connect_t::connect(const char* host3, int port3, const char* host4, int port4,
                            const char* host5, int port5, QVConnectPolicy policy, const char* sn,
                            callback_m* report) {
    socket_r fresh;
    fresh.x_new_instance();
    const retained<socket_r> socket = connect_detail::adopt_ref(fresh);
    auto outcome = std::make_shared<nat_outcome_t>(socket, report_t(report));
    const bas::callback<void(int, socket_r)> done(
        [outcome](int error, socket_r s) { outcome->deliver(error, s); });
    strategy_->connect(socket.get(), host3, port3, host4, port4, host5, port5, policy, sn, done);
}
