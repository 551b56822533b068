#pragma once
// One heartbeat: 0x0A01 with no body; its reply with status 0 proves the
// connection alive.

#include "net/net_port_command.h"
#include "net/net_port_header.h"
#include "net/protocol_codes.h"

namespace net {

class heartbeat_command_t : public net_port_command_tt<net_port_header_t> {
public:
    heartbeat_command_t() { header = net_port_header_t{k_cmd_heartbeat, 0, 0, 0}; }
};

}  // namespace net
