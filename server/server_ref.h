#pragma once
// Client reference to the transport facade ("uid.impl.server.server"): the
// web-service transport reached through a registered table. Requests sent
// here go to the client endpoint.

#include <cstdint>

#include "bas/callback_m.h"
#include "bas/object_ref.h"

struct server_vtbl_t {
    vtbl_m hdr;
    void (*set_addr)(void* obj, const char* host, uint16_t port);
    void (*cancel)(void* obj);
    void (*set_keep_time)(void* obj, uint32_t seconds);
    void (*send_message)(void* obj, const char* op, const char* soap, callback_m* reply);
};

class server_r : public object_ix_ex<server_r, server_vtbl_t, registry_wait::yes> {
public:
    static constexpr const char* k_uid = "uid.impl.server.server";
    using object_ix_ex::object_ix_ex;

    static const server_vtbl_t* server_vtbl() { return vtbl(); }

    void set_addr(const char* host, uint16_t port) const { vtbl()->set_addr(x_self(), host, port); }
    void cancel() const { vtbl()->cancel(x_self()); }
    void set_keep_time(uint32_t seconds) const { vtbl()->set_keep_time(x_self(), seconds); }
    // soap comes from the SDK allocation and is freed by the transport. reply
    // is a bas::callback<void(unsigned int, const char*)> without a strand.
    void send_message(const char* op, const char* soap, callback_m* reply) const {
        vtbl()->send_message(x_self(), op, soap, reply);
    }
};
