#pragma once
// The older connection object (kind 0): one path at a time. It connects to
// the camera's first address with a 20 s timer; when that times out it falls
// back to NAT traversal (unless the policy rules traversal out), and policies
// 6 and 7 go to traversal at once. It reports once, as (error, socket, 0) on
// a bas::callback<void(int, socket_r, int)>, not as the path records of the
// racing kind: the login arbiter counts no path for it and never starts it.
//
//   caller --connect--> [attempt 1: connector -> host 1 | timer]
//                          done: report            timeout: attempt 2
//                       [attempt 2: traversal (policy allows) | timer]
//                          done: report            timeout: report timeout
//
// Each attempt has a number; a completion of an earlier attempt (the aborted
// connect of attempt 1, a stale timer) finds the number moved on and only
// lets its socket go. The object is deleted outright by its owner, with
// completions still pending: they hold the object's state, never the object.

#include <memory>

#include "bas/callback.h"
#include "bas/net/socket_ref.h"
#include "connect/connect_manager.h"

class connect_device_t : public connect_manager_t {
public:
    using report_t = bas::callback<void(int, socket_r, int)>;

    connect_device_t();
    ~connect_device_t() override;

    // result is a report_t block; login and the path requests are not used.
    void connect(callback_m* result, auth_info_t* login, bool relay, bool direct,
                 bool nat) override;

    struct state_t;

private:
    std::shared_ptr<state_t> state_;
};
