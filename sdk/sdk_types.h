#pragma once
// What every call of the application's interface shares: the handle kinds,
// the result codes, start-up, and the release of what the SDK hands out.
//
// Conventions of every call: pointer arguments are checked first
// (SDK_ERR_PARAM), then the handle (SDK_ERR_NO_OBJECT); an out-handle is set
// to null before any work; a failed open or login keeps nothing; failures of
// the SDK core come back masked with SDK_ERR_MASK.

#include <cstdint>

// Result codes.
inline constexpr int SDK_OK = 0;
// The handle holds no object: it was closed, logged out or released.
inline constexpr int SDK_ERR_NO_OBJECT = -1;
inline constexpr int SDK_ERR_CREATE = 0x1000002;
// A null or invalid argument, or a record the call needs is missing.
inline constexpr int SDK_ERR_PARAM = 0x1000003;
inline constexpr int SDK_ERR_NO_MORE = 0x1000006;
inline constexpr int SDK_ERR_DECODE = 0x300005;
// Internal codes 0x4AAxxxxx come back with their top four bits cleared:
// 0x40900103 (a refused device login) reads 0x00900103.
inline constexpr int SDK_ERR_MASK = 0x0FFFFFFF;
// The interface's own answers to web-service and account requests form the
// family 0x7000xx.
inline constexpr int SDK_ERR_WEB_ACCOUNT = 0x700000;
// The platform refused the sign-in (or it could not be carried out).
inline constexpr int SDK_ERR_LOGIN_REFUSED = 0x700003;

// Holder handles: each holds one SDK object until its family's close, logout
// or release call empties it. An emptied handle stays valid and every later
// call on it answers SDK_ERR_NO_OBJECT.
struct sdk_server_holder;
struct sdk_tree_holder;
struct sdk_device_holder;
struct sdk_stream_holder;
struct sdk_record_query_holder;
struct sdk_local_playback_holder;
struct sdk_lan_search_holder;
struct sdk_decoder_holder;
typedef sdk_server_holder* sdk_server_handle;
typedef sdk_tree_holder* sdk_tree_handle;
typedef sdk_device_holder* sdk_device_handle;
typedef sdk_stream_holder* sdk_stream_handle;
typedef sdk_record_query_holder* sdk_record_query_handle;
typedef sdk_local_playback_holder* sdk_local_playback_handle;
typedef sdk_lan_search_holder* sdk_lan_search_handle;
typedef sdk_decoder_holder* sdk_decoder_handle;

// Tree nodes: the node itself. They belong to their tree and are never
// released by the application (see sdk_tree.h for how long they last).
// Pictures, bitmaps, audio codecs and local recorders: handles the release
// or close call ends. A second release or close, and any call after it,
// answers SDK_ERR_NO_OBJECT; such a handle never reaches the released
// object.
struct sdk_node_object;
struct sdk_local_record_object;
struct sdk_yuv_object;
struct sdk_bitmap_object;
struct sdk_audio_codec_object;
typedef sdk_node_object* sdk_node_handle;
typedef sdk_local_record_object* sdk_local_record_handle;
typedef sdk_yuv_object* sdk_yuv_handle;
typedef sdk_bitmap_object* sdk_bitmap_handle;
typedef sdk_audio_codec_object* sdk_audio_codec_handle;

// Registers every module's classes and gives the event loop its two worker
// threads. Runs once; later calls do nothing and answer 0 as well.
int sdk_init();

// Frees a buffer the SDK allocated for the caller (a reply text, a channel
// record of the device information). Like free, it cannot tell a block it
// freed already: freeing the same block twice is the caller's fault.
int sdk_free(void* buffer);

// Releases a bitmap made by the picture calls; SDK_ERR_NO_OBJECT when it
// was released already.
int sdk_bitmap_release(sdk_bitmap_handle bitmap);
// Releases an audio codec made by the audio codec calls; SDK_ERR_NO_OBJECT
// when it was closed already.
int sdk_audio_codec_close(sdk_audio_codec_handle codec);
