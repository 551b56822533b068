#pragma once
// What the misbehaving-peer cases share: the device session's clock in the
// test's hand (the product's limits, walked through in the product's
// heartbeat steps), a blocking interface call run aside so that the test can
// act while it waits, the device information call with its records freed,
// and the heap in use, for the cases that show memory stays bounded.

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "bas/support/wait.h"
#include "net/session_timing.h"
#include "sdk/sdk.h"
#include "support/pending_call.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_PEER_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QV_PEER_SANITIZER_HEAP 1
#endif
#endif
#ifdef QV_PEER_SANITIZER_HEAP
// The sanitizer runtimes keep their own heap and report it here; not every
// compiler ships the header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace peer_test {

// Seconds of the device session's clock, moved by the test alone.
inline std::atomic<uint32_t> g_session_now{1000};
inline uint32_t session_now() {
    return g_session_now.load();
}

// The heartbeat period of the product in session seconds: the test moves the
// clock by this much for every heartbeat it lets pass.
inline constexpr uint32_t k_heartbeat_step_s =
    static_cast<uint32_t>(k_session_default_timing.heartbeat_interval_ms / 1000);
// Real periods short enough that no case waits for one; the limits that are
// compared with the clock (command time-out, liveness) stay the product's.
inline constexpr int k_fast_period_ms = 20;

// The session's timing for one test: the product's limits on the test's
// clock, with short real periods. The product's values come back at the end.
class session_clock_scope {
public:
    session_clock_scope() {
        g_session_now.store(1000);
        session_timing_t t = k_session_default_timing;
        t.check_interval_ms = k_fast_period_ms;
        t.heartbeat_interval_ms = k_fast_period_ms;
        t.reconnect_delay_ms = k_fast_period_ms;
        t.clock_s = &session_now;
        session_set_timing(t);
    }
    ~session_clock_scope() { session_set_timing(k_session_default_timing); }
    session_clock_scope(const session_clock_scope&) = delete;
    session_clock_scope& operator=(const session_clock_scope&) = delete;

    uint32_t now() const { return g_session_now.load(); }
    void set(uint32_t seconds) { g_session_now.store(seconds); }
};

// A blocking interface call on a thread of its own, so that the test can
// act while it waits.
using test_support::pending_call;

// sdk_device_get_info's result, with the channel records it made freed.
inline int device_info_code(sdk_device_handle device) {
    _DEVICE_INFO info{};
    const int code = sdk_device_get_info(device, &info);
    for (int i = 0; i < k_device_info_channels; ++i) {
        void* record = info.channels[i];  // a packed field: read by value
        if (record) sdk_free(record);
    }
    return code;
}

// Bytes of heap the process holds now.
inline int64_t heap_in_use() {
#ifdef QV_PEER_SANITIZER_HEAP
    return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    return static_cast<int64_t>(mallinfo2().uordblks);
#endif
}

}  // namespace peer_test
