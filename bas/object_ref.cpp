/*
 * Polls a registry slot until a class registration fills it, and aborts the process with a message
 * naming the identifier once the limit passes.
 */
#include "bas/object_ref.h"

namespace bas::detail {

vtbl_m* wait_for_registration(const char* uid, vtbl_m** slot, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (vtbl_m* t = std::atomic_ref<vtbl_m*>(*slot).load()) return t;
        if (std::chrono::steady_clock::now() >= deadline) {
            std::fprintf(stderr, "fatal: class \"%s\" was never registered\n", uid);
            std::abort();
        }
        std::this_thread::yield();
    }
}

}  // namespace bas::detail
