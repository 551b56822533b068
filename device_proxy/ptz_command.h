#pragma once
// Pan-tilt-zoom: one request (0x0401) with channel, direction, speed and a
// name, one reply or failure, then the command ends itself. Statuses up to
// 0x409000FF are the device's result; larger ones, and the session's own
// failure notices, are failures.

#include <cstdint>

#include "bas/callback.h"
#include "bas/cxml.h"
#include "device_proxy/command_census.h"
#include "device_proxy/stream_records.h"
#include "net/net_port_command.h"
#include "net/net_port_header.h"

inline constexpr uint32_t k_cmd_ptz = 0x0401;

class ptz_command_t : public net::net_port_command_tt<net::net_port_header_t> {
public:
    using header_t = net::net_port_header_t;
    using result_cb_t = bas::callback<void(int)>;

    // The creation reference is the command's own, given up when it ends.
    ptz_command_t(const PROTO_PTZ_REQ_& request, const result_cb_t& done);

    // The reply callback (session strand).
    void f_parse_response(const header_t& header, const retained<buffer*>& body);
    void f_parse_error(int code);

private:
    void i_end(bool complete, int code);

    result_cb_t done_cb_;
    CXml xml_;
    bool ended_ = false;  // strand only
    command_census_t census_;
};
