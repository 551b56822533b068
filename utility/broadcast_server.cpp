#include "utility/broadcast_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>

bool lan_broadcast_address(const char* ip, const char* mask, char (&out)[32]) {
    in_addr a{}, m{};
    if (!ip || !mask || inet_pton(AF_INET, ip, &a) != 1 || inet_pton(AF_INET, mask, &m) != 1)
        return false;
    in_addr b{};
    b.s_addr = ~m.s_addr | (a.s_addr & m.s_addr);
    return inet_ntop(AF_INET, &b, out, sizeof out) != nullptr;
}

broadcast_server::~broadcast_server() = default;

void broadcast_server::start(std::string text, bool repeat) {
    if (closing_) return;
    if (!timer_) {
        timer_.x_new_instance();
        // The timer calls back on any worker thread; the handler is posted
        // to this strand, where stop cancels the timer and silences it.
        timer_handler_ =
            bas::callback<void()>::bind<broadcast_server, &broadcast_server::on_send_packet>(this);
        timer_handler_.set_strand(get_strand());
    }
    if (!socket_ && !make_socket()) return;
    if (repeat) repeated_ = text;
    send_packet(text);
    // A new search restarts the period; a one-off order leaves a running
    // search's period alone.
    if (repeat) arm_timer();
}

bool broadcast_server::make_socket() {
    socket_.x_new_instance();
    socket_.open(get_strand());
    socket_.hook_on_recv(recv_handler_);
    if (!socket_.set_broadcast(net_.ip, k_lan_broadcast_port)) {
        // Dropped, so that a later start tries the bind again instead of
        // sending on an object without a socket.
        drop_socket(socket_);
        return false;
    }
    set_broadcast_addr();
    return true;
}

void broadcast_server::set_broadcast_addr() {
    char address[32];
    broadcast_addr_ = lan_broadcast_address(net_.ip, net_.mask, address) ? address : "";
}

void broadcast_server::send_packet(const std::string& text) {
    if (!socket_) return;
    const char* host = broadcast_addr_.empty() ? k_lan_fallback_broadcast : broadcast_addr_.c_str();
    send_datagram(socket_, host, k_lan_broadcast_port, text);
}

void broadcast_server::arm_timer() {
    if (!timer_ || repeated_.empty()) return;
    timer_.wait(lan_search_period_ms(period_), timer_handler_);
}

void broadcast_server::on_send_packet() {
    if (closing_ || repeated_.empty()) return;
    send_packet(repeated_);
    arm_timer();
}

void broadcast_server::stop() {
    closing_ = true;
    drop_socket(socket_);
    if (timer_) {
        timer_handler_.reset();
        timer_.cancel();
        timer_.release();
        timer_ = timer_r();
    }
    receive_armed_ = false;
}
