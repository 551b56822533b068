#pragma once
// Whether everything made since a point is gone: every object of the SDK
// core owns a strand or shares one, so the event loop's strand count is back
// where it was once they all are.

#include <cstdint>

#include "bas/asio_svc.h"
#include "bas/support/wait.h"

namespace test_support {

// Waits (bounded) until the event loop holds no more strands than before.
inline bool strands_back_to(int64_t before) {
    return wait_until([&] { return asio_svc_get()->strand_count() <= before; });
}

}  // namespace test_support
