#pragma once
// Client reference to the connector ("uid.impl.bas.net.connector"), which
// connects a socket object of this module to a host and reports once, as
// bas::callback<void(int, socket_r)> (error, socket). The socket reaches the
// callback without a reference of its own; a receiver that keeps it retains
// it. A caller gives up an attempt by closing the socket (report
// k_err_aborted); the connector has no time-out of its own.

#include <cstdint>

#include "bas/callback_m.h"
#include "bas/net/socket_ref.h"
#include "bas/object_ref.h"
#include "bas/strand_ref.h"

struct connector_vtbl_t {
    vtbl_m hdr;
    void (*connect)(void* obj, socket_r& socket, const char* host, uint16_t port, callback_m* done);
    int (*connect_il)(void* obj, socket_r& socket, const char* host, uint16_t port);
};

class connector_r : public object_ix_ex<connector_r, connector_vtbl_t, registry_wait::yes>,
                    public active_object_ix<connector_r> {
public:
    static constexpr const char* k_uid = "uid.impl.bas.net.connector";
    using object_ix_ex::object_ix_ex;

    static const connector_vtbl_t* connector_vtbl() { return vtbl(); }

    // Returns at once, but a host name is looked up on this thread first; an
    // unresolvable one reports (k_err_host_unresolved, empty socket) before
    // the return.
    void connect(socket_r& socket, const char* host, uint16_t port, callback_m* done) const {
        vtbl()->connect(x_self(), socket, host, port, done);
    }
    // Blocking, without time-out: 0, k_err_host_unresolved or errno.
    int connect_il(socket_r& socket, const char* host, uint16_t port) const {
        return vtbl()->connect_il(x_self(), socket, host, port);
    }
};
