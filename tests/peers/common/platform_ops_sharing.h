#pragma once
// The simulated platform's device sharing: the shared-device list (only
// devices that are online when "isOnlie" is 1), share orders, cancels and a
// device's sharing state ("share_states": device id to state). Codes: 0
// done, 3 no such device.

#include <optional>
#include <string>

#include "platform_ops_support.h"

namespace platform {

inline std::optional<answer_t> sharing_op(op_context_t& c) {
    constexpr int done = 0;
    constexpr int no_device = 3;
    const std::string& op = c.call.op;
    if (op == "GetShareDevice") {
        const bool online_only = arg_text(c, "isOnlie") == "1";
        ptree page;
        if (auto shared = c.tree.get_child_optional("shared_devices"))
            for (const auto& d : *shared)
                if (!online_only || lower(d.second.get<std::string>("is_Online", "")) != "false")
                    page.push_back(d);
        return c.out.list(op, &page, "DeviceInfoNew");
    }
    if (op == "CancelDeviceShare") return code_result(c, done, "Cancelled");
    if (op == "SetDeviceShare" || op == "UpdateDeviceShare") {
        const auto ds = child_elements(c.call.inner);
        const auto orders = ds ? child_elements(ds->front().content) : std::nullopt;
        const std::size_t n = orders ? orders->size() : 0;
        return code_result(c, done, std::to_string(n) + " shared");
    }
    if (op == "GetDeviceShareStateById") {
        const auto state =
            c.tree.get_optional<std::string>("share_states." + arg_text(c, "deviceid"));
        if (!state) return code_result(c, no_device, "No such device");
        return code_result(c, done, *state);
    }
    return std::nullopt;
}

}  // namespace platform
