/*
 * Keeps the process-wide connection timeouts in atomics that start from the defaults. Each value
 * is loaded and stored on its own, so a reader that races connect_set_timeouts may get a mix of
 * old and new values.
 */
#include "connect/connect_timeouts.h"

#include <atomic>

namespace {

std::atomic<int> g_connect_ms{k_connect_default_timeouts.connect_ms};
std::atomic<int> g_login_ms{k_connect_default_timeouts.login_ms};
std::atomic<int> g_relay_reply_ms{k_connect_default_timeouts.relay_reply_ms};
std::atomic<int> g_login_deadline_ms{k_connect_default_timeouts.login_deadline_ms};
std::atomic<int> g_single_path_ms{k_connect_default_timeouts.single_path_ms};

}  // namespace

connect_timeouts_t connect_timeouts() {
    // Returns a copy, so the caller's values stay fixed while it uses them.
    return {g_connect_ms.load(), g_login_ms.load(), g_relay_reply_ms.load(),
            g_login_deadline_ms.load(), g_single_path_ms.load()};
}

void connect_set_timeouts(const connect_timeouts_t& values) {
    g_connect_ms.store(values.connect_ms);
    g_login_ms.store(values.login_ms);
    g_relay_reply_ms.store(values.relay_reply_ms);
    g_login_deadline_ms.store(values.login_deadline_ms);
    g_single_path_ms.store(values.single_path_ms);
}
