#pragma once
// Every duration of the device session and its connections, in one place. The
// defaults are the product's values; tests shorten them, and replace the
// clock, so that they never wait for a real time-out.

#include <cstdint>

struct session_timing_t {
    // How often the session looks for placed commands that went silent.
    int check_interval_ms;
    // A placed command whose last traffic lies this far back has failed: the
    // camera answers a live request well within it.
    uint32_t command_timeout_s;
    // Period of the heartbeat on every bound connection.
    int heartbeat_interval_ms;
    // A connection without a good heartbeat reply for longer than this is
    // dead and is closed, so that the session reconnects.
    uint32_t liveness_limit_s;
    // Pause before a new login after a failed one, so that an unreachable
    // camera is not hammered.
    int reconnect_delay_ms;
    // Monotonic seconds; null means the steady clock. Command activity and
    // liveness are stamped with it, so a wall-clock jump cannot kill a link.
    uint32_t (*clock_s)();
};

inline constexpr session_timing_t k_session_default_timing{5000, 15, 10000, 60, 5000, nullptr};

// The values in force; read each time a wait is armed or a time compared.
session_timing_t session_timing();
// Replaces the values from now on. For tests.
void session_set_timing(const session_timing_t& values);
// Now, in the seconds of the timing's clock.
uint32_t session_clock_s();
