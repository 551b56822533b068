#pragma once
// Sessions with one camera or video recorder: logins on the local network
// and through a node of the device tree, logout, and what the session knows
// about its device. The logins and the device information block until the
// device (or the connection layer) has answered.

#include <cstddef>
#include <cstdint>

#include "connect/connect_types.h"
#include "sdk/sdk_types.h"

#pragma pack(push, 1)

struct _DEVICE_CONNECT_PARAM {
    int32_t auth_type;  // AUTH_TYPE_
    int32_t policy;     // QVConnectPolicy
    // Bit 0 direct, bit 1 NAT traversal, bit 2 relay; 0 allows all three.
    int32_t path_mask;
};

// What one channel supports. Made by sdk_device_get_info; the caller frees
// it with sdk_free.
struct _CHANNEL_CAPACITY {
    char channel_name[260];
    char video_name[260];
    bool video;
    bool audio;
    bool talk;
    bool ptz;
    int32_t audio_type;
    int32_t audio_sample;
    int32_t audio_channels;
};

inline constexpr int k_device_info_channels = 20;

struct _DEVICE_INFO {
    char name[260];
    char type[64];
    char sn[14];
    // Channels described in channels[]; a device with more than
    // k_device_info_channels reports that many.
    int32_t channel_count;
    int32_t alarm_in_count;
    int32_t alarm_out_count;
    int32_t sensor_count;
    _CHANNEL_CAPACITY* channels[k_device_info_channels];
};

#pragma pack(pop)

static_assert(sizeof(_DEVICE_CONNECT_PARAM) == 12);
static_assert(sizeof(_CHANNEL_CAPACITY) == 536);
static_assert(offsetof(_CHANNEL_CAPACITY, video) == 520 &&
              offsetof(_CHANNEL_CAPACITY, audio_type) == 524 &&
              offsetof(_CHANNEL_CAPACITY, audio_channels) == 532);
static_assert(sizeof(_DEVICE_INFO) == 514);
static_assert(offsetof(_DEVICE_INFO, type) == 260 && offsetof(_DEVICE_INFO, sn) == 324 &&
              offsetof(_DEVICE_INFO, channel_count) == 338 &&
              offsetof(_DEVICE_INFO, sensor_count) == 350 &&
              offsetof(_DEVICE_INFO, channels) == 354);

// Logs in to a device on the local network at host:port (host at most 49
// characters, sn at most 13). Without a user the password is the login token.
int sdk_device_login_lan(const char* host, uint16_t port, const char* sn, const char* user,
                         const char* password, AUTH_TYPE_ auth_type, sdk_device_handle* out);
// Logs in to the device of a tree node (a device node, never a group or a
// channel) through the paths param allows.
int sdk_device_login_node(sdk_node_handle node, const _DEVICE_CONNECT_PARAM* param,
                          sdk_device_handle* out);
// As sdk_device_login_node; statistics_url and account_name travel in the
// device login when both are given.
int sdk_device_login_node_ex(sdk_node_handle node, sdk_device_handle* out, AUTH_TYPE_ auth_type,
                             int policy, int path_mask, const char* statistics_url,
                             const char* account_name);
// Ends the session; returns at once while the session closes behind it.
int sdk_device_logout(sdk_device_handle device);
// Asks the device what it is and fills info; one new channel record per
// channel, which the caller frees with sdk_free.
int sdk_device_get_info(sdk_device_handle device, _DEVICE_INFO* info);
// The path of the last successful login: 1 direct, 2 NAT traversal, 3 relay.
int sdk_device_get_connect_type(sdk_device_handle device, unsigned* out);

// Moves the pan-tilt-zoom head of a channel; returns once the command is
// handed to the session, so a failure on the device is not reported.
int sdk_device_ptz_control(sdk_device_handle device, int channel, int direction, int speed);
// Whether the device's alarm areas are armed.
int sdk_device_get_area_info(sdk_device_handle device, bool* armed);
// Arm and disarm an alarm area; a null expand sends an empty text. Both block
// for the device's answer.
int sdk_device_arm(sdk_device_handle device, unsigned area_id, const char* expand);
int sdk_device_disarm(sdk_device_handle device, unsigned area_id, const char* expand);
