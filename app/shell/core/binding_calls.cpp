#include "app/shell/core/binding_calls.h"

#include "app/shell/core/session_call.h"

namespace qv::app {
namespace {

// Whether the platform has stopped answering on this session. The bind and
// unbind codes cannot tell: each folds the platform's refusal and a request
// that got no answer into one code (SDK_ERR_BIND, SDK_ERR_UNBIND). So after
// such a code the platform is asked what any signed-in session is answered,
// its unread alarm count: a session the platform forgot is refused that as
// every request on it ("not signed in"), and so is a platform out of reach,
// for which the new sign-in then fails and the call's own code stands.
bool session_lost(sdk_server_handle server) {
    int unread = 0;
    return sdk_server_get_unread_alarm_count(server, &unread) != SDK_OK;
}

// A code that is the platform's answer to the request itself, or a refusal
// of its arguments before anything was sent: never a lost session.
bool answered_or_refused(int code) {
    return code == SDK_OK || code == SDK_ERR_PARAM;
}

bool wants(const std::function<bool()>& ask) {
    return !ask || ask();
}

// call(server) -> code, for the bind and unbind calls: the session is asked
// about only after the first call failed, and only once. `failure` is the
// call's own code, the answer when the caller gave the call up.
template <class Call>
int with_probe(QVSession* session, sdk_server_handle fixed, int failure, Call&& call,
               const BindWatch* watch = nullptr) {
    static const BindWatch unwatched;
    const BindWatch& w = watch != nullptr ? *watch : unwatched;
    sdk_server_handle made_on = nullptr;
    bool wanted = true;
    return call_on_session(
        session, fixed,
        [&](sdk_server_handle server) {
            made_on = server;
            wanted = wants(w.sending);
            if (!wanted) return failure;
            const int code = call(server);
            wanted = wants(w.answered);
            return code;
        },
        [&](int code) {
            if (answered_or_refused(code) || !wanted || !session_lost(made_on)) return false;
            if (w.restoring) w.restoring();
            return true;
        });
}

}  // namespace

int bind_on_session(QVSession* session, sdk_server_handle fixed, const char* sn,
                    const char* password, int* new_id, const BindWatch* watch) {
    return with_probe(
        session, fixed, SDK_ERR_BIND,
        [&](sdk_server_handle server) {
            return sdk_server_bind_device(server, sn, password, new_id);
        },
        watch);
}

int unbind_on_session(QVSession* session, sdk_server_handle fixed, int device_id) {
    return with_probe(session, fixed, SDK_ERR_UNBIND, [&](sdk_server_handle server) {
        return sdk_server_unbind_device(server, device_id);
    });
}

int rename_on_session(QVSession* session, sdk_server_handle fixed, int device_id,
                      const char* name) {
    // The rename's code tells them apart by itself: the platform's refusal
    // is SDK_ERR_WEB_FAILED, a request that got no answer (a session the
    // platform forgot is answered with a fault) hands back the transport's
    // own code.
    return call_on_session(
        session, fixed,
        [&](sdk_server_handle server) { return sdk_server_rename_device(server, device_id, name); },
        [](int code) { return !answered_or_refused(code) && code != SDK_ERR_WEB_FAILED; });
}

}  // namespace qv::app
