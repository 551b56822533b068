/*
 * Serves alarm and notice operations from the "alarms" and "notices" arrays of the shared tree, in
 * stored order. Reads go through the array page by page and return copies with picture addresses
 * added. The mark and delete operations change the stored entries, found by their ID. Unknown
 * operations give nullopt.
 */
#pragma once
// The simulated platform's alarm history and system notices. Alarms are
// served in pages ("alarm_page_size", 10 by default; the first page is
// "alarm_first_page", 0 by default);
// State 0 is unread. Codes: 0 done, 2 no such alarm.

#include <optional>
#include <string>

#include "platform_ops_support.h"

namespace platform {

inline std::optional<answer_t> alarm_op(op_context_t& c) {
    constexpr int done = 0;
    constexpr int no_alarm = 2;
    const std::string& op = c.call.op;
    if (op == "GetAlarmHistory") {
        const int size = c.tree.get<int>("alarm_page_size", 10);
        // With size 10 and first page 0, pageIndex 2 starts at entry 20. With first page 1,
        // pageIndex 1 starts at 0. A negative offset also starts at entry 0.
        const int first = (arg_int(c, "pageIndex") - c.tree.get<int>("alarm_first_page", 0)) * size;
        ptree page;
        int i = 0;
        if (auto alarms = c.tree.get_child_optional("alarms"))
            for (const auto& alarm : *alarms)
                if (i++ >= first && static_cast<int>(page.size()) < size) page.push_back(alarm);
        // Only the copies in page are edited, so the stored alarms are not changed by it.
        for (auto& alarm : page)
            address_picture(alarm.second, "alarm-" + alarm.second.get<std::string>("ID", ""),
                            c.host);
        return c.out.list(op, &page, "AlarmHistoryInfo");
    }
    if (op == "GetAlarmHistoryUnReadCount") {
        int unread = 0;
        if (auto alarms = c.tree.get_child_optional("alarms"))
            for (const auto& alarm : *alarms) unread += alarm.second.get<int>("State", 0) == 0;
        return c.out.text_result(op, std::to_string(unread));
    }
    if (op == "MarkAlarmHistoryAllRead") {
        if (auto alarms = c.tree.get_child_optional("alarms"))
            for (auto& alarm : *alarms) alarm.second.put("State", 1);
        return c.out.code_result(op, done, std::nullopt);
    }
    if (op == "MarkAlarmHistroyRead") {
        // Marks a single alarm; an unknown ID answers 2 and changes nothing.
        ptree* alarm = find_item(c.tree, "alarms", "ID", arg_text(c, "id"));
        if (!alarm) return code_result(c, no_alarm, "No such alarm");
        alarm->put("State", 1);
        return c.out.code_result(op, done, std::nullopt);
    }
    if (op == "GetSystemNoticationInfo")
        return c.out.list(op, c.tree.get_child_optional("notices").get_ptr(), "SysNotiInfo");
    if (op == "GetAlarm") {
        const ptree* alarm = find_item(c.tree, "alarms", "ID", arg_text(c, "aid"));
        return c.out.result(op, alarm ? c.out.elements(*alarm, 3) : "");
    }
    if (op == "DeleteAlarmHistory") {
        // Removes the entry with the given ID; an unknown ID answers 2.
        if (!erase_item(c.tree, "alarms", "ID", arg_text(c, "alarmId")))
            return code_result(c, no_alarm, "No such alarm");
        return code_result(c, done, "Deleted");
    }
    return std::nullopt;
}

}  // namespace platform
