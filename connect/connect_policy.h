#pragma once
// Connect policies: which path results of a login are reported to the
// session, and whether more reports may follow. Every decision is taken under
// the login arbiter's lock.

#include "bas/bio_base.h"

// State of one path.
inline constexpr int k_path_failed = 0;
inline constexpr int k_path_logged_in = 1;
inline constexpr int k_path_pending = 2;

class connect_policy_t {
public:
    connect_policy_t() = default;
    virtual ~connect_policy_t() = default;
    connect_policy_t(const connect_policy_t&) = delete;
    connect_policy_t& operator=(const connect_policy_t&) = delete;

    // Whether the outcome (err, path type) is reported; may clear *more, never
    // sets it.
    virtual bool should_callback(int err, int path_type, int* more) = 0;

    // Takes n only while no count was set.
    void set_should_ret(int n) {
        if (should_ret == 0) should_ret = n;
    }
    void set_ret_count(int n) { ret_count = n; }
    // Path types 1, 2, 3; any other is ignored.
    void set_status(int path_type, bool ok);

    // Every path has delivered its connection result.
    bool all_in() const { return ret_count == should_ret; }

    int direct_state = k_path_pending;
    int nat_state = k_path_pending;
    int relay_state = k_path_pending;
    int should_ret = 0;
    int ret_count = 0;
};

// Direct and NAT traversal preferred over the relay.
class default_connect_policy_t : public connect_policy_t {
public:
    bool should_callback(int err, int path_type, int* more) override;
};

// The relay preferred.
class relay_first_connect_policy_t : public connect_policy_t {
public:
    bool should_callback(int err, int path_type, int* more) override;
};

// Deletes a policy made with mem_create_object through its virtual destructor.
struct connect_policy_deleter {
    void operator()(connect_policy_t* p) const { mem_delete_object(p); }
};

// The policy a login's policy value selects, made with mem_create_object.
connect_policy_t* new_connect_policy(int policy_value);
