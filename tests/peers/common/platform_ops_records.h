#pragma once
// The simulated platform's system messages, asked for with an envelope the
// client builds itself ("GetSystemMsg", sent through the generic request).
// Pages hold "message_page_size" messages (10 by default) and are numbered
// from 1; each message is a "MessageData" with MsgID, MsgContent and Dtime.

#include <optional>
#include <string>

#include "platform_ops_support.h"

namespace platform {

inline std::optional<answer_t> records_op(op_context_t& c) {
    if (c.call.op != "GetSystemMsg") return std::nullopt;
    const int size = c.tree.get<int>("message_page_size", 10);
    const int first = (arg_int(c, "pageIndex") - 1) * size;
    ptree page;
    int i = 0;
    if (auto messages = c.tree.get_child_optional("system_messages"))
        for (const auto& m : *messages)
            if (i++ >= first && static_cast<int>(page.size()) < size) page.push_back(m);
    return c.out.list(c.call.op, &page, "MessageData");
}

}  // namespace platform
