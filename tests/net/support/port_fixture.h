#pragma once
// A protocol port of either version on a strand of its own, with its events
// recorded, bound to connections of the simulated camera.

#include <gtest/gtest.h>

#include "bas/asio_svc.h"
#include "bas/mem.h"
#include "net/net_port.h"
#include "net/support/device_peer.h"
#include "net/support/port_env.h"

namespace session_test {

template <class Port>
class port_fixture {
public:
    port_fixture() {
        strand_r::set_threads_count(2);
        strand.x_new_instance();
        port = mem_create_object<Port>();
        port->open(strand);
        port->evt_error =
            bas::callback<void(unsigned int)>([this](unsigned int e) { errors.add(e); });
        port->evt_unmatched_message = bas::callback<void(header_t, retained<buffer*>)>(
            [this](header_t h, retained<buffer*>) { unmatched.add(h); });
        port->evt_new_request = bas::callback<void(command_t*)>(
            [this](command_t* c) { requests.add(c->get_header()); });
        port->evt_command_close =
            bas::callback<void(command_t*)>([this](command_t* c) { closes.add(c); });
    }
    // The strand goes once the port and every command it placed are gone.
    ~port_fixture() {
        // The port may still be reading on its strand after this scope: its
        // events must not reach the logs below once they are gone.
        run_on(strand, [&] {
            port->evt_error = bas::callback<void(unsigned int)>();
            port->evt_unmatched_message = bas::callback<void(header_t, retained<buffer*>)>();
            port->evt_new_request = bas::callback<void(command_t*)>();
            port->evt_command_close = bas::callback<void(command_t*)>();
        });
        port->close();
        port->release();
        strand.release();
    }

    // Binds a new connection to the camera; false when none could be made.
    bool bind(uint16_t peer_port) {
        socket_r s = connect_socket(peer_port);
        if (!s.x_valid()) return false;
        const retained<socket_r> held(s);
        s.release();
        return run_on(strand, [&] { port->i_bind_socket(held); });
    }
    void place(command_t* c) {
        run_on(strand, [&] { port->i_add_command(retained<command_t*>(c)); });
    }
    // Places and sends the command's own request.
    void send(command_t* c) {
        place(c);
        c->send_request(c->get_header(), c->body.get());
    }
    bool bound() {
        bool b = false;
        run_on(strand, [&] { b = port->i_is_binded(); });
        return b;
    }

    strand_r strand;
    Port* port = nullptr;
    event_log<unsigned int> errors;
    event_log<header_t> unmatched;
    event_log<header_t> requests;
    event_log<command_t*> closes;
};

// Every strand of a test is gone once its objects are: nothing the test
// made outlives it.
class strand_count_guard {
public:
    strand_count_guard() : before_(asio_svc_get()->strand_count()) {}
    bool back() const {
        return wait_until([&] { return asio_svc_get()->strand_count() <= before_; });
    }

private:
    int64_t before_;
};

// The peer's arguments for a connection without login, in the version of P.
template <class P>
std::vector<std::string> plain_peer(std::vector<std::string> more = {}) {
    std::vector<std::string> args{"--login", "none", "--proto", P::header_size() == 16 ? "2" : "1"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Lets work that should not happen have its chance to show up; bounds only
// negative checks.
inline void grace() {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace session_test
