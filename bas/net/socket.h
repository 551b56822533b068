#pragma once
// The TCP socket object behind socket_r. Other classes of this module
// (connector, acceptor) reach it directly through get_sock, so a socket_r
// they are given must hold an object of this class.

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <memory>

#include "bas/active_object.h"
#include "bas/callback.h"
#include "bas/net/socket_ref.h"
#include "bas/net/strand_executor.h"

class socket_t : public bas::active_object_tt<socket_t> {
public:
    using stream_t = boost::asio::ip::tcp::socket;
    using report_t = bas::callback<void(unsigned int, unsigned int)>;

    socket_t() = default;
    ~socket_t();

    void attach_socket(int fd);
    void close_socket();
    void get_peer_addr(char* text, uint16_t* port);
    void set_no_delay(bool on);
    void set_send_buffer_size(uint32_t bytes);
    void set_send_low_watermark(uint32_t bytes);
    uint32_t write(void* data, uint32_t size);
    uint32_t write_buffer(buffer* buf);
    uint32_t read(void* data, uint32_t size);
    uint32_t read_buffer(buffer* buf);
    uint32_t read_some(void* data, uint32_t size);
    void send(void* data, uint32_t size, callback_m* done);
    void send_buffer(buffer* buf, callback_m* done);
    void recv(void* data, uint32_t size, callback_m* done);
    void recv_some(void* data, uint32_t size, callback_m* done);
    callback_m* hook_on_send(callback_m* hook);
    callback_m* hook_on_recv(callback_m* hook);
    callback_m* hook_on_error(callback_m* hook);

    // The stream; an unopened one is created first when the object has none.
    stream_t& get_sock();
    // The process-wide event loop (the object's strand is created when missing).
    boost::asio::io_context& get_asio_service();
    // Runs handlers on the object's strand as it is now (created when missing).
    bas::net_executor_t strand_svc();
    // The stream or null; for this module and its tests.
    stream_t* stream() const { return stream_.get(); }
    // How many times the owner has closed the stream; an operation compares
    // it with its value at the start to tell the owner's close apart.
    uint32_t closes() const { return closes_.load(std::memory_order_acquire); }

    // The object as held by ref, which must come from this module.
    static socket_t* from(const socket_r& ref) { return static_cast<socket_t*>(ref.x_self()); }

    enum class hook_kind { send, recv };
    // The completion step of send, send_buffer, recv and recv_some, on the
    // strand the operation started with.
    // Takes over the references the operation held on done and chain (either
    // may be null) and drops each at its point of the report.
    void i_on_complete(hook_kind kind, callback_m* done, buffer* chain,
                       const boost::system::error_code& ec, std::size_t bytes);

private:
    void i_report_no_stream(hook_kind kind, callback_m* done);

    std::unique_ptr<stream_t> stream_;
    std::atomic<uint32_t> closes_{0};
    bas::callback<void(unsigned int)> error_hook_;
    report_t send_hook_;
    report_t recv_hook_;
};

// Fills the socket's class record and returns its first table.
vtbl_m* fill_socket_tables();
