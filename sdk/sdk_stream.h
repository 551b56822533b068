#pragma once
// The frame record of every media path of the interface, and the records of
// the live streams of a logged-in device (live video and audio viewers, and
// two-way talk). Frames reach the application's function on an SDK worker
// thread; the function must copy what it keeps and return quickly.

#include <cstddef>
#include <cstdint>

#include "sdk/sdk_types.h"

#pragma pack(push, 1)
// The 16-byte media head that leads every frame.
struct _FRAME_INFO {
    uint16_t channel;
    uint16_t source;  // 1 live video, 3 remote playback, 4 live audio
    uint16_t stream_type;
    uint16_t frame_type;
    uint64_t time;  // milliseconds
};

// One frame: its head, then data, which begins with a 16-byte head before
// the coded media; length counts that head too. Record and bytes are the
// SDK's and valid only during the callback.
//
// From protocol-2 devices both heads are the one the device sent. From
// protocol-1 devices the session builds the head (the command's channel and
// stream type, the message's frame type, the phone's clock) and copies it
// into data before it works out an audio frame's type: for audio, `head`
// carries that type (voice or other) while the copy in data keeps the
// message's frame type (normally 0). Read the frame type from `head`.
struct _FRAME_DATA {
    _FRAME_INFO head;
    uint32_t length;
    void* data;
};
#pragma pack(pop)

// A video frame arrives with error 0. An audio frame arrives with the
// message's status word as its error (the device's frame type on protocol-1
// devices, normally 0): with a frame, a non-zero error is not a failure.
// A failure of the started stream comes as a null frame with the session's
// failure code (unmasked).
typedef void (*sdk_frame_callback)(void* user, _FRAME_DATA* frame, unsigned error);

#pragma pack(push, 4)
struct _OPEN_VIDEO_PARAM {
    int32_t channel;
    int32_t stream_type;
    int32_t video_type;
    sdk_frame_callback callback;
    // Must be 0: any other value opens the stream without a frame receiver.
    uint8_t reserved[8];
    void* user;
};

struct _OPEN_VIDEO_RES {
    uint32_t channel;
    int32_t encoding;
    int32_t width;
    int32_t height;
    int32_t fps;
    int64_t reserved;  // not written
};

struct _OPEN_AUDIO_PARAM {
    int32_t channel;
    sdk_frame_callback callback;
    void* user;
};

struct _OPEN_AUDIO_RES {
    uint32_t channel;
    int32_t type;  // audio coding
    int32_t sample;
    int32_t audio_channels;
};

struct _TALK_PARAM {
    int32_t channel;
    int32_t type;  // audio coding of the uplink
    int32_t sample;
    int32_t audio_channels;
};
#pragma pack(pop)

static_assert(sizeof(_FRAME_INFO) == 16 && sizeof(_FRAME_DATA) == 28);
static_assert(sizeof(_OPEN_VIDEO_PARAM) == 36 && offsetof(_OPEN_VIDEO_PARAM, callback) == 12 &&
              offsetof(_OPEN_VIDEO_PARAM, reserved) == 20 &&
              offsetof(_OPEN_VIDEO_PARAM, user) == 28);
static_assert(sizeof(_OPEN_VIDEO_RES) == 28 && offsetof(_OPEN_VIDEO_RES, reserved) == 20);
static_assert(sizeof(_OPEN_AUDIO_PARAM) == 20 && offsetof(_OPEN_AUDIO_PARAM, user) == 12);
static_assert(sizeof(_OPEN_AUDIO_RES) == 16 && sizeof(_TALK_PARAM) == 16);

// Live video: open makes the viewer without asking the device; start asks
// for the stream and blocks for the device's reply, filling the first five
// fields of res. Frames reach param->callback until close has returned.
int sdk_video_open(sdk_device_handle device, const _OPEN_VIDEO_PARAM* param,
                   sdk_stream_handle* out);
int sdk_video_start(sdk_stream_handle stream, _OPEN_VIDEO_RES* res);
int sdk_video_request_iframe(sdk_stream_handle stream);
int sdk_video_stop(sdk_stream_handle stream);
int sdk_video_close(sdk_stream_handle stream);

// Live audio: open blocks for the device's reply; start lets frames flow
// without waiting.
int sdk_audio_open(sdk_device_handle device, const _OPEN_AUDIO_PARAM* param, _OPEN_AUDIO_RES* res,
                   sdk_stream_handle* out);
int sdk_audio_start(sdk_stream_handle stream);
int sdk_audio_stop(sdk_stream_handle stream);
int sdk_audio_close(sdk_stream_handle stream);

// Two-way talk: open blocks for the device's answer; send hands one encoded
// frame over and returns before it is sent. Send answers SDK_ERR_PARAM for a
// frame without data or larger than a message can carry (16 MiB with its
// head), and 0x00900104 once the talk was stopped or failed; such frames are
// not sent. A null handle to check, stop or close answers SDK_ERR_CREATE.
int sdk_talk_open(sdk_device_handle device, const _TALK_PARAM* param, sdk_stream_handle* out);
int sdk_talk_send(sdk_stream_handle stream, const _FRAME_DATA* frame);
int sdk_talk_check(sdk_stream_handle stream);
int sdk_talk_stop(sdk_stream_handle stream);
int sdk_talk_close(sdk_stream_handle stream);
