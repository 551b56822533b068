#pragma once
// Account requests that need no signed-in session: each talks to the
// platform at host:port for one request. Every call blocks until the
// platform has answered.

#include <cstdint>

#include "sdk/sdk_types.h"

int sdk_account_user_exists(const char* host, uint16_t port, const char* user, bool* exists);
int sdk_account_register_by_email(const char* host, uint16_t port, const char* user,
                                  const char* password, const char* email);
int sdk_account_request_mobile_captcha(const char* host, uint16_t port, const char* user,
                                       const char* mobile);
int sdk_account_reset_password_by_email(const char* host, uint16_t port, const char* user,
                                        const char* email);
int sdk_account_reset_password_by_mobile(const char* host, uint16_t port, const char* user,
                                         const char* new_password, const char* mobile,
                                         const char* captcha);
// Port 0 is not refused here. Answers 1, 5 and 6 of the platform come back
// as they are.
int sdk_account_register_by_mobile(const char* host, uint16_t port, const char* mobile,
                                   const char* nickname, const char* password, const char* captcha);
