/*
 * Sends one pan-tilt-zoom request, built as XML from the caller's record, and ends the command on
 * its first reply or failure. i_end guards with ended_, so the done callback fires at most once
 * and the creation reference is released only once.
 */
#include "device_proxy/ptz_command.h"

#include "device_proxy/command_text.h"
#include "device_proxy/session_errors.h"
#include "net/protocol_codes.h"

ptz_command_t::ptz_command_t(const PROTO_PTZ_REQ_& request, const result_cb_t& done)
    : done_cb_(done) {
    device_text::new_message(xml_);
    device_text::add_child(xml_, "Channel", request.Channel);
    device_text::add_child(xml_, "Dir", request.Dir);
    device_text::add_child(xml_, "Speed", request.Speed);
    device_text::add_child(xml_, "Name", device_text::field_text(request.Name).c_str());
    uint32_t length = 0;
    body = device_text::encode_body(xml_, &length);
    header = header_t{k_cmd_ptz, length, 0, 0};
    const retained<ptz_command_t*> self(this);
    set_reply_callback(message_cb(
        [self](header_t h, retained<buffer*> b) { self.get()->f_parse_response(h, b); }));
}

// The reply body is ignored, and only the status is passed on.
void ptz_command_t::f_parse_response(const header_t& header, const retained<buffer*>&) {
    if (is_session_failure(header)) {
        f_parse_error(static_cast<int>(header.status));
        return;
    }
    // A reply of another code ends the command without an answer.
    i_end(net::code_of(header.command) == k_cmd_ptz, static_cast<int>(header.status));
}

void ptz_command_t::f_parse_error(int code) {
    i_end(true, code);
}

void ptz_command_t::i_end(bool complete, int code) {
    if (ended_) return;
    ended_ = true;
    // hold keeps the command alive through close and the emit, since close may drop other
    // references.
    const retained<ptz_command_t*> hold(this);
    // The callback is moved out before close, so it survives whatever close clears.
    const result_cb_t done = std::move(done_cb_);
    close();
    if (complete) done.emit(code);
    // The creation reference, given up after the single reply.
    release();
}
