// The live streams of a logged-in device: video and audio viewers of the
// session's shared streams, and two-way talk.

#include <cstring>
#include <memory>

#include "device_proxy/pu_proxy.h"
#include "device_proxy/real_time_audio_command.h"
#include "device_proxy/real_time_video_command.h"
#include "device_proxy/session_errors.h"
#include "device_proxy/talk_command.h"
#include "sdk/app_callbacks.h"
#include "sdk/app_slot.h"
#include "sdk/holders.h"
#include "sdk/sdk_codes.h"
#include "sdk/sdk_stream.h"
#include "sdk/sdk_waiter.h"
#include "sdk/stream_handle.h"

namespace {

using frame_slot_t = sdk::app_slot_t<_FRAME_DATA*, unsigned>;
using frames_cb_t = bas::callback<void(PROTO_FRAME_DATA_*, int)>;

// Both frame records must have the same bytes: slot_frames hands the protocol record to the
// application by reinterpret_cast, and sdk_talk_send fills a protocol record from the
// application's by memcpy.
static_assert(sdk::same_bytes_v<_FRAME_DATA, PROTO_FRAME_DATA_>);

// The application's function in a slot the close empties; null without a
// function.
std::shared_ptr<frame_slot_t> frame_slot(sdk_frame_callback fn, void* user) {
    // Without a function there is no slot, so slot_frames gives the command an empty frame
    // callback and the handle keeps a null slot.
    if (!fn) return nullptr;
    return std::make_shared<frame_slot_t>(fn, user);
}

// The callback owns a share of the slot, so the slot lives as long as the command keeps the
// callback; delivery stops when stream_close or command_discard clears the slot, not when the
// callback is dropped.
frames_cb_t slot_frames(const std::shared_ptr<frame_slot_t>& slot) {
    if (!slot) return {};
    return frames_cb_t([slot](PROTO_FRAME_DATA_* f, int e) {
        // The error arrives as int and goes on as unsigned, and the frame pointer is recast under
        // the assertion above.
        slot->deliver(reinterpret_cast<_FRAME_DATA*>(f), static_cast<unsigned>(e));
    });
}

bool all_zero(const uint8_t (&bytes)[8]) {
    for (uint8_t b : bytes)
        if (b) return false;
    return true;
}

// Blocks on one of the viewers' (unsigned) completions.
template <class C>
int viewer_close(sdk_stream_handle stream, stream_kind_t kind) {
    // A null handle is a parameter error, while a handle of the other kind gets an empty reference
    // from stream_hold and so answers SDK_ERR_NO_OBJECT.
    if (!stream) return SDK_ERR_PARAM;
    const retained<C*> command = sdk::stream_hold<C>(stream, kind);
    if (!held(command)) return SDK_ERR_NO_OBJECT;
    sdk::waiter_t<void(unsigned int)> w;
    // The command is only asked to close, not taken, so the handle keeps its reference until the
    // matching close call takes it.
    command->request_close(w.callback());
    w.wait();
    return sdk_masked(static_cast<int>(w.v1()));
}

}  // namespace

// Creates the viewer without asking the device for the stream: the open callback passed is empty
// and nothing is waited on, and the open request itself is sent later by sdk_video_start on the
// handle returned here.
int sdk_video_open(sdk_device_handle device, const _OPEN_VIDEO_PARAM* param,
                   sdk_stream_handle* out) {
    if (!device || !param || !out) return SDK_ERR_PARAM;
    *out = nullptr;
    const retained<pu_proxy_t*> session = device->hold<pu_proxy_t*>();
    if (!held(session)) return SDK_ERR_NO_OBJECT;
    const PROTO_OPEN_RTV_REQ_ request{param->channel, param->stream_type, param->video_type};
    // Frames are bound only while reserved is all zero.
    const std::shared_ptr<frame_slot_t> slot =
        all_zero(param->reserved) ? frame_slot(param->callback, param->user) : nullptr;
    // The command comes with one reference, which stream_new hands to the new handle together with
    // the slot.
    real_time_video_command_t* command =
        session->open_real_time_video(request, {}, slot_frames(slot));
    // A null command means nothing was created; *out was already cleared, so the caller never
    // keeps a stale handle.
    if (!command) return SDK_ERR_CREATE;
    *out = sdk::stream_new(command, stream_kind_t::video, slot);
    return SDK_OK;
}

// Sends the open request and blocks until the response arrives. A nonzero second value is the
// error and leaves res untouched; otherwise res gets the channel, encoding, size and frame rate
// the device answered with.
int sdk_video_start(sdk_stream_handle stream, _OPEN_VIDEO_RES* res) {
    if (!stream || !res) return SDK_ERR_PARAM;
    const retained<real_time_video_command_t*> command =
        sdk::stream_hold<real_time_video_command_t>(stream, stream_kind_t::video);
    if (!held(command)) return SDK_ERR_NO_OBJECT;
    sdk::waiter_t<void(PROTO_OPEN_RTV_RESP_, int)> w;
    command->request_open(w.callback(), true);
    w.wait();
    if (w.v2() != 0) return sdk_masked(w.v2());
    const PROTO_OPEN_RTV_RESP_& r = w.v1();
    res->channel = static_cast<uint32_t>(r.Channel);
    res->encoding = r.Encoding;
    res->width = r.ImageWidth;
    res->height = r.ImageHeight;
    res->fps = r.Fps;
    return SDK_OK;
}

// Asks the command for a key frame and waits for its unsigned completion, which is cast and masked
// as in viewer_close.
int sdk_video_request_iframe(sdk_stream_handle stream) {
    if (!stream) return SDK_ERR_PARAM;
    const retained<real_time_video_command_t*> command =
        sdk::stream_hold<real_time_video_command_t>(stream, stream_kind_t::video);
    if (!held(command)) return SDK_ERR_NO_OBJECT;
    sdk::waiter_t<void(unsigned int)> w;
    command->request_iframe(w.callback());
    w.wait();
    return sdk_masked(static_cast<int>(w.v1()));
}

// Only asks the viewer to close; the command stays in the handle until sdk_video_close takes it.
int sdk_video_stop(sdk_stream_handle stream) {
    return viewer_close<real_time_video_command_t>(stream, stream_kind_t::video);
}

// A second close of the same handle answers SDK_ERR_NO_OBJECT, because the first took the command
// out of it.
int sdk_video_close(sdk_stream_handle stream) {
    if (!stream) return SDK_ERR_PARAM;
    return sdk::stream_close<real_time_video_command_t>(stream, stream_kind_t::video);
}

// Unlike video, the open request goes out as the command is created, and this call waits for its
// answer, so a handle is made only for a stream the device accepted.
int sdk_audio_open(sdk_device_handle device, const _OPEN_AUDIO_PARAM* param, _OPEN_AUDIO_RES* res,
                   sdk_stream_handle* out) {
    if (!device || !param || !res || !out) return SDK_ERR_PARAM;
    *out = nullptr;
    const retained<pu_proxy_t*> session = device->hold<pu_proxy_t*>();
    if (!held(session)) return SDK_ERR_NO_OBJECT;
    const PROTO_OPEN_RTA_REQ_ request{param->channel};
    const std::shared_ptr<frame_slot_t> slot = frame_slot(param->callback, param->user);
    sdk::waiter_t<void(PROTO_OPEN_RTA_RESP_, int)> w;
    real_time_audio_command_t* command =
        session->open_real_time_audio(request, w.callback(), slot_frames(slot));
    if (!command) return SDK_ERR_CREATE;
    w.wait();
    if (w.v2() != 0) {
        // No handle exists yet, so the slot is cleared and the command is closed and released
        // here, and *out stays null.
        sdk::command_discard(command, slot);
        return sdk_masked(w.v2());
    }
    const PROTO_OPEN_RTA_RESP_& r = w.v1();
    res->channel = static_cast<uint32_t>(r.Channel);
    res->type = r.Type;
    res->sample = r.Sample;
    res->audio_channels = r.AudioChannel;
    *out = sdk::stream_new(command, stream_kind_t::audio, slot);
    return SDK_OK;
}

// Sends the open request without waiting for an answer, so SDK_OK only says the request reached a
// command of the right kind.
int sdk_audio_start(sdk_stream_handle stream) {
    if (!stream) return SDK_ERR_PARAM;
    const retained<real_time_audio_command_t*> command =
        sdk::stream_hold<real_time_audio_command_t>(stream, stream_kind_t::audio);
    if (!held(command)) return SDK_ERR_NO_OBJECT;
    command->request_open();
    return SDK_OK;
}

int sdk_audio_stop(sdk_stream_handle stream) {
    return viewer_close<real_time_audio_command_t>(stream, stream_kind_t::audio);
}

int sdk_audio_close(sdk_stream_handle stream) {
    if (!stream) return SDK_ERR_PARAM;
    return sdk::stream_close<real_time_audio_command_t>(stream, stream_kind_t::audio);
}

// Opens two-way talk the same way as sdk_audio_open but with no frame slot; frames go the other
// way, through sdk_talk_send.
int sdk_talk_open(sdk_device_handle device, const _TALK_PARAM* param, sdk_stream_handle* out) {
    if (!device || !param || !out) return SDK_ERR_PARAM;
    *out = nullptr;
    const retained<pu_proxy_t*> session = device->hold<pu_proxy_t*>();
    if (!held(session)) return SDK_ERR_NO_OBJECT;
    const PROTO_TALK_REQ_ request{param->channel, param->type, param->sample,
                                  param->audio_channels};
    sdk::waiter_t<void(int)> w;
    talk_command_t* command = session->open_talk(request, w.callback());
    if (!command) return SDK_ERR_CREATE;
    w.wait();
    if (w.v1() != 0) {
        sdk::command_discard(command, nullptr);
        return sdk_masked(w.v1());
    }
    *out = sdk::stream_new(command, stream_kind_t::talk, nullptr);
    return SDK_OK;
}

int sdk_talk_send(sdk_stream_handle stream, const _FRAME_DATA* frame) {
    // A missing or empty frame is refused before the handle is looked at.
    if (!stream || !frame || !frame->data || frame->length == 0) return SDK_ERR_PARAM;
    const retained<talk_command_t*> command =
        sdk::stream_hold<talk_command_t>(stream, stream_kind_t::talk);
    if (!held(command)) return SDK_ERR_NO_OBJECT;
    PROTO_FRAME_DATA_ record;
    // A byte copy of the application's record, allowed by the static_assert above.
    std::memcpy(&record, frame, sizeof record);
    switch (command->request_send(record)) {  // copies what it sends
        case talk_command_t::send_result::sent:
            return SDK_OK;
        case talk_command_t::send_result::closed:
            // Stopped (or failed): the caller learns that its voice no longer
            // goes out.
            return sdk_masked(static_cast<int>(k_err_command_closed));
        // An empty or oversized frame falls through to SDK_ERR_PARAM, like the checks at the top.
        case talk_command_t::send_result::no_data:
        case talk_command_t::send_result::too_large:
            break;
    }
    return SDK_ERR_PARAM;
}

// Reports only whether the handle still holds a talk command: after sdk_talk_close has taken it,
// or for a handle of another kind, the answer is SDK_ERR_NO_OBJECT.
int sdk_talk_check(sdk_stream_handle stream) {
    if (!stream) return SDK_ERR_CREATE;
    return held(sdk::stream_hold<talk_command_t>(stream, stream_kind_t::talk)) ? SDK_OK
                                                                               : SDK_ERR_NO_OBJECT;
}

int sdk_talk_stop(sdk_stream_handle stream) {
    if (!stream) return SDK_ERR_CREATE;
    const retained<talk_command_t*> command =
        sdk::stream_hold<talk_command_t>(stream, stream_kind_t::talk);
    if (!held(command)) return SDK_ERR_NO_OBJECT;
    sdk::waiter_t<void(int)> w;
    // Unlike the viewers' close, the completion here is already int and is masked directly; the
    // command stays in the handle until sdk_talk_close.
    command->request_close(w.callback());
    w.wait();
    return sdk_masked(w.v1());
}

int sdk_talk_close(sdk_stream_handle stream) {
    if (!stream) return SDK_ERR_CREATE;
    return sdk::stream_close<talk_command_t>(stream, stream_kind_t::talk);
}
