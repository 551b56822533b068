#include "utility/device_search_object.h"

#include "bas/callback_m.h"

namespace {

// Answers of the operations besides init's network failure.
constexpr int k_done = 0;
constexpr int k_wrong_state = 1;

}  // namespace

device_search_t::~device_search_t() {
    uninit();
}

int device_search_t::init(_DEVICE_SEARCH_PARAM_INL param) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (impl_) return k_wrong_state;
    callback_m* result = param.result_callback;
    impl_ = mem_create_object<device_search_impl>();
    strand_r strand = impl_->get_strand();
    impl_->open(strand);
    // The caller's function runs as a task of the search's strand, never
    // two at a time.
    if (result) callback_m_set_strand(result, strand);
    impl_->hook_evt_device_search(result);
    const int rc = impl_->init(param.mode, param.resend_seconds);
    if (rc != 0) {
        // Kept, marked closing: init answers 1 until uninit.
        impl_->clear();
        return rc;
    }
    return k_done;
}

int device_search_t::search() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!impl_) return k_wrong_state;
    return impl_->send(lan_order_kind::search);
}

int device_search_t::reset_ip(_RESET_IP_INL reset) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!impl_) return k_wrong_state;
    impl_->reset_ip(reset);
    return k_done;
}

int device_search_t::config_info(_CONFIG_SN_LOT_UPDATE_INFO config) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!impl_) return k_wrong_state;
    impl_->config(config);
    return k_done;
}

int device_search_t::uninit() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!impl_) return k_wrong_state;
    impl_->clear();
    impl_->shutdown();
    impl_->release();
    impl_ = nullptr;
    return k_done;
}
