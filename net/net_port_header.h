#pragma once
// Header of a device-protocol message. In memory it is always the four words
// in host order; on the wire the words are big-endian and version 1 leaves out
// the serial word.

#include <cstdint>

namespace net {

struct net_port_header_t {
    uint32_t command;  // bit 31: reply; bits 24-30 must be 0; low 16 bits: the code
    uint32_t length;   // body bytes after the header
    uint32_t status;   // 0 in requests; the device's result or a frame type otherwise
    uint32_t serial;   // version 2 only; 0 in version 1
};

}  // namespace net
