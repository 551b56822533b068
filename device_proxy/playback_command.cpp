/*
 * Builds the playback open request as XML from the caller's record, then routes each reply
 * arriving on the session strand by its command code. The open reply is parsed into the open
 * callback's record, frames are packaged and handed inline to the frame callback, and the end of
 * the file becomes an all-zero frame. Stop, pause and resume replies complete the slot that waits
 * for them. Caller-side requests record a pending step under lock_, so that f_parse_error can
 * route a later failure to the request it belongs to. Callbacks are moved out of their slots under
 * the lock and emitted after it is released.
 */
#include "device_proxy/playback_command.h"

#include "device_proxy/command_text.h"
#include "device_proxy/session_errors.h"
#include "net/protocol_codes.h"

namespace {

using header_t = net::net_port_header_t;

}  // namespace

// channel_ keeps the request's channel, narrowed to 16 bits, for heads that package_frame builds
// for version-1 frames.
playback_command_t::playback_command_t(const PROTO_PLAYBACK_REQ_& request, const open_cb_t& open,
                                       const frame_cb_t& frames)
    : open_cb_(open), frame_cb_(frames), channel_(static_cast<uint16_t>(request.Channel)) {
    device_text::new_message(xml_);
    device_text::add_child(xml_, "Channel", request.Channel);
    device_text::add_child(xml_, "FileName", device_text::field_text(request.FileName).c_str());
    device_text::add_child(xml_, "PlayTime", request.PlayTime);
    device_text::add_child(xml_, "PlayMode", request.PlayMode);
    device_text::add_child(xml_, "StartTime", request.StartTime);
    device_text::add_child(xml_, "EndTime", request.EndTime);
    device_text::add_child(xml_, "Key", device_text::field_text(request.Key).c_str());
    device_text::add_child(xml_, "FrameType", request.FrameType);
    uint32_t length = 0;
    // The header's length must match the encoded body, so the header is set only after encode_body
    // has reported the length.
    body = device_text::encode_body(xml_, &length);
    header = header_t{k_cmd_open_playback, length, 0, 0};
    // The lambda holds a counted reference to the command, so the command outlives any reply
    // delivered through it.
    const retained<playback_command_t*> self(this);
    set_reply_callback(message_cb(
        [self](header_t h, retained<buffer*> b) { self.get()->f_parse_response(h, b); }));
}

// Read under the lock because request_pause, request_resume and request_close write the step from
// caller threads.
uint32_t playback_command_t::pending_step() const {
    std::lock_guard<std::mutex> g(lock_);
    return pending_step_;
}

// ---- caller side ----

void playback_command_t::close() {
    open_cb_t opened;
    result_cb_t stop, pause, resume;
    {
        // The base close and the moves share one locked section, so a reply on the strand cannot
        // take a slot between them. The emits below run unlocked, so a callback may call back into
        // the command without blocking on lock_.
        std::lock_guard<std::mutex> g(lock_);
        net_port_command_tt::close();
        opened = std::move(open_cb_);
        stop = std::move(stop_cb_);
        pause = std::move(pause_cb_);
        resume = std::move(resume_cb_);
    }
    // The open callback is given a zero record along with the closed code.
    const int code = static_cast<int>(k_err_command_closed);
    opened.emit(PROTO_PLAYBACK_RESP_{}, code);
    stop.emit(code);
    pause.emit(code);
    resume.emit(code);
}

void playback_command_t::request_close(const result_cb_t& done) {
    result_cb_t answer;
    unsigned int code = 0;
    {
        std::lock_guard<std::mutex> g(lock_);
        // The step becomes stop so that a failure before the device replies is routed to stop_cb_,
        // which is empty by then. Unlike pause and resume, the stop is sent whenever the command
        // is alive, whether or not it is placed.
        stop_cb_ = done;
        if (alive()) {
            pending_step_ = k_step_stop;
            send_request(header_t{k_cmd_stop_playback, 0, 0, get_header().serial}, nullptr);
        } else {
            code = k_err_command_closed;
        }
        // Done without waiting for the device; its reply finds the slot empty.
        answer = std::move(stop_cb_);
    }
    // The answer is 0 when the stop was handed over and the closed code otherwise.
    answer.emit(static_cast<int>(code));
}

void playback_command_t::request_pause(const result_cb_t& done) {
    i_request(k_cmd_pause_playback, k_step_pause, pause_cb_, done);
}

void playback_command_t::request_resume(const result_cb_t& done) {
    i_request(k_cmd_resume_playback, k_step_resume, resume_cb_, done);
}

void playback_command_t::i_request(uint32_t code, uint32_t step, result_cb_t& slot,
                                   const result_cb_t& done) {
    result_cb_t refused;
    {
        std::lock_guard<std::mutex> g(lock_);
        // The slot is filled before the check, so both paths work from the same callback. On
        // success it stays filled until the reply, a failure or close takes it out.
        slot = done;
        // Unplaced (the session is connecting again), the request would go
        // nowhere and its caller would wait for a reply that never comes.
        if (alive() && placed()) {
            // Setting the step before sending means a failure arriving before the reply is
            // answered through this request's slot.
            pending_step_ = step;
            send_request(header_t{code, 0, 0, get_header().serial}, nullptr);
            return;
        }
        // The slot is emptied before the refusal is emitted, so a late reply cannot answer the
        // same caller a second time.
        refused = std::move(slot);
    }
    refused.emit(static_cast<int>(k_err_command_closed));
}

// ---- replies (session strand) ----

PROTO_PLAYBACK_RESP_ playback_command_t::parse_xml(CXml& xml, const char* text) {
    // r starts zeroed, so an element absent from the reply leaves its fields at 0, and undecodable
    // text gives an all-zero record.
    PROTO_PLAYBACK_RESP_ r{};
    if (!text || xml.decode(text) != 0) return r;
    if (device_text::at_root_child(xml, "Video")) {
        r.VideoFormat = xml.get_attribute_int("Format", -1);
        r.Fps = xml.get_attribute_int("Fps", -1);
        r.Weight = xml.get_attribute_int("Weight", -1);
        r.Height = xml.get_attribute_int("Height", -1);
    }
    if (device_text::at_root_child(xml, "Audio")) {
        r.AudioFormat = xml.get_attribute_int("Format", -1);
        r.AudioChannel = xml.get_attribute_int("Channel", -1);
        r.Sample = xml.get_attribute_int("Sample", -1);
    }
    if (device_text::at_root_child(xml, "ContinuousTime")) r.ContinuousTime = xml.get_int64(-1);
    if (device_text::at_root_child(xml, "Basetime")) r.Basetime = xml.get_int64(-1);
    return r;
}

// The head uses the playback source and stream type 1. Passing true as head_when_empty makes a
// bodiless version-1 frame reach the receiver as a head alone, which stays distinct from the
// all-zero end-of-file record.
frame_fill playback_command_t::package_frame(const header_t& header, buffer* body,
                                             PROTO_FRAME_DATA_& record,
                                             frame_block_t& block) const {
    // Recorded frames come as the main stream.
    const frame_head_t head{channel_, k_frame_source_playback, 1};
    return ::package_frame(header, body, head, true, record, block);
}

void playback_command_t::i_frame(const header_t& header, const retained<buffer*>& body) {
    PROTO_FRAME_DATA_ record;
    // The block owns the copy built for a version-1 frame and frees it when i_frame returns, after
    // the receiver has finished.
    frame_block_t block;
    // A dropped frame, such as a version-2 body shorter than its head, never reaches the receiver.
    if (package_frame(header, body.get(), record, block) == frame_fill::dropped) return;
    // Inline: the record and its bytes live only for this call.
    frame_cb_.call(false, &record, 0);
}

void playback_command_t::f_parse_response(const header_t& header, const retained<buffer*>& body) {
    // After close, replies still in flight are ignored.
    if (!alive()) return;
    if (is_session_failure(header)) {
        f_parse_error(static_cast<int>(header.status));
        return;
    }
    const int status = static_cast<int>(header.status);
    result_cb_t done;
    switch (net::code_of(header.command)) {
        case k_cmd_open_playback: {
            PROTO_PLAYBACK_RESP_ record{};
            // A reply without a body leaves the zero record, and the status alone tells the caller
            // the outcome.
            if (body.get() && body->total_length() > 0)
                record = parse_xml(xml_, device_text::body_text(body.get()).c_str());
            open_cb_t opened;
            {
                std::lock_guard<std::mutex> g(lock_);
                // Once the file is open, later failures go to the frame callback rather than to
                // the open callback.
                pending_step_ = k_step_streaming;
                opened = std::move(open_cb_);
            }
            opened.emit(record, status);
            return;
        }
        case k_cmd_playback_frame: {
            {
                std::lock_guard<std::mutex> g(lock_);
                // Every frame moves the step back to streaming, even while a pause or resume is
                // waiting. This is why f_parse_error answers those waiting slots separately.
                pending_step_ = k_step_streaming;
            }
            i_frame(header, body);
            return;
        }
        case k_cmd_playback_end: {
            // The end of the file reaches the receiver as an all-zero record with code 0.
            PROTO_FRAME_DATA_ end{};
            frame_cb_.call(false, &end, 0);
            return;
        }
        case k_cmd_stop_playback: {
            std::lock_guard<std::mutex> g(lock_);
            // stop_cb_ is usually empty here, because request_close answers its caller as soon as
            // the stop is sent.
            done = std::move(stop_cb_);
            break;
        }
        case k_cmd_pause_playback:
        case k_cmd_resume_playback:
        case k_cmd_playback_0709:
        case k_cmd_playback_0710: {
            std::lock_guard<std::mutex> g(lock_);
            pending_step_ = k_step_streaming;
            const uint32_t code = net::code_of(header.command);
            result_cb_t& slot = code == k_cmd_pause_playback    ? pause_cb_
                                : code == k_cmd_resume_playback ? resume_cb_
                                : code == k_cmd_playback_0709   ? control_0709_cb_
                                                                : control_0710_cb_;
            // Emptied once answered: a repeated reply must not reach a
            // waiter that has returned.
            done = std::move(slot);
            break;
        }
        default:
            return;
    }
    done.emit(status);
}

void playback_command_t::f_parse_error(int code) {
    // hold keeps the command alive while the base close and the callbacks run.
    const retained<playback_command_t*> hold(this);
    open_cb_t opened;
    result_cb_t done, paused, resumed;
    bool to_frames = false;
    {
        // Example: with the step at pause, pause_cb_ becomes done in the switch while resume_cb_
        // is taken here, so each waiting caller receives the failure code once.
        std::lock_guard<std::mutex> g(lock_);
        // A frame that came after a pause or resume was sent moved the step
        // on, yet the request still waits for its reply, which a failure
        // means will never come: it is answered with the failure as well.
        if (pending_step_ != k_step_pause) paused = std::move(pause_cb_);
        if (pending_step_ != k_step_resume) resumed = std::move(resume_cb_);
        switch (pending_step_) {
            // A failure during the open ends the command, and the open callback gets a zero record
            // along with the code.
            case k_step_open:
                net_port_command_tt::close();
                opened = std::move(open_cb_);
                break;
            case k_step_stop:
                done = std::move(stop_cb_);
                break;
            case k_step_pause:
                pending_step_ = k_step_streaming;
                done = std::move(pause_cb_);
                break;
            case k_step_resume:
                pending_step_ = k_step_streaming;
                done = std::move(resume_cb_);
                break;
            // While streaming, the failure goes to the frame callback with a null record, and the
            // step stays at streaming.
            default:
                pending_step_ = k_step_streaming;
                to_frames = true;
                break;
        }
    }
    opened.emit(PROTO_PLAYBACK_RESP_{}, code);
    done.emit(code);
    paused.emit(code);
    resumed.emit(code);
    if (to_frames) frame_cb_.call(false, nullptr, code);
}
