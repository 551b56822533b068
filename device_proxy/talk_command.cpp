/*
 * Runs the talk command. The constructor builds the open request's body and binds the reply
 * handler. request_send and request_close issue frame and close messages under lock_, while
 * f_parse_response and f_parse_error handle what the session strand delivers. Each completion is
 * moved out of its member while the lock is held and is emitted after the lock is released.
 * talk_state_ moves to k_open on the open reply and to k_closing on request_close.
 */
#include "device_proxy/talk_command.h"

#include "device_proxy/command_text.h"
#include "device_proxy/frame_package.h"
#include "device_proxy/session_errors.h"
#include "net/protocol_codes.h"

talk_command_t::talk_command_t(const PROTO_TALK_REQ_& request, const result_cb_t& open)
    : open_cb_(open) {
    device_text::new_message(xml_);
    device_text::add_child(xml_, "Channel", request.Channel);
    xml_.new_child("Audio", nullptr)
        .set_attribute_int("Type", request.Type)
        .set_attribute_int("Sample", request.Sample)
        .set_attribute_int("AudioChannel", request.AudioChannel)
        .get_parent();
    uint32_t length = 0;
    body = device_text::encode_body(xml_, &length);
    // Serial 0 here. request_send and request_close read the serial back through get_header() for
    // their own headers.
    header = header_t{k_cmd_open_talk, length, 0, 0};
    // Holds the command until it ends: close empties this callback.
    const retained<talk_command_t*> self(this);
    set_reply_callback(message_cb(
        [self](header_t h, retained<buffer*> b) { self.get()->f_parse_response(h, b); }));
}

talk_command_t::send_result talk_command_t::request_send(const PROTO_FRAME_DATA_& frame) {
    std::lock_guard<std::mutex> g(lock_);
    if (!frame.data || frame.length == 0) return send_result::no_data;
    // This check shares lock_ with close and reply handling, so a frame cannot slip out after
    // close has run or after a failure has closed the command.
    if (!alive() || !placed() || talk_state_.load() == k_closing) return send_result::closed;
    const uint32_t serial = get_header().serial;
    const retained<buffer*> out = talk_frame_body(frame, serial != 0);
    if (!out.get()) return send_result::too_large;
    send_request(header_t{k_cmd_talk_frame, static_cast<uint32_t>(out->total_length()), 0, serial},
                 out.get());
    return send_result::sent;
}

void talk_command_t::request_close(const result_cb_t& done) {
    result_cb_t refused;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Stored before the request goes out, while the lock is still held. The reply handler
        // takes the same lock, so it always finds close_cb_ set.
        close_cb_ = done;
        if (alive() && placed()) {
            talk_state_.store(k_closing);
            send_request(header_t{k_cmd_close_talk, 0, 0, get_header().serial}, nullptr);
            return;
        }
        refused = std::move(close_cb_);
    }
    refused.emit(static_cast<int>(k_err_command_closed));
}

void talk_command_t::close() {
    result_cb_t opening, closing;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Closing under the lock makes any later request_send or request_close see a command that
        // is no longer alive.
        net_port_command_tt::close();
        opening = std::move(open_cb_);
        closing = std::move(close_cb_);
    }
    opening.emit(static_cast<int>(k_err_command_closed));
    closing.emit(static_cast<int>(k_err_command_closed));
}

talk_command_t::result_cb_t talk_command_t::i_fail_locked() {
    // Closed first: the next frame is not sent, and a close request made
    // from the completion is refused at once.
    net_port_command_tt::close();
    switch (talk_state_.load()) {
        case k_opening:
            return std::move(open_cb_);
        case k_closing:
            return std::move(close_cb_);
        default:
            // A talk that fails while open ends silently.
            return result_cb_t();
    }
}

void talk_command_t::f_parse_response(const header_t& header, const retained<buffer*>&) {
    // The reply binding may hold the last reference but one.
    const retained<talk_command_t*> hold(this);
    result_cb_t done;
    int code = 0;
    {
        std::lock_guard<std::mutex> g(lock_);
        // A reply that arrives after close is dropped, because close has already answered both
        // completions.
        if (!alive()) return;
        if (header.status != 0) {
            done = i_fail_locked();
            code = static_cast<int>(header.status);
        } else if (net::code_of(header.command) == k_cmd_close_talk) {
            net_port_command_tt::close();
            done = std::move(close_cb_);
        } else if (net::code_of(header.command) == k_cmd_open_talk) {
            talk_state_.store(k_open);
            done = std::move(open_cb_);
        }
    }
    done.emit(code);
}

void talk_command_t::f_parse_error(int code) {
    const retained<talk_command_t*> hold(this);
    result_cb_t done;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!alive()) return;
        // On a transport error, the completion that is waiting, chosen by talk_state_, receives
        // the error code.
        done = i_fail_locked();
    }
    done.emit(code);
}
