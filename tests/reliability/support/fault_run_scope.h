#pragma once
// The end of one run of a fault loop: every object of the SDK core owns a
// strand or shares one, so the event loop's strand count is back where the
// run began once everything of it is gone (a session, a login still running
// for it, its sockets, a platform session's transport). Nothing of one run
// then reaches the next.

#include <cstdint>

#include "bas/asio_svc.h"
#include "bas/support/strand_count.h"

namespace fault_test {

class run_scope {
public:
    void begin() { before_ = asio_svc_get()->strand_count(); }
    // Waits (bounded) until everything made since begin is gone.
    bool settled() const { return test_support::strands_back_to(before_); }

private:
    int64_t before_ = 0;
};

}  // namespace fault_test
