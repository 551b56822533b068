#pragma once
// Remote playback of one recorded file (0x0702): the open reply with the
// stream's parameters, the file's frames (0x0703) until the end of the file
// (0x0704), and the caller's stop (0x0705), pause (0x0707) and resume
// (0x0708). Statuses up to 0x409000FF are the device's result; larger ones,
// and the session's failure notices, are failures, routed to the step that
// is pending.
//
// The caller's requests run on its own threads while replies arrive on the
// session strand: both take turns on the command's lock, and completions are
// taken out under it and called outside it.

#include <cstdint>
#include <mutex>

#include "bas/callback.h"
#include "bas/cxml.h"
#include "device_proxy/command_census.h"
#include "device_proxy/frame_package.h"
#include "device_proxy/playback_records.h"
#include "net/net_port_command.h"
#include "net/net_port_header.h"

inline constexpr uint32_t k_cmd_open_playback = 0x0702;
inline constexpr uint32_t k_cmd_playback_frame = 0x0703;
inline constexpr uint32_t k_cmd_playback_end = 0x0704;
inline constexpr uint32_t k_cmd_stop_playback = 0x0705;
inline constexpr uint32_t k_cmd_pause_playback = 0x0707;
inline constexpr uint32_t k_cmd_resume_playback = 0x0708;
inline constexpr uint32_t k_cmd_playback_0709 = 0x0709;
inline constexpr uint32_t k_cmd_playback_0710 = 0x0710;

class playback_command_t : public net::net_port_command_tt<net::net_port_header_t> {
public:
    using header_t = net::net_port_header_t;
    using open_cb_t = bas::callback<void(PROTO_PLAYBACK_RESP_, int)>;
    using frame_cb_t = bas::callback<void(bool, PROTO_FRAME_DATA_*, int)>;
    using result_cb_t = bas::callback<void(int)>;

    // Where a failure goes.
    enum : uint32_t {
        k_step_open = 0,
        k_step_stop = 1,
        k_step_pause = 2,
        k_step_resume = 3,
        k_step_streaming = 6
    };

    playback_command_t(const PROTO_PLAYBACK_REQ_& request, const open_cb_t& open,
                       const frame_cb_t& frames);

    // Caller side, any thread. Each answers 0x40900104 at once when the
    // command is no longer alive.
    // Stop: done gets 0 as soon as the stop is handed to the connection.
    void request_close(const result_cb_t& done);
    // done gets the status of the device's reply, or a failure code.
    void request_pause(const result_cb_t& done);
    void request_resume(const result_cb_t& done);

    uint32_t pending_step() const;

    // Ends the command as the base's close does; the open, stop, pause or
    // resume still waiting for the device is answered 0x40900104, since the
    // reply that would answer it is no longer taken.
    void close();

    // The reply callback (session strand).
    void f_parse_response(const header_t& header, const retained<buffer*>& body);
    void f_parse_error(int code);

    // The open reply's text, -1 for missing attributes and empty times, 0
    // for missing elements.
    static PROTO_PLAYBACK_RESP_ parse_xml(CXml& xml, const char* text);
    frame_fill package_frame(const header_t& header, buffer* body, PROTO_FRAME_DATA_& record,
                             frame_block_t& block) const;

private:
    void i_request(uint32_t code, uint32_t step, result_cb_t& slot, const result_cb_t& done);
    void i_frame(const header_t& header, const retained<buffer*>& body);

    mutable std::mutex lock_;
    result_cb_t stop_cb_;
    result_cb_t pause_cb_;
    result_cb_t resume_cb_;
    result_cb_t control_0709_cb_;  // nothing of this system asks for these replies
    result_cb_t control_0710_cb_;
    open_cb_t open_cb_;
    const frame_cb_t frame_cb_;  // never changes: called per frame without the lock
    uint32_t pending_step_ = k_step_open;
    CXml xml_;  // builds the request, then holds each open reply
    const uint16_t channel_;
    command_census_t census_;
};
