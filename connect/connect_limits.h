#pragma once
// Size and count limits of the device connection.

#include <cstdint>

// A login reply body (camera or relay server) is kept in an area of this size
// with a terminator after it; a reply announcing this many bytes or more is
// refused instead of read.
inline constexpr uint32_t k_login_reply_area = 512;

// Redirects one relay path follows. Servers may name each other (or
// themselves) in a loop; the path gives up after this many instead of
// following them for ever.
inline constexpr int k_max_redirect_hops = 8;

// NAT path objects alive in the process at once: each holds a traversal
// thread, so a flood of logins must not create them without bound.
inline constexpr int k_max_nat_paths = 1023;
