/*
 * Declares the defaults that the double falls back on. generic() serves any SDK signature by
 * filling each out-handle argument and returning SDK_OK. Calls that need real data get their own
 * definitions, declared through a macro that copies each SDK function's exact type.
 */
#pragma once
// The SDK double's default answers (success, empty data), used when a test
// set neither a hook nor a result for the call.

#include "sdk/sdk.h"

namespace qv::test::defaults {

// Fresh fake handles into every out-handle; SDK_OK.
void fill_out(sdk_server_handle* out);
void fill_out(sdk_tree_handle* out);
void fill_out(sdk_device_handle* out);
void fill_out(sdk_stream_handle* out);
void fill_out(sdk_record_query_handle* out);
void fill_out(sdk_local_playback_handle* out);
void fill_out(sdk_lan_search_handle* out);
void fill_out(sdk_decoder_handle* out);
void fill_out(sdk_local_record_handle* out);
void fill_out(sdk_yuv_handle* out);
void fill_out(sdk_bitmap_handle* out);
void fill_out(sdk_audio_codec_handle* out);
// Catch-all for arguments that are not out-handles. A pointer to a handle type takes the matching
// non-template overload instead, because an exact non-template match wins over the template.
template <class T>
void fill_out(const T&) {}

// Arguments are taken by value, and the fold calls fill_out on each one from left to right.
// Example: generic(server, &stream, param) writes only through &stream.
template <class... A>
int generic(A... args) {
    (fill_out(args), ...);
    return SDK_OK;
}

// decltype(::fn) gives each default the same signature as the global SDK function, so the
// definitions in the .cpp must match sdk.h exactly. The macro is undefined right after the list so
// the name does not leak.
#define QV_OWN_DEFAULT(fn) decltype(::fn) fn;
QV_OWN_DEFAULT(sdk_server_login)
QV_OWN_DEFAULT(sdk_server_get_user_info)
QV_OWN_DEFAULT(sdk_server_get_time)
QV_OWN_DEFAULT(sdk_tree_get)
QV_OWN_DEFAULT(sdk_tree_get_root)
QV_OWN_DEFAULT(sdk_tree_find_by_sn)
QV_OWN_DEFAULT(sdk_tree_get_device_count)
QV_OWN_DEFAULT(sdk_tree_get_device_at)
QV_OWN_DEFAULT(sdk_tree_sort)
QV_OWN_DEFAULT(sdk_node_get_child_count)
QV_OWN_DEFAULT(sdk_node_get_child_at)
QV_OWN_DEFAULT(sdk_node_get_type)
QV_OWN_DEFAULT(sdk_node_get_id)
QV_OWN_DEFAULT(sdk_node_get_guid)
QV_OWN_DEFAULT(sdk_node_get_sn)
QV_OWN_DEFAULT(sdk_node_get_uri)
QV_OWN_DEFAULT(sdk_node_get_power_value)
QV_OWN_DEFAULT(sdk_node_get_name)
QV_OWN_DEFAULT(sdk_node_get_channel_info)
QV_OWN_DEFAULT(sdk_node_is_online)
QV_OWN_DEFAULT(sdk_node_get_online_stats)
QV_OWN_DEFAULT(sdk_free)
QV_OWN_DEFAULT(sdk_server_common_command)
QV_OWN_DEFAULT(sdk_device_get_info)
QV_OWN_DEFAULT(sdk_device_get_connect_type)
QV_OWN_DEFAULT(sdk_device_get_area_info)
QV_OWN_DEFAULT(sdk_video_open)
QV_OWN_DEFAULT(sdk_video_start)
QV_OWN_DEFAULT(sdk_video_close)
QV_OWN_DEFAULT(sdk_audio_open)
QV_OWN_DEFAULT(sdk_audio_close)
QV_OWN_DEFAULT(sdk_playback_open)
QV_OWN_DEFAULT(sdk_playback_close)
QV_OWN_DEFAULT(sdk_record_query_next)
QV_OWN_DEFAULT(sdk_server_get_alarm_count)
QV_OWN_DEFAULT(sdk_server_get_alarm_at)
QV_OWN_DEFAULT(sdk_server_get_unread_alarm_count)
QV_OWN_DEFAULT(sdk_server_bind_device)
QV_OWN_DEFAULT(sdk_video_decoder_decode)
QV_OWN_DEFAULT(sdk_yuv_get_planes)
QV_OWN_DEFAULT(sdk_yuv_to_bitmap)
QV_OWN_DEFAULT(sdk_bitmap_get_data)
QV_OWN_DEFAULT(sdk_bitmap_get_info_header)
QV_OWN_DEFAULT(sdk_audio_codec_decode)
QV_OWN_DEFAULT(sdk_audio_codec_encode)
QV_OWN_DEFAULT(sdk_local_playback_set_receiver)
QV_OWN_DEFAULT(sdk_local_playback_close)
QV_OWN_DEFAULT(sdk_lan_search_open)
QV_OWN_DEFAULT(sdk_lan_search_close)
QV_OWN_DEFAULT(sdk_account_user_exists)
#undef QV_OWN_DEFAULT

}  // namespace qv::test::defaults
