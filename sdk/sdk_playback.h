#pragma once
// The recordings kept on a device: the search, read entry by entry from the
// kept answer, and the remote playback of one file or time range. The search
// and the playback requests block until the device has answered; playback
// frames reach the application's function on an SDK worker thread until the
// close has returned.

#include <cstddef>
#include <cstdint>

#include "sdk/sdk_stream.h"
#include "sdk/sdk_types.h"

#pragma pack(push, 1)
struct _RECORD_QUERY_PARAM {
    int32_t channel;
    int32_t record_type;  // record-type mask
    int32_t search_mode;
    char start_time[25];
    char end_time[25];
    char search_time[10];
};

struct _RECORD_FILE_INFO {
    char start_time[25];
    char end_time[25];
    char file_name[260];
    int32_t record_type;  // -1 when the device named none
};
#pragma pack(pop)

// flag is always false. A media frame with error 0; at the end of the file a
// record of zeroes with error 0; on failure a null frame and the session's
// code, unmasked.
typedef void (*sdk_playback_frame_callback)(void* user, bool flag, _FRAME_DATA* frame,
                                            unsigned error);

#pragma pack(push, 4)
struct _PLAYBACK_PARAM {
    int32_t channel;
    int32_t play_mode;
    char file_name[260];
    int64_t play_time;
    int64_t start_time;
    int64_t end_time;
    char key[512];
    int32_t frame_type;
    sdk_playback_frame_callback callback;
    uint8_t reserved[8];  // not read
    void* user;
};

struct _PLAYBACK_RES {
    uint32_t video_format;
    uint32_t fps;
    uint32_t width;
    uint32_t height;
    int32_t audio_format;
    uint32_t audio_channels;
    uint32_t audio_sample;
    uint64_t continuous_time;  // seconds
};
#pragma pack(pop)

static_assert(sizeof(_RECORD_QUERY_PARAM) == 72 && sizeof(_RECORD_FILE_INFO) == 314);
static_assert(sizeof(_PLAYBACK_PARAM) == 832 && offsetof(_PLAYBACK_PARAM, play_time) == 268 &&
              offsetof(_PLAYBACK_PARAM, key) == 292 && offsetof(_PLAYBACK_PARAM, callback) == 808 &&
              offsetof(_PLAYBACK_PARAM, user) == 824);
static_assert(sizeof(_PLAYBACK_RES) == 36 && offsetof(_PLAYBACK_RES, continuous_time) == 28);

// Searches the device and keeps its whole answer in *out.
int sdk_record_query(sdk_device_handle device, const _RECORD_QUERY_PARAM* param,
                     sdk_record_query_handle* out);
// The entry at the read position, which then advances; SDK_ERR_NO_MORE past
// the last entry, leaving the position as it is.
int sdk_record_query_next(sdk_record_query_handle query, _RECORD_FILE_INFO* info);
int sdk_record_query_close(sdk_record_query_handle query);

int sdk_playback_open(sdk_device_handle device, const _PLAYBACK_PARAM* param, _PLAYBACK_RES* res,
                      sdk_stream_handle* out);
// 0 while the handle holds a playback.
int sdk_playback_check(sdk_stream_handle stream);
int sdk_playback_stop(sdk_stream_handle stream);
int sdk_playback_pause(sdk_stream_handle stream);
int sdk_playback_resume(sdk_stream_handle stream);
int sdk_playback_close(sdk_stream_handle stream);
