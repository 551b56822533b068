#pragma once
// Talk: carries the phone's voice to a camera's loudspeaker. Opens the talk
// channel with the audio format the phone will send (0x0301), sends one
// upstream message per frame its caller hands it (0x0302, no reply), and
// closes the channel (0x0303). Any non-zero reply status is a failure, which
// closes the command.
//
// The caller sends and closes from its own threads while replies arrive on
// the session strand: requests and reply handling take turns on the
// command's lock, and completions are taken out under it and called outside
// it, so a completion may make the next request.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "bas/callback.h"
#include "bas/cxml.h"
#include "device_proxy/command_census.h"
#include "device_proxy/stream_records.h"
#include "net/net_port_command.h"
#include "net/net_port_header.h"
#include "utility/frame_data.h"

inline constexpr uint32_t k_cmd_open_talk = 0x0301;
inline constexpr uint32_t k_cmd_talk_frame = 0x0302;
inline constexpr uint32_t k_cmd_close_talk = 0x0303;

class talk_command_t : public net::net_port_command_tt<net::net_port_header_t> {
public:
    using header_t = net::net_port_header_t;
    using result_cb_t = bas::callback<void(int)>;

    enum : uint32_t { k_opening = 0, k_open = 1, k_closing = 2 };

    talk_command_t(const PROTO_TALK_REQ_& request, const result_cb_t& open);

    // What became of a frame handed to request_send.
    enum class send_result { sent, no_data, too_large, closed };

    // Caller side, any thread.
    // Sends one frame (data and length of the record; the record's own 16
    // bytes are its head in version 2). Nothing is sent for a frame without
    // data or larger than a message can carry, nor once the command is
    // closing or closed (after a stop) or not yet placed.
    send_result request_send(const PROTO_FRAME_DATA_& frame);
    // done gets 0 on the device's close reply, a failure code, or 0x40900104
    // at once when the command is closed or not placed.
    void request_close(const result_cb_t& done);

    uint32_t talk_state() const { return talk_state_.load(); }

    // Ends the command as the base's close does; an open or a close request
    // still waiting for the device is answered 0x40900104, since the reply
    // that would answer it is no longer taken.
    void close();

    // The reply callback (session strand).
    void f_parse_response(const header_t& header, const retained<buffer*>& body);
    void f_parse_error(int code);

private:
    // Under the lock: the completion a failure goes to, by state.
    result_cb_t i_fail_locked();

    std::mutex lock_;
    result_cb_t open_cb_;
    result_cb_t close_cb_;
    std::atomic<uint32_t> talk_state_{k_opening};
    CXml xml_;
    command_census_t census_;
};
