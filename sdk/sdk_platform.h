#pragma once
// Requests on a signed-in platform session besides the loads: binding,
// unbinding and renaming cameras, the push-token upload, the alarm history
// and a generic request with an envelope the caller builds. Every call
// blocks until the platform has answered; the platform's answers become the
// interface's own codes 0x7000xx.

#include <cstddef>
#include <cstdint>

#include "sdk/sdk_types.h"
#include "server/websvc_records.h"

// The interface's answers to platform requests.
inline constexpr int SDK_ERR_BIND = 0x70000D;
inline constexpr int SDK_ERR_UNBIND = 0x70000E;
inline constexpr int SDK_ERR_ALARM_PAGE = 0x70002D;
inline constexpr int SDK_ERR_ALARM_UNREAD = 0x70002E;
inline constexpr int SDK_ERR_ALARM_MARK = 0x70002F;
inline constexpr int SDK_ERR_ALARM_MARK_1 = 0x700032;
inline constexpr int SDK_ERR_ALARM_MARK_2 = 0x700033;
inline constexpr int SDK_ERR_WEB_FAILED = 0x700036;

#pragma pack(push, 1)
struct _SAVE_TOKEN_PARAM {
    const char* host;  // the token service
    uint16_t port;
    const char* username;
    int32_t deviceType;
    const char* deviceToken;
    int32_t forall;
    int32_t status;  // 1: push alarm notifications
    const char* timestamp;
    const char* starttime;
    const char* endtime;
    const char* sn;
    const char* key;
    const char* sound;
};
#pragma pack(pop)

static_assert(sizeof(_SAVE_TOKEN_PARAM) == 86 && offsetof(_SAVE_TOKEN_PARAM, username) == 10 &&
              offsetof(_SAVE_TOKEN_PARAM, sound) == 78);

// *new_id is the platform's id of the bound camera (0 when refused).
int sdk_server_bind_device(sdk_server_handle server, const char* sn, const char* password,
                           int* new_id);
int sdk_server_unbind_device(sdk_server_handle server, int device_id);
int sdk_server_rename_device(sdk_server_handle server, int device_id, const char* name);
// Uploads the push token to the token service the record names. Every text
// of the record must be given (an empty text where there is nothing to
// say): a missing one answers SDK_ERR_PARAM and nothing is sent.
int sdk_server_save_token(sdk_server_handle server, const _SAVE_TOKEN_PARAM* param);

// Fetches one page of the alarm history into the session's cache, which the
// two calls after it read. None of the three overlaps another on the same
// session.
int sdk_server_get_alarm_history(sdk_server_handle server, const char* start_time,
                                 const char* end_time, int page);
int sdk_server_get_alarm_count(sdk_server_handle server, int* count);
// Copies record index of the last fetched page.
int sdk_server_get_alarm_at(sdk_server_handle server, int index, _AlarmHistoryInfo* out);
int sdk_server_get_unread_alarm_count(sdk_server_handle server, int* count);
int sdk_server_mark_all_alarms_read(sdk_server_handle server);
int sdk_server_mark_alarm_read(sdk_server_handle server, const char* alarm_id);

// Sends body unchanged as the named operation (letters, digits and '_'
// only). *reply is a new buffer of *length + 1 bytes, freed with sdk_free at
// that pointer: CR LF, then the reply document, then a terminator.
int sdk_server_common_command(sdk_server_handle server, const char* operation, const char* body,
                              char** reply, int* length);
