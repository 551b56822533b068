/*
 * Makes device sessions through a factory that tests can swap, then logs them in or ends them. The
 * factory pointer is atomic, so installing one never tears a concurrent read.
 */
#include "sdk/device_session.h"

#include <atomic>

#include "bas/bio_base.h"
#include "sdk/sdk_codes.h"
#include "sdk/sdk_waiter.h"

namespace {

pu_proxy_t* product_session() {
    return mem_create_object<pu_proxy_t>();
}

std::atomic<device_session_factory_t> g_factory{&product_session};

}  // namespace

device_session_factory_t device_set_session_factory(device_session_factory_t fn) {
    return g_factory.exchange(fn ? fn : &product_session);
}

pu_proxy_t* device_session_new() {
    return g_factory.load()();
}

int device_session_log_in(pu_proxy_t* session) {
    sdk::waiter_t<void(int)> w;
    session->start_auth(w.callback());
    w.wait();
    return sdk_masked(w.v1());
}

void device_session_end(pu_proxy_t* session) {
    // Close comes before release, so the caller's reference still keeps the session alive when its
    // close is set off.
    session->close();
    session->release();
}
