#pragma once
// The frame record the device session delivers for every received media
// frame, handed to the frame receivers and to the local record writer as it
// is.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct PROTO_FRAME_DATA_ {
    uint16_t channel;
    uint16_t source;
    uint16_t stream_type;
    uint16_t frame_type;  // read as a signed value by the writer
    uint64_t time;        // milliseconds
    uint32_t length;      // bytes at data, the media head included
    void* data;           // the 16-byte media head, then the coded frame
};
#pragma pack(pop)

static_assert(sizeof(PROTO_FRAME_DATA_) == 28);
static_assert(offsetof(PROTO_FRAME_DATA_, frame_type) == 6);
static_assert(offsetof(PROTO_FRAME_DATA_, time) == 8);
static_assert(offsetof(PROTO_FRAME_DATA_, length) == 16);
static_assert(offsetof(PROTO_FRAME_DATA_, data) == 20);

// Bytes of the media head that leads the data of every live frame.
inline constexpr uint32_t k_media_head_size = 16;

// The frame types of video: a picture coded against the pictures before it,
// and a key frame (or one piece of a key frame sent in pieces), from which a
// decoder can start.
inline constexpr uint16_t k_video_frame_type = 0;
inline constexpr uint16_t k_key_frame_type = 1;
