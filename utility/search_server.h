#pragma once
// A LAN search transport: carries orders to cameras over UDP and reads their
// answers. The search object makes its transports, opens them on its own
// strand, hooks its reply sink to each one's result event and hands them
// orders; everything a transport does after that runs on that strand.

#include <string>

#include "bas/active_object.h"
#include "bas/callback.h"
#include "bas/net/udp_socket_ref.h"
#include "utility/lan_search_records.h"
#include "utility/lan_search_wire.h"

class search_server_t : public bas::active_object_tt<search_server_t> {
public:
    using result_event_t = bas::callback<void(_DEVICE_SEARCH_RES_INL, int)>;
    using recv_handler_t = bas::callback<void(char*, unsigned int, unsigned int)>;

    virtual ~search_server_t();

    // 0 for the base, 1 broadcast, 2 multicast.
    virtual int server_kind() const { return 0; }

    // On the caller's thread. 1 when the address, mask or gateway text is
    // empty; otherwise posts the values and the period (0: the default) to
    // the strand and answers 0.
    int init_server(const _LOCAL_NET_INFO& net, unsigned int resend_seconds);
    // Replies go to this block (shared).
    void hook_evt_device_search(callback_m* sink);
    // Posts the sending of text. Only search orders repeat: a reset or
    // configuration order goes out once, and never replaces the search that
    // a broadcast transport keeps repeating.
    void start_server(std::string text, bool repeat);

    // On the strand.
    _LOCAL_NET_INFO get_local_net_info() const { return net_; }
    unsigned int resend_seconds() const { return period_; }
    bool closing() const { return closing_; }

    // Hooks of the active object.
    void i_while_init_slots();
    void i_while_close();
    void i_while_reset_slots();

    // Reads one answer text into rec (zeroed by the caller).
    static int parse_body(const char* text, _DEVICE_SEARCH_RES_INL* rec);

protected:
    search_server_t() = default;

    virtual void i_init_server(_LOCAL_NET_INFO net, unsigned int resend_seconds);
    virtual void start(std::string text, bool repeat) = 0;
    virtual void stop() = 0;
    // The socket the answers arrive on; empty while there is none.
    virtual const udp_socket_r& receive_socket() const = 0;
    // Datagrams up to this size carry no answer to read.
    virtual uint32_t ignored_reply_bytes() const { return 0; }

    // A send completed, failed or not: the receive can be armed.
    void start_receive(unsigned int error, unsigned int bytes);
    // The receive socket's completions, on the strand.
    void on_socket_read(char* sender, unsigned int error, unsigned int bytes);
    // Sends text as one datagram; the buffer lives until the send completes,
    // which then calls start_receive.
    void send_datagram(const udp_socket_r& socket, const char* host, uint16_t port,
                       const std::string& text);
    // Unhooks, closes and releases socket, and empties the reference.
    static void drop_socket(udp_socket_r& socket);
    // Reads the datagram in the receive buffer and emits the record.
    void emit_reply(const char* sender, unsigned int bytes);
    // Whether a receive that completed with error may be armed again: not
    // once the transport is closing or the socket is gone, which would only
    // fail again at once.
    bool may_rearm(unsigned int error) const;

    recv_handler_t recv_handler_;
    result_event_t result_event_;
    bool closing_ = false;
    // One receive at a time: every receive reads into the one buffer.
    bool receive_armed_ = false;
    _LOCAL_NET_INFO net_{};
    unsigned int period_ = k_lan_default_resend_seconds;
    char buffer_[k_lan_receive_buffer_size];
};
