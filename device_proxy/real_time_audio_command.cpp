/*
 * Builds and drives the live-audio command of one channel, in both its listener and master roles.
 * The constructor encodes the open text, which carries only the channel, and a 0x0201 header.
 * Caller-side requests set the atomic state and open flag, then post open or close messages
 * through the send callback. The master's self-close sends 0x0203 only when it is placed.
 * parse_xml and package_frame turn the device's reply text and frame messages into records.
 */
#include "device_proxy/real_time_audio_command.h"

#include "bas/cxml.h"
#include "device_proxy/command_text.h"
#include "device_proxy/session_errors.h"

namespace {

using header_t = net::net_port_header_t;

}  // namespace

real_time_audio_command_t::real_time_audio_command_t(const PROTO_OPEN_RTA_REQ_& request,
                                                     const open_cb_t& open,
                                                     const frame_cb_t& frames)
    : shared_stream_tt(true, open, frames), channel_(request.Channel) {
    CXml xml;
    device_text::new_message(xml);
    device_text::add_child(xml, "Channel", request.Channel);
    uint32_t length = 0;
    body = device_text::encode_body(xml, &length);
    // The serial stays 0 here; every follow-up message copies get_header().serial, so open and
    // close share it.
    header = header_t{k_cmd_open_audio, length, 0, 0};
}

real_time_audio_command_t::~real_time_audio_command_t() {
    // A listener still holding its master when destroyed gives up that reference here.
    if (master_) master_->release();
}

// ---- caller side ----

void real_time_audio_command_t::request_open() {
    bool answered;
    {
        std::lock_guard<std::mutex> g(lock_);
        // answered_ is copied under the lock because other threads set it; the copy alone picks
        // the state below.
        answered = answered_;
    }
    // An already answered listener goes straight to k_answered instead of waiting as k_opening
    // again.
    state_.store(answered ? k_answered : k_opening);
    open_.store(true);
    const message_cb send = send_callback();
    // Before its link the listener wants the sound anyway; the link asks.
    if (!send.empty())
        send.emit(header_t{k_cmd_open_audio, 0, 0, get_header().serial}, retained<buffer*>());
}

void real_time_audio_command_t::request_close(const result_cb_t& done) {
    {
        std::lock_guard<std::mutex> g(lock_);
        // Stored before the state changes and the message is posted, so the strand's answer finds
        // it.
        close_cb_ = done;
    }
    open_.store(false);
    state_.store(k_closing);
    const message_cb send = send_callback();
    if (send.empty()) {
        // With no send callback nothing can reach the master, so done is answered at once with
        // k_err_command_closed.
        i_answer_close(k_err_command_closed);
        return;
    }
    send.emit(header_t{k_cmd_close_audio, 0, 0, get_header().serial}, retained<buffer*>());
}

// ---- master side ----

void real_time_audio_command_t::i_close_self() {
    open_.store(false);
    has_reply_ = false;
    // An unplaced master has no connection to send the close on, so it only returns to k_opening.
    if (!placed()) {
        state_.store(k_opening);
        // Only a master nobody listens to ends here: one with listeners
        // must still be there when one of them wants the sound again.
        if (viewers_.empty()) i_close_master();
        return;
    }
    state_.store(k_closing);
    // No body: the close is only the header, carrying the open's serial.
    send_request(header_t{k_cmd_close_audio, 0, 0, get_header().serial}, nullptr);
}

void real_time_audio_command_t::f_response_close(real_time_audio_command_t* viewer) {
    // The master returns to k_opening before the listener gets 0, so a later want starts a fresh
    // open.
    state_.store(k_opening);
    viewer->i_answer_close(0);
}

PROTO_OPEN_RTA_RESP_ real_time_audio_command_t::parse_xml(const char* text) {
    PROTO_OPEN_RTA_RESP_ r{};
    CXml xml;
    // Null or undecodable text gives the all-zero record; absent elements leave their fields 0.
    if (!text || xml.decode(text) != 0) return r;
    if (device_text::at_root_child(xml, "Channel")) r.Channel = xml.get_int(0);
    if (device_text::at_root_child(xml, "Audio")) {
        r.Type = xml.get_attribute_int("Type", 0);
        r.Sample = xml.get_attribute_int("Sample", 0);
        r.AudioChannel = xml.get_attribute_int("AudioChannel", 0);
    }
    return r;
}

frame_fill real_time_audio_command_t::package_frame(const header_t& header, buffer* body,
                                                    PROTO_FRAME_DATA_& record,
                                                    frame_block_t& block) const {
    // The channel is narrowed to 16 bits; the third field is 0, since audio has no stream type.
    const frame_head_t head{static_cast<uint16_t>(channel_), k_frame_source_live_audio, 0};
    const frame_fill fill = ::package_frame(header, body, head, false, record, block);
    // Only a filled record with a non-empty payload is marked with the audio frame type.
    if (fill == frame_fill::filled && record.length != 0) set_audio_frame_type(record);
    return fill;
}
