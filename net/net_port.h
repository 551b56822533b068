#pragma once
// One framed connection to a camera over a logged-in socket: writes the
// messages of its commands one at a time, reads messages in an endless loop of
// header and body, matches each received message to the command waiting for
// it, and reports a lost connection once. Generic in the protocol version.
//
// A port lives on the device session's strand: the session opens it with its
// own strand, the socket is moved onto it at binding, and every i_ member runs
// there. The posting members may be called from any thread.

#include <cstdint>
#include <deque>
#include <vector>

#include "bas/active_object.h"
#include "bas/buffer.h"
#include "bas/callback.h"
#include "bas/net/socket_ref.h"
#include "bas/retained.h"
#include "net/net_port_command.h"
#include "net/net_port_header.h"
#include "net/protocol.h"

namespace net {

// Device-initiated requests that nobody in this system answers are kept as
// request commands until the connection is cleared; a device that keeps
// asking must not grow them without bound. Further requests are dropped as
// unmatched.
inline constexpr std::size_t k_max_request_commands = 32;

template <class P>
class net_port_tt : public bas::active_object_tt<net_port_tt<P>> {
    using base_t = bas::active_object_tt<net_port_tt<P>>;

public:
    using header_t = net_port_header_t;
    using command_t = net_port_command_tt<net_port_header_t>;
    using message_cb = typename command_t::message_cb;
    using close_cb = typename command_t::close_cb;
    using io_cb = bas::callback<void(unsigned int, unsigned int)>;
    using error_cb = bas::callback<void(unsigned int)>;

    net_port_tt();
    virtual ~net_port_tt();

    // Any thread: each holds the port until the posted work has run.
    void add_command(command_t* command);
    void send_command(const header_t& header, buffer* body);
    void send_command_ex(command_t* command);
    // Clears the connection and cuts the port loose from everybody holding
    // its entries. The port keeps its strand until it is deleted, so work
    // queued by others still runs serialised.
    void close();

    // On the strand.
    void i_bind_socket(const retained<socket_r>& socket);
    bool i_is_binded() const { return !cleared_ && socket_.x_valid(); }
    void i_add_command(const retained<command_t*>& command);
    // Version 1: the first placed long-lived command that a message (serial,
    // code) would be matched to, or null.
    command_t* i_find_waitting_longlive_command(uint32_t code, uint32_t serial);
    // Shares hook into evt_error and returns the block now held.
    callback_m* hook_evt_error(callback_m* hook);

    // Observers for the session and for tests (strand).
    std::size_t i_placed_count() const {
        return waiting_commands_.size() + waiting_longlive_commands_.size();
    }
    socket_r i_socket() const { return socket_; }
    std::size_t i_request_count() const {
        return request_commands_.size() + request_longlive_commands_.size();
    }

    // Events, emitted on the strand.
    error_cb evt_error;  // port error code
    bas::callback<void(header_t, retained<buffer*>)> evt_unmatched_message;
    bas::callback<void(command_t*)> evt_new_request;
    bas::callback<void()> evt_bind;
    bas::callback<void(command_t*)> evt_command_close;

    // Active-object hooks.
    void i_while_init_slots();
    void i_while_close();
    void i_while_reset_slots();

protected:
    // Runs at the end of close, on the strand, for what a derived
    // connection keeps running by itself.
    virtual void i_on_port_closed() {}

    struct send_package_t {
        header_t header{};
        retained<buffer*> body;
        retained<buffer*> output;
        // Pre-header and header as written; the output refers to these
        // bytes, so the package must not move while its write is in flight.
        unsigned char wire[32] = {};
        bool valid() const { return output.get() != nullptr; }
        void reset() {
            output = retained<buffer*>();
            body = retained<buffer*>();
        }
    };

    void i_send_command(const header_t& header, const retained<buffer*>& body);
    void i_send_command_ex(const retained<command_t*>& command);
    void i_do_send();
    void i_do_clear();
    void i_read_commands(uint64_t generation);
    void i_read_header();
    void i_process_incoming_command();
    bool i_check_waitting_message(const header_t& h, const retained<buffer*>& body);
    bool i_check_incoming_message(const header_t& h, const retained<buffer*>& body);
    bool i_check_new_request_message(const header_t& h, const retained<buffer*>& body);
    void i_check_unknown_message(const header_t& h, const retained<buffer*>& body);
    uint32_t i_alloc_serial_id();

    void on_socket_read(unsigned int error, unsigned int bytes);
    void on_socket_write(unsigned int error, unsigned int bytes);
    void on_error(unsigned int code);
    void do_send_request(const header_t& header, const retained<buffer*>& body);
    void do_close_request(command_t* command);

    static command_t* find_in(std::vector<command_t*>& list, const header_t& h);
    static bool erase_first(std::vector<command_t*>& list, command_t* command);
    static void release_all(std::vector<command_t*>& list);

    uint8_t cleared_ = 0;
    bool closed_ = false;
    // Numbers the bindings: reads posted for an earlier socket find a newer
    // number and do nothing.
    uint64_t generation_ = 0;
    // Socket hooks, fresh for every binding and silenced at clearing, so a
    // completion of an earlier socket that is already queued reaches nothing.
    io_cb read_callback;
    io_cb write_callback;
    error_cb error_callback;
    // Shared into every placed command.
    message_cb send_entry;
    close_cb close_entry;

    socket_r socket_;
    header_t read_header_{};
    unsigned char read_wire_[16] = {};
    int read_state_ = 0;  // 0 start, 2 header requested, 1 body requested
    uint32_t body_length_ = 0;
    retained<buffer*> body_;              // the body being received
    unsigned char* body_data_ = nullptr;  // its bytes
    std::deque<send_package_t> send_queue_;
    send_package_t current_package_;
    int64_t serial_counter_ = 0;
    std::vector<command_t*> waiting_commands_;
    std::vector<command_t*> waiting_longlive_commands_;
    std::vector<command_t*> request_commands_;
    std::vector<command_t*> request_longlive_commands_;
};

extern template class net_port_tt<qv_v1_protocol>;
extern template class net_port_tt<qv_v2_protocol>;

}  // namespace net
