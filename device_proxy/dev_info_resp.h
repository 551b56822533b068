#pragma once
// The device-information answer: what a camera or recorder is and what each
// of its channels offers. The record owns its channel array; every copy moves
// that ownership to the copy, so the record travels by value through
// callbacks and waiters and the last owner frees the array.

#include <cstdint>

#pragma pack(push, 1)

struct PROTO_DEV_CHANNEL_INFO_ {
    uint8_t video_support;  // 1 or 0
    char video_name[260];
    uint8_t audio_support;  // 1 or 0
    int32_t audio_type;
    int32_t audio_sample;
    int32_t audio_channels;
    uint8_t talk_support;  // low byte of the device's value
    uint8_t ptz_support;   // low byte of the device's value
    char channel_name[260];
};

struct PROTO_DEV_INFO_RESP_ {
    char dev_name[260];
    char dev_type[64];
    char sn[14];
    int32_t channel_count;
    PROTO_DEV_CHANNEL_INFO_** channels;  // channel_count entries, each may be null
    int32_t alarm_in_count;
    int32_t alarm_out_count;
    int32_t sensor;
    int32_t audio_mix;
    // 0 while this copy owns the channel array. Changed on the source of a
    // copy, which is why it may change on a const record.
    mutable uint8_t not_owner;

    PROTO_DEV_INFO_RESP_();
    PROTO_DEV_INFO_RESP_(const PROTO_DEV_INFO_RESP_& from);
    PROTO_DEV_INFO_RESP_& operator=(const PROTO_DEV_INFO_RESP_& from);
    ~PROTO_DEV_INFO_RESP_();

    // Frees what this copy owns and zeroes the record.
    void clear();
};

#pragma pack(pop)

// Channel counts a reply may give. The count sizes an array and names the
// elements looked up, so a hostile or broken device must not choose either:
// negative counts give none, larger ones are cut.
inline constexpr int32_t k_max_device_channels = 256;
