#pragma once
// The simulated platform's service operations: value-added-service records,
// contact details, the session's remaining time, the server version and the
// push token (on the token port).

#include <optional>
#include <string>

#include "platform_ops_support.h"

namespace platform {

// The token service's answers: saved, and refused (no user or no token).
constexpr const char* k_token_saved = "0";
constexpr const char* k_token_refused = "-1";

inline std::optional<answer_t> service_op(op_context_t& c) {
    const std::string& op = c.call.op;
    if (op == "SetVASDetailRecord" || op == "GetVASDetailRecord")
        return bool_result(c, !arg_text(c, "DeviceSN").empty());
    if (op == "GetVASUserinfo")
        return c.out.result(
            op, c.out.element("UserName", c.user, 3) + c.out.element("Balance", "0", 3));
    if (op == "UpdateDeviceConfigForLinkManInfo") {
        ptree* d = find_item(c.tree, "devices", "ID", arg_text(c, "deviceID"));
        if (d) d->put("LinkmanName", arg_text(c, "linkmanName"));
        return bool_result(c, d != nullptr);
    }
    if (op == "GetSessionLeftTime")
        return c.out.text_result(op, c.tree.get<std::string>("session_left", "1800"));
    if (op == "Version") return c.out.text_result(op, c.tree.get<std::string>("version", "3.2.1"));
    return std::nullopt;
}

inline answer_t token_op(op_context_t& c) {
    const bool ok = !arg_text(c, "username").empty() && !arg_text(c, "deviceToken").empty();
    return c.out.text_result(c.call.op, ok ? k_token_saved : k_token_refused);
}

}  // namespace platform
