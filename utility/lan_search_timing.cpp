/*
 * Keeps the length of one resend second in a single atomic that every caller shares, and turns
 * counts of those seconds into timer milliseconds clamped to the signed 32-bit range.
 */
#include <atomic>
#include <cstdint>
#include <limits>

#include "utility/lan_search_wire.h"

namespace {

std::atomic<int64_t> g_second_ms{1000};

}  // namespace

std::chrono::milliseconds lan_search_set_second_length(std::chrono::milliseconds length) {
    return std::chrono::milliseconds(g_second_ms.exchange(length.count()));
}

std::chrono::milliseconds lan_search_second_length() {
    return std::chrono::milliseconds(g_second_ms.load());
}

int lan_search_period_ms(uint32_t seconds) {
    // At the default length, 5 seconds give 5000 ms; a count above about 2147483 seconds passes
    // 2147483647 and is clamped to it.
    const int64_t ms = static_cast<int64_t>(seconds) * g_second_ms.load();
    constexpr int64_t longest = std::numeric_limits<int32_t>::max();
    if (ms > longest) return static_cast<int>(longest);
    return ms < 0 ? 0 : static_cast<int>(ms);
}
