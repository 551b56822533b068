/*
 * Records each path's outcome and decides, for each path result, whether the login reports it and
 * whether more reports may follow. should_callback reads the three path states and the counts the
 * arbiter set. Once all expected results are in, it always clears *more.
 */
#include "connect/connect_policy.h"

#include "connect/connect_types.h"

void connect_policy_t::set_status(int path_type, bool ok) {
    const int state = ok ? k_path_logged_in : k_path_failed;
    switch (path_type) {
        case connect_type_direct:
            direct_state = state;
            break;
        case connect_type_nat:
            nat_state = state;
            break;
        case connect_type_relay:
            relay_state = state;
            break;
        default:
            break;
    }
}

// Example, before all results are in: a direct success while NAT is pending is reported and clears
// *more. A later NAT success, once direct_state is logged in, is dropped.
bool default_connect_policy_t::should_callback(int err, int path_type, int* more) {
    const int d = direct_state, n = nat_state, r = relay_state;
    const bool ok = err == 0;
    if (all_in()) {
        *more = 0;
        if (path_type == connect_type_direct || path_type == connect_type_nat) return true;
        if (path_type == connect_type_relay) return d != k_path_logged_in && n != k_path_logged_in;
        return false;
    }
    bool report = false;
    switch (path_type) {
        case connect_type_direct:
            // A direct failure is reported only when NAT has failed too and the relay is no longer
            // pending.
            report = ok ? n != k_path_logged_in : n == k_path_failed && r != k_path_pending;
            if (report) *more = 0;
            return report;
        case connect_type_nat:
            report = ok ? d != k_path_logged_in : d == k_path_failed && r != k_path_pending;
            if (report) *more = 0;
            return report;
        case connect_type_relay:
            if (!ok) return false;
            report = d != k_path_logged_in && n != k_path_logged_in;
            // A relay success leaves *more set unless both other paths have failed, so a later
            // direct or NAT success can still be reported after it.
            if (report && d == k_path_failed && n == k_path_failed) *more = 0;
            return report;
        default:
            return false;
    }
}

// Before all results are in, a relay success is always reported and ends further reports, and no
// failure is reported. Once all are in, a direct or NAT result is reported only if the relay has
// not logged in.
bool relay_first_connect_policy_t::should_callback(int err, int path_type, int* more) {
    const int d = direct_state, n = nat_state, r = relay_state;
    const bool ok = err == 0;
    if (all_in()) {
        *more = 0;
        if (path_type == connect_type_relay) return true;
        if (path_type == connect_type_direct || path_type == connect_type_nat)
            return r != k_path_logged_in;
        return false;
    }
    switch (path_type) {
        case connect_type_relay:
            if (!ok) return false;
            *more = 0;
            return true;
        case connect_type_direct:
            if (!ok) return false;
            if (r == k_path_failed) *more = 0;
            return n != k_path_logged_in && r != k_path_logged_in;
        case connect_type_nat:
            if (!ok) return false;
            if (r == k_path_failed) *more = 0;
            return d != k_path_logged_in && r != k_path_logged_in;
        default:
            return false;
    }
}

connect_policy_t* new_connect_policy(int policy_value) {
    // Any other value, including an unknown one, gets the default policy.
    if (policy_value == QV_CONNECT_POLICY_RELAY_FIRST)
        return mem_create_object<relay_first_connect_policy_t>();
    return mem_create_object<default_connect_policy_t>();
}
