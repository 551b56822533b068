/*
 * Implements the inner search object: init reads and checks the phone's network, then makes
 * broadcast and/or multicast transports that share this object's strand. Each order is built
 * separately for every transport and handed to its start_server. Answers come back through
 * reply_sink_ to on_search, which passes them to the caller's callback unless the object is
 * closing. shutdown posts the closing and release of the transports onto the strand.
 */
#include "utility/device_search_impl.h"

#include "bas/atomic.h"
#include "bas/bio_base.h"
#include "utility/broadcast_server.h"
#include "utility/lan_net_info.h"
#include "utility/multicast_server.h"
#include "utility/utility_errors.h"

namespace {

// Room for the transports of every mode (two at most) and to spare,
// reserved once at init.
constexpr std::size_t k_transport_room = 10;

// Any other mode value makes both transports.
enum search_mode : uint32_t {
    k_mode_broadcast = 1,
    k_mode_multicast = 2,
};

}  // namespace

device_search_impl::device_search_impl() = default;

// After i_shutdown the vector is empty, so a transport is released by only one of the two.
device_search_impl::~device_search_impl() {
    for (search_server_t* s : transports_) s->release();
}

int device_search_impl::init(uint32_t mode, uint32_t resend_seconds) {
    // The room is reserved before the network check, so a failed init reserves it too.
    transports_.reserve(k_transport_room);
    _LOCAL_NET_INFO net{};
    if (!lan_net_info_read(&net)) return k_util_err_no_network;
    // The texts come from a provider: they must be terminated within their
    // fields before anything reads them as texts.
    net.ip[sizeof net.ip - 1] = net.mask[sizeof net.mask - 1] = '\0';
    net.gateway[sizeof net.gateway - 1] = '\0';
    // An empty ip or mask, or a gateway outside the search range, makes no transports.
    if (!net.ip[0] || !net.mask[0] || !lan_gateway_in_search_range(net.gateway))
        return k_util_err_no_network;
    net_ = net;
    create_server(net_, mode, resend_seconds);
    return 0;
}

void device_search_impl::create_server(const _LOCAL_NET_INFO& net, uint32_t mode,
                                       uint32_t resend_seconds) {
    // Mode 1 makes only broadcast, mode 2 only multicast, and 0 or 3 broadcast then multicast.
    if (mode != k_mode_multicast) transports_.push_back(mem_create_object<broadcast_server>());
    if (mode != k_mode_broadcast) transports_.push_back(mem_create_object<multicast_server>());
    // Each transport joins this object's strand and reports to reply_sink_ before init_server
    // starts it.
    for (search_server_t* s : transports_) {
        s->open(get_strand());
        s->hook_evt_device_search(reply_sink_);
        s->init_server(net, resend_seconds);
    }
}

void device_search_impl::hook_evt_device_search(callback_m* result) {
    result_event_ = result_event_t(result);
}

int device_search_impl::send(lan_order_kind kind) {
    return send_order(kind, nullptr, nullptr);
}

int device_search_impl::reset_ip(const _RESET_IP_INL& reset) {
    return send_order(lan_order_kind::reset_ip, &reset, nullptr);
}

int device_search_impl::config(const _CONFIG_SN_LOT_UPDATE_INFO& config) {
    return send_order(lan_order_kind::config, nullptr, &config);
}

int device_search_impl::send_order(lan_order_kind kind, const _RESET_IP_INL* reset,
                                   const _CONFIG_SN_LOT_UPDATE_INFO* config) {
    // Once closing, nothing is sent; the answer is 0 either way.
    if (closing()) return 0;
    for (search_server_t* s : transports_) exec_send(s, kind, reset, config);
    return 0;
}

void device_search_impl::exec_send(search_server_t* server, lan_order_kind kind,
                                   const _RESET_IP_INL* reset,
                                   const _CONFIG_SN_LOT_UPDATE_INFO* config) {
    std::string text;
    switch (kind) {
        case lan_order_kind::search:
            // A transport of kind 2 gets the multicast search text built from the network; every
            // other kind gets the broadcast text.
            text = server->server_kind() == 2 ? make_multicast_search_order(net_)
                                              : make_broadcast_search_order();
            break;
        case lan_order_kind::reset_ip:
            if (!reset) return;
            text = make_reset_ip_order(net_, *reset);
            break;
        case lan_order_kind::config: {
            if (!config) return;
            // The config order is stamped with the current time text, which stays alive in this
            // local string while the order is built.
            const std::string time = time2string();
            text = make_config_order(*config, time.c_str());
            break;
        }
    }
    if (text.empty()) return;
    // Only a search is passed with repeat set, so reset and config orders go out once.
    server->start_server(std::move(text), kind == lan_order_kind::search);
}

void device_search_impl::clear() {
    // The swap from 0 to 1 makes repeated calls harmless.
    atomic_compare_swap(&closing_, 0, 1);
}

bool device_search_impl::closing() const {
    return atomic_read(&closing_) != 0;
}

void device_search_impl::shutdown() {
    // Posted so that each transport's close and stop run on the strand, behind work already queued
    // there.
    post_call(&device_search_impl::i_shutdown);
}

void device_search_impl::i_shutdown() {
    for (search_server_t* s : transports_) {
        s->close();  // its stop runs next on this strand
        s->release();
    }
    transports_.clear();
    // Answers the transports emitted before their stop are still queued
    // here; the sink drops them, and the caller's block is let go.
    reply_sink_.reset();
    result_event_ = result_event_t();
}

void device_search_impl::i_while_init_slots() {
    // Bound once only, so repeated slot setup keeps the same sink.
    if (reply_sink_.empty()) {
        // Bound without a reference: the sink is silenced before the object
        // is deleted, and both run on this strand.
        reply_sink_ =
            result_event_t::bind<device_search_impl, &device_search_impl::on_search>(this);
        reply_sink_.set_strand(get_strand());
    }
}

void device_search_impl::i_while_reset_slots() {
    reply_sink_.reset();
    result_event_ = result_event_t();
}

void device_search_impl::on_search(_DEVICE_SEARCH_RES_INL rec, int error) {
    // Answers that arrive after clear are dropped here rather than reaching the caller.
    if (closing()) return;
    result_event_.emit(rec, error);
}
