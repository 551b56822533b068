#pragma once
// What the web-service fuzz targets share about a request chained by a reply
// handler: without a server it fails at once, and its binding lets go of the
// object later, on the transport's strand.

#include <chrono>
#include <cstdlib>
#include <thread>

#include "server/service_impl.h"

// A chained request fails without any network; anything longer is a hang.
inline constexpr int k_chain_limit_ms = 10'000;
// Longer than any chained request's binding takes to let go of the object.
inline constexpr auto k_release_limit = std::chrono::seconds(10);

// Releases s once this is its last reference, so that the leak checker sees
// everything the object allocated gone before the input ends.
inline void release_last(ServiceImpl* s) {
    const auto deadline = std::chrono::steady_clock::now() + k_release_limit;
    while (s->ref_count() > 1) {
        if (std::chrono::steady_clock::now() > deadline) std::abort();
        std::this_thread::yield();
    }
    s->release();
}
