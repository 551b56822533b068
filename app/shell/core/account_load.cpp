/*
 * Runs one session's account requests in a fixed order, stops after a failed group list, and tells
 * an optional callback each stage as it is reached. The result says how far the requests got and
 * holds the user record the SDK filled in.
 */
#include "app/shell/core/account_load.h"

namespace qv::app {

AccountLoad load_account(sdk_server_handle server,
                         const std::function<void(AccountStage)>& reached) {
    const auto report = [&](AccountStage stage) {
        if (reached) reached(stage);
    };
    AccountLoad load;
    load.groups = sdk_server_get_group_list(server) == SDK_OK;
    if (!load.groups) return load;
    // Asked as the platform expects of a new session; the value is not used.
    int64_t server_time = 0;
    sdk_server_get_time(server, &server_time);

    report(AccountStage::user);
    sdk_server_get_user_info(server, &load.user);
    report(AccountStage::relay);
    // Relay services are asked for only when a user record came back and it says the account uses
    // them; otherwise relay stays false and relay_loaded is never reported.
    load.relay = load.user != nullptr && load.user->UseTransferService != 0 &&
                 sdk_server_get_transfer_info(server) == SDK_OK;
    if (load.relay) report(AccountStage::relay_loaded);
    return load;
}

}  // namespace qv::app
