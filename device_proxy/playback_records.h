#pragma once
// Request and open answer of the remote playback. Plain values packed to 4
// bytes, as the call interface lays them out.

#include <cstdint>

#pragma pack(push, 4)

struct PROTO_PLAYBACK_REQ_ {
    int32_t Channel;
    char FileName[260];  // at most 259 characters are sent
    int64_t PlayTime;
    int32_t PlayMode;
    int64_t StartTime;
    int64_t EndTime;
    char Key[512];  // at most 511 characters are sent
    int32_t FrameType;
};

struct PROTO_PLAYBACK_RESP_ {
    int32_t VideoFormat;
    int32_t Fps;
    int32_t Weight;  // the picture width, under the device's own spelling
    int32_t Height;
    int32_t AudioFormat;
    int32_t AudioChannel;
    int32_t Sample;
    // Signed: a time element without text reads as -1.
    int64_t ContinuousTime;  // length of the file in seconds
    int64_t Basetime;
};

#pragma pack(pop)

static_assert(sizeof(PROTO_PLAYBACK_REQ_) == 808);
static_assert(sizeof(PROTO_PLAYBACK_RESP_) == 44);
