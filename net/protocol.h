#pragma once
// The two versions of the device protocol as policies of the port: header
// size, byte order, header check, message classes and the rule that matches a
// received message to a placed command. Both versions share everything except
// the header size and the matching rule.

#include <cstdint>

#include "net/net_port_header.h"
#include "net/protocol_codes.h"

namespace net {

// Data messages of a running stream, whatever their reply bit says.
bool is_stream_code(uint32_t code);
// Commands that stay placed while their stream runs.
bool is_longlive_code(uint32_t code);
// Version 1 only: the code of the placed command a received code belongs
// to besides its own (0x0102 belongs to 0x0101 ...), or 0 when none.
uint32_t v1_owner_code(uint32_t received_code);

// Swaps the four words between host order and big-endian, in place.
void header_swap(net_port_header_t& h);

// The bytes written in front of every 0x0101 request: a bare 0x0A01 header
// of the version's size. Returns the bytes written (size bytes).
int write_pre_header(unsigned char* out, int size);

struct qv_protocol_common {
    static void transfer_in(net_port_header_t& h) { header_swap(h); }
    static void transfer_out(net_port_header_t& h) { header_swap(h); }
    static bool is_bad_header(const net_port_header_t& h) {
        return (h.command & k_bad_command_bits) != 0 || h.length > k_max_body_length;
    }
    static bool is_request_command(uint32_t command) {
        return (command & k_reply_bit) == 0 && !is_stream_code(code_of(command));
    }
    static bool is_longlive_command(uint32_t command) { return is_longlive_code(code_of(command)); }
};

}  // namespace net

// Version 1: 12-byte headers without serial; a message belongs to a placed
// command by its code.
struct qv_v1_protocol : net::qv_protocol_common {
    static constexpr int header_size() { return 12; }
    static constexpr bool has_serial() { return false; }
    static bool match_command(uint32_t /*received_serial*/, uint32_t received_command,
                              uint32_t /*placed_serial*/, uint32_t placed_command) {
        const uint32_t got = net::code_of(received_command);
        const uint32_t placed = net::code_of(placed_command);
        return got == placed || (placed != 0 && net::v1_owner_code(got) == placed);
    }
};

// Version 2: 16-byte headers; a message belongs to the command whose serial
// it echoes.
struct qv_v2_protocol : net::qv_protocol_common {
    static constexpr int header_size() { return 16; }
    static constexpr bool has_serial() { return true; }
    static bool match_command(uint32_t received_serial, uint32_t /*received_command*/,
                              uint32_t placed_serial, uint32_t /*placed_command*/) {
        return received_serial == placed_serial;
    }
};
