#pragma once
// Asks a logged-in camera what it is (0x0502) and answers the caller once
// with the parsed record and the reply's status, or with an all-zero record
// and the failure code.

#include "bas/callback.h"
#include "bas/cxml.h"
#include "device_proxy/dev_info_resp.h"
#include "net/net_port_command.h"
#include "net/net_port_header.h"

inline constexpr uint32_t k_cmd_device_info = 0x0502;

class get_device_info_command_t : public net::net_port_command_tt<net::net_port_header_t> {
public:
    using answer_t = bas::callback<void(PROTO_DEV_INFO_RESP_, int)>;

    explicit get_device_info_command_t(const answer_t& answer);

    // The reply callback: the device's reply or a failure from the port or
    // the session.
    void f_parse_response(const net::net_port_header_t& header, const retained<buffer*>& body);

private:
    answer_t answer_;
    CXml xml_;
    bool answered_ = false;  // strand only
};

// The record a reply text (NUL-terminated) gives, decoded into xml; fields
// the text lacks stay zero, and a text that is not XML gives a zero record.
PROTO_DEV_INFO_RESP_ parse_device_info(CXml& xml, const char* text);
