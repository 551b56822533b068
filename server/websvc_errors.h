#pragma once
// Result codes of the web-service transport and its operations.

#include <cstdint>

// Connect, header write, body write or read failed (an unresolvable host, a
// refused request and an oversized reply included).
inline constexpr uint32_t k_websvc_io_failed = 0x40800001;
// Text of a server fault, handed to the fault callback only.
inline constexpr uint32_t k_websvc_fault_text = 0x40800002;
// No complete header, or a status other than "200 OK".
inline constexpr uint32_t k_websvc_bad_status = 0x40800003;
// Administrator sign-in answered other than "true".
inline constexpr uint32_t k_websvc_admin_refused = 0x40800004;
// "Logout" while not signed in.
inline constexpr uint32_t k_websvc_not_signed_in = 0x40800005;
// "BindDevice" reply without a result.
inline constexpr uint32_t k_websvc_bind_no_result = 0x4080000C;
// Request dropped from the queue by cancel.
inline constexpr uint32_t k_websvc_cancelled = 0x4080000F;
// Operation not supported: answered at once, nothing sent.
inline constexpr uint32_t k_websvc_not_supported = 0x40800010;
// Empty reply, or a reply without the expected elements.
inline constexpr uint32_t k_websvc_bad_reply = 0x40800011;
// A relay setting names a device the tree does not hold: the call
// interface's answer when the relay information stops at such a device.
inline constexpr uint32_t k_websvc_unknown_device = 0x40800012;
// A guard expired: a connect or write step, or the whole reply.
inline constexpr uint32_t k_websvc_timed_out = 0x4080001D;

// What the sign-in operations answer when the server's status was not 200,
// so that the caller can fall back to the older sign-in.
inline constexpr int k_websvc_signin_status = -1001;
