#pragma once
// Client side of the LAN search ("uid.impl.utility.device_search"): finds
// and configures cameras on the phone's local network.
//
//   device_search_r search;
//   search.x_new_instance();
//   _DEVICE_SEARCH_PARAM_INL param{3, nullptr, nullptr, nullptr, 0, on_result};
//   if (search.init(param) == 0) search.search();
//   ...
//   search.uninit();
//   search.release();
//
// Every answer reaches the result callback as (_DEVICE_SEARCH_RES_INL, int
// error) on the search's strand, as often as answers come: nothing is merged.
// Answers are unauthenticated display data.

#include "bas/callback_m.h"
#include "bas/object_ref.h"
#include "utility/lan_search_records.h"

struct device_search_vtbl_t {
    vtbl_m hdr;
    // 0; 1 when initialised already; k_util_err_no_network.
    int (*init)(void* obj, _DEVICE_SEARCH_PARAM_INL param);
    // The rest: 0; 1 when not initialised.
    int (*search)(void* obj);
    int (*reset_ip)(void* obj, _RESET_IP_INL reset);
    int (*config_info)(void* obj, _CONFIG_SN_LOT_UPDATE_INFO config);
    int (*uninit)(void* obj);
};

template <class Ref>
class device_search_ix {
public:
    int init(const _DEVICE_SEARCH_PARAM_INL& param) const {
        return Ref::vtbl()->init(self(), param);
    }
    int search() const { return Ref::vtbl()->search(self()); }
    int reset_ip(const _RESET_IP_INL& reset) const { return Ref::vtbl()->reset_ip(self(), reset); }
    int config_info(const _CONFIG_SN_LOT_UPDATE_INFO& config) const {
        return Ref::vtbl()->config_info(self(), config);
    }
    int uninit() const { return Ref::vtbl()->uninit(self()); }

private:
    void* self() const { return static_cast<const Ref*>(this)->x_self(); }
};

class device_search_r
    : public object_ix_ex<device_search_r, device_search_vtbl_t, registry_wait::no>,
      public device_search_ix<device_search_r> {
public:
    static constexpr const char* k_uid = "uid.impl.utility.device_search";
    using object_ix_ex::object_ix_ex;

    static const device_search_vtbl_t* device_search_vtbl() { return vtbl(); }
};
