// Binding, the token upload, the alarm history and the generic request on a
// signed-in platform session.

#include <cstring>
#include <mutex>

#include "sdk/holders.h"
#include "sdk/sdk_codes.h"
#include "sdk/sdk_platform.h"
#include "sdk/sdk_waiter.h"
#include "server/websvc_ref.h"

namespace {

// The platform's answer to a bind it refused, and the answers of marking an
// alarm read that the interface turns into codes of its own.
constexpr int k_bind_refused = -1;
// These are the answers of the mark-read request compared in sdk_server_mark_alarm_read; 0 and any
// answer not listed there count as success.
constexpr int k_mark_failed = -99;
constexpr int k_mark_answer_1 = 1;
constexpr int k_mark_answer_2 = 2;

// Runs start on the session with a new waiter and returns its values.
template <class... A, class Start>
std::tuple<A...> ask(const websvc_r& ws, Start start) {
    // A... is given explicitly and names the callback's values in order, so ask<int, int> yields
    // (code, id); Start is deduced from the lambda.
    return sdk::wait_values<A...>([&](auto done) { start(ws, done); });
}

// Operation names go into the SOAPAction header: nothing but letters,
// digits and '_' may reach it.
bool operation_name_ok(const char* name) {
    // A null or empty name fails. The explicit ASCII ranges, unlike std::isalnum, do not change
    // with the locale. "Get_Info2" passes; "Get Info" fails at the space.
    if (!name || !*name) return false;
    for (const char* c = name; *c; ++c) {
        const bool ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                        (*c >= '0' && *c <= '9') || *c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

// *new_id is zeroed first, so every failure leaves 0. A transport error and the platform's
// k_bind_refused both give SDK_ERR_BIND.
int sdk_server_bind_device(sdk_server_handle server, const char* sn, const char* password,
                           int* new_id) {
    if (!server || !sn || !password || !new_id) return SDK_ERR_PARAM;
    *new_id = 0;
    const retained<websvc_r> s = server->hold<websvc_r>();
    if (!held(s)) return SDK_ERR_NO_OBJECT;
    const auto [code, id] = ask<int, int>(
        s.get(), [&](const websvc_r& ws, callback_m* done) { ws.bind_device(sn, password, done); });
    // A failed request must not read as a device id.
    if (code != 0 || id == k_bind_refused) return SDK_ERR_BIND;
    *new_id = id;
    return SDK_OK;
}

// A negative id is refused before the session is held. Success needs both a zero code and the
// platform's acceptance.
int sdk_server_unbind_device(sdk_server_handle server, int device_id) {
    if (!server || device_id < 0) return SDK_ERR_PARAM;
    const retained<websvc_r> s = server->hold<websvc_r>();
    if (!held(s)) return SDK_ERR_NO_OBJECT;
    const auto [code, accepted] = ask<int, bool>(
        s.get(), [&](const websvc_r& ws, callback_m* done) { ws.unbind_device(device_id, done); });
    return code == 0 && accepted ? SDK_OK : SDK_ERR_UNBIND;
}

int sdk_server_rename_device(sdk_server_handle server, int device_id, const char* name) {
    if (!server || device_id < 0 || !name) return SDK_ERR_PARAM;
    const retained<websvc_r> s = server->hold<websvc_r>();
    if (!held(s)) return SDK_ERR_NO_OBJECT;
    const auto [code, accepted] = ask<int, bool>(
        s.get(),
        [&](const websvc_r& ws, callback_m* done) { ws.rename_device(device_id, name, done); });
    // Acceptance wins even with a nonzero code. Otherwise sdk_refusal turns the code into the
    // result, given SDK_ERR_WEB_FAILED as its second argument.
    if (accepted) return SDK_OK;
    return sdk_refusal(code, SDK_ERR_WEB_FAILED);
}

int sdk_server_save_token(sdk_server_handle server, const _SAVE_TOKEN_PARAM* param) {
    if (!server || !param) return SDK_ERR_PARAM;
    const _SAVE_TOKEN_PARAM p = *param;  // packed: read by value
    // The record's texts are pointer arguments too, checked before anything.
    for (const char* text : {p.host, p.username, p.deviceToken, p.timestamp, p.starttime, p.endtime,
                             p.sn, p.key, p.sound})
        if (!text) return SDK_ERR_PARAM;
    const retained<websvc_r> s = server->hold<websvc_r>();
    if (!held(s)) return SDK_ERR_NO_OBJECT;
    const auto [code, answer] = ask<int, int>(s.get(), [&](const websvc_r& ws, callback_m* done) {
        ws.save_token(p.host, p.port, p.username, p.deviceType, p.deviceToken, p.forall, p.status,
                      p.timestamp, p.starttime, p.endtime, p.sn, p.key, p.sound, done);
    });
    // A zero code alone is not enough: the platform's own answer must be 0 too.
    return code == 0 && answer == 0 ? SDK_OK : SDK_ERR_WEB_FAILED;
}

int sdk_server_get_alarm_history(sdk_server_handle server, const char* start_time,
                                 const char* end_time, int page) {
    if (!server || !start_time || !end_time || page < 0) return SDK_ERR_PARAM;
    const retained<websvc_r> s = server->hold<websvc_r>();
    if (!held(s)) return SDK_ERR_NO_OBJECT;
    // The fetch rewrites the cached records the reads copy from.
    std::lock_guard<std::mutex> g(server->alarm_cache_lock);
    // The lock is held across the whole request, so a count or record read from another thread
    // waits until the new page has replaced the cache.
    const auto [code, accepted] =
        ask<int, bool>(s.get(), [&](const websvc_r& ws, callback_m* done) {
            ws.get_alarm_history(start_time, end_time, page, done);
        });
    return code == 0 && accepted ? SDK_OK : SDK_ERR_ALARM_PAGE;
}

int sdk_server_get_alarm_count(sdk_server_handle server, int* count) {
    if (!server || !count) return SDK_ERR_PARAM;
    *count = 0;
    const retained<websvc_r> s = server->hold<websvc_r>();
    if (!held(s)) return SDK_ERR_NO_OBJECT;
    std::lock_guard<std::mutex> g(server->alarm_cache_lock);
    *count = s.get().get_alarm_history_count();
    return SDK_OK;
}

int sdk_server_get_alarm_at(sdk_server_handle server, int index, _AlarmHistoryInfo* out) {
    if (!server || index < 0 || !out) return SDK_ERR_PARAM;
    const retained<websvc_r> s = server->hold<websvc_r>();
    if (!held(s)) return SDK_ERR_NO_OBJECT;
    std::lock_guard<std::mutex> g(server->alarm_cache_lock);
    const websvc_r ws = s.get();
    // The index is checked against both the reported count and the list's own size, so a count
    // that disagrees with the list cannot index past it.
    const int count = ws.get_alarm_history_count();
    const alarm_list_t* list = ws.get_alarm_history_list();
    if (!list || index >= count || static_cast<std::size_t>(index) >= list->size())
        return SDK_ERR_PARAM;
    const _AlarmHistoryInfo* record = (*list)[static_cast<std::size_t>(index)];
    if (!record) return SDK_ERR_PARAM;
    // Copies the record's bytes into the caller's struct while the lock is held, so *out does not
    // change when a later fetch rewrites the cache.
    std::memcpy(out, record, sizeof *out);
    return SDK_OK;
}

int sdk_server_get_unread_alarm_count(sdk_server_handle server, int* count) {
    if (!server || !count) return SDK_ERR_PARAM;
    *count = -1;
    const retained<websvc_r> s = server->hold<websvc_r>();
    if (!held(s)) return SDK_ERR_NO_OBJECT;
    const auto [code, n] = ask<int, int>(s.get(), [&](const websvc_r& ws, callback_m* done) {
        ws.get_alarm_history_unread_count(done);
    });
    // On a transport error *count keeps the -1 set above.
    if (code != 0) return SDK_ERR_ALARM_UNREAD;
    *count = n;
    return SDK_OK;
}

int sdk_server_mark_all_alarms_read(sdk_server_handle server) {
    if (!server) return SDK_ERR_PARAM;
    const retained<websvc_r> s = server->hold<websvc_r>();
    if (!held(s)) return SDK_ERR_NO_OBJECT;
    const auto [code, answer] = ask<int, int>(s.get(), [&](const websvc_r& ws, callback_m* done) {
        ws.mark_alarm_history_all_read(done);
    });
    return code == 0 && answer == 0 ? SDK_OK : SDK_ERR_ALARM_MARK;
}

int sdk_server_mark_alarm_read(sdk_server_handle server, const char* alarm_id) {
    if (!server || !alarm_id) return SDK_ERR_PARAM;
    const retained<websvc_r> s = server->hold<websvc_r>();
    if (!held(s)) return SDK_ERR_NO_OBJECT;
    const auto [code, answer] = ask<int, int>(s.get(), [&](const websvc_r& ws, callback_m* done) {
        ws.mark_alarm_history_read(alarm_id, done);
    });
    if (code != 0) return SDK_ERR_ALARM_MARK;
    // Once the request itself went through, the answer picks the result. -99 gives
    // SDK_ERR_WEB_FAILED, 2 and 1 give their own codes, and 0 or any other value gives SDK_OK; an
    // answer of 3, for example, reads as success.
    switch (answer) {
        case k_mark_failed:
            return SDK_ERR_WEB_FAILED;
        case k_mark_answer_2:
            return SDK_ERR_ALARM_MARK_2;
        case k_mark_answer_1:
            return SDK_ERR_ALARM_MARK_1;
        default:
            return SDK_OK;
    }
}

int sdk_server_common_command(sdk_server_handle server, const char* operation, const char* body,
                              char** reply, int* length) {
    // The operation name is vetted with the other arguments, so a rejected name never reaches the
    // session; body may be empty but not null.
    if (!server || !body || !reply || !length || !operation_name_ok(operation))
        return SDK_ERR_PARAM;
    const retained<websvc_r> s = server->hold<websvc_r>();
    if (!held(s)) return SDK_ERR_NO_OBJECT;
    const auto [text, n] = ask<char*, int>(s.get(), [&](const websvc_r& ws, callback_m* done) {
        ws.common_command(operation, body, done);
    });
    // A null reply is a failure whatever n says. On success *reply and *length are set together;
    // on failure both are left as they were.
    if (!text) return SDK_ERR_WEB_FAILED;
    *reply = text;
    *length = n;
    return SDK_OK;
}
