#pragma once
// The connection object that races the direct, relay and NAT-traversal paths.
// Each started path reports once; the report becomes one path result for the
// arbiter. Reports arrive on connector strands, relay socket strands and
// traversal threads; the object's lock serialises them.

#include "bas/bio_base.h"
#include "bas/callback.h"
#include "bas/ipc/mutex.h"
#include "bas/net/socket_ref.h"
#include "bas/retained.h"
#include "connect/connect_manager.h"
#include "connect/direct_connect.h"
#include "connect/nat_connect.h"
#include "connect/relay_connect.h"
#include "connect/sock_info.h"

class connect2_device_t : public connect_manager_t, public bio_base_t<connect2_device_t> {
public:
    using path_report_t = bas::callback<void(int, socket_r, int, int, const char*)>;
    using relay_result_t = bas::callback<void(int, socket_r, int, int)>;

    connect2_device_t();
    ~connect2_device_t() override;

    void connect(callback_m* result, auth_info_t* login, bool relay, bool direct,
                 bool nat) override;
    void connect_relay(const char* host, uint16_t port, callback_m* result) override;
    int should_ret_count() override;

    void i_on_connect(int error, socket_r socket, int path_type, int need_login, const char* text,
                      const path_result_callback_t& result);
    void i_on_rly_connect(int error, socket_r socket, int path_type, int need_login,
                          const relay_result_t& result);

private:
    bool i_direct_allowed() const;
    bool i_relay_allowed() const;
    // Also false while the most NAT paths at once are running.
    bool i_nat_allowed() const;
    // Creates the path objects the record allows.
    void i_calc_should_ret();
    path_report_t i_path_report(const path_result_callback_t& result);

    retained<direct_connect_t*> direct_path_;
    retained<nat_connect_t*> nat_path_;
    retained<relay_connect_t*> relay_path_;
    mutex_r lock_;
};
