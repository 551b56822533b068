#pragma once
// Request and answer records of the live-video, live-audio, talk and
// pan-tilt-zoom commands. Plain values, passed by value through callbacks.

#include <cstdint>

#pragma pack(push, 1)

struct PROTO_OPEN_RTV_REQ_ {
    int32_t Channel;
    int32_t StreamType;
    int32_t VideoType;
};

struct PROTO_OPEN_RTV_RESP_ {
    int32_t Channel;
    int32_t Encoding;
    int32_t ImageWidth;
    int32_t ImageHeight;
    int32_t Fps;
    int32_t GopSize;
};

struct PROTO_OPEN_RTA_REQ_ {
    int32_t Channel;
};

struct PROTO_OPEN_RTA_RESP_ {
    int32_t Channel;
    int32_t Type;
    int32_t Sample;
    int32_t AudioChannel;
};

struct PROTO_TALK_REQ_ {
    int32_t Channel;
    int32_t Type;
    int32_t Sample;
    int32_t AudioChannel;
};

struct PROTO_PTZ_REQ_ {
    int32_t Channel;
    int32_t Dir;
    int32_t Speed;
    char Name[1024];  // NUL-terminated; at most 1,023 characters are sent
};

#pragma pack(pop)

static_assert(sizeof(PROTO_OPEN_RTV_RESP_) == 24);
static_assert(sizeof(PROTO_PTZ_REQ_) == 1036);
