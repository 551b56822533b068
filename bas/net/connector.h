#pragma once
// The connector behind connector_r. Every attempt lives in its completion
// handler, so one connector runs several attempts at once.

#include <boost/system/error_code.hpp>
#include <cstdint>

#include "bas/active_object.h"
#include "bas/callback.h"
#include "bas/net/connector_ref.h"
#include "bas/net/strand_executor.h"
#include "bas/retained.h"

class connector_t : public bas::active_object_tt<connector_t> {
public:
    using report_t = bas::callback<void(int, socket_r)>;

    connector_t() = default;
    ~connector_t() = default;

    void connect(socket_r& socket, const char* host, uint16_t port, callback_m* done);
    int connect_il(socket_r& socket, const char* host, uint16_t port);

    // The completion step, on the connector's strand.
    void i_on_connected(const retained<socket_r>& socket, const report_t& done,
                        const boost::system::error_code& ec);

private:
    bas::net_executor_t strand_svc();
};

vtbl_m* fill_connector_tables();
