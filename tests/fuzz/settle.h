#pragma once
// Waits, in the fuzz targets that drive a connection object, until
// everything an input made is gone: every object of the SDK core owns a
// strand or shares one, so the event loop's strand count is back where the
// input began once they all are. Leaks then show for the input that made
// them, and nothing of one input reaches the next.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "bas/asio_svc.h"

namespace fuzz_support {

// Far beyond what a loopback exchange takes; anything longer is a hang.
inline constexpr auto k_settle_limit = std::chrono::seconds(20);

// Polls pred until it holds; aborts (a hang) when it does not in time.
template <class Pred>
void wait_or_abort(Pred pred) {
    const auto deadline = std::chrono::steady_clock::now() + k_settle_limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) std::abort();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

inline int64_t strand_mark() {
    return asio_svc_get()->strand_count();
}

inline void settle(int64_t mark) {
    wait_or_abort([mark] { return asio_svc_get()->strand_count() <= mark; });
}

}  // namespace fuzz_support
