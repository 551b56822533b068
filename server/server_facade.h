#pragma once
// The registered facade of the web-service transport.

#include <cstdint>

#include "bas/bio_base.h"
#include "bas/callback_m.h"
#include "bas/registry.h"

class ServerImpl;

class server_t : public bio_base_t<server_t> {
public:
    server_t();
    virtual ~server_t();

    void set_addr(const char* host, uint16_t port);
    void cancel();
    void set_keep_time(uint32_t seconds);
    void send_message(const char* op, const char* soap, callback_m* reply);

    ServerImpl* impl() const { return impl_; }

private:
    ServerImpl* impl_ = nullptr;  // one reference
};

// Fills the facade's class record and returns its first table.
vtbl_m* fill_server_tables();
