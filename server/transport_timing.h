#pragma once
// Durations and limits of the web-service transport. The product uses the
// defaults; tests give shorter guards and a clock of their own so that no
// test waits for a real protocol duration.

#include <cstdint>
#include <functional>

// Each of connect, header write and body write must finish within this.
inline constexpr uint32_t k_websvc_step_timeout_ms = 10'000;
// A whole reply must arrive within this from the start of reading.
inline constexpr uint32_t k_websvc_reply_timeout_ms = 120'000;
// Replies are kept whole in memory; the largest the platform sends (a device
// list of ten thousand cameras) is a few megabytes, so anything beyond this
// is a broken or hostile server and fails as a read error.
inline constexpr uint32_t k_websvc_max_reply_bytes = 32u * 1024u * 1024u;

struct transport_timing_t {
    uint32_t step_ms = k_websvc_step_timeout_ms;
    uint32_t reply_ms = k_websvc_reply_timeout_ms;
    uint32_t max_reply_bytes = k_websvc_max_reply_bytes;
    // Wall-clock seconds, low 32 bits; empty means the system clock. Only
    // the keep-time test of a connection reads it.
    std::function<uint32_t()> now_seconds;
};
