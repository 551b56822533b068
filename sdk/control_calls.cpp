// Steering a logged-in device: the pan-tilt-zoom head, the armed state of
// its alarm areas, arming and disarming.

#include <cstring>

#include "device_proxy/area_info_resp.h"
#include "device_proxy/pu_proxy.h"
#include "sdk/holders.h"
#include "sdk/sdk_codes.h"
#include "sdk/sdk_device.h"
#include "sdk/sdk_waiter.h"

namespace {

enum class alarm_step_t { arm, disarm };

// Shared by arm and disarm. It holds the session for the length of the call, sends a null expand
// as an empty text, and blocks until the device answers with its code.
int alarm_call(sdk_device_handle device, unsigned area_id, const char* expand, alarm_step_t step) {
    if (!device) return SDK_ERR_PARAM;
    // hold takes a reference of its own, so a logout racing this call cannot free the session
    // under it. An empty hold means the handle was logged out already.
    const retained<pu_proxy_t*> session = device->hold<pu_proxy_t*>();
    if (!held(session)) return SDK_ERR_NO_OBJECT;
    const char* const text = expand ? expand : "";
    sdk::waiter_t<void(int)> w;
    if (step == alarm_step_t::arm)
        session->set_alarm(area_id, text, w.callback());
    else
        session->reset_alarm(area_id, text, w.callback());
    w.wait();
    return sdk_masked(w.v1());
}

}  // namespace

int sdk_device_ptz_control(sdk_device_handle device, int channel, int direction, int speed) {
    if (!device) return SDK_ERR_PARAM;
    const retained<pu_proxy_t*> session = device->hold<pu_proxy_t*>();
    if (!held(session)) return SDK_ERR_NO_OBJECT;
    // Zeroed first, so that fields not set here go to the device as zeros.
    PROTO_PTZ_REQ_ request;
    std::memset(&request, 0, sizeof request);
    request.Channel = channel;
    request.Dir = direction;
    request.Speed = speed;
    // Nobody waits for the device: the pad sends the next step regardless.
    session->ptz_control(request, bas::callback<void(int)>());
    return SDK_OK;
}

int sdk_device_get_area_info(sdk_device_handle device, bool* armed) {
    if (!device || !armed) return SDK_ERR_PARAM;
    const retained<pu_proxy_t*> session = device->hold<pu_proxy_t*>();
    if (!held(session)) return SDK_ERR_NO_OBJECT;
    sdk::waiter_t<void(PROTO_AREA_INFO_RESP_, int)> w;
    session->get_area_info(w.callback());
    w.wait();
    // On a nonzero code the response is not read and *armed keeps its old value.
    if (w.v2() != 0) return sdk_masked(w.v2());
    const int32_t started = w.v1().AreaStarted;  // a packed field: read by value
    *armed = started != 0;
    return SDK_OK;
}

int sdk_device_arm(sdk_device_handle device, unsigned area_id, const char* expand) {
    return alarm_call(device, area_id, expand, alarm_step_t::arm);
}

int sdk_device_disarm(sdk_device_handle device, unsigned area_id, const char* expand) {
    return alarm_call(device, area_id, expand, alarm_step_t::disarm);
}
