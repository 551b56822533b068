#pragma once
// The broadcast transport: sends to the directed broadcast address of the
// phone's network on port 21000 from a socket bound to the phone's address
// and that port, repeats the search every period, and reads the answers on
// the same socket.

#include <string>

#include "bas/callback.h"
#include "bas/net/udp_socket_ref.h"
#include "bas/timer.h"
#include "utility/search_server.h"

class broadcast_server : public search_server_t {
public:
    broadcast_server() = default;
    ~broadcast_server() override;

    int server_kind() const override { return 1; }

    // For tests, on the strand.
    const udp_socket_r& socket() const { return socket_; }
    const std::string& broadcast_address() const { return broadcast_addr_; }

protected:
    void start(std::string text, bool repeat) override;
    void stop() override;
    const udp_socket_r& receive_socket() const override { return socket_; }
    uint32_t ignored_reply_bytes() const override { return k_lan_max_ignored_bytes; }

private:
    bool make_socket();
    void set_broadcast_addr();
    void send_packet(const std::string& text);
    void arm_timer();
    void on_send_packet();

    udp_socket_r socket_;
    std::string broadcast_addr_;  // empty: not computable
    timer_r timer_;
    std::string repeated_;  // the search being repeated; empty: none
    bas::callback<void()> timer_handler_;
};

// The directed broadcast address (~mask) | (ip & mask) of a dotted address
// and netmask, written into out; false when either is not a dotted IPv4
// text.
bool lan_broadcast_address(const char* ip, const char* mask, char (&out)[32]);
