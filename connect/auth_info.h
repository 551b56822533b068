#pragma once
// What the device login message carries. A plain record without pointers,
// copied whole wherever it is kept.

#include <cstdint>
#include <cstring>

#include "connect/connect_types.h"
#include "connect/record_text.h"

struct auth_info_t {
    char user[256];
    char password[50];
    char sn[14];
    char token[33];       // when not empty, it replaces user and password in the digest
    char web_url[50];     // flow-statistics text, sent as "WebUrl" when not empty
    char user_name[256];  // platform account's name, sent as "UserName" when not empty
    int32_t auth_type;    // AUTH_TYPE_

    auth_info_t() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

    // Terminates every text inside its array.
    void seal() {
        record_text_seal(user);
        record_text_seal(password);
        record_text_seal(sn);
        record_text_seal(token);
        record_text_seal(web_url);
        record_text_seal(user_name);
    }
};
