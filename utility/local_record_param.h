#pragma once
// Parameter block of the local record writer's init, as the call interface
// fills it.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct _LOCAL_RECORD_PARAM_INL {
    char path[256];  // file to create, NUL-terminated
    uint32_t video_format;
    uint32_t video_frame_rate;
    uint32_t video_width;
    uint32_t video_height;
    uint32_t audio_format;
    uint32_t audio_channels;
    uint32_t audio_sample_rate;
    uint32_t record_type;
    char serial[68];  // device serial number, NUL-terminated
    char name[68];    // device name, NUL-terminated
};
#pragma pack(pop)

static_assert(sizeof(_LOCAL_RECORD_PARAM_INL) == 424);
static_assert(offsetof(_LOCAL_RECORD_PARAM_INL, video_format) == 256);
static_assert(offsetof(_LOCAL_RECORD_PARAM_INL, record_type) == 284);
static_assert(offsetof(_LOCAL_RECORD_PARAM_INL, serial) == 288);
static_assert(offsetof(_LOCAL_RECORD_PARAM_INL, name) == 356);
