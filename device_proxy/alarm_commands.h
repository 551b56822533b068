#pragma once
// The three alarm-area commands: the area query (0x1203), arming (0x1201)
// and disarming (0x1202). Each sends one request, takes one reply or failure
// notice, completes its callback with the reply's status as the result, and
// ends itself (the creation reference is the command's own).

#include <cstdint>

#include "bas/callback.h"
#include "bas/cxml.h"
#include "device_proxy/area_info_resp.h"
#include "device_proxy/command_census.h"
#include "net/net_port_command.h"
#include "net/net_port_header.h"

inline constexpr uint32_t k_cmd_set_alarm = 0x1201;
inline constexpr uint32_t k_cmd_reset_alarm = 0x1202;
inline constexpr uint32_t k_cmd_area_info = 0x1203;

class get_area_info_command_t : public net::net_port_command_tt<net::net_port_header_t> {
public:
    using header_t = net::net_port_header_t;
    using reply_cb_t = bas::callback<void(PROTO_AREA_INFO_RESP_, int)>;

    explicit get_area_info_command_t(const reply_cb_t& reply);

    // The reply callback (session strand): parsed whatever the status, which
    // is passed on as the result.
    void f_parse_response(const header_t& header, const retained<buffer*>& body);

private:
    reply_cb_t reply_cb_;
    CXml xml_;
    bool ended_ = false;  // strand only
    command_census_t census_;
};

// Arming and disarming are twins that differ in their code.
class alarm_switch_command_t : public net::net_port_command_tt<net::net_port_header_t> {
public:
    using header_t = net::net_port_header_t;
    using result_cb_t = bas::callback<void(int)>;

    // The reply callback (session strand): whatever the code and status,
    // the status is the result.
    void f_parse_response(const header_t& header, const retained<buffer*>& body);

protected:
    alarm_switch_command_t(uint32_t code, unsigned int area_id, const char* expand,
                           const result_cb_t& done);

private:
    result_cb_t done_cb_;
    CXml xml_;
    bool ended_ = false;  // strand only
    command_census_t census_;
};

class set_alarm_command_t : public alarm_switch_command_t {
public:
    set_alarm_command_t(unsigned int area_id, const char* expand, const result_cb_t& done)
        : alarm_switch_command_t(k_cmd_set_alarm, area_id, expand, done) {}
};

class reset_alarm_command_t : public alarm_switch_command_t {
public:
    reset_alarm_command_t(unsigned int area_id, const char* expand, const result_cb_t& done)
        : alarm_switch_command_t(k_cmd_reset_alarm, area_id, expand, done) {}
};

// The record an area reply text (NUL-terminated) gives, decoded into xml;
// what the text lacks stays zero.
PROTO_AREA_INFO_RESP_ parse_area_info(CXml& xml, const char* text);
