// The calls on a logged-in device session: logout, device information and
// the path the session came in on.

#include <algorithm>

#include "bas/mem.h"
#include "device_proxy/dev_info_resp.h"
#include "sdk/bounded_text.h"
#include "sdk/device_session.h"
#include "sdk/holders.h"
#include "sdk/sdk_codes.h"
#include "sdk/sdk_device.h"
#include "sdk/sdk_waiter.h"

namespace {

template <std::size_t N>
bool text_empty(const char (&source)[N]) {
    return source[0] == 0;
}

// Always allocates a zeroed record, even for a null source channel. That way every slot up to the
// count gets a record; a null source leaves it all zeros.
_CHANNEL_CAPACITY* channel_record(const PROTO_DEV_CHANNEL_INFO_* c) {
    auto* record = static_cast<_CHANNEL_CAPACITY*>(mem_zalloc(sizeof(_CHANNEL_CAPACITY)));
    if (!c) return record;
    record->video = c->video_support != 0;
    record->audio = c->audio_support != 0;
    record->talk = c->talk_support != 0;
    record->ptz = c->ptz_support != 0;
    record->audio_type = c->audio_type;
    record->audio_sample = c->audio_sample;
    record->audio_channels = c->audio_channels;
    if (!text_empty(c->video_name)) sdk::put_text(record->video_name, c->video_name);
    if (!text_empty(c->channel_name)) sdk::put_text(record->channel_name, c->channel_name);
    return record;
}

void fill_info(const PROTO_DEV_INFO_RESP_& r, _DEVICE_INFO* info) {
    // An empty name leaves info->name as the caller had it. Type and sn are written every time,
    // empty or not.
    if (!text_empty(r.dev_name)) sdk::put_text(info->name, r.dev_name);
    sdk::put_text(info->type, r.dev_type);
    sdk::put_text(info->sn, r.sn);
    // The record has room for so many channels; a device reporting more is
    // described up to there.
    const int32_t reported = r.channel_count;  // a packed field: read by value
    // For example, a report of -3 describes 0 channels, and any report above
    // k_device_info_channels describes exactly k_device_info_channels.
    const int32_t count = std::clamp<int32_t>(reported, 0, k_device_info_channels);
    info->channel_count = count;
    info->alarm_in_count = r.alarm_in_count;
    info->alarm_out_count = r.alarm_out_count;
    info->sensor_count = r.sensor;
    // If r.channels is null, every described channel still gets a record, all zeros.
    for (int32_t i = 0; i < count; ++i)
        info->channels[i] = channel_record(r.channels ? r.channels[i] : nullptr);
}

}  // namespace

int sdk_device_logout(sdk_device_handle device) {
    if (!device) return SDK_ERR_PARAM;
    // take empties the handle and takes over its reference, so of racing logouts only one reaches
    // close. The others, and any later call on the handle, answer SDK_ERR_NO_OBJECT.
    const retained<pu_proxy_t*> session = device->take<pu_proxy_t*>();
    if (!held(session)) return SDK_ERR_NO_OBJECT;
    // The close runs on the session's strand after this call returns.
    session->close();
    return SDK_OK;
}

int sdk_device_get_info(sdk_device_handle device, _DEVICE_INFO* info) {
    if (!device || !info) return SDK_ERR_PARAM;
    const retained<pu_proxy_t*> session = device->hold<pu_proxy_t*>();
    if (!held(session)) return SDK_ERR_NO_OBJECT;
    sdk::waiter_t<void(PROTO_DEV_INFO_RESP_, int)> w;
    session->get_device_info(w.callback());
    w.wait();
    // On failure info is left untouched.
    if (w.v2() != 0) return sdk_masked(w.v2());
    fill_info(w.v1(), info);
    return SDK_OK;
}

int sdk_device_get_connect_type(sdk_device_handle device, unsigned* out) {
    if (!device || !out) return SDK_ERR_PARAM;
    const retained<pu_proxy_t*> session = device->hold<pu_proxy_t*>();
    if (!held(session)) return SDK_ERR_NO_OBJECT;
    *out = static_cast<unsigned>(session->get_connect_type());
    return SDK_OK;
}
