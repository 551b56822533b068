#pragma once
// The UDP socket object behind udp_socket_r.

#include <boost/asio/ip/udp.hpp>
#include <cstdint>
#include <memory>

#include "bas/active_object.h"
#include "bas/callback.h"
#include "bas/net/strand_executor.h"
#include "bas/net/udp_socket_ref.h"

class udp_socket_t : public bas::active_object_tt<udp_socket_t> {
public:
    using datagram_socket_t = boost::asio::ip::udp::socket;
    using send_report_t = bas::callback<void(unsigned int, unsigned int)>;
    using recv_report_t = bas::callback<void(char*, unsigned int, unsigned int)>;

    udp_socket_t() = default;
    ~udp_socket_t() = default;

    void send_to(const char* host, uint16_t port, void* data, uint32_t size, callback_m* done);
    void recv_from(void* data, uint32_t size, callback_m* done);
    bool set_broadcast(const char* ip, uint32_t port);
    bool join_multicast(const char* ip, uint16_t port, const char* group);
    bool leave_multicast(const char* group);
    void open_udp(const char* ip, uint16_t port);
    void close_udp();
    callback_m* hook_on_send(callback_m* hook);
    callback_m* hook_on_recv(callback_m* hook);

    // The socket or null; for tests.
    datagram_socket_t* socket() const { return socket_.get(); }

    // Completion steps, on the strand the operation started with.
    void i_on_sent(const send_report_t& done, const boost::system::error_code& ec,
                   std::size_t bytes);
    void i_on_received(const recv_report_t& done, const boost::asio::ip::udp::endpoint* sender,
                       const boost::system::error_code& ec, std::size_t bytes);

private:
    // Closes and deletes the socket held, then makes a new one bound to
    // local; the object is left without a socket on any failure.
    bool i_make_socket(const boost::asio::ip::udp::endpoint& local, bool reuse, bool broadcast);
    bas::net_executor_t strand_svc();

    send_report_t send_hook_;
    recv_report_t recv_hook_;
    std::unique_ptr<datagram_socket_t> socket_;
    // Interface of the current group membership: a membership is dropped on
    // the interface it was made on.
    boost::asio::ip::address multicast_if_;
};

vtbl_m* fill_udp_socket_tables();
