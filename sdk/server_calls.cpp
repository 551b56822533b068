// The platform session calls: sign-in with its fallback to the older
// authentication, sign-out, and the loads that fill the session's caches.

#include <algorithm>
#include <cstring>
#include <string>

#include "bas/times.h"
#include "sdk/holders.h"
#include "sdk/sdk_codes.h"
#include "sdk/sdk_server.h"
#include "sdk/sdk_waiter.h"
#include "server/websvc_errors.h"
#include "server/websvc_ref.h"

namespace {

// The newer authentication's answer for a signed-in account that comes with
// a text for the user.
constexpr int k_signed_in_with_text = 14;

struct answer_t {
    int code;
    bool accepted;
};

template <class Start>
answer_t run(Start start) {
    const auto [code, accepted] = sdk::wait_values<int, bool>(start);
    return {code, accepted};
}

// Copies the session's description: at most size - 1 bytes and a
// terminator. The text is copied out first, since the session may replace
// it with the next answer.
void copy_description(const websvc_r& ws, char* text, int size) {
    if (!text || size < 1) return;
    const char* d = ws.get_describe();
    const std::string copy = d ? d : "";
    const std::size_t n = std::min(copy.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(text, copy.data(), n);
    text[n] = 0;
}

bool login_param_ok(const _SERVER_LOGIN_PARAM* p) {
    return p && p->host && p->port != 0 && p->user && p->password && p->client_type &&
           p->client_model && p->client_version;
}

// Ends a login that failed after its handle was handed out: the session
// goes, the handle stays (empty) for anyone who copied it.
int fail_login(sdk_server_holder* holder, sdk_server_handle* out, int code) {
    holder->take<websvc_r>();
    *out = nullptr;
    return code;
}

}  // namespace

namespace {

// A sign-in the platform accepted but that failed afterwards (the user
// record could not be read) leaves a session open there: it is ended before
// the failure is reported. Logout sends nothing when no session was opened,
// its own time-outs bound the wait, and its answer changes nothing here.
void end_half_open_session(const websvc_r& ws) {
    run([&](callback_m* done) { ws.logout(done); });
}

}  // namespace

int sdk_server_login(const _SERVER_LOGIN_PARAM* param, sdk_server_handle* out, char* text,
                     int text_size) {
    if (!login_param_ok(param) || !out) return SDK_ERR_PARAM;
    websvc_r made;
    if (websvc_r::object_vtbl()) made.x_new_instance();
    if (!made) {
        *out = nullptr;
        return SDK_ERR_PARAM;
    }
    made.set_addr(param->host, param->port);
    made.set_plat_info(param->client_type, param->client_model, param->client_version);
    made.set_keep_time(static_cast<uint32_t>(param->keep_time));
    auto* holder = holder_new<sdk_server_holder>(made.x_self());
    const retained<websvc_r> session = holder->hold<websvc_r>();
    const websvc_r ws = session.get();
    *out = holder;

    const answer_t v2 =
        run([&](callback_m* done) { ws.authenticate(param->user, param->password, done); });
    if (v2.code != k_websvc_signin_status) {
        if (v2.accepted) {
            if (v2.code != k_signed_in_with_text) return SDK_OK;
            copy_description(ws, text, text_size);
            return k_signed_in_with_text;
        }
        copy_description(ws, text, text_size);
        end_half_open_session(ws);
        return fail_login(holder, out, sdk_refusal(v2.code, SDK_ERR_LOGIN_REFUSED));
    }
    // The platform does not offer the newer authentication.
    const answer_t v1 =
        run([&](callback_m* done) { ws.authenticate_v1(param->user, param->password, done); });
    if (v1.accepted) return SDK_OK;
    end_half_open_session(ws);
    return fail_login(holder, out, SDK_ERR_LOGIN_REFUSED);
}

int sdk_server_logout(sdk_server_handle server) {
    if (!server) return SDK_ERR_PARAM;
    // Emptied first: whoever comes after this logout finds no session.
    const retained<websvc_r> session = server->take<websvc_r>();
    if (!held(session)) return SDK_ERR_NO_OBJECT;
    const websvc_r ws = session.get();
    // Whatever the platform answers, the session ends here.
    run([&](callback_m* done) { ws.logout(done); });
    return SDK_OK;
}

namespace {

template <class Op>
int run_load(sdk_server_handle server, Op op) {
    if (!server) return SDK_ERR_PARAM;
    const retained<websvc_r> session = server->hold<websvc_r>();
    if (!held(session)) return SDK_ERR_NO_OBJECT;
    const websvc_r ws = session.get();
    const answer_t a = run([&](callback_m* done) { op(ws, done); });
    if (a.accepted) return SDK_OK;
    return sdk_refusal(a.code, sdk_masked(static_cast<int>(k_websvc_bad_reply)));
}

}  // namespace

int sdk_server_get_group_list(sdk_server_handle server) {
    return run_load(server, [](const websvc_r& ws, callback_m* done) { ws.get_group_list(done); });
}

int sdk_server_get_transfer_info(sdk_server_handle server) {
    if (!server) return SDK_ERR_PARAM;
    const retained<websvc_r> session = server->hold<websvc_r>();
    if (!held(session)) return SDK_ERR_NO_OBJECT;
    const websvc_r ws = session.get();
    const answer_t a = run([&](callback_m* done) { ws.get_transfer_service_info_ex(done); });
    if (a.accepted) return SDK_OK;
    // The replies were read; the settings stopped at a device the tree does
    // not hold.
    if (a.code == 0) return sdk_masked(static_cast<int>(k_websvc_unknown_device));
    return sdk_masked(a.code);
}

int sdk_server_get_user_info(sdk_server_handle server, _USER_INFO** out) {
    if (!server || !out) return SDK_ERR_PARAM;
    *out = nullptr;
    const retained<websvc_r> session = server->hold<websvc_r>();
    if (!held(session)) return SDK_ERR_NO_OBJECT;
    *out = session.get().user_info();
    return SDK_OK;
}

int sdk_server_get_time(sdk_server_handle server, int64_t* out) {
    if (!server || !out) return SDK_ERR_PARAM;
    *out = 0;
    const retained<websvc_r> session = server->hold<websvc_r>();
    if (!held(session)) return SDK_ERR_NO_OBJECT;
    const websvc_r ws = session.get();
    const answer_t a = run([&](callback_m* done) { ws.get_server_time(done); });
    if (!a.accepted) return SDK_ERR_PARAM;
    // Read into a copy of the caller's own: the session's text is replaced
    // by the next time request, which may run on another thread.
    const char* cached = ws.server_time();
    if (!cached) return SDK_OK;
    std::string text = cached;
    text.erase(std::min(text.find('.'), text.size()));  // the fraction of a second
    *out = static_cast<int64_t>(times_r::string2time(text.c_str()));
    return SDK_OK;
}
