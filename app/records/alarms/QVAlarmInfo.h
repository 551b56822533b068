#pragma once
// One row of the alarm history and one system message, as the notification
// screen shows them.

#include <QString>
#include <cstdint>

namespace qv::app {

struct QVAlarmInfo {
    QString alert_id;  // what the mark-read request takes
    QString sn;
    QString name;         // the device's name
    int64_t is_read = 0;  // 0 unread; the screen writes 2 when it marks a row read
    QString alarmImageUrl;
    QString time;  // display form
    QString content;
};

struct QVSystemInfo {
    QString guid;
    QString content;
    QString date;  // display form
};

// Value the screen writes into is_read when it marks an alarm read.
inline constexpr int64_t k_alarm_marked_read = 2;

}  // namespace qv::app
