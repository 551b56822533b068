#pragma once
// Client reference to the NAT-traversal object ("uid.impl.nat2"). One object
// serves one attempt: connect stores its arguments and returns at once; the
// outcome arrives once, later, on a thread of the traversal, as
// bas::callback<void(int, socket_r)> (error, socket): 0 and the socket now
// holding the traversed connection, or an error (k_err_nat_failed,
// k_err_nat_no_socket) and the same socket unconnected. The callback is called
// directly on that thread, never posted to its strand. The caller keeps the
// socket alive until the outcome.

#include "bas/callback_m.h"
#include "bas/net/socket_ref.h"
#include "bas/object_ref.h"
#include "connect/connect_types.h"

struct nat2_vtbl_t {
    vtbl_m hdr;
    // host1/port1: the NAT-traversal server used; host2/port2: the second
    // server; host3/port3: the relay server. Always returns true.
    bool (*connect)(void* obj, socket_r socket, const char* sn, const char* host1, int port1,
                    const char* host2, int port2, const char* host3, int port3,
                    QVConnectPolicy policy, callback_m* result);
};

class nat2_r : public object_ix_ex<nat2_r, nat2_vtbl_t, registry_wait::yes> {
public:
    static constexpr const char* k_uid = "uid.impl.nat2";
    using object_ix_ex::object_ix_ex;

    static const nat2_vtbl_t* nat2_vtbl() { return vtbl(); }

    bool connect(socket_r socket, const char* sn, const char* host1, int port1, const char* host2,
                 int port2, const char* host3, int port3, QVConnectPolicy policy,
                 callback_m* result) const {
        return vtbl()->connect(x_self(), socket, sn, host1, port1, host2, port2, host3, port3,
                               policy, result);
    }
};
