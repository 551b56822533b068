#include "utility/search_server.h"

#include <cerrno>
#include <memory>

#include "bas/errors.h"
#include "bas/mem.h"
#include "bas/retained.h"
#include "utility/lan_search_reply.h"

search_server_t::~search_server_t() = default;

int search_server_t::init_server(const _LOCAL_NET_INFO& net, unsigned int resend_seconds) {
    if (!net.ip[0] || !net.gateway[0] || !net.mask[0]) return 1;
    const unsigned int period = resend_seconds ? resend_seconds : k_lan_default_resend_seconds;
    post_call(&search_server_t::i_init_server, net, period);
    return 0;
}

void search_server_t::hook_evt_device_search(callback_m* sink) {
    result_event_ = result_event_t(sink);
}

void search_server_t::start_server(std::string text, bool repeat) {
    post_call(&search_server_t::start, std::move(text), repeat);
}

void search_server_t::i_init_server(_LOCAL_NET_INFO net, unsigned int resend_seconds) {
    net_ = net;
    period_ = resend_seconds;
}

void search_server_t::i_while_init_slots() {
    // The sockets complete on this object's strand, so the handler runs
    // inline there. It holds no reference: stop unhooks it from the sockets
    // and silences it before the transport can go.
    if (recv_handler_.empty())
        recv_handler_ =
            recv_handler_t::bind<search_server_t, &search_server_t::on_socket_read>(this);
}

void search_server_t::i_while_close() {
    stop();
}

void search_server_t::i_while_reset_slots() {
    stop();
    recv_handler_.reset();
    result_event_ = result_event_t();
}

int search_server_t::parse_body(const char* text, _DEVICE_SEARCH_RES_INL* rec) {
    return lan_parse_reply(text, rec);
}

void search_server_t::start_receive(unsigned int, unsigned int) {
    const udp_socket_r& socket = receive_socket();
    if (!socket || receive_armed_ || closing_) return;
    receive_armed_ = true;
    socket.recv_from(buffer_, sizeof buffer_, nullptr);
}

void search_server_t::on_socket_read(char* sender, unsigned int error, unsigned int bytes) {
    // Failed and too short receives carry no answer: they would only produce
    // records without content.
    if (!closing_ && error == 0 && bytes > ignored_reply_bytes()) emit_reply(sender, bytes);
    mem_free(sender);
    const udp_socket_r& socket = receive_socket();
    if (!socket || !may_rearm(error)) {
        receive_armed_ = false;
        return;
    }
    socket.recv_from(buffer_, sizeof buffer_, nullptr);
}

void search_server_t::send_datagram(const udp_socket_r& socket, const char* host, uint16_t port,
                                    const std::string& text) {
    auto data = std::make_shared<std::string>(text);
    retained<search_server_t*> self(this);
    const bas::callback<void(unsigned int, unsigned int)> done(
        [self, data](unsigned int error, unsigned int bytes) {
            self.get()->start_receive(error, bytes);
        });
    socket.send_to(host, port, data->data(), static_cast<uint32_t>(data->size()), done);
}

void search_server_t::drop_socket(udp_socket_r& socket) {
    if (!socket) return;
    // Unhooked first: a receive that the close aborts completes later and
    // must not reach this transport.
    socket.hook_on_recv(nullptr);
    socket.close_udp();
    socket.close();
    socket.release();
    socket = udp_socket_r();
}

void search_server_t::emit_reply(const char* sender, unsigned int bytes) {
    _DEVICE_SEARCH_RES_INL rec{};
    const int error = lan_read_datagram(buffer_, bytes, sender, &rec);
    // A failed read still reports what it read, without the sender.
    if (error != 0) rec.sender_ip[0] = '\0';
    result_event_.emit(rec, error);
}

bool search_server_t::may_rearm(unsigned int error) const {
    if (closing_) return false;
    // A receive on a closed socket fails at once with EBADF.
    return error != static_cast<unsigned int>(k_err_aborted) &&
           error != static_cast<unsigned int>(EBADF);
}
