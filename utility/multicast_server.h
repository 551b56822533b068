#pragma once
// The multicast transport: sends each order once to group 239.255.244.244 on
// port 22000 from a socket bound to the phone's address, and reads the
// answers that cameras send to group 239.255.244.245 on port 22001.

#include <string>

#include "bas/net/udp_socket_ref.h"
#include "utility/search_server.h"

class multicast_server : public search_server_t {
public:
    multicast_server() = default;
    ~multicast_server() override;

    int server_kind() const override { return 2; }

protected:
    void start(std::string text, bool repeat) override;
    void stop() override;
    const udp_socket_r& receive_socket() const override { return reply_socket_; }

private:
    bool make_sockets();

    udp_socket_r send_socket_;
    udp_socket_r reply_socket_;
};
