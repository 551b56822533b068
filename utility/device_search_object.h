#pragma once
// The LAN search object behind device_search_r. Its operations run on the
// caller's thread, serialised by one lock; the work they start runs on the
// inner object's strand.

#include <mutex>

#include "bas/bio_base.h"
#include "utility/device_search_impl.h"
#include "utility/lan_search_records.h"

class device_search_t : public bio_base_t<device_search_t> {
public:
    device_search_t() = default;
    // Ends a search still running, so that its broadcasts stop and its
    // sockets close even when the owner released it without uninit (as
    // after a failed init).
    ~device_search_t();

    int init(_DEVICE_SEARCH_PARAM_INL param);
    int search();
    int reset_ip(_RESET_IP_INL reset);
    int config_info(_CONFIG_SN_LOT_UPDATE_INFO config);
    int uninit();

    // For tests: the inner object, null when not initialised.
    device_search_impl* impl() {
        std::lock_guard<std::recursive_mutex> g(lock_);
        return impl_;
    }

private:
    device_search_impl* impl_ = nullptr;  // one reference
    std::recursive_mutex lock_;
};

vtbl_m* fill_device_search_tables();
