/*
 * Wraps the SDK's LAN search handle under a mutex. open creates and starts the search, passing
 * this object as the callback's user pointer. close swaps the handle out, so only one caller
 * closes it. Each error-free result becomes a WaveAnswer handed to the sink on the SDK's thread.
 */
#include "wave_search.h"

#include <cstring>

namespace qv::wifi {
namespace {

constexpr uint32_t k_search_mode = 3;  // broadcast and multicast

template <size_t N>
QString text_of(const char (&field)[N]) {
    // strnlen stops at N, so a field that fills its array with no terminating zero is read only up
    // to its end.
    return QString::fromUtf8(field, static_cast<qsizetype>(strnlen(field, N)));
}

}  // namespace

bool WaveSearch::open() {
    std::lock_guard lock(mutex_);
    // Opening an open search keeps the first handle.
    if (handle_ != nullptr) return true;
    _LAN_DEVICE_SEARCH_PARAM param{};
    param.mode = k_search_mode;
    param.callback = &WaveSearch::on_result;
    param.user = this;
    if (sdk_lan_search_open(&param, &handle_) != 0) {
        // Cleared again in case the failed open wrote into it.
        handle_ = nullptr;
        return false;
    }
    sdk_lan_search_start(handle_);  // a failed start plays the sound all the same
    return true;
}

bool WaveSearch::isOpen() const {
    std::lock_guard lock(mutex_);
    return handle_ != nullptr;
}

bool WaveSearch::close() {
    sdk_lan_search_handle h = nullptr;
    {
        std::lock_guard lock(mutex_);
        h = handle_;
        // The handle is cleared under the lock before the close, so a concurrent close sees
        // nothing and returns false.
        handle_ = nullptr;
    }
    if (h == nullptr) return false;
    // Outside the lock: an answer being delivered may be asking isOpen().
    sdk_lan_search_close(h);
    return true;
}

void WaveSearch::on_result(void* user, _LAN_DEVICE_SEARCH_RES r, unsigned error) {
    if (error != 0 || user == nullptr) return;
    auto* self = static_cast<WaveSearch*>(user);
    // The sink runs on the SDK's thread without mutex_ held.
    self->sink_({text_of(r.sn), text_of(r.ip), r.port, text_of(r.key), text_of(r.device_name)});
}

}  // namespace qv::wifi
