/*
 * Carries out the port's sending, reading and command matching on the strand. The posting members
 * wrap their arguments in holders and post them to the strand. i_bind_socket installs fresh socket
 * hooks and starts a read loop tagged with the current generation. on_socket_read cycles through
 * requesting a header, requesting a body and processing, and each message tries waiting commands,
 * then listed device requests, then a new request, and otherwise goes out as unmatched. Sending
 * keeps one write in flight and queues the rest. i_do_clear ends a binding: it bumps the
 * generation, silences and closes the socket, and releases every listed command.
 */
#include "net/net_port.h"

#include <algorithm>
#include <cstring>

#include "bas/atomic.h"
#include "bas/mem.h"

namespace net {

namespace {

// A buffer created with count 1, handed to a holder without a second count.
retained<buffer*> adopt(buffer* b) {
    retained<buffer*> held(b);
    // held took a count of its own; dropping the creator's count leaves held with the only one.
    b->release();
    return held;
}

}  // namespace

template <class P>
net_port_tt<P>::net_port_tt() = default;

template <class P>
net_port_tt<P>::~net_port_tt() {
    // The hooks are removed before closing, and socket_ is emptied before its count is dropped, so
    // the member never names a released socket.
    if (socket_.x_valid()) {
        socket_.hook_on_recv(nullptr);
        socket_.hook_on_send(nullptr);
        socket_.hook_on_error(nullptr);
        socket_.close_socket();
        socket_r old = socket_;
        socket_ = socket_r();
        old.release();
    }
    read_callback.reset();
    write_callback.reset();
    error_callback.reset();
    // Drops the count each command got when it was listed.
    for (auto* list : {&waiting_commands_, &waiting_longlive_commands_, &request_commands_,
                       &request_longlive_commands_})
        release_all(*list);
}

template <class P>
void net_port_tt<P>::add_command(command_t* command) {
    // The holder keeps the command alive until i_add_command runs on the strand.
    this->post_call(&net_port_tt::i_add_command, retained<command_t*>(command));
}

template <class P>
void net_port_tt<P>::send_command(const header_t& header, buffer* body) {
    this->post_call(&net_port_tt::i_send_command, header, retained<buffer*>(body));
}

template <class P>
void net_port_tt<P>::send_command_ex(command_t* command) {
    this->post_call(&net_port_tt::i_send_command_ex, retained<command_t*>(command));
}

template <class P>
void net_port_tt<P>::close() {
    this->post_call(&net_port_tt::i_while_close);
}

template <class P>
void net_port_tt<P>::i_while_init_slots() {
    // The entries hold the port: a command's copy can never reach a port that
    // is gone. Closing the port silences them, which ends that hold.
    const strand_r strand = this->strand_;
    // The entries are built only once; later calls only move them onto the current strand.
    if (send_entry.empty()) {
        const retained<net_port_tt*> self(this);
        send_entry = message_cb(
            [self](header_t h, retained<buffer*> b) { self.get()->do_send_request(h, b); });
    }
    send_entry.set_strand(strand);
    if (close_entry.empty()) {
        const retained<net_port_tt*> self(this);
        close_entry = close_cb([self](command_t* c) { self.get()->do_close_request(c); });
    }
    close_entry.set_strand(strand);
}

template <class P>
void net_port_tt<P>::i_while_close() {
    // Set before clearing, so a later i_bind_socket closes the socket it is handed instead of
    // binding it.
    closed_ = true;
    i_do_clear();
    send_entry.reset();
    close_entry.reset();
    // Emptied so that holders of the port receive no further events after close.
    evt_error = error_cb();
    evt_unmatched_message = bas::callback<void(header_t, retained<buffer*>)>();
    evt_new_request = bas::callback<void(command_t*)>();
    evt_command_close = bas::callback<void(command_t*)>();
    i_on_port_closed();
}

template <class P>
void net_port_tt<P>::i_while_reset_slots() {
    send_entry.reset();
    close_entry.reset();
}

template <class P>
callback_m* net_port_tt<P>::hook_evt_error(callback_m* hook) {
    evt_error = error_cb(hook);
    return evt_error;
}

template <class P>
void net_port_tt<P>::i_bind_socket(const retained<socket_r>& socket) {
    socket_r s = socket.get();
    if (!s.x_valid()) return;
    // A port that is closed still takes ownership of a valid socket, but only to close it.
    if (closed_) {
        s.close_socket();
        return;
    }
    // Any earlier binding ends first: its generation becomes stale and its commands are released.
    i_do_clear();
    socket_ = s;
    // The port keeps its own count on the socket, which i_do_clear drops.
    socket_.retain();
    const strand_r strand = this->get_strand();
    socket_.set_strand(strand);

    // The socket completes on this strand already, so its reports are taken
    // inline: no second hop and no allocation per completion.
    const retained<net_port_tt*> self(this);
    read_callback =
        io_cb([self](unsigned int e, unsigned int n) { self.get()->on_socket_read(e, n); });
    write_callback =
        io_cb([self](unsigned int e, unsigned int n) { self.get()->on_socket_write(e, n); });
    error_callback = error_cb([self](unsigned int e) { self.get()->on_error(e); });
    socket_.hook_on_recv(read_callback);
    socket_.hook_on_send(write_callback);
    socket_.hook_on_error(error_callback);

    evt_bind.emit();
    // Reads are posted with the current generation, so if another clear happens before the post
    // runs, the read finds a newer number and does nothing.
    cleared_ = 0;
    this->post_call(&net_port_tt::i_read_commands, generation_);
}

template <class P>
void net_port_tt<P>::i_do_clear() {
    // Set first, so that an error arriving during the clear returns early in on_error instead of
    // clearing again.
    cleared_ = 1;
    ++generation_;
    if (socket_.x_valid()) {
        socket_.hook_on_recv(nullptr);
        socket_.hook_on_send(nullptr);
        socket_.hook_on_error(nullptr);
        // Silences copies already queued on the strand as well.
        read_callback.reset();
        write_callback.reset();
        error_callback.reset();
        read_callback.release();
        write_callback.release();
        error_callback.release();
        socket_.close_socket();
        socket_r old = socket_;
        socket_ = socket_r();
        old.release();
    }
    for (auto* list : {&waiting_commands_, &waiting_longlive_commands_, &request_commands_,
                       &request_longlive_commands_}) {
        // Commands that are still held elsewhere can no longer send through this port.
        for (command_t* c : *list) c->clear_send_callback();
        release_all(*list);
    }
    send_queue_.clear();
    // A write still in flight loses its package, so its completion finds nothing to advance.
    current_package_.reset();
    // The socket is closed: nothing writes into the body any more.
    body_ = retained<buffer*>();
    body_data_ = nullptr;
    read_state_ = 0;
}

template <class P>
void net_port_tt<P>::on_error(unsigned int code) {
    // cleared_ stays 1 until the next binding, so evt_error fires at most once per binding.
    if (cleared_) return;
    i_do_clear();
    evt_error.emit(code);
}

template <class P>
uint32_t net_port_tt<P>::i_alloc_serial_id() {
    if constexpr (!P::has_serial()) {
        return 0;
    } else {
        // Serial 0 belongs to no command (the pre-header carries it), so it is
        // skipped whenever the low 32 bits come round to it.
        uint32_t serial = 0;
        while (serial == 0) serial = static_cast<uint32_t>(atomic_increment(&serial_counter_));
        return serial;
    }
}

template <class P>
void net_port_tt<P>::i_add_command(const retained<command_t*>& command) {
    command_t* c = command.get();
    if (!c) return;
    // The serial is set before the command is listed, so an incoming reply can be matched to it.
    c->set_serial(i_alloc_serial_id());
    c->set_send_callback(send_entry);
    c->set_close_callback(close_entry);
    if (P::is_longlive_command(c->get_header().command))
        waiting_longlive_commands_.push_back(c);
    else
        waiting_commands_.push_back(c);
    c->retain();
}

template <class P>
typename net_port_tt<P>::command_t* net_port_tt<P>::find_in(std::vector<command_t*>& list,
                                                            const header_t& h) {
    for (command_t* c : list) {
        const header_t placed = c->get_header();
        // The first match in list order wins, so a later command with the same serial and code is
        // never reached.
        if (P::match_command(h.serial, h.command, placed.serial, placed.command)) return c;
    }
    return nullptr;
}

template <class P>
bool net_port_tt<P>::erase_first(std::vector<command_t*>& list, command_t* command) {
    auto it = std::find(list.begin(), list.end(), command);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

template <class P>
void net_port_tt<P>::release_all(std::vector<command_t*>& list) {
    // The list is already empty while the counts are dropped.
    std::vector<command_t*> old;
    old.swap(list);
    for (command_t* c : old) c->release();
}

template <class P>
typename net_port_tt<P>::command_t* net_port_tt<P>::i_find_waitting_longlive_command(
    uint32_t code, uint32_t serial) {
    // Only the code and serial take part in matching, so the other header fields are left at 0.
    return find_in(waiting_longlive_commands_, header_t{code, 0, 0, serial});
}

template <class P>
void net_port_tt<P>::i_send_command(const header_t& header, const retained<buffer*>& body) {
    // A send made while nothing is bound is dropped silently.
    if (!i_is_binded()) return;
    // One write at a time: while a package is in flight, later sends wait in FIFO order.
    if (current_package_.valid()) {
        send_package_t queued;
        queued.header = header;
        queued.body = body;
        send_queue_.push_back(std::move(queued));
        return;
    }
    current_package_.header = header;
    current_package_.body = body;
    i_do_send();
}

template <class P>
void net_port_tt<P>::i_send_command_ex(const retained<command_t*>& command) {
    command_t* c = command.get();
    // Goes through the command's own send callback (send_entry, which leads to i_send_command)
    // with no body.
    if (c) c->send_request(c->get_header(), nullptr);
}

template <class P>
void net_port_tt<P>::do_send_request(const header_t& header, const retained<buffer*>& body) {
    i_send_command(header, body);
}

template <class P>
void net_port_tt<P>::i_do_send() {
    if (!i_is_binded()) return;
    send_package_t& p = current_package_;
    constexpr int hs = P::header_size();
    int n = 0;
    // Only the open-video command carries a pre-header in front of its header.
    if (p.header.command == k_cmd_open_video) n += write_pre_header(p.wire, hs);
    header_t h = p.header;
    // The byte order is converted on a copy, so the package keeps the header in host order.
    P::transfer_out(h);
    std::memcpy(p.wire + n, &h, hs);
    n += hs;
    buffer* out = buffer::create();
    out->append_ptr(p.wire, n);
    if (p.body.get()) out->append_buf(p.body.get());
    // Holding output marks the package as in flight (valid()) until on_socket_write resets it.
    p.output = adopt(out);
    socket_.send_buffer(out, nullptr);
}

template <class P>
void net_port_tt<P>::on_socket_write(unsigned int error, unsigned int /*bytes*/) {
    // The package is freed even after a failed write, but the queue only advances when the write
    // succeeded and the port is still bound.
    current_package_.reset();
    if (error != 0 || !i_is_binded() || send_queue_.empty()) return;
    current_package_.header = send_queue_.front().header;
    current_package_.body = send_queue_.front().body;
    send_queue_.pop_front();
    i_do_send();
}

template <class P>
void net_port_tt<P>::i_read_commands(uint64_t generation) {
    // A read posted for an earlier binding, or one reaching a cleared port, does nothing.
    if (generation != generation_ || !i_is_binded()) return;
    read_state_ = 0;
    on_socket_read(0, 0);
}

template <class P>
void net_port_tt<P>::i_read_header() {
    std::memset(read_wire_, 0, sizeof(read_wire_));
    read_state_ = 2;
    socket_.recv(read_wire_, P::header_size(), nullptr);
}

template <class P>
void net_port_tt<P>::on_socket_read(unsigned int error, unsigned int /*bytes*/) {
    if (error != 0 || !i_is_binded()) return;
    for (;;) {
        if (read_state_ == 2) {
            // Zeroed first, so any header fields beyond header_size bytes stay 0.
            read_header_ = header_t{};
            std::memcpy(&read_header_, read_wire_, P::header_size());
            P::transfer_in(read_header_);
            // A bad header is handled like a socket error: the port is cleared and evt_error fires
            // once.
            if (P::is_bad_header(read_header_)) return on_error(1);
            body_length_ = read_header_.length;
            read_state_ = 1;
            // An empty body skips the receive and is processed in the same pass.
            if (body_length_ == 0) continue;
            // One allocation per message: the buffer, its block and the
            // body, which is followed by a 0 so a text body reads as a C
            // string.
            body_ = adopt(buffer::create_with_bytes(static_cast<int>(body_length_), &body_data_));
            socket_.recv(body_data_, body_length_, nullptr);
            return;
        }
        if (read_state_ == 1) {
            // The generation is saved before handlers run, so a clear or rebind made inside a
            // handler stops this loop.
            const uint64_t generation = generation_;
            i_process_incoming_command();
            // A handler may have ended or rebound the connection.
            if (generation != generation_ || !i_is_binded()) return;
            read_state_ = 0;
        }
        // Each path ends after requesting one receive; its completion calls back into this
        // function.
        if (read_state_ == 0) return i_read_header();
        return;
    }
}

template <class P>
void net_port_tt<P>::i_process_incoming_command() {
    // The body slot is emptied before handlers run, so the next receive starts fresh.
    retained<buffer*> body = std::move(body_);
    body_ = retained<buffer*>();
    body_data_ = nullptr;
    const header_t h = read_header_;
    if (i_check_waitting_message(h, body)) return;
    if (i_check_incoming_message(h, body)) return;
    if (i_check_new_request_message(h, body)) return;
    i_check_unknown_message(h, body);
}

template <class P>
bool net_port_tt<P>::i_check_waitting_message(const header_t& h, const retained<buffer*>& body) {
    // Only non-request codes can be replies to commands this side placed; long-lived commands are
    // searched first.
    if (P::is_request_command(h.command)) return false;
    command_t* c = find_in(waiting_longlive_commands_, h);
    if (!c) c = find_in(waiting_commands_, h);
    if (!c) return false;
    // Keeps the command alive if delivery closes it and do_close_request drops the list's count.
    const retained<command_t*> hold(c);
    c->deliver(h, body);
    return true;
}

template <class P>
bool net_port_tt<P>::i_check_incoming_message(const header_t& h, const retained<buffer*>& body) {
    // A device request that matches one already listed goes to that command rather than creating a
    // new one.
    if (!P::is_request_command(h.command)) return false;
    command_t* c = find_in(request_longlive_commands_, h);
    if (!c) c = find_in(request_commands_, h);
    if (!c) return false;
    const retained<command_t*> hold(c);
    c->send_callback().emit(h, body);
    return true;
}

template <class P>
bool net_port_tt<P>::i_check_new_request_message(const header_t& h, const retained<buffer*>& body) {
    if (!P::is_request_command(h.command)) return false;
    // Once 32 requests are listed, further ones fall through and are reported as unmatched.
    if (i_request_count() >= k_max_request_commands) return false;
    command_t* c = mem_create_object<command_t>();
    c->header = h;
    c->body = body;
    // Replies and closes from the handler reach this port through its shared entries.
    c->set_reply_callback(send_entry);
    c->set_close_callback(close_entry);
    if (P::is_longlive_command(h.command))
        request_longlive_commands_.push_back(c);
    else
        request_commands_.push_back(c);
    evt_new_request.emit(c);
    return true;
}

template <class P>
void net_port_tt<P>::i_check_unknown_message(const header_t& h, const retained<buffer*>& body) {
    evt_unmatched_message.emit(h, body);
}

template <class P>
void net_port_tt<P>::do_close_request(command_t* command) {
    bool found = false;
    // The command leaves only the first list that holds it; a command not listed, for example
    // after a second close, is ignored and is not released twice.
    for (auto* list : {&waiting_longlive_commands_, &waiting_commands_, &request_longlive_commands_,
                       &request_commands_}) {
        if (erase_first(*list, command)) {
            found = true;
            break;
        }
    }
    if (!found) return;
    command->clear_placement();
    evt_command_close.emit(command);
    // Drops the count the port took when listing the command.
    command->release();
}

// Both protocol versions are built here, matching the extern declarations in the header.
template class net_port_tt<qv_v1_protocol>;
template class net_port_tt<qv_v2_protocol>;

}  // namespace net
