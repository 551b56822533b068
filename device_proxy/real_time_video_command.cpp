/*
 * Builds and drives the live-video command, keyed by channel, stream type and video type, in both
 * its viewer and master roles. The constructor encodes all three key fields and a 0x0101 header.
 * Caller-side requests reset the viewer's result state under lock_ and post open, key-frame or
 * close messages through the send callback. When no callback exists, they answer at once or leave
 * the work to the link. i_link_done records the link's outcome and wakes callers blocked in
 * request_open. Master-side methods send close and key-frame requests with the open's serial and
 * answer each viewer.
 */
#include "device_proxy/real_time_video_command.h"

#include "bas/cxml.h"
#include "device_proxy/command_text.h"
#include "device_proxy/session_errors.h"

namespace {

using header_t = net::net_port_header_t;

// The all-zero reply given with a refusal.
const PROTO_OPEN_RTV_RESP_ k_zero_reply{};

}  // namespace

real_time_video_command_t::real_time_video_command_t(const PROTO_OPEN_RTV_REQ_& request,
                                                     const open_cb_t& open,
                                                     const frame_cb_t& frames)
    : shared_stream_tt(false, open, frames), request_(request) {
    CXml xml;
    device_text::new_message(xml);
    device_text::add_child(xml, "Channel", request.Channel);
    device_text::add_child(xml, "StreamType", request.StreamType);
    device_text::add_child(xml, "VideoType", request.VideoType);
    uint32_t length = 0;
    body = device_text::encode_body(xml, &length);
    header = header_t{k_cmd_open_video, length, 0, 0};
}

real_time_video_command_t::~real_time_video_command_t() {
    // A viewer is unlinked before its last reference goes; this only
    // guards against a caller that released without closing.
    if (master_) master_->release();
}

// All three fields must match: channel 2 with StreamType 0 and with StreamType 1 are two different
// keys.
bool real_time_video_command_t::same_key(const PROTO_OPEN_RTV_REQ_& r) const {
    return r.Channel == request_.Channel && r.StreamType == request_.StreamType &&
           r.VideoType == request_.VideoType;
}

header_t real_time_video_command_t::i_follow_up(uint32_t code) const {
    // A follow-up has no body (length 0) and reuses the open's serial.
    return header_t{code, 0, 0, get_header().serial};
}

// ---- caller side ----

void real_time_video_command_t::request_open(const open_cb_t& open, bool wait) {
    {
        // A unique_lock is needed because the condition variable waits on it.
        std::unique_lock<std::mutex> g(lock_);
        // result_code_ and answered_ are reset before any wait, so an answer that arrives during
        // the wait is seen below.
        result_code_ = 0;
        open_cb_ = open;
        answered_ = false;
        // The link sets an event, so nobody spins while the strand is busy.
        if (wait) link_cv_.wait(g, [this] { return link_done_; });
        // The open reply answers every viewer of the master, so this one may
        // have been answered while it waited: that answer stands, or a later
        // failure of the stream would pass the viewer by. Set before the
        // viewer wants, since the link answers as soon as it sees that.
        if (!answered_) state_.store(k_opening);
    }
    open_.store(true);
    const message_cb send = send_callback();
    if (!send.empty()) {
        // Once posted, the master answers this open; nothing more happens here.
        send.emit(header_t{k_cmd_open_video, 0, 0, get_header().serial}, retained<buffer*>());
        return;
    }
    // Read outside the lock; only link_done_ and linked_ need it.
    const bool dead = !alive();
    bool refused;
    {
        std::lock_guard<std::mutex> g(lock_);
        // A refusal needs the link to have run and then to have failed, or the viewer to be no
        // longer alive.
        refused = link_done_ && (!linked_ || dead);
    }
    // Not linked yet: the link opens for this viewer when it runs.
    if (refused) i_answer_open(k_zero_reply, static_cast<int>(k_err_command_closed), false);
}

void real_time_video_command_t::request_iframe(const result_cb_t& done) {
    {
        std::lock_guard<std::mutex> g(lock_);
        iframe_cb_ = done;
        result_code_ = 0;
    }
    // The state moves to k_key_frame only from k_answered. A viewer in k_opening (0) or k_closing
    // (3) keeps its state.
    uint32_t answered = k_answered;
    state_.compare_exchange_strong(answered, k_key_frame);
    const message_cb send = send_callback();
    if (send.empty()) {
        // Not linked: done gets k_err_command_closed at once.
        i_answer_iframe(k_err_command_closed);
        return;
    }
    send.emit(i_follow_up(k_cmd_video_key_frame), retained<buffer*>());
}

void real_time_video_command_t::request_close(const result_cb_t& done) {
    {
        std::lock_guard<std::mutex> g(lock_);
        close_cb_ = done;
        // Cleared so an earlier request's code does not reach this close.
        result_code_ = 0;
    }
    open_.store(false);
    state_.store(k_closing);
    const message_cb send = send_callback();
    if (send.empty()) {
        i_answer_close(k_err_command_closed);
        return;
    }
    send.emit(i_follow_up(k_cmd_close_video), retained<buffer*>());
}

void real_time_video_command_t::i_answer_iframe(unsigned int code) {
    result_cb_t answer;
    {
        std::lock_guard<std::mutex> g(lock_);
        // The callback is taken under the lock but run after it, so it never runs with lock_ held.
        answer = std::move(iframe_cb_);
    }
    answer.emit(code);
}

// ---- link ----

void real_time_video_command_t::i_link_done(bool linked) {
    {
        std::lock_guard<std::mutex> g(lock_);
        link_done_ = true;
        linked_ = linked;
    }
    // Notified after the lock is released; waiters recheck link_done_ under it.
    link_cv_.notify_all();
}

void real_time_video_command_t::i_answer_unlinked(uint32_t code) {
    shared_stream_tt::i_answer_unlinked(code);
    // An unlinked viewer may also be waiting on a key-frame request, which gets the same code.
    i_answer_iframe(code);
}

// ---- master side ----

void real_time_video_command_t::i_close_self() {
    open_.store(false);
    has_reply_ = false;
    state_.store(k_closing);
    // Unlike audio, the master always sends the close, placed or not.
    send_request(i_follow_up(k_cmd_close_video), nullptr);
}

void real_time_video_command_t::f_response_iframe(real_time_video_command_t* viewer) {
    uint32_t key_frame = k_key_frame;
    // Returns to k_answered only if still in k_key_frame, so a close that came in between keeps
    // k_closing.
    viewer->state_.compare_exchange_strong(key_frame, k_answered);
    // Failure only when the viewer is alive, still linked to this master, and the master has no
    // connection.
    const bool unplaced = viewer->alive() && viewer->master_ == this && !placed();
    viewer->i_answer_iframe(unplaced ? k_err_command_closed : 0);
}

void real_time_video_command_t::f_response_close(real_time_video_command_t* viewer) {
    viewer->i_answer_close(0);
}

void real_time_video_command_t::i_request_iframe_self() {
    CXml xml;
    device_text::new_message(xml);
    // The key-frame text carries Channel and StreamType, not VideoType.
    device_text::add_child(xml, "Channel", request_.Channel);
    device_text::add_child(xml, "StreamType", request_.StreamType);
    uint32_t length = 0;
    const retained<buffer*> text = device_text::encode_body(xml, &length);
    header_t h = i_follow_up(k_cmd_video_key_frame);
    // The follow-up header's length 0 is replaced by the encoded text's length.
    h.length = length;
    send_request(h, text.get());
}

PROTO_OPEN_RTV_RESP_ real_time_video_command_t::parse_xml(const char* text) {
    PROTO_OPEN_RTV_RESP_ r{};
    CXml xml;
    // Null or undecodable text gives the all-zero record.
    if (!text || xml.decode(text) != 0) return r;
    if (device_text::at_root_child(xml, "Channel")) r.Channel = xml.get_int(0);
    if (device_text::at_root_child(xml, "Video")) {
        r.Encoding = xml.get_attribute_int("Encoding", 0);
        r.ImageWidth = xml.get_attribute_int("ImageWidth", 0);
        r.ImageHeight = xml.get_attribute_int("ImageHeight", 0);
        r.Fps = xml.get_attribute_int("Fps", 0);
        r.GopSize = xml.get_attribute_int("GopSize", 0);
    }
    return r;
}

frame_fill real_time_video_command_t::package_frame(const header_t& header, buffer* body,
                                                    PROTO_FRAME_DATA_& record,
                                                    frame_block_t& block) const {
    // Stream type goes into the frame head, so main and sub streams of one channel stay apart.
    const frame_head_t head{static_cast<uint16_t>(request_.Channel), k_frame_source_live_video,
                            static_cast<uint16_t>(request_.StreamType)};
    return ::package_frame(header, body, head, false, record, block);
}
