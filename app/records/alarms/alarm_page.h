#pragma once
// One page of the alarm history, fetched on the calling thread (it blocks),
// and the rules of the alarm list that do not depend on the screen.

#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/records/alarms/QVAlarmInfo.h"
#include "sdk/sdk_types.h"

namespace qv::app {

// Bit of the session's rights mask that allows the alarm history.
inline constexpr int64_t k_alarm_history_right = int64_t{1} << 22;
inline bool may_see_alarms(int64_t device_actor) {
    return (device_actor & k_alarm_history_right) != 0;
}

// A pull-up asks for the next page only once the whole list holds a full
// first page: 20 alarms, 10 system messages.
inline constexpr std::size_t k_alarm_page_rows = 20;
inline constexpr std::size_t k_message_page_rows = 10;
inline bool pull_up_fetches(std::size_t rows_held, std::size_t threshold) {
    return rows_held >= threshold;
}

// What the lists say when a fetch failed; the list keeps what it showed.
inline constexpr const char* k_alarm_fetch_failed = "获取报警信息失败";
inline constexpr const char* k_message_fetch_failed = "获取系统消息失败";

// The alarms of one page; no value when the request failed.
std::optional<std::vector<QVAlarmInfo>> fetch_alarm_page(sdk_server_handle server,
                                                         const QString& start, const QString& end,
                                                         int page, const QDate& today);

// What the unread counter, the tab badge and the flag button show for an
// unread count (a failed count reads as none).
struct UnreadDisplay {
    bool counter_visible = false;
    QString counter_text;
    bool badge_set = false;  // a badge without a number on the second tab
    bool flag_shown = false;
};
UnreadDisplay unread_display(int count);

// The unread count on the calling thread (it blocks); -1 when it failed.
int fetch_unread_count(sdk_server_handle server);

}  // namespace qv::app
