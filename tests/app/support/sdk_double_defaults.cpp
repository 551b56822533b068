/*
 * Supplies the SDK double's built-in answers for SDK calls that a test has not scripted. Calls
 * that create a handle write a value taken from the double's fake_address() into the caller's out
 * pointer. Tree and node queries read the scripted TreeNode tree held by the object sdk_double()
 * returns. Open calls record a Stream (callback, user pointer, source code, channel) under the new
 * handle, and the matching close call forgets it by that same handle. Picture and bitmap calls
 * hand out pointers into file-level static buffers, so every caller shares them and each later
 * call refills them.
 */
#include "tests/app/support/sdk_double_defaults.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>

#include "tests/app/support/sdk_double.h"

namespace qv::test::defaults {
namespace {

// Every default below goes through this accessor, so all of them read the same double that
// sdk_double() returns.
SdkDouble& d() {
    return sdk_double();
}

// H is the handle type. The double's fake address is cast to it, and a null out pointer is skipped
// without error.
template <class H>
void fake(H* out) {
    if (out != nullptr) *out = static_cast<H>(d().fake_address());
}

// Hands out the string's own buffer for SDK signatures that return char*. The pointer is not from
// malloc, so it must not reach sdk_free, and it is only valid while the string lives unchanged.
char* text_of(const std::string& s) {
    return const_cast<char*>(s.c_str());
}

// A small grey picture the double's decoder hands out.
constexpr int k_picture_side = 16;
// Luma plane of 16 x 16 = 256 bytes.
char g_y[k_picture_side * k_picture_side];
// 16 * 16 / 4 = 64 bytes; the U and V plane pointers both point here.
char g_uv[k_picture_side * k_picture_side / 4];
// Four bytes per pixel: 16 * 16 * 4 = 1024 bytes.
unsigned char g_bitmap[k_picture_side * k_picture_side * 4];
// Never written in this file, so it keeps the zero fill of static storage.
unsigned char g_bitmap_header[64];

}  // namespace

// Each overload matches one handle type, so generic() can fill every out-handle of any signature.
void fill_out(sdk_server_handle* out) {
    fake(out);
}
void fill_out(sdk_tree_handle* out) {
    fake(out);
}
void fill_out(sdk_device_handle* out) {
    fake(out);
}
void fill_out(sdk_stream_handle* out) {
    fake(out);
}
void fill_out(sdk_record_query_handle* out) {
    fake(out);
}
void fill_out(sdk_local_playback_handle* out) {
    fake(out);
}
void fill_out(sdk_lan_search_handle* out) {
    fake(out);
}
void fill_out(sdk_decoder_handle* out) {
    fake(out);
}
void fill_out(sdk_local_record_handle* out) {
    fake(out);
}
void fill_out(sdk_yuv_handle* out) {
    fake(out);
}
void fill_out(sdk_bitmap_handle* out) {
    fake(out);
}
void fill_out(sdk_audio_codec_handle* out) {
    fake(out);
}

// Credentials are ignored. The text buffer is cleared to an empty string only when there is room
// for at least the terminator.
int sdk_server_login(const _SERVER_LOGIN_PARAM* param, sdk_server_handle* out, char* text,
                     int text_size) {
    if (param == nullptr || out == nullptr) return SDK_ERR_PARAM;
    if (text != nullptr && text_size > 0) text[0] = '\0';
    fake(out);
    return SDK_OK;
}

// Points at the double's own user_info object rather than a copy, so the caller must not free it.
int sdk_server_get_user_info(sdk_server_handle, _USER_INFO** out) {
    if (out == nullptr) return SDK_ERR_PARAM;
    *out = &d().user_info();
    return SDK_OK;
}

// Uses the real clock, so the value differs between runs.
int sdk_server_get_time(sdk_server_handle, int64_t* out) {
    if (out == nullptr) return SDK_ERR_PARAM;
    *out = static_cast<int64_t>(std::time(nullptr));
    return SDK_OK;
}

int sdk_tree_get(sdk_server_handle, sdk_tree_handle* out) {
    if (out == nullptr) return SDK_ERR_PARAM;
    fake(out);
    return SDK_OK;
}

int sdk_tree_get_root(sdk_tree_handle, sdk_node_handle* out) {
    if (out == nullptr) return SDK_ERR_PARAM;
    *out = d().node_handle(d().root());
    return SDK_OK;
}

// Linear search with an exact string match; with duplicate serials the first device wins. When
// nothing matches, out is null and the code is still SDK_OK, so callers must test the handle.
int sdk_tree_find_by_sn(sdk_tree_handle, const char* sn, sdk_node_handle* out) {
    if (sn == nullptr || out == nullptr) return SDK_ERR_PARAM;
    *out = nullptr;
    for (const TreeNode* n : d().devices())
        if (n->sn == sn) {
            *out = d().node_handle(n);
            break;
        }
    return SDK_OK;
}

int sdk_tree_get_device_count(sdk_tree_handle, int* out) {
    if (out == nullptr) return SDK_ERR_PARAM;
    *out = static_cast<int>(d().devices().size());
    return SDK_OK;
}

// auto drops any reference, so this works on its own copy of the device list. A negative or
// too-large index gives a null handle with SDK_OK; with 2 devices, index 2 yields null.
int sdk_tree_get_device_at(sdk_tree_handle, int index, sdk_node_handle* out) {
    if (out == nullptr) return SDK_ERR_PARAM;
    const auto devices = d().devices();
    *out = index >= 0 && index < static_cast<int>(devices.size()) ? d().node_handle(devices[index])
                                                                  : nullptr;
    return SDK_OK;
}

int sdk_tree_sort(sdk_tree_handle, sdk_node_handle, _SORT_MODE) {
    // Sorting is a no-op, so children keep their scripted order.
    return SDK_OK;  // the scripted tree is in the order the test wrote it
}

// A handle for which d().node() yields null is rejected with SDK_ERR_PARAM.
int sdk_node_get_child_count(sdk_node_handle node, int* out) {
    if (out == nullptr) return SDK_ERR_PARAM;
    const TreeNode* n = d().node(node);
    if (n == nullptr) return SDK_ERR_PARAM;
    *out = static_cast<int>(n->children.size());
    return SDK_OK;
}

// out is cleared first, so an unknown node or an out-of-range index both leave null. Only the
// unknown node also changes the return code.
int sdk_node_get_child_at(sdk_node_handle node, int index, sdk_node_handle* out) {
    if (out == nullptr) return SDK_ERR_PARAM;
    *out = nullptr;
    const TreeNode* n = d().node(node);
    if (n == nullptr) return SDK_ERR_PARAM;
    if (index >= 0 && index < static_cast<int>(n->children.size()))
        *out = d().node_handle(&n->children[index]);
    return SDK_OK;
}

// out is preset to 0 so that a caller ignoring the return code still reads a defined value.
int sdk_node_get_type(sdk_node_handle node, int* out) {
    if (out == nullptr) return SDK_ERR_PARAM;
    *out = 0;
    const TreeNode* n = d().node(node);
    if (n == nullptr) return SDK_ERR_PARAM;
    *out = n->type;
    return SDK_OK;
}

// out is preset to all bits set before the lookup, so an unknown node leaves that value.
int sdk_node_get_id(sdk_node_handle node, unsigned* out) {
    if (out == nullptr) return SDK_ERR_PARAM;
    *out = 0xFFFFFFFFu;
    const TreeNode* n = d().node(node);
    if (n == nullptr) return SDK_ERR_PARAM;
    *out = n->id;
    return SDK_OK;
}

namespace {
// Shared body of the string getters. field selects which TreeNode string to return, and
// devices_only rejects nodes that node_type_is_device() refuses. An empty string gives SDK_OK with
// a null out rather than a pointer to "".
int node_text(sdk_node_handle node, char** out, const std::string TreeNode::*field,
              bool devices_only) {
    if (out == nullptr) return SDK_ERR_PARAM;
    *out = nullptr;
    const TreeNode* n = d().node(node);
    if (n == nullptr) return SDK_ERR_PARAM;
    if (devices_only && !node_type_is_device(n->type)) return SDK_ERR_PARAM;
    if ((n->*field).empty()) return SDK_OK;
    *out = text_of(n->*field);
    return SDK_OK;
}
}  // namespace

// guid and name are answered for any node type, while sn and uri are answered for device nodes
// only.
int sdk_node_get_guid(sdk_node_handle node, char** out) {
    return node_text(node, out, &TreeNode::guid, false);
}
int sdk_node_get_sn(sdk_node_handle node, char** out) {
    return node_text(node, out, &TreeNode::sn, true);
}
int sdk_node_get_uri(sdk_node_handle node, char** out) {
    return node_text(node, out, &TreeNode::uri, true);
}
int sdk_node_get_name(sdk_node_handle node, char** out) {
    return node_text(node, out, &TreeNode::name, false);
}

// -1 is left in out when the node is unknown or not a device.
int sdk_node_get_power_value(sdk_node_handle node, int64_t* out) {
    if (out == nullptr) return SDK_ERR_PARAM;
    *out = -1;
    const TreeNode* n = d().node(node);
    if (n == nullptr || !node_type_is_device(n->type)) return SDK_ERR_PARAM;
    *out = n->power;
    return SDK_OK;
}

// Only channel nodes qualify. The pointer aims into the node's own channel_record, so it stays
// valid only while that node exists.
int sdk_node_get_channel_info(sdk_node_handle node, _NODE_CHANNEL_INFO** out) {
    if (out == nullptr) return SDK_ERR_PARAM;
    *out = nullptr;
    const TreeNode* n = d().node(node);
    if (n == nullptr || n->type != NODE_CHANNEL) return SDK_ERR_PARAM;
    *out = const_cast<_NODE_CHANNEL_INFO*>(&n->channel_record);
    return SDK_OK;
}

// Unlike the other getters, out is not preset, so it stays unchanged on failure.
int sdk_node_is_online(sdk_node_handle node, bool* out) {
    if (out == nullptr) return SDK_ERR_PARAM;
    const TreeNode* n = d().node(node);
    if (n == nullptr) return SDK_ERR_PARAM;
    *out = n->online;
    return SDK_OK;
}

// A null node means the whole tree from the root. The walk is breadth-first; every node is
// visited, but only device and channel nodes are counted. Example: a group holding one online
// device with two channels, one online, gives total 3 and online 2. Both outputs are zeroed only
// after a start node is found.
int sdk_node_get_online_stats(sdk_node_handle node, int* online, int* total) {
    if (online == nullptr || total == nullptr) return SDK_ERR_PARAM;
    const TreeNode* start = node != nullptr ? d().node(node) : d().root();
    if (start == nullptr) return SDK_ERR_PARAM;
    *online = 0;
    *total = 0;
    // The queue holds pointers into the children vectors, so the tree must not change during the
    // walk.
    std::deque<const TreeNode*> queue{start};
    while (!queue.empty()) {
        const TreeNode* n = queue.front();
        queue.pop_front();
        if (n->type == NODE_DEVICE || n->type == NODE_CHANNEL) {
            ++*total;
            *online += n->online ? 1 : 0;
        }
        for (const TreeNode& c : n->children) queue.push_back(&c);
    }
    return SDK_OK;
}

int sdk_free(void* buffer) {
    // Whatever the double (or a test's hook) hands out comes from malloc.
    std::free(buffer);
    return SDK_OK;
}

// The reply is a malloc'd copy that includes the terminating NUL, and length excludes it (sizeof
// k_empty - 1). The caller releases the reply through sdk_free.
int sdk_server_common_command(sdk_server_handle, const char* operation, const char* body,
                              char** reply, int* length) {
    if (operation == nullptr || body == nullptr || reply == nullptr || length == nullptr)
        return SDK_ERR_PARAM;
    static const char k_empty[] = "\r\n<?xml version=\"1.0\" encoding=\"utf-8\"?><empty/>";
    *length = static_cast<int>(sizeof k_empty - 1);
    *reply = static_cast<char*>(std::malloc(sizeof k_empty));
    std::memcpy(*reply, k_empty, sizeof k_empty);
    return SDK_OK;
}

// info is zeroed, then one channel with every capability flag set is described. That channel
// record is calloc'd fresh on each call, so it comes from the heap that sdk_free releases.
int sdk_device_get_info(sdk_device_handle, _DEVICE_INFO* info) {
    if (info == nullptr) return SDK_ERR_PARAM;
    std::memset(info, 0, sizeof *info);
    std::snprintf(info->name, sizeof info->name, "camera");
    std::snprintf(info->type, sizeof info->type, "IPC");
    info->channel_count = 1;
    auto* ch = static_cast<_CHANNEL_CAPACITY*>(std::calloc(1, sizeof(_CHANNEL_CAPACITY)));
    std::snprintf(ch->channel_name, sizeof ch->channel_name, "channel 1");
    ch->video = true;
    ch->audio = true;
    ch->talk = true;
    ch->ptz = true;
    ch->audio_sample = 8000;
    ch->audio_channels = 1;
    info->channels[0] = ch;
    return SDK_OK;
}

int sdk_device_get_connect_type(sdk_device_handle, unsigned* out) {
    if (out == nullptr) return SDK_ERR_PARAM;
    *out = 1;
    return SDK_OK;
}

int sdk_device_get_area_info(sdk_device_handle, bool* armed) {
    if (armed == nullptr) return SDK_ERR_PARAM;
    *armed = false;
    return SDK_OK;
}

// source tells stream kinds apart in the double's records: 1 here, 4 for audio, 3 for playback.
// The channel is narrowed to 16 bits.
int sdk_video_open(sdk_device_handle, const _OPEN_VIDEO_PARAM* param, sdk_stream_handle* out) {
    if (param == nullptr || out == nullptr) return SDK_ERR_PARAM;
    fake(out);
    SdkDouble::Stream s;
    s.frame = param->callback;
    s.user = param->user;
    s.source = 1;
    s.channel = static_cast<uint16_t>(param->channel);
    d().register_stream(*out, s, "sdk_video_open");
    return SDK_OK;
}

// Fixed 640x480 at 25 fps for any handle; registration is not checked.
int sdk_video_start(sdk_stream_handle, _OPEN_VIDEO_RES* res) {
    if (res == nullptr) return SDK_ERR_PARAM;
    res->channel = 0;
    res->encoding = 1;
    res->width = 640;
    res->height = 480;
    res->fps = 25;
    return SDK_OK;
}

int sdk_video_close(sdk_stream_handle stream) {
    d().forget_stream(stream);
    return SDK_OK;
}

// res is optional. Audio stores its callback in frame, like video.
int sdk_audio_open(sdk_device_handle, const _OPEN_AUDIO_PARAM* param, _OPEN_AUDIO_RES* res,
                   sdk_stream_handle* out) {
    if (param == nullptr || out == nullptr) return SDK_ERR_PARAM;
    fake(out);
    if (res != nullptr) *res = _OPEN_AUDIO_RES{static_cast<uint32_t>(param->channel), 0, 8000, 1};
    SdkDouble::Stream s;
    s.frame = param->callback;
    s.user = param->user;
    s.source = 4;
    s.channel = static_cast<uint16_t>(param->channel);
    d().register_stream(*out, s, "sdk_audio_open");
    return SDK_OK;
}

int sdk_audio_close(sdk_stream_handle stream) {
    d().forget_stream(stream);
    return SDK_OK;
}

// Playback keeps its callback in s.playback rather than s.frame.
int sdk_playback_open(sdk_device_handle, const _PLAYBACK_PARAM* param, _PLAYBACK_RES* res,
                      sdk_stream_handle* out) {
    if (param == nullptr || out == nullptr) return SDK_ERR_PARAM;
    fake(out);
    if (res != nullptr) *res = _PLAYBACK_RES{1, 25, 640, 480, 0, 1, 8000, 60};
    SdkDouble::Stream s;
    s.playback = param->callback;
    s.user = param->user;
    s.source = 3;
    s.channel = static_cast<uint16_t>(param->channel);
    d().register_stream(*out, s, "sdk_playback_open");
    return SDK_OK;
}

int sdk_playback_close(sdk_stream_handle stream) {
    d().forget_stream(stream);
    return SDK_OK;
}

// Every query is empty: the first call already reports SDK_ERR_NO_MORE and leaves info untouched.
int sdk_record_query_next(sdk_record_query_handle, _RECORD_FILE_INFO* info) {
    if (info == nullptr) return SDK_ERR_PARAM;
    return SDK_ERR_NO_MORE;
}

int sdk_server_get_alarm_count(sdk_server_handle, int* count) {
    if (count == nullptr) return SDK_ERR_PARAM;
    *count = 0;
    return SDK_OK;
}

int sdk_server_get_alarm_at(sdk_server_handle, int, _AlarmHistoryInfo* out) {
    if (out == nullptr) return SDK_ERR_PARAM;
    // This matches the zero count reported by sdk_server_get_alarm_count.
    return SDK_ERR_PARAM;  // no alarms by default
}

int sdk_server_get_unread_alarm_count(sdk_server_handle, int* count) {
    if (count == nullptr) return SDK_ERR_PARAM;
    *count = 0;
    return SDK_OK;
}

// Every serial binds successfully with the fixed id 1000.
int sdk_server_bind_device(sdk_server_handle, const char* sn, const char* password, int* new_id) {
    if (sn == nullptr || password == nullptr || new_id == nullptr) return SDK_ERR_PARAM;
    *new_id = 1000;
    return SDK_OK;
}

// The length argument is ignored; only data and out are checked.
int sdk_video_decoder_decode(sdk_decoder_handle, const void* data, int, sdk_yuv_handle* out) {
    if (data == nullptr || out == nullptr) return SDK_ERR_PARAM;
    fake(out);
    return SDK_OK;
}

// Both planes are refilled with 0x80 on each call, so a picture that an earlier caller modified is
// grey again. Holders of older pointers see the refill too.
int sdk_yuv_get_planes(sdk_yuv_handle, YUV_PICTURE* out) {
    if (out == nullptr) return SDK_ERR_PARAM;
    std::memset(g_y, 0x80, sizeof g_y);
    std::memset(g_uv, 0x80, sizeof g_uv);
    *out = YUV_PICTURE{k_picture_side,
                       k_picture_side,
                       k_picture_side,
                       k_picture_side / 2,
                       k_picture_side / 2,
                       g_y,
                       g_uv,
                       g_uv};
    return SDK_OK;
}

int sdk_yuv_to_bitmap(sdk_yuv_handle, EBitmapFormat, sdk_bitmap_handle* out) {
    if (out == nullptr) return SDK_ERR_PARAM;
    fake(out);
    return SDK_OK;
}

// size is 1024 bytes, the whole 16 x 16 four-byte-per-pixel buffer, again refilled on each call.
int sdk_bitmap_get_data(sdk_bitmap_handle, unsigned* size, void** out) {
    if (size == nullptr || out == nullptr) return SDK_ERR_PARAM;
    std::memset(g_bitmap, 0x80, sizeof g_bitmap);
    *size = sizeof g_bitmap;
    *out = g_bitmap;
    return SDK_OK;
}

int sdk_bitmap_get_info_header(sdk_bitmap_handle, void** out) {
    if (out == nullptr) return SDK_ERR_PARAM;
    *out = g_bitmap_header;
    return SDK_OK;
}

// Decode and encode produce no output: out_length becomes 0 and out is left untouched.
int sdk_audio_codec_decode(sdk_audio_codec_handle, void* out, int* out_length, const char*, int,
                           int) {
    if (out == nullptr || out_length == nullptr) return SDK_ERR_PARAM;
    *out_length = 0;
    return SDK_OK;
}

int sdk_audio_codec_encode(sdk_audio_codec_handle, void* out, int* out_length, const char*, int,
                           int) {
    if (out == nullptr || out_length == nullptr) return SDK_ERR_PARAM;
    *out_length = 0;
    return SDK_OK;
}

int sdk_local_playback_set_receiver(sdk_local_playback_handle player, sdk_local_frame_callback fn,
                                    void* user) {
    // The caller's player handle is registered with the "sdk_local_playback_open" label. There is
    // no null check, and fn may be null.
    SdkDouble::Stream s;
    s.local = fn;
    s.user = user;
    d().register_stream(player, s, "sdk_local_playback_open");
    return SDK_OK;
}

int sdk_local_playback_close(sdk_local_playback_handle player) {
    d().forget_stream(player);
    return SDK_OK;
}

// Only the user pointer is recorded; no callback is stored.
int sdk_lan_search_open(const _LAN_DEVICE_SEARCH_PARAM* param, sdk_lan_search_handle* out) {
    if (param == nullptr || out == nullptr) return SDK_ERR_PARAM;
    fake(out);
    SdkDouble::Stream s;
    s.user = param->user;
    d().register_stream(*out, s, "sdk_lan_search_open");
    return SDK_OK;
}

int sdk_lan_search_close(sdk_lan_search_handle search) {
    d().forget_stream(search);
    return SDK_OK;
}

// No account ever exists, for any host, port or user.
int sdk_account_user_exists(const char*, uint16_t, const char* user, bool* exists) {
    if (user == nullptr || exists == nullptr) return SDK_ERR_PARAM;
    *exists = false;
    return SDK_OK;
}

}  // namespace qv::test::defaults
