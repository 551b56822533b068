#pragma once
// Base of every device command: the message to send, its body, and three
// callbacks that tie the command to the connection carrying it (send, close)
// and to the code that reads its answers (reply). A command is placed while
// its send callback is set and finished once its reply callback is empty.
//
// The owner may call send_request and close from its own thread while the
// session's strand places, clears and answers the same command, so the
// callbacks and flags are guarded by a per-command lock: they are copied under
// it and called outside it.

#include <cstdint>
#include <mutex>
#include <utility>

#include "bas/bio_base.h"
#include "bas/buffer.h"
#include "bas/callback.h"
#include "bas/retained.h"
#include "net/session_timing.h"

namespace net {

template <class H>
class net_port_command_tt : public bio_base_t<net_port_command_tt<H>> {
public:
    using header_type = H;
    using message_cb = bas::callback<void(H, retained<buffer*>)>;
    using close_cb = bas::callback<void(net_port_command_tt*)>;

    net_port_command_tt() : active_time_(session_clock_s()) {}
    virtual ~net_port_command_tt() {
        // Our holds on the shared blocks go; the blocks of whoever bound
        // them stay intact.
        send_callback_.release();
        close_callback_.release();
        reply_callback_.release();
    }

    // Set by the concrete command before the command is shared; the serial
    // word is the port's, written through set_serial.
    H header{};
    retained<buffer*> body;

    // Sends one message for this command through the connection it is
    // placed on; nothing when it is not placed.
    void send_request(const H& h, buffer* b) {
        message_cb send;
        {
            std::lock_guard<std::mutex> g(lock_);
            active_time_ = session_clock_s();
            send = send_callback_;
        }
        send.emit(h, retained<buffer*>(b));
    }

    // Ends the command: no more sends, no more replies. The close callback
    // gets the command; a strand-bound one gets it with a reference held
    // until it has run.
    void close() {
        message_cb reply, send;
        close_cb closing;
        {
            std::lock_guard<std::mutex> g(lock_);
            alive_ = 0;
            reply = std::move(reply_callback_);
            send = std::move(send_callback_);
            active_time_ = session_clock_s();
            closing = close_callback_;
        }
        const strand_r on = closing.get_strand();
        if (closing.empty()) {
        } else if (!on) {
            closing.call(this);
        } else {
            const retained<net_port_command_tt*> self(this);
            bas::callback<void()> run([closing, self] { closing.call(self.get()); });
            on.post(run);
        }
        // reply and send go last: the reply binding may hold the last
        // reference to this command.
    }

    // Port side (session strand).
    void set_send_callback(const message_cb& cb) {
        std::lock_guard<std::mutex> g(lock_);
        send_callback_ = cb;
    }
    void set_close_callback(const close_cb& cb) {
        std::lock_guard<std::mutex> g(lock_);
        close_callback_ = cb;
    }
    // Drops the placement: the send callback is emptied, nothing is told.
    void clear_send_callback() {
        message_cb old;
        std::lock_guard<std::mutex> g(lock_);
        old = std::move(send_callback_);
    }
    void clear_placement() {
        message_cb old_send;
        close_cb old_close;
        std::lock_guard<std::mutex> g(lock_);
        old_send = std::move(send_callback_);
        old_close = std::move(close_callback_);
    }
    void set_reply_callback(const message_cb& cb) {
        std::lock_guard<std::mutex> g(lock_);
        reply_callback_ = cb;
    }
    void set_serial(uint32_t serial) {
        std::lock_guard<std::mutex> g(lock_);
        header.serial = serial;
    }
    H get_header() const {
        std::lock_guard<std::mutex> g(lock_);
        return header;
    }

    message_cb send_callback() const {
        std::lock_guard<std::mutex> g(lock_);
        return send_callback_;
    }
    message_cb reply_callback() const {
        std::lock_guard<std::mutex> g(lock_);
        return reply_callback_;
    }

    // A message for this command arrived: activity stamped, reply emitted.
    void deliver(const H& h, const retained<buffer*>& b) {
        message_cb reply;
        {
            std::lock_guard<std::mutex> g(lock_);
            active_time_ = session_clock_s();
            reply = reply_callback_;
        }
        reply.emit(h, b);
    }
    // A failure made up by the session: status only, no body, no stamp.
    void deliver_failure(uint32_t code) {
        H h{};
        h.status = code;
        reply_callback().emit(h, retained<buffer*>());
    }

    bool placed() const {
        std::lock_guard<std::mutex> g(lock_);
        return !send_callback_.empty();
    }
    bool finished() const {
        std::lock_guard<std::mutex> g(lock_);
        return reply_callback_.empty();
    }
    bool alive() const {
        std::lock_guard<std::mutex> g(lock_);
        return alive_ != 0;
    }
    uint32_t active_time() const {
        std::lock_guard<std::mutex> g(lock_);
        return active_time_;
    }
    void touch() {
        std::lock_guard<std::mutex> g(lock_);
        active_time_ = session_clock_s();
    }

private:
    mutable std::mutex lock_;
    message_cb send_callback_;
    close_cb close_callback_;
    message_cb reply_callback_;
    uint8_t alive_ = 1;
    uint32_t active_time_;
};

}  // namespace net
