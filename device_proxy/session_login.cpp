/*
 * Starts a login by handing copies of the login and connection details to a newly made
 * authenticate_t, which reports through result. session_login_arbiter packages that starter
 * without a context.
 */
#include "device_proxy/session_login.h"

#include "bas/bio_base.h"
#include "connect/authenticate.h"

namespace {

void start_arbiter(void*, const auth_info_t& login, const connect_info_t& connection,
                   const session_login_result_t& result) {
    auth_info_t login_copy = login;
    connect_info_t connection_copy = connection;
    authenticate_t* arbiter = mem_create_object<authenticate_t>();
    arbiter->authenticate(login_copy, connection_copy, result);
    // The arbiter lives on through its pending work until its last report.
    arbiter->release();
    // The local copy of the login is wiped once it has been handed over.
    explicit_bzero(&login_copy, sizeof(login_copy));
}

}  // namespace

session_login_t session_login_arbiter() {
    return session_login_t{&start_arbiter, nullptr};
}
