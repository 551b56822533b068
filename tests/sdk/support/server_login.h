#pragma once
// The sign-in record the application fills for the simulated platform.

#include <cstdint>

#include "sdk/sdk.h"

namespace sdk_test {

// The application's sign-in record for the platform on port.
struct login_param {
    explicit login_param(uint16_t port, const char* user = "demo",
                         const char* password = "secret") {
        p.host = "127.0.0.1";
        p.port = port;
        p.user = user;
        p.password = password;
        p.client_type = "ios";
        p.client_model = "iphone5";
        p.client_version = "1.0";
        p.keep_time = 60;
    }
    _SERVER_LOGIN_PARAM p{};
};

}  // namespace sdk_test
