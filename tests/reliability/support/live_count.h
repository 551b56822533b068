#pragma once
// Live frames of one stream, counted in the frame function: the load tests
// only need to know that frames keep coming and whether the stream failed.

#include <atomic>

#include "sdk/sdk.h"

namespace reliability_test {

struct live_count_t {
    static void on_frame(void* user, _FRAME_DATA* f, unsigned error) {
        auto* self = static_cast<live_count_t*>(user);
        if (!f || error) {
            ++self->errors;
            self->last_error = error;
            return;
        }
        ++self->frames;
        self->bytes += f->length;
    }
    std::atomic<long> frames{0};
    std::atomic<long> bytes{0};
    std::atomic<long> errors{0};
    std::atomic<unsigned> last_error{0};
};

}  // namespace reliability_test
