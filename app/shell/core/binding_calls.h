#pragma once
// Binding, renaming and unbinding a camera on the signed-in session, each
// made once more on a new session when the platform lost the one it was made
// on (the session expired, or the platform restarted and forgot it). A
// refusal (a wrong key, a camera bound already, a camera the account does not
// hold) is the platform's answer, not a lost session: it comes back as it is,
// without a new sign-in. Blocking: background threads only.
//
// Without a session object each call is made once on `fixed`, as
// call_on_session does.

#include <functional>

#include "app/shell/core/QVSession.h"

namespace qv::app {

// What a caller that times the bind requests themselves hears of a bind,
// on the calling thread: it is asked before each request goes out, and after
// each answer, whether it still wants the bind (false: nothing more is sent,
// and no new sign-in is made for it); it is told when the session was found
// lost and is being signed in again, before the second request. Whatever
// runs between an answer and the next request (the question whether the
// session is lost, the new sign-in) is neither request's time. An empty
// function is a yes.
struct BindWatch {
    std::function<bool()> sending;
    std::function<bool()> answered;
    std::function<void()> restoring;
};

// 0 with *new_id the platform's id of the camera.
int bind_on_session(QVSession* session, sdk_server_handle fixed, const char* sn,
                    const char* password, int* new_id, const BindWatch* watch = nullptr);
int rename_on_session(QVSession* session, sdk_server_handle fixed, int device_id, const char* name);
int unbind_on_session(QVSession* session, sdk_server_handle fixed, int device_id);

}  // namespace qv::app
