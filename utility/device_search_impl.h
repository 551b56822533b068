#pragma once
// The inner object of a LAN search: reads the phone's network, owns the
// transports, builds the orders and hands every answer to the caller's
// callback. It and its transports share one strand; orders are built on the
// caller's thread and only their sending is posted there.

#include <cstdint>
#include <vector>

#include "bas/active_object.h"
#include "bas/callback.h"
#include "utility/lan_search_orders.h"
#include "utility/lan_search_records.h"
#include "utility/search_server.h"

class device_search_impl : public bas::active_object_tt<device_search_impl> {
public:
    using result_event_t = bas::callback<void(_DEVICE_SEARCH_RES_INL, int)>;

    device_search_impl();
    ~device_search_impl();

    // Reads the phone's network and makes the transports of mode (1
    // broadcast, 2 multicast, other both, broadcast first). 0, or
    // k_util_err_no_network when the network is unknown or its gateway lies
    // outside the search's range; then no transport is made.
    int init(uint32_t mode, uint32_t resend_seconds);
    // The caller's callback block (shared), or null for none.
    void hook_evt_device_search(callback_m* result);

    // Build an order and hand it to every transport. 0.
    int send(lan_order_kind kind);
    int reset_ip(const _RESET_IP_INL& reset);
    int config(const _CONFIG_SN_LOT_UPDATE_INFO& config);

    // Marks the object closing, once: answers arriving later are dropped.
    void clear();
    bool closing() const;
    // Posts the closing of every transport. The strand is kept until the
    // object is deleted, so that the deletion runs behind every task still
    // queued for it there.
    void shutdown();

    void i_while_init_slots();
    void i_while_reset_slots();

    // For tests: the transports in creation order and the network read.
    const std::vector<search_server_t*>& transports() const { return transports_; }
    const _LOCAL_NET_INFO& net_info() const { return net_; }

private:
    void create_server(const _LOCAL_NET_INFO& net, uint32_t mode, uint32_t resend_seconds);
    void exec_send(search_server_t* server, lan_order_kind kind, const _RESET_IP_INL* reset,
                   const _CONFIG_SN_LOT_UPDATE_INFO* config);
    int send_order(lan_order_kind kind, const _RESET_IP_INL* reset,
                   const _CONFIG_SN_LOT_UPDATE_INFO* config);
    void on_search(_DEVICE_SEARCH_RES_INL rec, int error);
    void i_shutdown();

    result_event_t result_event_;
    result_event_t reply_sink_;
    int64_t closing_ = 0;
    _LOCAL_NET_INFO net_{};
    std::vector<search_server_t*> transports_;  // one reference each
};
