#pragma once
// Command codes and limits of the device protocol that the port itself acts
// on. The codes of the individual commands live with the commands.

#include <cstdint>

namespace net {

inline constexpr uint32_t k_reply_bit = 0x80000000u;
// Bits that no valid command word carries.
inline constexpr uint32_t k_bad_command_bits = 0x7F000000u;
// Largest body a message may announce. A peer announcing more is not
// speaking the protocol, and the port would otherwise allocate whatever the
// peer asks for.
inline constexpr uint32_t k_max_body_length = 0x1000000u;

inline constexpr uint32_t k_cmd_open_video = 0x0101;
inline constexpr uint32_t k_cmd_heartbeat = 0x0A01;

// The low 16 bits: every classification looks at these only.
inline constexpr uint32_t code_of(uint32_t command) {
    return command & 0xFFFFu;
}

}  // namespace net
