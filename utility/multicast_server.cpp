#include "utility/multicast_server.h"

multicast_server::~multicast_server() = default;

void multicast_server::start(std::string text, bool) {
    if (closing_) return;
    if (!send_socket_ && !make_sockets()) return;
    // No timer: one datagram per start.
    send_datagram(send_socket_, k_lan_multicast_group, k_lan_multicast_port, text);
}

bool multicast_server::make_sockets() {
    send_socket_.x_new_instance();
    send_socket_.open(get_strand());
    // A failed bind shows as a failed send; the answer is not needed here.
    send_socket_.open_udp(net_.ip, k_lan_multicast_port);
    reply_socket_.x_new_instance();
    reply_socket_.open(get_strand());
    reply_socket_.hook_on_recv(recv_handler_);
    // The group's port is bound on the any address and the membership made
    // on the interface that holds the phone's address, where the cameras'
    // answers arrive.
    if (!reply_socket_.join_multicast(net_.ip, k_lan_reply_port, k_lan_reply_group)) {
        // Both go, so that a later start tries again from the beginning.
        drop_socket(send_socket_);
        drop_socket(reply_socket_);
        return false;
    }
    return true;
}

void multicast_server::stop() {
    closing_ = true;
    drop_socket(send_socket_);
    drop_socket(reply_socket_);
    receive_armed_ = false;
}
