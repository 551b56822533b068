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

#include "app/shell/core/QVSession.h"

namespace qv::app {

// 0 with *new_id the platform's id of the camera.
int bind_on_session(QVSession* session, sdk_server_handle fixed, const char* sn,
                    const char* password, int* new_id);
int rename_on_session(QVSession* session, sdk_server_handle fixed, int device_id, const char* name);
int unbind_on_session(QVSession* session, sdk_server_handle fixed, int device_id);

}  // namespace qv::app
