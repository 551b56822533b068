#pragma once
// A platform call on the signed-in session that outlives a lost session:
// when the call fails, the session is re-established once (one re-sign-in
// shared by every caller that needs one at the same time, never a second
// one for the same failure) and the call is made once more on the new
// session. Blocks: background threads only.

#include <type_traits>

#include "app/shell/core/QVSession.h"

namespace qv::app {

// call(server) -> result; failed(result) tells a failure. Without a session
// object the call is made once on `fixed` (a screen given its handle).
template <class Call, class Failed>
auto call_on_session(QVSession* session, sdk_server_handle fixed, Call&& call, Failed&& failed)
    -> std::invoke_result_t<Call&, sdk_server_handle> {
    if (session == nullptr) return call(fixed);
    const QVSession::Lease lease = session->lease();
    auto result = call(lease.server);
    if (!failed(result)) return result;
    const sdk_server_handle again = session->reestablish(lease);
    if (again == nullptr) return result;
    return call(again);
}

// The application's session object (null before the delegate exists).
QVSession* app_session();

}  // namespace qv::app
