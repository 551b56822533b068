#pragma once
// Live video of one camera channel, shared between viewers. Every caller gets
// a viewer command of its own; the session keeps one master command per key
// (channel, stream type, video type), which alone is placed on a connection:
// it asks the device for the stream (0x0101) while a viewer wants it, stops
// it (0x0103) when none does, keeps the open reply for viewers that come
// later, forwards key-frame requests (0x0104), and hands every frame (0x0102)
// to the viewers that want it, in link order and without a copy per viewer.
//
// Both roles are this one class. The caller's requests run on the caller's
// thread: they write the viewer's own request state under the viewer's lock
// and reach the master only through the send callback, which posts to the
// session strand. Master state and the viewer lists are touched only there.

#include <condition_variable>
#include <cstdint>

#include "bas/callback.h"
#include "device_proxy/command_census.h"
#include "device_proxy/frame_package.h"
#include "device_proxy/shared_stream.h"
#include "device_proxy/stream_records.h"
#include "net/net_port_header.h"

inline constexpr uint32_t k_cmd_open_video = 0x0101;
inline constexpr uint32_t k_cmd_video_frame = 0x0102;
inline constexpr uint32_t k_cmd_close_video = 0x0103;
inline constexpr uint32_t k_cmd_video_key_frame = 0x0104;

class real_time_video_command_t
    : public shared_stream_tt<real_time_video_command_t, PROTO_OPEN_RTV_RESP_> {
public:
    // States of a command's own requests.
    enum : uint32_t { k_opening = 0, k_answered = 1, k_key_frame = 2, k_closing = 3 };

    real_time_video_command_t(const PROTO_OPEN_RTV_REQ_& request, const open_cb_t& open,
                              const frame_cb_t& frames);
    ~real_time_video_command_t() override;

    // Caller side, any thread; never on the session strand when waiting.
    //
    // Asks for the stream; open gets the open reply and 0, or an all-zero
    // record and the refusal or failure code. With wait, returns only once
    // the session has linked the viewer. A request made before the link is
    // carried out by the link.
    void request_open(const open_cb_t& open, bool wait);
    // done gets 0, or 0x40900104 when the stream is not placed on a
    // connection (or the viewer is not linked).
    void request_iframe(const result_cb_t& done);
    // No longer wants the stream; done gets 0, or a failure code.
    void request_close(const result_cb_t& done);

    bool same_key(const PROTO_OPEN_RTV_REQ_& r) const;
    int32_t channel() const { return request_.Channel; }
    int32_t stream_type() const { return request_.StreamType; }

    // Link bookkeeping (session strand); the rest of the link is shared.
    void i_link_done(bool linked);
    // As the shared one, and a waiting key-frame request too.
    void i_answer_unlinked(uint32_t code);

    // Master side (session strand); the open reply, frames and failures are
    // shared.
    void f_response_iframe(real_time_video_command_t* viewer);
    void f_response_close(real_time_video_command_t* viewer);
    void i_request_iframe_self();

    // The open reply's text: Channel and the Video attributes, 0 where absent.
    static PROTO_OPEN_RTV_RESP_ parse_xml(const char* text);
    frame_fill package_frame(const header_t& header, buffer* body, PROTO_FRAME_DATA_& record,
                             frame_block_t& block) const;

private:
    friend class shared_stream_tt<real_time_video_command_t, PROTO_OPEN_RTV_RESP_>;

    // Answers the caller once, as the shared open and close answers do.
    void i_answer_iframe(unsigned int code);
    // A refusal stops asking until a viewer opens again.
    static constexpr bool k_refusal_keeps_asking = false;
    // Frames reach the receiver with 0.
    static int frame_status(const header_t&) { return 0; }
    // A viewer still waiting for its open gets what the master has: the
    // failure while the master opens, else its kept reply.
    void i_answer_open_on_failure(real_time_video_command_t* viewer, uint32_t) {
        f_response_open(viewer);
    }
    void i_close_self();
    header_t i_follow_up(uint32_t code) const;

    const PROTO_OPEN_RTV_REQ_ request_;

    // The caller's request state, any thread, under the shared lock.
    std::condition_variable link_cv_;
    bool link_done_ = false;
    bool linked_ = false;
    uint32_t result_code_ = 0;  // viewer: cleared by its requests
    result_cb_t iframe_cb_;

    command_census_t census_;
};
