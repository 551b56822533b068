#pragma once
// The frame record of the record readers and the local player.

#include <cstddef>
#include <cstdint>

// Kinds of frame a reader reports.
inline constexpr int32_t k_frame_kind_video = 0;
inline constexpr int32_t k_frame_kind_key = 1;  // a key frame or one of its pieces
inline constexpr int32_t k_frame_kind_audio = 2;
inline constexpr int32_t k_frame_kind_other = 9;
inline constexpr int32_t k_frame_kind_unknown = 10;

#pragma pack(push, 1)
struct playback_frame_info_ {
    int32_t kind;
    int32_t length;  // payload bytes
    uint64_t time;   // milliseconds
    void* data;      // payload (freed with mem_free by its owner), or null
    bool valid;

    // Every record starts all zero: kind 0, no payload, not valid.
    playback_frame_info_() : kind(0), length(0), time(0), data(nullptr), valid(false) {}
};
#pragma pack(pop)

static_assert(sizeof(playback_frame_info_) == 25);
static_assert(offsetof(playback_frame_info_, time) == 8);
static_assert(offsetof(playback_frame_info_, data) == 16);
static_assert(offsetof(playback_frame_info_, valid) == 24);
