/*
 * Races up to three connection paths for one login. connect makes a path object for each of
 * direct, NAT traversal and relay that the record and flags allow, then starts the requested ones.
 * Each started path gets a report callback that holds a retained reference to this object. Each
 * report arrives in i_on_connect under the object's lock, which turns it into a sock_info record
 * and passes ownership to the caller's path result callback. should_ret_count applies the same
 * allowance tests to count the expected results, and connect_relay runs a separate single relay
 * login that ends in i_on_rly_connect.
 */
#include "connect/connect2_device.h"

#include <mutex>

#include "connect/adopt.h"
#include "connect/connect_limits.h"

connect2_device_t::connect2_device_t() {
    lock_.x_new_instance();
}

connect2_device_t::~connect2_device_t() {
    lock_.release();
}

bool connect2_device_t::i_direct_allowed() const {
    // A direct path needs its flag and at least one named direct address. An empty host, whose
    // first byte is zero, means that address is absent.
    return direct_ && (info_.endpoints[k_endpoint_direct_1].host[0] ||
                       info_.endpoints[k_endpoint_direct_2].host[0]);
}

bool connect2_device_t::i_relay_allowed() const {
    return relay_ && info_.endpoints[k_endpoint_relay].host[0];
}

bool connect2_device_t::i_nat_allowed() const {
    // The NAT path is also refused once the live count kept by counter_t for nat_connect_t reaches
    // 1023.
    return nat_ && info_.endpoints[k_endpoint_nat_1].host[0] &&
           counter_t<nat_connect_t>::get_count() < k_max_nat_paths;
}

// Example: the direct flag is set and only direct_2 is named, the relay flag is cleared by the
// mask, and NAT is allowed under its cap, giving 2. The NAT test reads a live count, so a later
// connect may find a different answer.
int connect2_device_t::should_ret_count() {
    int n = 0;
    if (i_direct_allowed()) ++n;
    if (i_relay_allowed()) ++n;
    if (i_nat_allowed()) ++n;
    return n;
}

void connect2_device_t::i_calc_should_ret() {
    // Every call replaces all three holders. A path that is not allowed gets an empty holder, so a
    // path left from an earlier call is let go.
    direct_path_ = i_direct_allowed() ? connect_detail::adopt(mem_create_object<direct_connect_t>())
                                      : retained<direct_connect_t*>();
    nat_path_ = i_nat_allowed()
                    ? connect_detail::adopt(mem_create_object<nat_connect_t>(NAT_TYPE_NAT2))
                    : retained<nat_connect_t*>();
    relay_path_ = i_relay_allowed() ? connect_detail::adopt(mem_create_object<relay_connect_t>())
                                    : retained<relay_connect_t*>();
}

connect2_device_t::path_report_t connect2_device_t::i_path_report(
    const path_result_callback_t& result) {
    // The retained reference keeps this object alive for as long as the path still holds the
    // report.
    const retained<connect2_device_t*> self(this);
    return path_report_t([self, result](int error, socket_r socket, int path_type, int need_login,
                                        const char* text) {
        self.get()->i_on_connect(error, socket, path_type, need_login, text, result);
    });
}

void connect2_device_t::connect(callback_m* result, auth_info_t* login, bool relay, bool direct,
                                bool nat) {
    // No lock is held while paths start: a path may report on this thread
    // before its connect returns, and its locks come before this object's.
    const path_result_callback_t path_result(result);
    // Paths are made by allowance alone, and the request flags below decide which ones start. An
    // allowed path that was not requested is made but never connected.
    i_calc_should_ret();
    const connect_endpoint_t* e = info_.endpoints;
    if (direct && direct_path_.get()) {
        direct_path_->connect(e[k_endpoint_direct_1].host, e[k_endpoint_direct_1].port,
                              e[k_endpoint_direct_2].host, e[k_endpoint_direct_2].port,
                              i_path_report(path_result));
    }
    if (relay && relay_path_.get()) {
        relay_path_->connect(e[k_endpoint_relay].host, e[k_endpoint_relay].port,
                             i_path_report(path_result), login, 0);
    }
    if (nat && nat_path_.get()) {
        nat_path_->connect(
            e[k_endpoint_nat_1].host, e[k_endpoint_nat_1].port, e[k_endpoint_nat_2].host,
            e[k_endpoint_nat_2].port, e[k_endpoint_relay].host, e[k_endpoint_relay].port,
            static_cast<QVConnectPolicy>(info_.policy), info_.sn, i_path_report(path_result));
    }
}

void connect2_device_t::i_on_connect(int error, socket_r socket, int path_type, int need_login,
                                     const char* text, const path_result_callback_t& result) {
    std::lock_guard<mutex_r> guard(lock_);
    // A result callback without a handle drops the report before any record is built.
    if (!result.get_handle()) return;
    // Only the three known path types produce a record; any other type is ignored.
    if (path_type != connect_type_direct && path_type != connect_type_nat &&
        path_type != connect_type_relay)
        return;
    authenticate::sock_info_ptr info = authenticate::new_sock_info();
    authenticate::set_sock_info(info.get(), error, socket, path_type, need_login, text);
    // The receiver owns the record from here; an empty callback leaves it
    // with the holder, which frees it.
    if (result.empty()) return;
    result.call(info.release());
}

void connect2_device_t::connect_relay(const char* host, uint16_t port, callback_m* result) {
    // Unlike the paths in connect, this path is not stored in the object; the only holder here is
    // local and goes when the method returns.
    const relay_result_t held(result);
    const retained<connect2_device_t*> self(this);
    const path_report_t report([self, held](int error, socket_r socket, int path_type,
                                            int need_login, const char* /*text*/) {
        self.get()->i_on_rly_connect(error, socket, path_type, need_login, held);
    });
    const retained<relay_connect_t*> path =
        connect_detail::adopt(mem_create_object<relay_connect_t>());
    // No login record is passed, where connect passes the caller's login.
    path->connect(host, port, report, nullptr, 0);
}

void connect2_device_t::i_on_rly_connect(int error, socket_r socket, int path_type, int need_login,
                                         const relay_result_t& result) {
    std::lock_guard<mutex_r> guard(lock_);
    // On error the receiver gets an empty socket and path type 0, whatever the path reported.
    if (error != 0)
        result.call(error, socket_r(), 0, need_login);
    else
        result.call(0, socket, path_type, need_login);
}
