#include "app/records/alarms/alarm_page.h"

#include <cstring>

#include "app/records/alarms/alarm_time_text.h"
#include "sdk/sdk_platform.h"

namespace qv::app {

namespace {

// The record's texts are NUL-terminated when the SDK fills them; read no
// further than the field either way.
template <std::size_t N>
QString field(const char (&text)[N]) {
    return QString::fromUtf8(text, static_cast<qsizetype>(strnlen(text, N)));
}

// The counter shows the number up to this, and "99+" above it.
constexpr int k_counter_shown_up_to = 99;
// The flag button appears from this many unread alarms on.
constexpr int k_flag_from = 3;

}  // namespace

std::optional<std::vector<QVAlarmInfo>> fetch_alarm_page(sdk_server_handle server,
                                                         const QString& start, const QString& end,
                                                         int page, const QDate& today) {
    std::vector<QVAlarmInfo> rows;
    if (sdk_server_get_alarm_history(server, start.toUtf8().constData(), end.toUtf8().constData(),
                                     page) != 0)
        return std::nullopt;
    int count = 0;
    sdk_server_get_alarm_count(server, &count);
    for (int i = 0; i < count; ++i) {
        _AlarmHistoryInfo record;
        std::memset(&record, 0, sizeof record);
        if (sdk_server_get_alarm_at(server, i, &record) != 0) continue;
        QVAlarmInfo a;
        a.alert_id = field(record.ID);
        a.alarmImageUrl = field(record.ImageUrl);
        a.content = field(record.Content);
        a.sn = field(record.SN);
        a.name = field(record.DeviceName);
        a.is_read = record.State;
        a.time = alarm_time_display(field(record.Dtime), today);
        rows.push_back(std::move(a));
    }
    return rows;
}

UnreadDisplay unread_display(int count) {
    UnreadDisplay d;
    if (count < 1) return d;
    d.counter_visible = true;
    d.counter_text =
        count <= k_counter_shown_up_to ? QString::number(count) : QStringLiteral("99+");
    d.badge_set = true;
    d.flag_shown = count >= k_flag_from;
    return d;
}

int fetch_unread_count(sdk_server_handle server) {
    int count = -1;
    sdk_server_get_unread_alarm_count(server, &count);
    return count;
}

}  // namespace qv::app
