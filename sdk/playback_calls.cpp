// Remote playback of a recording kept on the device.

#include <cstring>
#include <memory>

#include "device_proxy/playback_command.h"
#include "device_proxy/pu_proxy.h"
#include "sdk/app_slot.h"
#include "sdk/bounded_text.h"
#include "sdk/holders.h"
#include "sdk/sdk_codes.h"
#include "sdk/sdk_playback.h"
#include "sdk/sdk_waiter.h"
#include "sdk/stream_handle.h"

namespace {

using playback_slot_t = sdk::app_slot_t<bool, _FRAME_DATA*, unsigned>;
using playback_frames_t = bas::callback<void(bool, PROTO_FRAME_DATA_*, int)>;

// The frame pointer from the playback command is reinterpreted as the application's frame record
// in slot_frames, so the two records must have the same size.
static_assert(sizeof(_FRAME_DATA) == sizeof(PROTO_FRAME_DATA_));

// The flag travels as one byte through an inner callback, as the playback
// command hands it on.
playback_frames_t slot_frames(const std::shared_ptr<playback_slot_t>& slot) {
    // Without a slot there is no application callback, so an empty callback is handed on and
    // frames go nowhere.
    if (!slot) return {};
    // The lambda keeps its own copy of the shared slot pointer, so the slot lives at least as long
    // as this callback.
    const bas::callback<void(uint8_t, PROTO_FRAME_DATA_*, int)> inner(
        [slot](uint8_t flag, PROTO_FRAME_DATA_* f, int e) {
            // Any nonzero flag byte becomes true, and the int code is passed to the application as
            // unsigned.
            slot->deliver(flag != 0, reinterpret_cast<_FRAME_DATA*>(f), static_cast<unsigned>(e));
        });
    return playback_frames_t(inner);
}

PROTO_PLAYBACK_REQ_ playback_request(const _PLAYBACK_PARAM& p) {
    PROTO_PLAYBACK_REQ_ r;
    // Zeroing first leaves every byte that no field below sets at 0, including the tails of the
    // text fields.
    std::memset(&r, 0, sizeof r);
    r.Channel = p.channel;
    sdk::put_text(r.FileName, p.file_name);
    r.PlayTime = p.play_time;
    r.PlayMode = p.play_mode;
    r.StartTime = p.start_time;
    r.EndTime = p.end_time;
    sdk::put_text(r.Key, p.key);
    r.FrameType = p.frame_type;
    return r;
}

enum class playback_step_t { stop, pause, resume };

// Stop, pause and resume share this path. The command is held by a reference of this call's own,
// so a close on another thread cannot free it while the request is running. The device's answer is
// returned masked, so 0 stays SDK_OK.
int playback_request_step(sdk_stream_handle stream, playback_step_t step) {
    if (!stream) return SDK_ERR_PARAM;
    const retained<playback_command_t*> command =
        sdk::stream_hold<playback_command_t>(stream, stream_kind_t::playback);
    // The handle has already been closed, or holds no playback command.
    if (!held(command)) return SDK_ERR_NO_OBJECT;
    sdk::waiter_t<void(int)> w;
    switch (step) {
        case playback_step_t::stop:
            command->request_close(w.callback());
            break;
        case playback_step_t::pause:
            command->request_pause(w.callback());
            break;
        case playback_step_t::resume:
            command->request_resume(w.callback());
            break;
    }
    // Blocks the calling thread until the command has called back with its code.
    w.wait();
    return sdk_masked(w.v1());
}

}  // namespace

// Sends the playback request, blocks for the device's answer, and only on success fills res and
// creates the stream handle.
int sdk_playback_open(sdk_device_handle device, const _PLAYBACK_PARAM* param, _PLAYBACK_RES* res,
                      sdk_stream_handle* out) {
    if (!device || !param || !res || !out) return SDK_ERR_PARAM;
    *out = nullptr;
    const retained<pu_proxy_t*> session = device->hold<pu_proxy_t*>();
    // The device handle has already been logged out or emptied.
    if (!held(session)) return SDK_ERR_NO_OBJECT;
    // The caller's record is packed to 4 bytes: its pointers are copied out
    // before they are forwarded by reference.
    const sdk_playback_frame_callback callback = param->callback;
    void* const user = param->user;
    const std::shared_ptr<playback_slot_t> slot =
        callback ? std::make_shared<playback_slot_t>(callback, user) : nullptr;
    sdk::waiter_t<void(PROTO_PLAYBACK_RESP_, int)> w;
    playback_command_t* command =
        session->open_remote_playback(playback_request(*param), w.callback(), slot_frames(slot));
    // No command was created, so nothing will call back and there is nothing to wait for.
    if (!command) return SDK_ERR_CREATE;
    w.wait();
    if (w.v2() != 0) {
        // On a refusal the command and its slot are discarded here, and *out stays null.
        sdk::command_discard(command, slot);
        return sdk_masked(w.v2());
    }
    const PROTO_PLAYBACK_RESP_& r = w.v1();
    res->video_format = static_cast<uint32_t>(r.VideoFormat);
    res->fps = static_cast<uint32_t>(r.Fps);
    // The response's Weight field carries the width.
    res->width = static_cast<uint32_t>(r.Weight);
    res->height = static_cast<uint32_t>(r.Height);
    res->audio_format = r.AudioFormat;
    res->audio_channels = static_cast<uint32_t>(r.AudioChannel);
    res->audio_sample = static_cast<uint32_t>(r.Sample);
    res->continuous_time = static_cast<uint64_t>(r.ContinuousTime);
    *out = sdk::stream_new(command, stream_kind_t::playback, slot);
    return SDK_OK;
}

int sdk_playback_check(sdk_stream_handle stream) {
    if (!stream) return SDK_ERR_PARAM;
    // Only checks whether the handle still holds a playback command; nothing is sent to the
    // device.
    return held(sdk::stream_hold<playback_command_t>(stream, stream_kind_t::playback))
               ? SDK_OK
               : SDK_ERR_NO_OBJECT;
}

int sdk_playback_stop(sdk_stream_handle stream) {
    return playback_request_step(stream, playback_step_t::stop);
}

int sdk_playback_pause(sdk_stream_handle stream) {
    return playback_request_step(stream, playback_step_t::pause);
}

int sdk_playback_resume(sdk_stream_handle stream) {
    return playback_request_step(stream, playback_step_t::resume);
}

int sdk_playback_close(sdk_stream_handle stream) {
    if (!stream) return SDK_ERR_PARAM;
    // Unlike stop, this empties the handle, so later calls on it answer SDK_ERR_NO_OBJECT.
    return sdk::stream_close<playback_command_t>(stream, stream_kind_t::playback);
}
