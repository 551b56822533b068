#pragma once
// Every duration of NAT traversal, named once with its reason. The defaults
// are the product's values; tests shorten them with nat_timeouts_set before
// they start the parts they exercise, so no test waits for a real protocol
// duration.

#include <chrono>

struct nat_timeouts_t {
    using ms = std::chrono::milliseconds;

    // A control session the server has not registered within this is given
    // up; the server is taken as unreachable or overloaded.
    ms ctrling_timeout{10000};
    // A report session lives at most this long: the report is best effort.
    ms report_timeout{10000};
    // After the server registers the session, the first keep-alive goes out
    // this soon, to prove the link right away.
    ms keepalive_first{500};
    // Keep-alives afterwards, so that NATs on the way keep the link mapped.
    ms keepalive_period{10000};
    // A control session ends after this whatever the server does, so a login
    // never waits on a server that keeps the link open without an answer.
    ms session_limit{30000};
    // The agreed start is waited for at most this long: a larger delay means
    // the clocks disagree, and waiting longer would only lose the mapping.
    ms start_delay_max{500};
    // The controlled side starts this much later, so that the controlling
    // side's packets have opened its NAT first.
    ms controlled_extra_wait{200};
    // Spacing of the connects to successive predicted ports, so that each
    // reaches the peer's NAT as its own new mapping.
    ms connect_spacing{100};
    // The connection race to the peer lasts at most this long.
    ms race_limit{5000};
    // Gateways answer a discovery within this.
    ms upnp_discover_wait{2000};
    // The mapping is checked this often; gateways forget mappings on restart.
    ms upnp_check_period{30000};
    // A failed gateway step is tried again after this.
    ms upnp_retry_wait{30000};
    // After a conflicting external port a new one is tried after this.
    ms upnp_conflict_wait{1000};
    // An inbound connection on the mapped port must send its serial number
    // within this, or it is closed.
    ms upnp_read_limit{5000};
    // A listener whose accept fails (out of descriptors) tries again after
    // this instead of failing in a tight loop.
    ms upnp_accept_retry{1000};
};

// The durations in force.
nat_timeouts_t nat_timeouts();
// Replaces them; parts already waiting keep the duration they started with.
void nat_timeouts_set(const nat_timeouts_t& t);
