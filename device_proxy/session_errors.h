#pragma once
// Result codes of the device session (family 0x409xxxxx). The session
// reports its own failures to a command as a reply with only this status.

#include <cstdint>

#include "net/net_port_header.h"

// A reply the command cannot use: the record query's reply with status 0
// but another command code. Told so that a waiting caller is answered.
inline constexpr uint32_t k_err_unexpected_reply = 0x40900101;
// A placed command saw no traffic for the command time-out.
inline constexpr uint32_t k_err_command_timeout = 0x40900102;
// start_auth on a session that already has commands queued, or replaced by
// a later start_auth. Shares its value with the login refusal.
inline constexpr uint32_t k_err_auth_rejected = 0x40900103;
// A request on a command that is closed or not placed; also what every
// command still alive, and a login still waited for, receive when the
// session closes, so that no caller blocks for ever.
inline constexpr uint32_t k_err_command_closed = 0x40900104;
// A connection failed with port error 0.
inline constexpr uint32_t k_err_port_failed = 0x40900105;

// The code a connection's port error n gives the commands: 0x40900000 |
// (n + 0x105), so a bad header (1) gives 0x40900106. Never 0, which would
// read as success.
uint32_t session_port_error_code(uint32_t n);

// Live video and audio, pan-tilt-zoom and remote playback pass reply
// statuses below this on as the device's result.
inline constexpr uint32_t k_failure_status_min = 0x40900100;

// A failure for those commands: a failing status, or a failure notice of the
// session (command 0, never sent by a device), whatever code it carries. A
// login failure of another family (0x4070000x from the NAT path) lies below
// the threshold, and taken for a result it would leave the caller waiting.
inline bool is_session_failure(const net::net_port_header_t& h) {
    return h.status >= k_failure_status_min || (h.command == 0 && h.status != 0);
}
