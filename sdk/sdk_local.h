#pragma once
// Recording live frames into a file on the phone, playing such a file back,
// and finding cameras on the phone's local network. None of these calls
// needs a device session, and none waits on another thread.

#include <cstddef>
#include <cstdint>

#include "sdk/sdk_stream.h"
#include "sdk/sdk_types.h"
#include "utility/local_playback.h"

#pragma pack(push, 1)
// A recording file as the application describes it for recording, and as
// the playback open reports it.
struct _LOCAL_RECORD_PARAM {
    char file_name[260];  // at most 255 characters
    uint32_t ver;         // filled by the playback open
    uint32_t subver;      // the playback open sets 0
    uint64_t time_cost;   // milliseconds, filled by the playback open
    int32_t video_fmt;
    uint32_t video_fps;
    uint32_t video_width;
    uint32_t video_height;
    int32_t audio_fmt;
    uint32_t audio_channel;
    uint32_t audio_sample;
    char device_sn[68];
    char device_name[68];
    int32_t record_type;  // written into the file; the playback open leaves it
};

// One frame of local playback. At the end of the file the player pauses and
// delivers one frame whose fields are all 0.
struct _PLAYBACK_FRAME {
    int32_t kind;
    int32_t length;
    uint64_t timestamp;  // milliseconds
    char* data;
    bool valid;
};

// One camera's answer to a LAN search; every text is NUL-terminated.
struct _LAN_DEVICE_SEARCH_RES {
    uint16_t port;
    char ip[32];
    uint32_t channel_count;
    int32_t ip_status;
    uint32_t update;
    char device_name[64];
    char device_type[64];
    char sn[64];
    char mac[20];
    char wifi_mac[20];
    char lot[40];
    char version[40];
    char m_url[40];
    char upnp[40];
    char channel_name[260];
    char key[64];
    char source_ip[32];  // where the answer came from, not what it claims
};
#pragma pack(pop)

typedef void (*sdk_local_frame_callback)(void* user, _PLAYBACK_FRAME* frame);
typedef void (*sdk_lan_search_callback)(void* user, _LAN_DEVICE_SEARCH_RES result, unsigned error);

#pragma pack(push, 4)
struct _LAN_DEVICE_SEARCH_PARAM {
    uint32_t mode;  // 1 broadcast, 2 multicast, any other value both
    char* ip;
    char* mask;
    char* gateway;
    uint32_t resend_seconds;           // 0: every 5 s
    sdk_lan_search_callback callback;  // null: nothing is delivered
    void* user;
};
#pragma pack(pop)

static_assert(sizeof(_LOCAL_RECORD_PARAM) == 444);
static_assert(offsetof(_LOCAL_RECORD_PARAM, time_cost) == 268 &&
              offsetof(_LOCAL_RECORD_PARAM, device_sn) == 304 &&
              offsetof(_LOCAL_RECORD_PARAM, record_type) == 440);
static_assert(sizeof(_PLAYBACK_FRAME) == 25 && offsetof(_PLAYBACK_FRAME, data) == 16);
static_assert(sizeof(_LAN_DEVICE_SEARCH_RES) == 794 &&
              offsetof(_LAN_DEVICE_SEARCH_RES, source_ip) == 762);
static_assert(sizeof(_LAN_DEVICE_SEARCH_PARAM) == 48 &&
              offsetof(_LAN_DEVICE_SEARCH_PARAM, resend_seconds) == 28 &&
              offsetof(_LAN_DEVICE_SEARCH_PARAM, user) == 40);

// A new recorder writing param's file.
int sdk_local_record_open(const _LOCAL_RECORD_PARAM* param, sdk_local_record_handle* out);
// Appends one live frame; *seconds is the duration recorded so far.
int sdk_local_record_write(sdk_local_record_handle recorder, const _FRAME_DATA* frame,
                           unsigned* seconds);
// Writes the index and the final header and releases the recorder. A second
// close, or a write after the close, answers SDK_ERR_NO_OBJECT; a write
// still running on another thread finishes first (both take the recorder's
// lock).
int sdk_local_record_close(sdk_local_record_handle recorder);

// Opens record->file_name and fills the rest of record (record_type stays).
int sdk_local_playback_open(_LOCAL_RECORD_PARAM* record, sdk_local_playback_handle* out,
                            _PLAYBACK_MODE mode);
int sdk_local_playback_set_receiver(sdk_local_playback_handle player, sdk_local_frame_callback fn,
                                    void* user);
int sdk_local_playback_start(sdk_local_playback_handle player);
int sdk_local_playback_stop(sdk_local_playback_handle player);
int sdk_local_playback_pause(sdk_local_playback_handle player);
int sdk_local_playback_resume(sdk_local_playback_handle player);
// Stops the player's thread and releases it; no frame arrives after this.
int sdk_local_playback_close(sdk_local_playback_handle player);

// A new search; its failure code comes back unmasked (0x40b0000d when the
// phone's own network cannot be read).
int sdk_lan_search_open(const _LAN_DEVICE_SEARCH_PARAM* param, sdk_lan_search_handle* out);
// Sends the search now and every resend period.
int sdk_lan_search_start(sdk_lan_search_handle search);
// Ends the search; no result arrives after this returns.
int sdk_lan_search_close(sdk_lan_search_handle search);
