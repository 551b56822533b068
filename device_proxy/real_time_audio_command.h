#pragma once
// Live audio of one camera channel, shared between listeners. Like live
// video, every caller gets a listener command of its own and the session
// keeps one master command per channel, which alone is placed on a
// connection (0x0201 open, 0x0202 frames, 0x0203 close). Unlike live video, a
// listener wants the sound from its creation, its open callback is given at
// creation, and the link places the master at once, so the open is answered
// without a further request.
//
// Threading as for live video: caller requests write the listener's own
// state under its lock and reach the master through the send callback; the
// master and the lists live on the session strand.

#include <cstdint>

#include "bas/callback.h"
#include "device_proxy/command_census.h"
#include "device_proxy/frame_package.h"
#include "device_proxy/shared_stream.h"
#include "device_proxy/stream_records.h"
#include "net/net_port_header.h"

inline constexpr uint32_t k_cmd_open_audio = 0x0201;
inline constexpr uint32_t k_cmd_audio_frame = 0x0202;
inline constexpr uint32_t k_cmd_close_audio = 0x0203;

class real_time_audio_command_t
    : public shared_stream_tt<real_time_audio_command_t, PROTO_OPEN_RTA_RESP_> {
public:
    enum : uint32_t { k_opening = 0, k_answered = 1, k_closing = 2 };

    real_time_audio_command_t(const PROTO_OPEN_RTA_REQ_& request, const open_cb_t& open,
                              const frame_cb_t& frames);
    ~real_time_audio_command_t() override;

    // Caller side, any thread.
    // Wants the sound again after a close request; no answer.
    void request_open();
    // No longer wants the sound; done gets 0, or a failure code.
    void request_close(const result_cb_t& done);

    int32_t channel() const { return channel_; }

    // Master side (session strand); the link, the open reply, frames and
    // failures are shared.
    void f_response_close(real_time_audio_command_t* viewer);

    // The open reply's text: Channel and the Audio attributes, 0 where absent.
    static PROTO_OPEN_RTA_RESP_ parse_xml(const char* text);
    frame_fill package_frame(const header_t& header, buffer* body, PROTO_FRAME_DATA_& record,
                             frame_block_t& block) const;

private:
    friend class shared_stream_tt<real_time_audio_command_t, PROTO_OPEN_RTA_RESP_>;

    // A refusal leaves the channel asked for.
    static constexpr bool k_refusal_keeps_asking = true;
    // The frame message's status word reaches the receiver: the frame type
    // in version 1.
    static int frame_status(const header_t& header) { return static_cast<int>(header.status); }
    // A listener still waiting for its open is refused, whatever the master's state.
    void i_answer_open_on_failure(real_time_audio_command_t* listener, uint32_t code) {
        listener->i_answer_open(PROTO_OPEN_RTA_RESP_{}, static_cast<int>(code), false);
    }
    void i_close_self();

    const int32_t channel_;

    command_census_t census_;
};
