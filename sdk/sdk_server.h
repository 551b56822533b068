#pragma once
// The application's session with the platform's web services: sign-in and
// sign-out, and the loads that fill the session's caches. Every call blocks
// until the platform has answered, so none may run on the main thread.

#include <cstddef>
#include <cstdint>

#include "sdk/sdk_types.h"
#include "server/websvc_records.h"

#pragma pack(push, 1)
struct _SERVER_LOGIN_PARAM {
    const char* host;  // required
    uint16_t port;     // required, not 0
    const char* user;
    const char* password;
    const char* client_type;  // "ios"
    const char* client_model;
    const char* client_version;
    int32_t keep_time;  // seconds an HTTP connection may be reused
};
#pragma pack(pop)

static_assert(sizeof(_SERVER_LOGIN_PARAM) == 54);
static_assert(offsetof(_SERVER_LOGIN_PARAM, port) == 8 &&
              offsetof(_SERVER_LOGIN_PARAM, user) == 10 &&
              offsetof(_SERVER_LOGIN_PARAM, keep_time) == 50);

// Signs in. The new handle is written to *out before authenticating. Answers
// 0 when signed in; 14 when signed in with a text for the user (copied into
// text); otherwise the platform's refusal code masked (its text copied) or
// SDK_ERR_LOGIN_REFUSED, with *out null. At most text_size - 1 bytes of the
// platform's text are copied, followed by a terminator.
int sdk_server_login(const _SERVER_LOGIN_PARAM* param, sdk_server_handle* out, char* text,
                     int text_size);
// Signs out and ends the session whatever the platform answers: 0, or
// SDK_ERR_NO_OBJECT when the handle is already empty.
int sdk_server_logout(sdk_server_handle server);
// Loads the groups and devices and rebuilds the session's device tree.
int sdk_server_get_group_list(sdk_server_handle server);
// A relay setting the platform sent names a device the session's tree does
// not hold (yet): load the group list first. The settings of the devices
// before it in the platform's list are applied.
inline constexpr int SDK_ERR_UNKNOWN_DEVICE = 0x00800012;

// Loads the relay and NAT-traversal information the device logins use.
// SDK_ERR_UNKNOWN_DEVICE when a setting names a device not in the tree;
// otherwise 0, or the web-service failure masked.
int sdk_server_get_transfer_info(sdk_server_handle server);
// The signed-in user's record; it belongs to the session and must not be
// used after sdk_server_logout.
int sdk_server_get_user_info(sdk_server_handle server, _USER_INFO** out);
// The platform's time as local seconds since 1970 (0 when the platform gave
// no time text).
int sdk_server_get_time(sdk_server_handle server, int64_t* out);
