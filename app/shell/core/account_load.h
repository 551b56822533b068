#pragma once
// What a new platform session asks of its account before its device tree is
// read, in one place for the login sequence and for a sign-in again: the
// group list, the platform's time, the user record and, when the account
// uses them, its relay and traversal services.
//
// The order matters: the tree hands each camera behind the relay the
// relay record of the service it names, taken from the services the session
// holds when the tree is read. A session that never asked for them reaches
// those cameras by their own address only, which fails.

#include <functional>

#include "sdk/sdk.h"

namespace qv::app {

struct AccountLoad {
    // The group list came back; without it there is no tree to read, and
    // nothing after it was asked.
    bool groups = false;
    // The signed-in user's record (the SDK's, valid while the session
    // lives), or null when it could not be read.
    _USER_INFO* user = nullptr;
    // The account uses the relay services and they came back. When asking
    // fails the session goes on: the cameras reached directly still play.
    bool relay = false;
};

// The steps a caller may show progress for, each reported as it is reached.
enum class AccountStage {
    user,          // the user record is asked for
    relay,         // the user record is in; the relay services come next
    relay_loaded,  // the relay services came back
};

// Blocks on the platform: a background thread only.
AccountLoad load_account(sdk_server_handle server,
                         const std::function<void(AccountStage)>& reached = {});

}  // namespace qv::app
