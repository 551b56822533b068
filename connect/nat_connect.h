#pragma once
// The NAT-traversal path: hands the camera's serial number, the traversal
// servers, the relay server and the policy to the traversal object, which
// connects a socket through the NAT, and turns its single outcome into the
// path's report. The socket still has to log in.

#include <memory>

#include "bas/active_object.h"
#include "bas/callback.h"
#include "bas/net/socket_ref.h"
#include "connect/connect_types.h"
#include "connect/counter.h"
#include "nat2/nat2_ref.h"

// Chooses the traversal interface by NAT_TYPE.
class nat_strategy_t {
public:
    explicit nat_strategy_t(NAT_TYPE type);
    ~nat_strategy_t();
    nat_strategy_t(const nat_strategy_t&) = delete;
    nat_strategy_t& operator=(const nat_strategy_t&) = delete;

    // Forwards to the selected interface; done gets (error, socket) once.
    bool connect(socket_r socket, const char* host3, int port3, const char* host4, int port4,
                 const char* host5, int port5, QVConnectPolicy policy, const char* sn,
                 callback_m* done);

private:
    nat2_r nat2_;
    NAT_TYPE type_;
};

// Reports (error, socket, connect_type_nat, need login 1, null).
class nat_connect_t : public bas::active_object_tt<nat_connect_t>, public counter_t<nat_connect_t> {
public:
    using report_t = bas::callback<void(int, socket_r, int, int, const char*)>;

    explicit nat_connect_t(NAT_TYPE type);
    ~nat_connect_t();

    // Starts one traversal and returns; reports once on report.
    void connect(const char* host3, int port3, const char* host4, int port4, const char* host5,
                 int port5, QVConnectPolicy policy, const char* sn, callback_m* report);

private:
    std::unique_ptr<nat_strategy_t> strategy_;
};
