#pragma once
// Record search (0x0701): asks a camera or recorder for the recordings of one
// channel, record type and time span, answers once with the list of found
// files or an all-zero record and the failure code, and ends itself (the
// creation reference is the command's own). Any non-zero reply status is a
// failure. (The class name keeps its historical spelling.)

#include <cstdint>

#include "bas/callback.h"
#include "bas/cxml.h"
#include "device_proxy/command_census.h"
#include "device_proxy/record_query_resp.h"
#include "net/net_port_command.h"
#include "net/net_port_header.h"

inline constexpr uint32_t k_cmd_record_query = 0x0701;

class record_query_commant_t : public net::net_port_command_tt<net::net_port_header_t> {
public:
    using header_t = net::net_port_header_t;
    using reply_cb_t = bas::callback<void(PROTO_PLAYBACK_QUERY_RESP_, int)>;

    record_query_commant_t(const PROTO_PLAYBACK_QUERY_REQ_& request, const reply_cb_t& reply);

    // The reply callback (session strand).
    void f_parse_response(const header_t& header, const retained<buffer*>& body);
    void f_parse_error(int code);

private:
    void i_complete(const PROTO_PLAYBACK_QUERY_RESP_& record, int code);

    reply_cb_t reply_cb_;
    CXml xml_;
    bool ended_ = false;  // strand only
    command_census_t census_;
};

// The record a reply text (NUL-terminated) gives, decoded into xml; what the
// text lacks stays zero, files it does not describe stay empty entries.
PROTO_PLAYBACK_QUERY_RESP_ parse_record_query(CXml& xml, const char* text);
